#pragma once
// What the two vacuum-quantum pictures, quensari and pelloran, have in common: the white
// viewport with its yellow border, the green grid over the world window, and the sum of cosine
// harmonics formed for every column.
#include <console/graphics.h>
#include <console/numeric.h>

namespace vacuum {

// A single-precision counter cannot step past 2^24: adding 1 to it rounds back to 2^24.
inline constexpr float kLastCountableTerm = 16777216.0f;

struct Picture {
    float grid_colour = 0;
    float window_left = 0;
    float window_right = 0;
    float window_bottom = 0;
    float window_top = 0;
    float phase_step = 0;
    float phase_scale = 0;
    float inverse_pi = 0;
    float phase = 0;
    float term_counter = 0;
    float harmonic = 0;
    float cosine_sum = 0;
    float column_x = 0;
    float horizontal_step = 0;
    float vertical_step = 0;
    float grid_y = 0;
    float grid_x = 0;

    void set_up_viewport() { console::SetViewport(21, 21, 615, 459, 15, 14); }

    void set_up_window() { console::SetWorldWindow(window_left, window_top, window_right, window_bottom); }

    // Nine horizontal lines a quarter of the top edge apart, then vertical lines vertical_step
    // apart from the left edge for as long as they stay inside the right edge.
    void draw_grid() {
        using console::ToSingle;
        horizontal_step = ToSingle(window_top / 4.0);
        for (grid_y = window_bottom; grid_y <= window_top;
             grid_y = ToSingle(static_cast<double>(grid_y) + horizontal_step))
            console::DrawLine(window_left, grid_y, window_right, grid_y, grid_colour);
        for (grid_x = window_left; grid_x <= window_right;
             grid_x = ToSingle(static_cast<double>(grid_x) + vertical_step))
            console::DrawLine(grid_x, window_bottom, grid_x, window_top, grid_colour);
    }

    // cos(phase) + cos(2 phase) + ... for term_counter = 1, 2, ... while it is not greater than
    // term_count. The product is taken in double and goes to the cosine unrounded; the sum is
    // stored as a single after every term. A counter of 2^24 ends the sum: the single could not
    // step beyond it, so a larger count would otherwise never finish. None of the stores here can
    // overflow (the counter and the harmonic stop at 2^24, and a sum of at most 2^24 cosines
    // stays within 2^24 either side of 0), so they are plain conversions rather than ToSingle.
    void sum_cosines(float term_count) {
        harmonic = 0;
        cosine_sum = 0;
        for (term_counter = 1; term_counter <= term_count;
             term_counter = static_cast<float>(static_cast<double>(term_counter) + 1)) {
            harmonic = static_cast<float>(static_cast<double>(harmonic) + 1);
            cosine_sum = static_cast<float>(console::Cos(static_cast<double>(harmonic) * phase) + cosine_sum);
            if (term_counter == kLastCountableTerm)
                break;
        }
    }
};

}  // namespace vacuum
