// maredune: two fields of scattered points form around two randomly placed sources. Each step
// puts one point near each source, its offset on each axis the product of three uniform numbers
// with a random sign, so the points crowd at the source and along the lines through it. After
// 199,999 steps the viewport is cleared and a new cycle places the sources anew.
#include "maredune.h"

#include <console/graphics.h>
#include <console/numeric.h>
#include <console/text.h>

namespace maredune {

namespace {

using namespace console;

// The count that ends a cycle; it draws nothing itself, so a cycle has one step fewer.
constexpr float kCycleEnd = 200000;

struct Maredune {
    // Settings.
    float viewport_fill_colour = 0;
    float viewport_border_colour = 0;
    float source1_margin_divisor = 0;
    float source1_span_divisor = 0;
    float source2_margin_divisor = 0;
    float source2_span_divisor = 0;
    float world_width = 0;
    float world_height = 0;

    // Values of the current cycle.
    float clock_seed = 0;
    float source1_colour_base = 0;
    float source2_colour_base = 0;
    float source1_x = 0;
    float source1_y = 0;
    float source2_x = 0;
    float source2_y = 0;
    float source1_marker_colour = 0;
    float source2_marker_colour = 0;
    float step_count = 0;

    // Colour phases; a new cycle leaves them alone, so the colour sequences run on.
    float source1_phase = 0;
    float source2_phase = 0;

    // Working values of place_field_point.
    float sign_x = 0;
    float sign_y = 0;
    float offset_x = 0;
    float offset_y = 0;
    float point_x = 0;
    float point_y = 0;

    void run() {
        show_notice();
        set_up_field();
        for (;;) {
            start_cycle();
            run_cycle();
        }
    }

    void show_notice() {
        ClearScreen();
        SetScreenMode(12);
        viewport_fill_colour = 0;
        viewport_border_colour = 14;
        source2_span_divisor = 2;
        source2_margin_divisor = 4;
        source1_span_divisor = 2;
        source1_margin_divisor = 4;
        SetViewport(1, 1, 635, 470, viewport_fill_colour, viewport_border_colour);
        do {
            LocateCursor(12, 34);
            SetColor(11);
            PrintText(" Attention ! ", LineEnd::NewLine);
            LocateCursor(14, 20);
            SetColor(11);
            PrintText("Presently You see process of forming the fields", LineEnd::NewLine);
            LocateCursor(23, 30);
            SetColor(11);
            PrintText("    Press any key", LineEnd::NewLine);
        } while (PollKey().empty());
    }

    // The notice lies inside the viewport, so clearing the viewport erases it and keeps the
    // border.
    void set_up_field() {
        ClearScreen();
        SetViewport(1, 1, 635, 470, viewport_fill_colour, viewport_border_colour);
        world_width = 100;
        world_height = 100;
        SetWorldWindow(0, 0, world_width, world_height);
    }

    void start_cycle() {
        ClearScreen();
        clock_seed = SecondsSinceMidnight();
        Randomize(clock_seed);
        source1_colour_base = ToSingle(2 + 11.0 * Random());
        source2_colour_base = ToSingle(2 + 11.0 * Random());
        source1_x = ToSingle(static_cast<double>(world_width) / source1_margin_divisor +
                             static_cast<double>(Random()) * world_width / source1_span_divisor);
        source1_y = ToSingle(static_cast<double>(world_height) / source1_margin_divisor +
                             static_cast<double>(Random()) * world_height / source1_span_divisor);
        source1_marker_colour = 14;
        SetColor(source1_marker_colour);
        PlotPoint(source1_x, source1_y);
        source2_x = ToSingle(static_cast<double>(world_width) / source2_margin_divisor +
                             static_cast<double>(Random()) * world_width / source2_span_divisor);
        source2_y = ToSingle(static_cast<double>(world_height) / source2_margin_divisor +
                             static_cast<double>(Random()) * world_height / source2_span_divisor);
        source2_marker_colour = 15;
        SetColor(source2_marker_colour);
        PlotPoint(source2_x, source2_y);
        step_count = 0;
    }

    // Returns when the count reaches the cycle's end; a key ends the program once both
    // sources' points and markers of the step are drawn.
    void run_cycle() {
        for (;;) {
            step_count = ToSingle(step_count + 1.0);
            if (step_count == kCycleEnd)
                return;
            place_field_point(1);
            SetColor(source1_marker_colour);
            PlotPoint(source1_x, source1_y);
            place_field_point(2);
            SetColor(source2_marker_colour);
            PlotPoint(source2_x, source2_y);
            if (!PollKey().empty())
                EndProgram();
        }
    }

    void place_field_point(int source);
};

// What tells the two sources apart in place_field_point.
struct FieldSource {
    float Maredune::*x;
    float Maredune::*y;
    float Maredune::*colour_base;
    float Maredune::*phase;
};

constexpr FieldSource kFieldSources[2] = {
    {&Maredune::source1_x, &Maredune::source1_y, &Maredune::source1_colour_base, &Maredune::source1_phase},
    {&Maredune::source2_x, &Maredune::source2_y, &Maredune::source2_colour_base, &Maredune::source2_phase},
};

// One field point for source 1 or 2, from exactly eight values of Random.
void Maredune::place_field_point(int source) {
    const FieldSource& data = kFieldSources[source - 1];
    const float xs = this->*data.x;
    const float ys = this->*data.y;
    const float b = this->*data.colour_base;
    float& p = this->*data.phase;

    // A coin toss that no branch predictor can learn, so it is looked up rather than branched on.
    static constexpr float kSign[2] = {-1, 1};
    sign_x = kSign[Random() >= 0.5f];
    sign_y = kSign[Random() >= 0.5f];
    // Separate statements: the draws must come in this order.
    const double r1 = Random();
    const double r2 = Random();
    const double r3 = Random();
    offset_x = ToSingle(r1 * r2 * r3 * sign_x * world_width / 2);
    const double r4 = Random();
    const double r5 = Random();
    const double r6 = Random();
    offset_y = ToSingle(r4 * r5 * r6 * sign_y * world_height / 2);
    point_x = ToSingle(static_cast<double>(xs) + offset_x);
    point_y = ToSingle(static_cast<double>(ys) + offset_y);
    p = ToSingle(p + 1.0);
    // The colour is the whole sum rounded by the console, so a base of 4.5 gives 4, 6 and 4.
    if (p == 1)
        SetColor(b);
    if (p == 2)
        SetColor(static_cast<double>(b) + 1);
    if (p == 3) {
        SetColor(static_cast<double>(b) - 1);
        p = 0;
    }
    PlotPoint(point_x, point_y);
}

}  // namespace

void Run() {
    Maredune program;
    program.run();
}

}  // namespace maredune
