#pragma once
// The console's one state record and the narrow surface that hosts and tests see of it.
// Hosts read the screen from here and feed keys into the queue; they are called back only at
// the cooperative service points (see host/host.h).
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/export.h"
#include "console/generator.h"
#include "console/point_raster.h"

namespace console {
class Host;
}

namespace console::detail {

// Inclusive pixel rectangle.
struct PixelRect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    bool Contains(long x, long y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// A key as the queue holds it: a character 0..255, or kExtended | scan code.
using KeyCode = std::uint16_t;
constexpr KeyCode kExtended = 0x100;

enum class Mode { Text = 0, Mode12 = 12, Mode13 = 13 };

constexpr int kTextCols = 80;
constexpr int kTextRows = 25;
constexpr int kTextColour = 7;  // light grey, the system's normal text colour

struct ConsoleState {
    Mode mode = Mode::Text;
    int width = 0, height = 0;  // pixels; 0 in the text mode
    int max_colour = 15;
    std::vector<std::uint8_t> pixels;  // width * height colour indices

    // Text grid of the text mode: a character and its colour per cell.
    std::array<std::uint8_t, kTextCols * kTextRows> text_chars{};
    std::array<std::uint8_t, kTextCols * kTextRows> text_colours{};

    int text_cols = kTextCols, text_rows = kTextRows;
    int cell_width = 8, cell_height = 16;

    int foreground = kTextColour;

    PixelRect view;  // whole screen after a mode change
    bool view_set = false;
    int origin_x = 0, origin_y = 0;

    bool window_set = false;
    float wx1 = 0, wy1 = 0, wx2 = 0, wy2 = 0;
    // Kept in single precision: they decide which world points share a pixel.
    float sx = 0, sy = 0;

    int cursor_row = 1, cursor_col = 1;  // col may be text_cols + 1: wrap pending
    bool input_active = false;           // a number is being typed at the prompt

    std::deque<KeyCode> keys;
    std::uint64_t empty_polls = 0;  // PollKey calls that returned ""

    // Set whenever a pixel or text cell takes a new value; hosts clear it when they look.
    // The points drawn by the inline PlotPoint are marked in g_points.plotted instead.
    bool changed = false;
};

CONSOLE_API extern ConsoleState g_state;

// Whether the screen has been drawn on since the host last cleared the marks.
inline bool ScreenChanged() { return g_state.changed || g_points.plotted; }
inline void ClearScreenChanged() {
    g_state.changed = false;
    g_points.plotted = false;
}

// ServiceCounters and g_service, the cooperative servicing, are in console/point_raster.h.
CONSOLE_API extern Host* g_host;

// Work: drawing, reading and mathematical operations.
enum class ServicePoint { Work, Poll, Clock };

CONSOLE_API void ServiceHost(ServicePoint where);
// Takes a frame for --record when its turn has come (host/recorder.cpp).
CONSOLE_API void RecordPoll();
// The host running the program, or a stand-in without keys or clock.
CONSOLE_API Host& CurrentHost();

inline void TickService(ServicePoint where) {
    if (--g_service.budget < 0) [[unlikely]]
        ServiceHost(where);
}

// Back to the start-up state: text mode, empty screen, seed 327680, no keys.
CONSOLE_API void ResetConsole();

// Stops the program with the given failure message (exit status 1).
[[noreturn]] CONSOLE_API void Fail(const char* message);
[[noreturn]] CONSOLE_API void FailIllegalFunctionCall();

inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOverflow = "Overflow";

// Screen geometry helpers for hosts and snapshots.
struct ScreenSize {
    int width, height;
};
// Pixel size of what the screen shows: the text mode is rendered at 640x400.
CONSOLE_API ScreenSize DisplaySize();
// Renders the current screen as colour indices (the text mode through the 8x16 font).
CONSOLE_API void RenderIndices(std::vector<std::uint8_t>& out);
// The palette of the current mode as 8-bit RGB triplets, and its entry count (16 or 256).
CONSOLE_API int PaletteRgb(std::array<std::uint8_t, 256 * 3>& out);

// Key helpers shared by hosts and the key script.
CONSOLE_API void PushKey(KeyCode key);
CONSOLE_API std::string KeyToString(KeyCode key);

// Formatting and parsing used by PrintNumber and InputNumber, exposed for tests and fuzzing.
CONSOLE_API std::string FormatNumber(float value);
// Parses a prompt line; returns false for a line that must be redone.
CONSOLE_API bool ParseNumber(std::string_view line, float& value);

// Maximum characters accepted at the numeric prompt.
constexpr std::size_t kMaxInputLength = 255;

}  // namespace console::detail
