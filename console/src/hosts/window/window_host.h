#pragma once
// Observation points of the SDL2 window host, for tests, benchmarks and a frame recorder.
// Observers are installed before RunProgram and called on the program's thread.
#include <array>
#include <cstdint>
#include <functional>

#include "core/core.h"

namespace console::window {

// One presented frame as colour indices and the mode's palette, exactly as the window shows
// it: the text mode rendered through its font, the prompt's cursor and a failure line drawn in.
struct PresentedFrame {
    const std::uint8_t* indices = nullptr;  // width * height, row by row
    int width = 0, height = 0;
    const std::array<std::uint8_t, 256 * 3>* palette = nullptr;  // rgb triplets
    int palette_size = 0;                                      // 16 or 256
    double delay_s = 0;  // since the previous presented frame; 0 for the first
};

struct Observers {
    // At the start of every Service call, before events are pumped.
    std::function<void(detail::ServicePoint)> service;
    // Right before the host blocks waiting for an event (a key at the prompt, the end of a
    // pause, or a key or close after a failure), after it has presented.
    std::function<void()> wait;
    // After every presented frame.
    std::function<void(const PresentedFrame&)> frame;
};

// Replaces the observers; pass {} to remove them.
void SetObservers(Observers observers);

}  // namespace console::window
