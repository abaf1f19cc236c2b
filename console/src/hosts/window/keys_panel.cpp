/*
 * Draws a bordered box and its lines of text straight into a frame of palette indices. The cell
 * size comes from the shared state of the current mode, so the frame must belong to that mode. Box
 * and text are both clipped to the frame, so a panel too large for it loses its right and bottom
 * parts.
 */
#include "hosts/window/keys_panel.h"

#include <algorithm>

#include "core/core.h"
#include "core/font.h"

namespace console::window {

using namespace detail;

namespace {

// White, black and light grey in the 16 colours and in the 256 colours' first sixteen alike.
constexpr std::uint8_t kText = 15, kBackground = 0, kBorder = 7;

}  // namespace

void DrawKeysPanel(std::vector<std::uint8_t>& indices, int width, int height,
                   const std::vector<std::string>& lines) {
    const int cw = g_state.cell_width, ch = g_state.cell_height;
    std::size_t columns = 0;
    for (const std::string& line : lines)
        columns = std::max(columns, line.size());
    // Half a cell of margin round the text, a pixel of border round that; as much as fits.
    const int x0 = cw / 2, y0 = ch / 2;
    // With 8x16 cells and one line of ten characters, x runs from 4 to 4 + 80 + 8 = 92 and y from
    // 8 to 8 + 16 + 16 = 40, both ends included.
    const int x1 = std::min(width - 1, x0 + static_cast<int>(columns) * cw + cw);
    const int y1 = std::min(height - 1, y0 + static_cast<int>(lines.size()) * ch + ch);
    const auto at = [&](int x, int y) -> std::uint8_t& {
        return indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)];
    };
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            at(x, y) = (x == x0 || x == x1 || y == y0 || y == y1) ? kBorder : kBackground;
    const std::uint8_t* font = ch == 16 ? kFont8x16.data() : kFont8x8.data();
    for (std::size_t row = 0; row < lines.size(); ++row) {
        const int top = y0 + ch / 2 + static_cast<int>(row) * ch;
        for (std::size_t col = 0; col < lines[row].size(); ++col) {
            const int left = x0 + cw / 2 + static_cast<int>(col) * cw;
            // Each glyph is ch bytes, one per row, with the leftmost pixel in the top bit. The
            // cast keeps characters above 127 from giving a negative offset.
            const std::uint8_t* glyph =
                font + static_cast<unsigned char>(lines[row][col]) * static_cast<unsigned>(ch);
            for (int y = 0; y < ch && top + y < y1; ++y)
                for (int x = 0; x < cw && left + x < x1; ++x)
                    if (glyph[y] & (0x80 >> x))
                        at(left + x, top + y) = kText;
        }
    }
}

}  // namespace console::window
