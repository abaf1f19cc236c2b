#pragma once
// The console's one state record and the narrow surface that the run and tests see of it.
// The run reads the screen from here and feeds keys into the queue; it is called only at the
// cooperative service points (see service.h).
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/detail/fast_path.h"
#include "core/service.h"

namespace console::detail {

// Inclusive pixel rectangle.
struct PixelRect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    bool Contains(long x, long y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

enum class Mode { Text = 0, Mode12 = 12, Mode13 = 13 };

constexpr int kTextCols = 80;
constexpr int kTextRows = 25;
constexpr int kTextColour = 7;  // light grey, the system's normal text colour
constexpr int kMaxWidth = 640, kMaxHeight = 480;

// The rest of the console's state: what the inline operations need is in g_fast_path.
struct ConsoleState {
    Mode mode = Mode::Text;
    int height = 0;  // pixels; 0 in the text mode (the width is g_fast_path.width)

    // Text grid of the text mode: a character and its colour per cell.
    std::array<std::uint8_t, kTextCols * kTextRows> text_chars{};
    std::array<std::uint8_t, kTextCols * kTextRows> text_colours{};

    int text_cols = kTextCols, text_rows = kTextRows;
    int cell_width = 8, cell_height = 16;

    bool view_set = false;
    // The window's right and bottom edges; the left and top ones and the scale are in
    // g_fast_path.
    bool window_set = false;
    float wx2 = 0, wy1 = 0;

    int cursor_row = 1, cursor_col = 1;  // col may be text_cols + 1: wrap pending
    bool input_active = false;           // a number is being typed at the prompt

    std::deque<KeyCode> keys;  // counted in g_fast_path.keys_waiting

    // The program ended the run itself: EndProgram, a failure, or the end of its steps (set by
    // the run). Any other end came from outside it (a closed window, a signal, a key script
    // run out), which a journal records as such.
    bool program_ended = false;

    // What ArmService needs to count the operations: the units spent before the budget armed
    // last, and that budget.
    std::uint64_t spent_before_arm = 0;
    std::int64_t armed = ServiceCounter{}.budget;
};

extern ConsoleState g_state;

// For tests and tools outside the library.
ConsoleState& State();

// The pixels of the current mode, width * height of them, as bytes (which may read and
// write any object).
inline std::uint8_t* Pixels() {
    return reinterpret_cast<std::uint8_t*>(g_fast_path.pixels);
}
inline int ScreenWidth() {
    return static_cast<int>(g_fast_path.width);
}
int ScreenHeight();
inline std::size_t PixelCount() {
    return static_cast<std::size_t>(ScreenWidth()) * static_cast<std::size_t>(ScreenHeight());
}
// The viewport as an inclusive rectangle; empty in the text mode.
inline PixelRect ViewRect() {
    const FastPath& f = g_fast_path;
    return {static_cast<int>(f.view_x1), static_cast<int>(f.view_y1),
            static_cast<int>(f.view_x1 + static_cast<long>(f.view_width)) - 1,
            static_cast<int>(f.view_y1 + static_cast<long>(f.view_height)) - 1};
}
inline int Foreground() {
    return static_cast<int>(g_fast_path.foreground);
}

// Whether the screen has been drawn on since the run last cleared the mark.
inline bool ScreenChanged() {
    return g_fast_path.screen_changed;
}
inline void ClearScreenChanged() {
    g_fast_path.screen_changed = false;
}

// The key queue. Every key enters it through PushKey, whoever pushes it; the dispatcher sees
// each key first and may keep it out of the queue (a journal records the keys, a replay admits
// only its own).
void PushKey(KeyCode key);
KeyCode PopKey();  // the queue must not be empty
inline std::size_t KeysWaiting() {
    return g_fast_path.keys_waiting;
}
std::string KeyToString(KeyCode key);

// Back to the start-up state: text mode, empty screen, seed 327680, no keys.
void ResetConsole();

// Stops the program with the given failure message (exit status 1).
[[noreturn]] void Fail(const char* message);
[[noreturn]] void FailIllegalFunctionCall();

inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOverflow = "Overflow";

// Screen geometry helpers for the displays and snapshots.
struct ScreenSize {
    int width, height;
};
// Pixel size of what the screen shows: the text mode is rendered at 640x400.
ScreenSize DisplaySize();
// Renders the current screen as colour indices (the text mode through the 8x16 font).
void RenderIndices(std::vector<std::uint8_t>& out);
// The current screen as colour indices, DisplaySize() of them: in a graphics mode the pixels
// themselves, valid until the next drawing; the text mode rendered into scratch.
const std::uint8_t* ScreenIndices(std::vector<std::uint8_t>& scratch);
// The palette of the current mode as 8-bit RGB triplets, and its entry count (16 or 256).
int PaletteRgb(std::array<std::uint8_t, 256 * 3>& out);

// Formatting and parsing used by PrintNumber and InputNumber, exposed for tests and fuzzing.
std::string FormatNumber(float value);
// Parses a prompt line; returns false for a line that must be redone.
bool ParseNumber(std::string_view line, float& value);

// Maximum characters accepted at the numeric prompt.
constexpr std::size_t kMaxInputLength = 255;

}  // namespace console::detail
