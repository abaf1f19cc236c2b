#pragma once
// Text output, the numeric prompt, keyboard, clock, random numbers and the program's end.
// Text is code page 866 bytes.
#include <string>
#include <string_view>

#include "console/detail/fast_path.h"
#include "console/export.h"

namespace console {

namespace detail {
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
    detail::FastPath& f = detail::g_fast_path;
    if (f.keys_waiting == 0 && f.service.empty_polls < f.service.poll_target && f.service.budget > 0)
        [[likely]] {
        --f.service.budget;
        ++f.service.empty_polls;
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
CONSOLE_ALWAYS_INLINE float Random() {
    return detail::NextRandom();
}

// Ends the program at once with exit status 0.
[[noreturn]] CONSOLE_API void EndProgram();

}  // namespace console
