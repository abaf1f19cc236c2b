// pelloran: the companion of the vacuum-quantum model, the normalised sum of 100 cosine
// harmonics (1/2 + cos t + ... + cos 100t) / pi over the phases -pi to 3pi, drawn as light-red
// bars from the middle line until a key is pressed.
#include "pelloran.h"

#include <console/graphics.h>
#include <console/numeric.h>
#include <console/text.h>

#include "vacuum.h"

namespace pelloran {

namespace {

using namespace console;

struct Pelloran : vacuum::Picture {
    float harmonic_count = 0;
    float baseline = 0;
    float bar_height = 0;

    void run() {
        ClearScreen();
        HideKeyLabels();
        SetScreenMode(12);
        set_up_viewport();
        set_constants();
        set_up_window();
        // A quarter of the right edge's value, not of the window's width.
        vertical_step = ToSingle(window_right / 4.0);
        draw_grid();
        draw_columns();
    }

    // Each derived value from the stored values before it.
    void set_constants() {
        grid_colour = 2;
        harmonic_count = 100;
        baseline = 0;
        window_bottom = ToSingle(-static_cast<double>(harmonic_count) / 4);
        window_top = ToSingle(static_cast<double>(harmonic_count) / 4);
        phase_step = 0.0031415925f;
        window_left = ToSingle(-static_cast<double>(phase_step) * harmonic_count);
        window_right = ToSingle(static_cast<double>(phase_step) * harmonic_count * 3);
        phase_scale = 10;
        inverse_pi = 0.3183099f;
    }

    // Columns without end: those beyond the right edge are clipped away, and the keyboard is
    // checked after every column.
    void draw_columns() {
        phase = ToSingle(static_cast<double>(window_left) * 10);
        for (;;) {
            phase = ToSingle(static_cast<double>(phase) + phase_step);
            sum_cosines(harmonic_count);
            bar_height = ToSingle(static_cast<double>(inverse_pi) * (0.5 + cosine_sum));
            column_x = ToSingle(static_cast<double>(phase) / phase_scale);
            DrawLine(column_x, baseline, column_x, baseline + bar_height, 12);
            if (!PollKey().empty())
                EndProgram();
        }
    }
};

}  // namespace

void Run() {
    Pelloran program;
    program.run();
}

}  // namespace pelloran
