#pragma once
// Text output, the numeric prompt, keyboard, clock, random numbers and the program's end.
// Text is code page 866 bytes.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/export.h"
#include "console/generator.h"
#include "console/point_raster.h"

namespace console {

namespace detail {

// What an empty key poll looks at: the console's key queue and its count of empty polls.
struct KeyPoll {
    const std::deque<std::uint16_t>* keys = nullptr;
    std::uint64_t* empty_polls = nullptr;
};
CONSOLE_API extern KeyPoll g_key_poll;

// PollKey for everything but an empty queue with no service due.
CONSOLE_API std::string PollKeyChecked();

}  // namespace detail

// Whether the text cursor moves to column 1 of the next row after the text.
enum class LineEnd { Stay, NewLine };

// Row and column are 1-based.
CONSOLE_API void LocateCursor(double row, double col);
CONSOLE_API void PrintText(std::string_view text, LineEnd end);
// " 137.5 ", "-3 ", " .5 ", " 1.234568E+07 ": sign position, 7 significant digits, a blank.
CONSOLE_API void PrintNumber(float value, LineEnd end);
// Prints the prompt as it stands and reads one number; an invalid line is refused with
// "Redo from start" and asked again.
CONSOLE_API float InputNumber(std::string_view prompt);

// "" when no key waits; otherwise the oldest key: one character, or code 0 followed by the
// scan code for keys without a character (function and cursor keys).
// The programs poll once per step or frame, so the empty answer is compiled into them.
CONSOLE_ALWAYS_INLINE std::string PollKey() {
    detail::ServiceCounters& service = detail::g_service;
    const detail::KeyPoll& poll = detail::g_key_poll;
    if (!service.record_polls && poll.keys->empty() && *poll.empty_polls < service.poll_target &&
        service.budget > 0) [[likely]] {
        --service.budget;
        ++*poll.empty_polls;
        return {};
    }
    return detail::PollKeyChecked();
}
// The console shows no function-key labels, so this changes nothing.
CONSOLE_API void HideKeyLabels();

// Seconds since local midnight, to the hundredth.
CONSOLE_API float SecondsSinceMidnight();

CONSOLE_API void Randomize(double seed);
// The next value of the generator, in [0, 1).
CONSOLE_ALWAYS_INLINE float Random() { return detail::NextRandom(); }

// Ends the program at once with exit status 0.
[[noreturn]] CONSOLE_API void EndProgram();

}  // namespace console
