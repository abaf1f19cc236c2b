#pragma once
// The frame a host presents: the screen as colour indices (the text mode through its font),
// with what only the display shows drawn over it: the prompt's blinking cursor, and a failure
// line on the last text row. The screen the program reads is never touched.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace console {

// Half a period of the prompt's blinking cursor, which shows first.
constexpr std::int64_t kCursorBlinkNs = 267'000'000;

// Whether the prompt's cursor shows, since_ns after its blinking began.
bool CursorShows(std::int64_t since_ns);

// The prompt's cursor: an underline in its cell (the bottom two lines), in the text's colour.
struct CursorBar {
    int x, y, width, height;
    std::uint8_t colour;
};
// Where the cursor goes while a number is being typed at the prompt, or nothing.
std::optional<CursorBar> PromptCursor();

class ScreenFrame {
public:
    // Composes the current screen; cursor: the prompt's cursor is in its on phase.
    void Compose(bool cursor, std::string_view failure_line = {});

    const std::uint8_t* indices() const { return indices_.data(); }
    std::size_t size() const { return indices_.size(); }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void DrawCursor();
    void DrawTextRow(std::string_view text, int row, std::uint8_t colour);

    std::vector<std::uint8_t> indices_;
    int width_ = 0, height_ = 0;
};

}  // namespace console
