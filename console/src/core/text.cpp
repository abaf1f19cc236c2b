// Text cursor, text output over every mode, the number format and the numeric prompt.
#include "console/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "console/numeric.h"
#include "core/decimal.h"
#include "core/font.h"
#include "core/raster.h"

namespace console {

using namespace detail;

namespace detail {
namespace {

// ReadLine compares these with the whole KeyCode, so an extended key, which is 0x100 or more,
// cannot match one of them by its low byte.
constexpr std::uint8_t kEnter = 13, kBackspace = 8, kEscape = 27;

// Draws one character cell at the cursor without moving it: the glyph in the foreground
// colour, the rest of the cell in colour 0; not clipped to the viewport.
void DrawCell(std::uint8_t ch) {
    // The cursor counts from 1 and must be inside the grid here. Just after the last column is
    // written it stands one past it, so WriteChar wraps before calling.
    ConsoleState& s = g_state;
    const int row = s.cursor_row - 1, col = s.cursor_col - 1;
    const Pixel colour = g_fast_path.foreground;
    if (s.mode == Mode::Text) {
        const int cell = row * kTextCols + col;
        const auto text_colour = static_cast<std::uint8_t>(colour);
        // The comparison has to come before the two stores, which would make the cell equal to the
        // new values.
        MarkChanged(s.text_chars[cell] != ch || s.text_colours[cell] != text_colour);
        s.text_chars[cell] = ch;
        s.text_colours[cell] = text_colour;
        return;
    }
    const int h = s.cell_height;
    // The cell height picks the font: 'A' (65) starts at byte 1040 in the 8x16 table and at 520 in
    // the 8x8 one.
    const std::uint8_t* glyph = h == 16 ? &kFont8x16[ch * 16u] : &kFont8x8[ch * 8u];
    const long stride = g_fast_path.width;
    Pixel* p = &PixelAt(col * 8, row * h);
    ChangeNote note;
    for (int y = 0; y < h; ++y, p += stride) {
        const std::uint8_t bits = glyph[y];
        Pixel line[8];
        for (int x = 0; x < 8; ++x)
            line[x] = (bits & (0x80 >> x)) ? colour : Pixel{0};
        note.PutEight(p, line);
    }
    note.Mark();
}

// Moves everything up by one text row and blanks the last one.
void ScrollUp() {
    ConsoleState& s = g_state;
    // Marked without comparing, so even scrolling a blank screen counts as a change.
    MarkChanged(true);
    if (s.mode == Mode::Text) {
        // Source and destination overlap by all but one row, which memmove allows and memcpy does
        // not.
        std::memmove(s.text_chars.data(), s.text_chars.data() + kTextCols, (kTextRows - 1) * kTextCols);
        std::memmove(s.text_colours.data(), s.text_colours.data() + kTextCols, (kTextRows - 1) * kTextCols);
        std::fill_n(s.text_chars.data() + (kTextRows - 1) * kTextCols, kTextCols, ' ');
        std::fill_n(s.text_colours.data() + (kTextRows - 1) * kTextCols, kTextCols, kTextColour);
        return;
    }
    // One text row of pixels is 640 * 16 = 10240 bytes in mode 12 and 320 * 8 = 2560 in mode 13.
    // The whole screen moves, whatever the viewport.
    const std::size_t row_bytes =
        static_cast<std::size_t>(ScreenWidth()) * static_cast<std::size_t>(s.cell_height);
    std::uint8_t* pixels = Pixels();
    std::memmove(pixels, pixels + row_bytes, PixelCount() - row_bytes);
    std::memset(pixels + PixelCount() - row_bytes, 0, row_bytes);
}

void NewLine() {
    ConsoleState& s = g_state;
    s.cursor_col = 1;
    // On the last row the cursor stays where it is and the picture moves up instead.
    if (s.cursor_row < s.text_rows)
        ++s.cursor_row;
    else
        ScrollUp();
}

// Writes a character and advances; a character past the last column wraps to the next row.
void WriteChar(std::uint8_t ch) {
    ConsoleState& s = g_state;
    // The wrap waits for the next character: 80 characters in an 80-column mode leave the cursor
    // at column 81. A NewLine after them then moves down one row, not two, and a full bottom row
    // does not scroll early.
    if (s.cursor_col > s.text_cols)
        NewLine();
    DrawCell(ch);
    ++s.cursor_col;
}

void Write(std::string_view text) {
    // Control codes get no special treatment and are drawn as glyphs. The cast keeps characters
    // above 127 from becoming negative table indexes.
    for (const char ch : text)
        WriteChar(static_cast<std::uint8_t>(ch));
}

// One step back over an echoed character, which is blanked.
void EraseBack() {
    ConsoleState& s = g_state;
    // Also right for a pending wrap, where column 81 steps back to 80. From column 1 the step goes
    // to the end of the row above.
    if (s.cursor_col > 1) {
        --s.cursor_col;
    } else if (s.cursor_row > 1) {
        --s.cursor_row;
        s.cursor_col = s.text_cols;
    }
    DrawCell(' ');
}

KeyCode NextKey() {
    // PopKey takes the front of the queue unchecked, so the queue must not be empty when the loop
    // ends.
    while (KeysWaiting() == 0)
        CurrentDispatcher().WaitForKey();
    return PopKey();
}

// Reads one line with echo; Backspace takes back a character, Esc the whole line.
std::string ReadLine() {
    ConsoleState& s = g_state;
    std::string line;
    s.input_active = true;
    for (;;) {
        const KeyCode key = NextKey();
        if (key == kEnter)
            break;
        if (key == kBackspace || key == kEscape) {
            // Backspace makes one pass; Esc repeats until the line is empty. The break leaves only
            // this inner loop, so the prompt in front of the input is never erased.
            do {
                if (line.empty())
                    break;
                line.pop_back();
                EraseBack();
            } while (key == kEscape);
            continue;
        }
        // Ignored keys are not echoed either. Line and screen must stay in step, because each
        // pop_back is paired with one EraseBack.
        if (key >= kExtended || key < 32 || key == 127 || line.size() >= kMaxInputLength)
            continue;
        line.push_back(static_cast<char>(key));
        WriteChar(static_cast<std::uint8_t>(key));
    }
    s.input_active = false;
    return line;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string FormatNumber(float value) {
    if (!std::isfinite(value))
        FailOverflow();
    // Catches negative zero too, which would otherwise get a minus sign.
    if (value == 0)
        return " 0 ";
    char buf[64];
    // Seven significant digits of the exact single value, correctly rounded.
    const std::string_view sci = Scientific(std::fabs(value), 6, buf);
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (const char c : sci.substr(0, e_pos))
        if (IsDigit(c))
            digits.push_back(c);
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a '+' is stepped over.
    std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int n = static_cast<int>(digits.size());
    // The digits that plain notation would need, zeros included. 1234.5 needs 5 and .00123 needs 3
    // + 3 - 1 = 5, so both stay plain; 1E+07 needs 8 and takes the exponent form.
    const int fixed_digits = exponent >= 0 ? std::max(exponent + 1, n) : n - exponent - 1;

    std::string text(1, value < 0 ? '-' : ' ');
    if (fixed_digits <= 7) {
        if (exponent >= 0) {
            const int whole = exponent + 1;
            // For 1200 the digits are "12" and whole is 4, so two zeros are appended below.
            text += digits.substr(0, static_cast<std::size_t>(std::min(whole, n)));
            if (n < whole)
                text.append(static_cast<std::size_t>(whole - n), '0');
            if (n > whole) {
                text += '.';
                text.append(digits, static_cast<std::size_t>(whole));
            }
        } else {
            text += ".";
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text += digits;
        }
    } else {
        text += digits.substr(0, 1);
        if (n > 1) {
            text += '.';
            text.append(digits, 1);
        }
        const int magnitude = std::abs(exponent);
        text += exponent < 0 ? "E-" : "E+";
        if (magnitude < 10)
            text += '0';
        text += std::to_string(magnitude);
    }
    text += ' ';
    return text;
}

// Stores to value only when it returns true; a blank line counts as 0.
bool ParseNumber(std::string_view line, float& value) {
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ')
        line.remove_suffix(1);
    if (line.empty()) {
        value = 0;
        return true;
    }
    // [+-] (digits [. digits] | . digits) [(E|D) [+-] digits]
    std::string clean;
    std::size_t i = 0;
    bool negative = false;
    if (line[i] == '+' || line[i] == '-')
        negative = line[i++] == '-';
    bool seen_digit = false, seen_point = false;
    // A second point ends the loop, and the check for leftover text then refuses input such as
    // 1.2.3.
    for (; i < line.size() && (IsDigit(line[i]) || (line[i] == '.' && !seen_point)); ++i) {
        seen_point |= line[i] == '.';
        seen_digit |= line[i] != '.';
        clean.push_back(line[i]);
    }
    if (!seen_digit)
        return false;
    // Decimal order of the first significant digit: 3 for 123.4, -2 for .004.
    const std::size_t point = std::min(clean.find('.'), clean.size());
    const std::size_t first = clean.find_first_of("123456789");
    const bool seen_nonzero = first != std::string::npos;
    const long long order = !seen_nonzero ? 0
                            : first < point
                                ? static_cast<long long>(point - first)
                                : static_cast<long long>(point) - static_cast<long long>(first) + 1;
    long long exponent = 0;
    if (i < line.size() && (line[i] == 'e' || line[i] == 'E' || line[i] == 'd' || line[i] == 'D')) {
        ++i;
        bool exp_negative = false;
        if (i < line.size() && (line[i] == '+' || line[i] == '-'))
            exp_negative = line[i++] == '-';
        const std::size_t exp_start = i;
        // The cap keeps exponent from overflowing, however many digits are typed.
        for (; i < line.size() && IsDigit(line[i]); ++i)
            exponent = std::min<long long>(exponent * 10 + (line[i] - '0'), 1000000);
        if (i == exp_start)
            return false;
        if (exp_negative)
            exponent = -exponent;
        clean += 'e';
        clean += std::to_string(exponent);
    }
    if (i != line.size())
        return false;
    float parsed = 0;
    const Parsed result = ParseReal(clean, parsed);
    // OutOfRange covers both ends, and the decimal order tells them apart: 1e50 gives 1 + 50 = 51
    // and is refused, 1e-60 gives -59 and becomes 0.
    if (result == Parsed::OutOfRange) {
        // Too large for a single is refused; too small becomes 0.
        if (seen_nonzero && order + exponent > 0)
            return false;
        parsed = 0;
    } else if (result != Parsed::Ok) {
        return false;
    }
    if (!std::isfinite(parsed))
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

}  // namespace detail

void LocateCursor(double row, double col) {
    ConsoleState& s = g_state;
    // Both arguments are rounded and checked before either is stored. Halves go to the even
    // number, so 2.5 means 2.
    const int r = ToInteger(row), c = ToInteger(col);
    if (r < 1 || r > s.text_rows || c < 1 || c > s.text_cols)
        FailIllegalFunctionCall();
    s.cursor_row = r;
    s.cursor_col = c;
}

void PrintText(std::string_view text, LineEnd end) {
    // One unit for each call, however long the text.
    TickService(ServicePoint::Library);
    Write(text);
    if (end == LineEnd::NewLine)
        NewLine();
}

void PrintNumber(float value, LineEnd end) {
    PrintText(FormatNumber(value), end);
}

float InputNumber(std::string_view prompt) {
    for (;;) {
        Write(prompt);
        const std::string line = ReadLine();
        // Enter ends ReadLine without an echo, so the line is closed here, before a redo message
        // can appear.
        NewLine();
        float value = 0;
        if (ParseNumber(line, value))
            return value;
        PrintText("Redo from start", LineEnd::NewLine);
    }
}

}  // namespace console
