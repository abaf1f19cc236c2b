// quensari: a model of a quantum of the physical vacuum, the sum of the first n cosine
// harmonics scaled and drawn twice per column, as blue bars hanging from a lower baseline and
// light-red bars standing on an upper one, so that the spikes at whole multiples of 2 pi point
// away from the middle of the band.
#include "quensari.h"

#include <console/graphics.h>
#include <console/numeric.h>
#include <console/text.h>

#include "vacuum.h"

namespace quensari {

namespace {

using namespace console;

struct Quensari : vacuum::Picture {
    float function_count = 0;
    float lower_base = 0;
    float upper_base = 0;
    float deflection = 0;

    Quensari() {
        grid_colour = 2;
        window_left = 1.570963f;
        window_right = 3.141926f;
        window_bottom = -1;
        window_top = 1;
        lower_base = -0.25f;
        upper_base = 0.25f;
        phase_step = 0.0031415925f;
        phase_scale = 10;
        inverse_pi = 0.3183099f;
    }

    void run() {
        ask_function_count();
        ClearScreen();
        HideKeyLabels();
        SetScreenMode(12);
        set_up_viewport();
        set_up_window();
        vertical_step = ToSingle((static_cast<double>(window_right) - window_left) / 5);
        draw_grid();
        draw_columns();
        close();
    }

    void ask_function_count() {
        ClearScreen();
        PrintText("", LineEnd::NewLine);
        PrintText("", LineEnd::NewLine);
        PrintText("    Model of quantum of physical vacuum", LineEnd::NewLine);
        PrintText("", LineEnd::NewLine);
        PrintText("", LineEnd::NewLine);
        function_count = InputNumber(" Input amount of functions q (g>0) or any key  g=");
        if (function_count < 1)
            function_count = 50;
        // The number shown under the answer is one the program never sets: always 0.
        PrintNumber(0, LineEnd::NewLine);
    }

    // One column per phase step, mirrored bars around the two baselines; the test follows the
    // drawing, so the last column is the first whose x reaches the right edge. No key is read
    // here: keys typed meanwhile wait in the queue.
    void draw_columns() {
        phase = ToSingle(static_cast<double>(window_left) * phase_scale);
        do {
            phase = ToSingle(static_cast<double>(phase) + phase_step);
            sum_cosines(function_count);
            cosine_sum = ToSingle(static_cast<double>(cosine_sum) * 3 / function_count);
            deflection = ToSingle(-static_cast<double>(inverse_pi) * cosine_sum);
            column_x = ToSingle(static_cast<double>(phase) / phase_scale);
            // A sum of two singles rounds to the same single whether it is formed in single or
            // in double precision.
            DrawLine(column_x, lower_base, column_x, deflection + lower_base, 1);
            DrawLine(column_x, upper_base, column_x, upper_base - deflection, 12);
        } while (column_x < window_right);
    }

    // The message is written again at the same place until a key comes, which leaves the
    // screen unchanged.
    void close() {
        do {
            LocateCursor(25, 30);
            SetColor(11);
            PrintText("    Press any key", LineEnd::NewLine);
        } while (PollKey().empty());
        EndProgram();
    }
};

}  // namespace

void Run() {
    Quensari program;
    program.run();
}

}  // namespace quensari
