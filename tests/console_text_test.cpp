// Text output in every mode, the number format and the numeric prompt.
#include <console/graphics.h>
#include <console/text.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace console;
using console::detail::KeyCode;
using suite_test::FailureOf;
using suite_test::Pixel;

// Ordinary keys carry their character code, while function and arrow keys put 0x100 on top of a
// scan code. kF1 is therefore 0x13B, distinct from the character ';' (59), and kUp is distinct
// from 'H' (72).
constexpr KeyCode kEnter = 13, kBackspace = 8, kEsc = 27, kF1 = 0x100 | 59, kUp = 0x100 | 72;

// A row of the text mode grid, trailing blanks removed.
std::string TextRow(int row) {
    // Rows and columns count from 1 on the screen but the grid is a flat array of 80 cells a row,
    // so row 3 starts at index 160. As trailing blanks are dropped, a printed blank at the end of
    // a row looks the same as an untouched cell.
    std::string text;
    for (int col = 0; col < 80; ++col)
        text.push_back(static_cast<char>(
            console::detail::State().text_chars[static_cast<std::size_t>((row - 1) * 80 + col)]));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void Type(const std::string& text) {
    // The cast matters where char is signed: without it a byte such as E1h would become a negative
    // number instead of key code 225.
    for (const char c : text)
        detail::PushKey(static_cast<unsigned char>(c));
}

// The pixels of a rectangle of the screen.
std::vector<std::uint8_t> Area(int x, int y, int w, int h) {
    std::vector<std::uint8_t> out;
    for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px)
            out.push_back(static_cast<std::uint8_t>(Pixel(px, py)));
    return out;
}

class Text : public ::testing::Test {
protected:
    // The console state is shared by the whole process, so each test starts from a reset. Tests
    // that go through several modes reset again inside their loops.
    void SetUp() override { detail::ResetConsole(); }
};

TEST_F(Text, NumberFormat) {
    struct Case {
        float value;
        const char* text;
    };
    // A number takes a blank or a minus sign in front and a blank behind, and loses the zero
    // before its decimal point. Seven significant digits are kept: 9999999 still prints as a plain
    // integer, while 12345678 needs eight and turns into 1.234568E+07. Negative zero prints like
    // zero, without a sign.
    const Case cases[] = {
        {137.5f, " 137.5 "},
        {-3, "-3 "},
        {0, " 0 "},
        {-0.0f, " 0 "},
        {0.5f, " .5 "},
        {-0.25f, "-.25 "},
        {1e7f, " 1E+07 "},
        {9999999, " 9999999 "},
        {1000000, " 1000000 "},
        {12345678, " 1.234568E+07 "},
        {-12345678, "-1.234568E+07 "},
        {16777216, " 1.677722E+07 "},
        {1234567.4f, " 1234567 "},
        {123.4567f, " 123.4567 "},
        {1.0f / 3, " .3333333 "},
        {2.0f / 3, " .6666667 "},  // the seventh digit is rounded
        {0.1f, " .1 "},
        {-0.001f, "-.001 "},
        {100, " 100 "},
        {1e-10f, " 1E-10 "},
        {3.4028235e38f, " 3.402823E+38 "},
        {-1.5e-20f, "-1.5E-20 "},
        {65536, " 65536 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::FormatNumber(c.value), c.text) << c.value;
}

TEST_F(Text, PrintTextAndPrintNumberOnTheTextGrid) {
    LocateCursor(3, 10);
    PrintText("ab", LineEnd::Stay);
    PrintNumber(-3, LineEnd::Stay);
    PrintNumber(137.5f, LineEnd::NewLine);
    // "ab" fills columns 10 and 11, "-3 " columns 12 to 14 and " 137.5 " starts at 15. The two
    // blanks in the middle are thus the one behind -3 and the one in front of 137.5; the last
    // blank is trimmed by TextRow.
    EXPECT_EQ(TextRow(3), std::string(9, ' ') + "ab-3  137.5");
    EXPECT_EQ(console::detail::State().cursor_row, 4);
    EXPECT_EQ(console::detail::State().cursor_col, 1);
    PrintText("", LineEnd::NewLine);  // only moves to the next row
    EXPECT_EQ(console::detail::State().cursor_row, 5);
    EXPECT_EQ(TextRow(4), "");
    PrintText("xyz", LineEnd::Stay);
    EXPECT_EQ(console::detail::State().cursor_col, 4);
    // Index 4 * 80 is row 5, column 1, the cell that holds the "x" just printed.
    EXPECT_EQ(console::detail::State().text_colours[4 * 80], 7);  // the system's normal text colour
}

TEST_F(Text, CursorBoundsInEveryMode) {
    struct Case {
        double mode;  // 0: the text mode
        int rows, cols;
    };
    for (const Case c : {Case{0, 25, 80}, Case{12, 30, 80}, Case{13, 25, 40}}) {
        detail::ResetConsole();
        // The text mode is what a reset leaves behind, so mode 0 is only a mark in the table and
        // is not passed to SetScreenMode.
        if (c.mode != 0)
            SetScreenMode(c.mode);
        // The far corner goes first to show that the last row and column are accepted. The
        // fractional position must come last, because the cursor checks below read what it left:
        // 1.5 and 2.5 both round to 2.
        EXPECT_EQ(FailureOf([&] {
                      LocateCursor(c.rows, c.cols);
                      LocateCursor(1, 1);
                      LocateCursor(1.5, 2.5);
                  }),
                  "")
            << c.mode;
        EXPECT_EQ(console::detail::State().cursor_row, 2);  // ties to even
        EXPECT_EQ(console::detail::State().cursor_col, 2);
        // The bounds apply after rounding: 0.5 rounds to 0 and is refused, although 1.5 was
        // accepted above. One past the last row or column is refused too.
        for (const auto& place : {std::pair{0.0, 1.0},
                                  {1.0, 0.0},
                                  {1.0, 0.5},
                                  {0.5, 1.0},
                                  {c.rows + 1.0, 1.0},
                                  {1.0, c.cols + 1.0},
                                  {-1.0, -1.0}})
            EXPECT_EQ(FailureOf([&] { LocateCursor(place.first, place.second); }), "Illegal function call")
                << c.mode << ": " << place.first << ", " << place.second;
    }
}

TEST_F(Text, WrapAndScroll) {
    // Past the last column the text goes on at column 1 of the next row.
    SetScreenMode(13);
    SetColor(15);
    // Mode 13 has 40 columns, so "a" and "b" take columns 39 and 40 and "c" lands at row 2, column
    // 1. That cell is the 8x8 square at pixel (0, 8), saved here and compared with a "c" placed
    // there directly.
    LocateCursor(1, 39);
    PrintText("abc", LineEnd::Stay);
    const auto c_cell = Area(0, 8, 8, 8);
    detail::ResetConsole();
    SetScreenMode(13);
    SetColor(15);
    LocateCursor(2, 1);
    PrintText("c", LineEnd::Stay);
    EXPECT_EQ(Area(0, 8, 8, 8), c_cell);

    // A new line below the last row moves everything up one row.
    detail::ResetConsole();
    // The first new line only moves from row 24 to row 25. The second has no row to go to, so the
    // text in rows 24 and 25 moves to 23 and 24, row 25 becomes blank and the cursor stays on it.
    LocateCursor(24, 1);
    PrintText("second last", LineEnd::NewLine);
    PrintText("last", LineEnd::NewLine);
    EXPECT_EQ(TextRow(23), "second last");
    EXPECT_EQ(TextRow(24), "last");
    EXPECT_EQ(TextRow(25), "");
    EXPECT_EQ(console::detail::State().cursor_row, 25);
}

TEST_F(Text, TextOverwritesWholeCells) {
    for (const double mode : {12.0, 13.0}) {
        detail::ResetConsole();
        SetScreenMode(mode);
        // Character cells are 8 pixels wide in both modes but 16 high in mode 12 and 8 in mode 13.
        // Row 5, column 5 therefore starts at x = 32, y = 4 * h, and five letters cover 40 pixels.
        const int h = mode == 12 ? 16 : 8;
        FillBox(0, 0, 319, 199, 3);  // the cells' blank pixels take colour 0, not this
        SetColor(10);
        LocateCursor(5, 5);
        PrintText("HELLO", LineEnd::Stay);
        const auto once = Area(32, 4 * h, 40, h);
        for (const std::uint8_t p : once)
            EXPECT_TRUE(p == 10 || p == 0) << mode;
        LocateCursor(5, 5);
        PrintText("HELLO", LineEnd::Stay);
        EXPECT_EQ(Area(32, 4 * h, 40, h), once) << "the same text twice";
        LocateCursor(5, 5);
        PrintText("HI", LineEnd::Stay);
        const auto over = Area(32, 4 * h, 40, h);

        // "HI" over "HELLO" should leave "HILLO". Printing that word on a fresh screen gives the
        // expected pixels, and the match also shows that nothing of the old "E" survives under the
        // "I".
        detail::ResetConsole();
        SetScreenMode(mode);
        SetColor(10);
        LocateCursor(5, 5);
        PrintText("HILLO", LineEnd::Stay);
        EXPECT_EQ(Area(32, 4 * h, 40, h), over) << "a shorter text leaves the tail";
    }
}

TEST_F(Text, TextIsNotClippedToTheViewport) {
    SetScreenMode(12);
    SetViewport(100, 100, 200, 200, 0, 14);
    SetColor(11);
    // The cell at row 1, column 1 covers x 0 to 7 and y 0 to 15, wholly outside the viewport that
    // starts at (100, 100). Any pixel of colour 11 found there must come from the text.
    LocateCursor(1, 1);
    PrintText("X", LineEnd::Stay);
    long lit = 0;
    for (const std::uint8_t p : Area(0, 0, 8, 16))
        lit += p == 11;
    EXPECT_GT(lit, 0);
}

TEST_F(Text, CodePage866) {
    // Byte E1h (the Cyrillic es) is drawn with glyph E1h of the code page 866 font of the mode
    // (8x16 in mode 12, 8x8 in mode 13), read here straight from the font files the embedded
    // data comes from.
    struct Case {
        double mode;
        const char* file;
        int height;
    };
    for (const Case c : {Case{12, "866_8x16.psf", 16}, Case{13, "866_8x8.psf", 8}}) {
        std::FILE* psf =
            std::fopen((std::string(SUITE_SOURCE_DIR "/console/data/fonts/") + c.file).c_str(), "rb");
        ASSERT_NE(psf, nullptr) << c.file;
        // The file has a 4-byte header and then 256 glyphs, with one byte for each pixel row. In
        // the 8x16 font glyph E1h begins at 4 + 225 * 16 = 3604.
        std::vector<unsigned char> font(4 + 256 * static_cast<std::size_t>(c.height));
        ASSERT_EQ(std::fread(font.data(), 1, font.size(), psf), font.size());
        std::fclose(psf);
        detail::ResetConsole();
        SetScreenMode(c.mode);
        SetColor(15);
        LocateCursor(2, 3);
        PrintText("\xE1", LineEnd::Stay);
        long lit = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 8; ++x) {
                // The highest bit of a glyph byte is its leftmost pixel, hence the mask 0x80
                // shifted right by x.
                const bool on =
                    font[4 + 0xE1 * static_cast<std::size_t>(c.height) + static_cast<std::size_t>(y)] &
                    (0x80 >> x);
                // Column 3 starts at x = 16, and row 2 starts one character height down. Unlit
                // pixels are checked as well, so a stray dot fails the test.
                EXPECT_EQ(Pixel(16 + x, c.height + y), on ? 15 : 0) << c.mode << ": " << x << ", " << y;
                lit += on;
            }
        // Without this a blank glyph would match a blank screen and the test would prove nothing.
        EXPECT_GT(lit, 0) << c.mode;
    }
}

// InputNumber on the text grid with the keys queued beforehand; "" when it asks for a key
// that never comes.
struct Entry {
    std::vector<KeyCode> keys;
    float value;
    int redos;
};

class Prompt : public ::testing::Test {
protected:
    void SetUp() override { detail::ResetConsole(); }
    static float Input(const std::vector<KeyCode>& keys, int& redos, std::string& failure) {
        // The reset also empties the key queue. Parsing depends on it: an accepted line leaves "7"
        // and Enter waiting, and they must not answer the next case's prompt.
        detail::ResetConsole();
        LocateCursor(2, 1);
        for (const KeyCode k : keys)
            detail::PushKey(k);
        // If InputNumber fails, nothing is assigned and NaN is returned. It equals no expected
        // value, so a failed prompt can't pass for an answer of 0.
        float value = std::numeric_limits<float>::quiet_NaN();
        failure = FailureOf([&] { value = InputNumber("N="); });
        redos = 0;
        // Refusals are counted from the screen, by rows that hold exactly the refusal text. This
        // works only while the output is short enough not to scroll such a row away.
        for (int row = 1; row <= 25; ++row)
            redos += TextRow(row) == "Redo from start";
        return value;
    }
};

std::vector<KeyCode> Line(const std::string& text) {
    std::vector<KeyCode> keys;
    for (const char c : text)
        keys.push_back(static_cast<unsigned char>(c));
    keys.push_back(kEnter);
    return keys;
}

std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Prompt, Parsing) {
    struct Case {
        std::string line;
        float value;  // NaN: refused
    };
    const float refused = std::numeric_limits<float>::quiet_NaN();
    // The two ends of the range differ: 1e-50 is too small for a single and is accepted as 0,
    // while a value too large is refused. Blanks are allowed around a number but not within it,
    // and an empty line counts as 0.
    const Case cases[] = {
        {"", 0},
        {"   ", 0},
        {" 2.5 ", 2.5f},
        {"2.5", 2.5f},
        {"-3", -3},
        {"+4", 4},
        {".5", 0.5f},
        {"-.25", -0.25f},
        {"5.", 5},
        {"1e3", 1000},
        {"1.5E-2", 0.015f},
        {"2e+2", 200},
        {"0.1", 0.1f},
        {"16777217", 16777216},  // rounded to single
        {"3.4028234e38", 3.4028234e38f},
        {"1e-50", 0},
        {"000012", 12},
        {"abc", refused},
        {"12a", refused},
        {"1 2", refused},
        {"1.2.3", refused},
        {".", refused},
        {"-", refused},
        {"+-1", refused},
        {"e5", refused},
        {"1e", refused},
        {"1e+", refused},
        {"1e999", refused},
        {"-1e999", refused},
        {"3.5e38", refused},
        {"3.4028236e38", refused},  // rounds beyond the largest single
        {"99999999999999999999999999999999999999999", refused},
        {"inf", refused},
        {"nan", refused},
        {"0x10", refused},
        {"1,5", refused},
    };
    for (const Case& c : cases) {
        int redos = 0;
        std::string failure;
        // A refused line is followed by "7", which must then be accepted.
        const float value = Input(Line(c.line) + Line("7"), redos, failure);
        EXPECT_EQ(failure, "") << "'" << c.line << "'";
        // NaN compares unequal to everything, itself included, so the refused cases have to be
        // picked out with isnan.
        if (std::isnan(c.value)) {
            EXPECT_EQ(redos, 1) << "'" << c.line << "'";
            EXPECT_EQ(value, 7) << "'" << c.line << "'";
        } else {
            EXPECT_EQ(redos, 0) << "'" << c.line << "'";
            EXPECT_EQ(value, c.value) << "'" << c.line << "'";
            EXPECT_EQ(console::detail::KeysWaiting(), 2u) << "the next line stays queued";
        }
    }
}

TEST_F(Prompt, EchoAndLayout) {
    // Prompt at row 2, the refused line echoed, "Redo from start" below it, the prompt again.
    int redos = 0;
    std::string failure;
    // The redo text and the second prompt each start on a row of their own because Enter moves on
    // after the echo. The final Enter does the same, which puts the cursor on row 5.
    EXPECT_EQ(Input(Line("x1") + Line("42"), redos, failure), 42);
    EXPECT_EQ(TextRow(2), "N=x1");
    EXPECT_EQ(TextRow(3), "Redo from start");
    EXPECT_EQ(TextRow(4), "N=42");
    EXPECT_EQ(console::detail::State().cursor_row, 5);
    EXPECT_EQ(console::detail::State().cursor_col, 1);
}

TEST_F(Prompt, EditingKeys) {
    struct Case {
        const char* what;
        std::vector<KeyCode> keys;
        float value;
        const char* echo;  // row 2 afterwards
    };
    // Backspace and Esc must stop at the end of the prompt, so "N=" survives even on an empty
    // line. F1 and Up are ignored as whole codes; cut down to a byte they would be taken for ';'
    // and 'H'.
    const Case cases[] = {
        {"backspace", {'1', '2', kBackspace, '3', kEnter}, 13, "N=13"},
        {"backspace on an empty line", {kBackspace, kBackspace, '5', kEnter}, 5, "N=5"},
        {"backspace erases the echo", {'9', '9', kBackspace, kBackspace, kEnter}, 0, "N="},
        {"esc drops the line", {'1', '2', '3', kEsc, '4', '5', kEnter}, 45, "N=45"},
        {"esc on an empty line", {kEsc, '8', kEnter}, 8, "N=8"},
        {"control keys are ignored", {'1', 9, 1, 127, 0, kF1, kUp, '2', kEnter}, 12, "N=12"},
        {"high bytes are characters",
         {'1', 0xE1, kEnter},
         std::numeric_limits<float>::quiet_NaN(),
         "N=1\xE1"},
    };
    for (const Case& c : cases) {
        int redos = 0;
        std::string failure;
        const float value = Input(c.keys, redos, failure);
        EXPECT_EQ(TextRow(2), c.echo) << c.what;
        if (std::isnan(c.value)) {
            EXPECT_EQ(redos, 1) << c.what;
            // The refused line used up all the queued keys, so the second prompt finds nothing to
            // read and the call fails instead of waiting forever.
            EXPECT_EQ(failure, "no key can arrive") << c.what;
        } else {
            EXPECT_EQ(value, c.value) << c.what;
        }
    }
}

// text followed by n copies of c.
std::string Append(std::string text, std::size_t n, char c) {
    return text.append(n, c);
}

TEST_F(Prompt, LongLines) {
    // At most 255 characters are taken; the rest are not echoed and not part of the line.
    struct Case {
        std::string line;
        float value;  // NaN: refused
    };
    // The case with 254 zeros pins the limit exactly: the '3' is character 255 and the 9745 nines
    // after it are dropped, giving 3. One character fewer would give 0 and one more would give 39.
    const Case cases[] = {
        {std::string(10000, '1'), std::numeric_limits<float>::quiet_NaN()},  // 255 ones: beyond a single
        {std::string(10000, '0'), 0},
        {Append("2", 9999, ' '), 2},
        {Append(Append(std::string(254, '0'), 1, '3'), 9745, '9'), 3},
        {std::string(10000, 'z'), std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        int redos = 0;
        std::string failure;
        // Enter still ends the line after the surplus characters have been dropped, otherwise the
        // "6" that follows could not be read as a line of its own.
        const float value = Input(Line(c.line) + Line("6"), redos, failure);
        EXPECT_EQ(failure, "");
        if (std::isnan(c.value)) {
            EXPECT_EQ(redos, 1);
            EXPECT_EQ(value, 6);
        } else {
            EXPECT_EQ(redos, 0);
            EXPECT_EQ(value, c.value);
        }
    }
    // Echo of 255 characters from row 2 column 3: rows 2 to 5, ending at row 5 column 17.
    int redos = 0;
    std::string failure;
    // The prompt takes two columns, which leaves 78 for the echo in row 2. The rest is 80 + 80 +
    // 17, making 255 in all, and Enter then moves the cursor to row 6.
    Input(Line(std::string(10000, '0')), redos, failure);
    EXPECT_EQ(TextRow(2).substr(0, 2), "N=");
    EXPECT_EQ(TextRow(2).substr(2), std::string(78, '0'));
    EXPECT_EQ(TextRow(3), std::string(80, '0'));
    EXPECT_EQ(TextRow(4), std::string(80, '0'));
    EXPECT_EQ(TextRow(5), std::string(17, '0'));
    EXPECT_EQ(console::detail::State().cursor_row, 6);
}

TEST_F(Prompt, InAGraphicsModeTheEchoUsesTheForeground) {
    SetScreenMode(12);
    SetColor(11);
    LocateCursor(19, 25);
    // The keys are queued before the call because nothing else supplies them while InputNumber
    // runs; "\r" is code 13, the same as kEnter. The fixture's Input helper can't be used here, as
    // its reset would drop the graphics mode and the colour.
    Type("5\r");
    EXPECT_EQ(InputNumber("T="), 5);
    // Row 19, columns 25 to 27 hold "T=5" in colour 11 on 0.
    long lit = 0;
    // Row 19 starts at y = 288 and column 25 at x = 192; three cells of 8x16 pixels hold the
    // prompt and the echoed digit.
    for (const std::uint8_t p : Area(24 * 8, 18 * 16, 3 * 8, 16)) {
        EXPECT_TRUE(p == 0 || p == 11);
        lit += p == 11;
    }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(console::detail::State().cursor_row, 20);
    EXPECT_EQ(console::detail::State().cursor_col, 1);
}

}  // namespace
