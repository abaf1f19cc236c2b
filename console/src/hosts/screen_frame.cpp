/*
 * Builds a frame in one pass: the screen is rendered to one colour index per pixel, then the
 * cursor and the failure line are written over that buffer. The cursor's place and colour are
 * worked out apart from its drawing, so a display can also ask for them and blink the cursor
 * itself. Both read the shared console state at the time of the call.
 */
#include "hosts/screen_frame.h"

#include <algorithm>
#include <string>

#include "core/core.h"
#include "core/font.h"

namespace console {

using namespace detail;

// Even half periods show: 0 to 266,999,999 ns gives 0, on; 267,000,000 gives 1, off.
bool CursorShows(std::int64_t since_ns) {
    return g_state.input_active && (since_ns / kCursorBlinkNs) % 2 == 0;
}

// The width is set first because both drawing helpers use it as their row stride.
void ScreenFrame::Compose(bool cursor, std::string_view failure_line) {
    const ScreenSize size = DisplaySize();
    width_ = size.width;
    height_ = size.height;
    RenderIndices(indices_);
    if (cursor)
        DrawCursor();
    if (!failure_line.empty()) {
        const ConsoleState& s = g_state;
        const std::uint8_t colour = s.mode == Mode::Text ? kTextColour : 15;
        // Spaces clear the whole row first, since a shorter failure line clears only the cells it
        // covers; this also wipes a cursor there.
        DrawTextRow(std::string(static_cast<std::size_t>(s.text_cols), ' '), s.text_rows - 1, colour);
        DrawTextRow(failure_line, s.text_rows - 1, colour);
    }
}

// A cursor past the last column (a wrap pending) stays in it.
std::optional<CursorBar> PromptCursor() {
    const ConsoleState& s = g_state;
    if (!s.input_active)
        return std::nullopt;
    const int row = std::clamp(s.cursor_row, 1, s.text_rows) - 1;
    const int col = std::clamp(s.cursor_col, 1, s.text_cols) - 1;
    const auto colour = static_cast<std::uint8_t>(Foreground() != 0 ? Foreground() : kTextColour);
    return CursorBar{col * s.cell_width, row * s.cell_height + s.cell_height - 2, s.cell_width, 2, colour};
}

void ScreenFrame::DrawCursor() {
    const std::optional<CursorBar> bar = PromptCursor();
    if (!bar)
        return;
    for (int y = bar->y; y < bar->y + bar->height; ++y) {
        const std::size_t at =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(bar->x);
        std::fill_n(indices_.begin() + static_cast<std::ptrdiff_t>(at), bar->width, bar->colour);
    }
}

// A row of text at the start of a text row, each character over a cleared cell.
void ScreenFrame::DrawTextRow(std::string_view text, int row, std::uint8_t colour) {
    const ConsoleState& s = g_state;
    const int cw = s.cell_width, ch = s.cell_height;
    for (std::size_t i = 0; i < text.size() && static_cast<int>(i) < s.text_cols; ++i) {
        // Unsigned, so that codes above 127 don't index before the font.
        const auto code = static_cast<std::uint8_t>(text[i]);
        const std::uint8_t* glyph = ch == 16 ? &kFont8x16[code * 16u] : &kFont8x8[code * 8u];
        const int x0 = static_cast<int>(i) * cw;
        for (int y = 0; y < ch; ++y) {
            std::uint8_t* dst =
                &indices_[static_cast<std::size_t>(row * ch + y) * static_cast<std::size_t>(width_) +
                          static_cast<std::size_t>(x0)];
            // The top bit is the leftmost pixel.
            for (int x = 0; x < cw; ++x)
                dst[x] = (glyph[y] & (0x80 >> x)) ? colour : 0;
        }
    }
}

}  // namespace console
