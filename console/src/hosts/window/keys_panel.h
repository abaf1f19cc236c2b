#pragma once
// The panel of keys (F1): lines of text in a box over the top left of the picture, in the
// current mode's font, white on black. It is drawn over a copy of the frame the window shows,
// never into the frame that goes to the recordings and the snapshots.
#include <cstdint>
#include <string>
#include <vector>

namespace console::window {

// Draws the panel over indices (width x height, the current mode's frame).
void DrawKeysPanel(std::vector<std::uint8_t>& indices, int width, int height,
                   const std::vector<std::string>& lines);

}  // namespace console::window
