#pragma once
// Observation points of a run, for tests, benchmarks and tools: given to the run when it is made
// (RunSetup in run.h) and called on the program's thread.
#include <array>
#include <cstdint>
#include <functional>

#include "core/service.h"

namespace console {

// One frame the display showed, as colour indices and the mode's palette, exactly as shown: the
// text mode rendered through its font, the prompt's cursor and a failure line drawn in.
struct PresentedFrame {
    const std::uint8_t* indices = nullptr;  // width * height, row by row
    int width = 0, height = 0;
    const std::array<std::uint8_t, 256 * 3>* palette = nullptr;  // rgb triplets
    int palette_size = 0;                                        // 16 or 256
    double delay_s = 0;  // since the previous presented frame; 0 for the first
};

struct RunObservers {
    // At the start of every turn of the run at a service point, before any event is taken.
    std::function<void(detail::ServicePoint)> service;
    // Right before the run blocks waiting for an event (a key at the prompt, the end of a
    // pause, or a key or close after a failure), after the display has shown the screen.
    std::function<void()> wait;
    // After every frame the display showed.
    std::function<void(const PresentedFrame&)> frame;
};

}  // namespace console
