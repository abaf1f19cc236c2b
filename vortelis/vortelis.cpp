// vortelis: a coloured structure grows from a single seed point. Every frame recolours each
// point of a widening square from the colours its four neighbours show on the screen at that
// moment; the screen is the model's state.
#include "vortelis.h"

#include <console/graphics.h>
#include <console/numeric.h>
#include <console/text.h>

namespace vortelis {

namespace {

using namespace console;

// The day's last clock reading, 86399.99 s as a single. The clock falls back to 0 at midnight,
// so a pause can measure at most its start reading (read again at midnight) or this reading
// minus its start.
constexpr float kLastReading = 86399.99f;

struct Vortelis {
    float frame_time = 0;
    float seed_clock = 0;
    float frame_colour = 0;
    float pause_start = 0;
    float clock_now = 0;
    float elapsed = 0;
    float divisor = 0;
    float half_width = 0;
    float half_height = 0;
    float cell_x = 0;
    float cell_y = 0;
    float point_x = 0;
    float point_y = 0;
    float right_colour = 0;
    float left_colour = 0;
    float upper_colour = 0;
    float lower_colour = 0;
    float new_colour = 0;

    void run() {
        show_notice();
        ask_frame_time();
        set_up_display();
        plant_seed();
        for (;;) {
            pause();
            frame_colour = ToSingle(Random() * 253.0 + 1);
            divisor = ToSingle(Random() * 3.0 + 3);
            half_width = ToSingle(half_width + 1.0);
            half_height = ToSingle(half_height + 1.0);
            sweep();
            if (!PollKey().empty())
                EndProgram();
        }
    }

    void show_notice() {
        ClearScreen();
        SetScreenMode(12);
        SetViewport(1, 1, 635, 470, 0, 0);
        do {
            LocateCursor(12, 34);
            SetColor(11);
            PrintText(" Attention ! ", LineEnd::NewLine);
            LocateCursor(14, 14);
            SetColor(11);
            PrintText("Presently You see process of formation and growing structures", LineEnd::NewLine);
            LocateCursor(15, 14);
            SetColor(11);
            // The fifth letter of the last word is the Cyrillic es, byte E1h of code page 866.
            PrintText("    only to account of interaction of elementary obje\xE1ts", LineEnd::NewLine);
            PrintText("", LineEnd::NewLine);
            PrintText("", LineEnd::NewLine);
        } while (PollKey().empty());
    }

    void ask_frame_time() {
        LocateCursor(19, 25);
        SetColor(11);
        frame_time = InputNumber("Input time showing of frame, sec T=");
    }

    void set_up_display() {
        ClearScreen();
        SetScreenMode(13);
        SetViewport(1, 1, 318, 194, 0, 14);
        SetWorldWindow(-160, -98, 160, 98);
    }

    void plant_seed() {
        seed_clock = SecondsSinceMidnight();
        Randomize(seed_clock);
        frame_colour = ToSingle(Random() * 254.0 + 1);
        SetColor(frame_colour);
        PlotPoint(0, 0);
    }

    // Busy-waits on the clock. A frame time beyond all that the pause can measure (a day or
    // more always is) would never elapse; only such a pause also ends the program on a key.
    void pause() {
        pause_start = SecondsSinceMidnight();
        const bool endless = frame_time > pause_start &&
                             frame_time > ToSingle(static_cast<double>(kLastReading) - pause_start);
        do {
            clock_now = SecondsSinceMidnight();
            elapsed = ToSingle(Abs(static_cast<double>(clock_now) - pause_start));
            if (endless && !PollKey().empty())
                EndProgram();
        } while (!(elapsed >= frame_time));
    }

    // Recolours the square quarter by quarter in place: each cell's colour is chosen once and
    // painted at its four mirror images.
    void sweep() {
        for (cell_x = 0; cell_x <= half_width; cell_x = ToSingle(cell_x + 1.0)) {
            for (cell_y = 0; cell_y <= half_height; cell_y = ToSingle(cell_y + 1.0)) {
                point_x = cell_x;
                point_y = cell_y;
                choose_cell_colour();
                PlotPoint(cell_x, cell_y);
                point_x = cell_x;
                point_y = -cell_y;
                PlotPoint(point_x, point_y);
                point_x = -cell_x;
                point_y = cell_y;
                PlotPoint(point_x, point_y);
                point_x = -cell_x;
                point_y = -cell_y;
                PlotPoint(point_x, point_y);
            }
        }
    }

    // The colour rule: the four neighbour colours summed and divided by the frame's divisor;
    // a result outside 13 to 233 gives the frame's colour instead.
    void choose_cell_colour() {
        right_colour = static_cast<float>(ReadPoint(ToSingle(point_x + 1.0), point_y));
        left_colour = static_cast<float>(ReadPoint(ToSingle(point_x - 1.0), point_y));
        upper_colour = static_cast<float>(ReadPoint(point_x, ToSingle(point_y + 1.0)));
        lower_colour = static_cast<float>(ReadPoint(point_x, ToSingle(point_y - 1.0)));
        new_colour = ToSingle(Abs(Floor(
            (static_cast<double>(right_colour) + left_colour + upper_colour + lower_colour) / divisor)));
        if (new_colour <= 12)
            new_colour = frame_colour;
        if (new_colour >= 234)
            new_colour = frame_colour;
        SetColor(new_colour);
    }
};

}  // namespace

void Run() {
    Vortelis program;
    program.run();
}

}  // namespace vortelis
