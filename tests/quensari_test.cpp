// quensari: the prompt's answers, the columns and grid of the picture, the keys typed during
// the drawing, and answers too large for a single-precision counter.
#include "quensari.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vacuum_reference.h"

namespace {

using namespace vacuum_reference;

constexpr float kWindowLeft = 1.570963f, kWindowRight = 3.141926f;
constexpr float kPhaseStep = 0.0031415925f, kInversePi = 0.3183099f;
constexpr float kLowerBase = -0.25f, kUpperBase = 0.25f;

// The closing message "    Press any key" at row 25, column 30: 17 cells of 8 by 16 pixels.
constexpr Excluded kMessage{29 * 8, 24 * 16, 29 * 8 + 17 * 8 - 1, 24 * 16 + 15};

// Phase and x of every column: the phase starts at the left edge times 10 and grows by the
// phase step before each column; the loop stops after the first column at or past the right edge.
std::vector<Column> Columns() {
    std::vector<Column> columns;
    float phase = static_cast<float>(static_cast<double>(kWindowLeft) * 10);
    float x = 0;
    do {
        phase = static_cast<float>(static_cast<double>(phase) + kPhaseStep);
        x = static_cast<float>(static_cast<double>(phase) / 10);
        columns.push_back({phase, x});
    } while (x < kWindowRight);
    return columns;
}

// The signed bar length d(t) = -(1/pi) * 3 * (cos t + ... + cos nt) / q.
float Deflection(float phase, double q) {
    const float scaled = static_cast<float>(static_cast<double>(CosineSum(phase, q)) * 3 / q);
    return static_cast<float>(-static_cast<double>(kInversePi) * scaled);
}

Screen GridScreen() {
    Screen screen(kWindowLeft, -1, kWindowRight, 1);
    for (const float y : {-1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        screen.Horizontal(y, kWindowLeft, kWindowRight, kGreen);
    for (const float x : {1.570963f, 1.8851557f, 2.1993482f, 2.5135407f, 2.8277333f, 3.1419258f})
        screen.Vertical(x, -1, 1, kGreen);
    return screen;
}

void DrawColumn(Screen& screen, const Column& column, double q) {
    const float d = Deflection(column.phase, q);
    screen.Vertical(column.x, kLowerBase, static_cast<float>(static_cast<double>(d) + kLowerBase), kBlue);
    screen.Vertical(column.x, kUpperBase, static_cast<float>(static_cast<double>(kUpperBase) - d), kLightRed);
}

Screen Picture(double q) {
    Screen screen = GridScreen();
    for (const Column& column : Columns())
        DrawColumn(screen, column, q);
    return screen;
}

// The message cells hold only the message's colour on black, and its four leading blanks are black.
void ExpectMessageCells(const std::function<int(int, int)>& pixel) {
    int lit = 0;
    for (int y = kMessage.y1; y <= kMessage.y2; ++y)
        for (int x = kMessage.x1; x <= kMessage.x2; ++x) {
            const int p = pixel(x, y);
            ASSERT_TRUE(p == 0 || p == kLightCyan) << x << "," << y << " is " << p;
            if (x < kMessage.x1 + 4 * 8) {
                ASSERT_EQ(p, 0) << x << "," << y;
            }
            lit += p == kLightCyan;
        }
    EXPECT_GT(lit, 0);
}

TEST(QuensariColumns, FiveThousandAndOneFromTheFirstPastTheLeftEdgeToTheFirstAtTheRightEdge) {
    const std::vector<Column> columns = Columns();
    ASSERT_EQ(columns.size(), 5001u);
    EXPECT_EQ(columns.front().phase, 15.712771f);
    EXPECT_EQ(columns.front().x, 1.5712771f);
    EXPECT_EQ(columns.back().x, 3.1419787f);
    EXPECT_LT(columns[columns.size() - 2].x, kWindowRight);
    // The last column lies past the right edge but still on the viewport's last pixel column.
    const Screen screen = GridScreen();
    EXPECT_EQ(screen.PixelX(columns.back().x), kRight);
    EXPECT_EQ(screen.PixelX(columns.front().x), kLeft);
}

struct Answer {
    const char* typed;
    double function_count;
};

class QuensariAnswer : public testing::TestWithParam<Answer> {};

// Every answer below 1 gives 50 functions; 1 and more stay as typed, fraction included, so 2.5
// sums two terms and divides by 2.5.
TEST_P(QuensariAnswer, DrawsTheScaledSumOfTheWholePartOfTheAnswerInTerms) {
    const Answer answer = GetParam();
    const auto run = suite_test::RunHeadless("quensari", quensari::Run,
                                             {"--keys", std::string(answer.typed) + "{Enter}x"});
    ASSERT_EQ(run.status, 0) << run.error_output;
    ASSERT_EQ(console::detail::State().mode, console::detail::Mode::Mode12);
    const Screen expected = Picture(answer.function_count);
    EXPECT_EQ(FirstDifference(expected, suite_test::Pixel, kMessage), "");
    ExpectMessageCells(suite_test::Pixel);
    EXPECT_TRUE((console::detail::KeysWaiting() == 0));
    EXPECT_EQ(console::detail::EmptyPolls(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Answers, QuensariAnswer,
                         testing::Values(Answer{"", 50}, Answer{"0", 50}, Answer{"-3", 50}, Answer{"0.5", 50},
                                         Answer{"1", 1}, Answer{"2.5", 2.5}, Answer{"50", 50},
                                         Answer{"abc{Enter}7", 7}));

// The shape the picture is meant to have, checked on the expectation itself.
TEST(QuensariShape, FiftyTermsStayOffTheMiddleLineAndOneTermOverlapsIt) {
    float low = 1, high = -1;
    for (const Column& column : Columns()) {
        const float d = Deflection(column.phase, 50);
        low = std::min(low, d);
        high = std::max(high, d);
    }
    EXPECT_NEAR(low, -0.954, 0.002);
    EXPECT_NEAR(high, 0.219, 0.002);
    // One term: d = -(3/pi) cos t; the bars overlap in the middle, and the red bar, drawn after
    // the blue one of its column, covers it there.
    const Screen one = Picture(1);
    const Screen fifty = Picture(50);
    const long middle = one.PixelY(0);
    int red_in_middle = 0, blue_in_middle = 0, fifty_in_middle = 0;
    for (int x = kLeft; x <= kRight; ++x) {
        red_in_middle += one.at(x, static_cast<int>(middle)) == kLightRed;
        blue_in_middle += one.at(x, static_cast<int>(middle)) == kBlue;
        const int p = fifty.at(x, static_cast<int>(middle));
        fifty_in_middle += p == kLightRed || p == kBlue;
    }
    EXPECT_GT(red_in_middle, 100);
    EXPECT_EQ(blue_in_middle, 0);
    EXPECT_EQ(fifty_in_middle, 0);
}

TEST(QuensariSnapshot, TheBinaryDrawsThePicture) {
    for (const Answer answer : {Answer{"2.5", 2.5}, Answer{"", 50}}) {
        const std::string path = suite_test::TempPath("quensari.png");
        const auto run = suite_test::RunBinary(
            "quensari/quensari",
            {"--headless", "--keys", std::string(answer.typed) + "{Enter}x", "--snapshot", path});
        ASSERT_EQ(run.status, 0) << run.err;
        suite_test::IndexedImage image;
        ASSERT_TRUE(suite_test::ReadIndexedPng(path, image));
        std::remove(path.c_str());
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        const auto snapshot = [&](int x, int y) { return image.at(x, y); };
        EXPECT_EQ(FirstDifference(Picture(answer.function_count), snapshot, kMessage), "")
            << "answer '" << answer.typed << "'";
        ExpectMessageCells(snapshot);
    }
}

// The title and prompt in the text mode, with the answer echoed behind the "=".
TEST(QuensariPrompt, TitleOnRowThreeAndPromptOnRowSix) {
    CountingHost host;
    host.Type("2.5");
    host.stop_at_operation = 1;
    ASSERT_EQ(host.Run(quensari::Run), CountingHost::kStopped);
    ASSERT_GE(host.text_seen.size(), 2u);
    // The last look but one at the text screen comes as the number under the answer is
    // printed (the last, as the screen is cleared for the mode change).
    const auto& text = host.text_seen[host.text_seen.size() - 2];
    auto row = [&](int r) {
        return std::string(reinterpret_cast<const char*>(&text[static_cast<std::size_t>((r - 1) * 80)]), 80);
    };
    EXPECT_EQ(row(3).substr(0, 40), "    Model of quantum of physical vacuum ");
    EXPECT_EQ(row(6).substr(0, 53), " Input amount of functions q (g>0) or any key  g=2.5 ");
    EXPECT_EQ(row(7), std::string(80, ' '));
}

// The number under the answer is one the program never sets: 0 on the row below the last
// prompt, whatever was typed, and nothing below it.
TEST(QuensariPrompt, TheNumberUnderTheAnswerIsAlwaysZero) {
    struct Case {
        std::vector<std::string> lines;
        int zero_row;
    };
    const std::vector<Case> cases = {{{""}, 7},    {{"0"}, 7},  {{"-3"}, 7},   {{"0.5"}, 7},
                                     {{"2.5"}, 7}, {{"50"}, 7}, {{"1e30"}, 7}, {{"abc", "7"}, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE("answer '" + c.lines.back() + "'");
        CountingHost host;
        for (const std::string& line : c.lines)
            host.Type(line);
        host.stop_at_operation = 1;
        ASSERT_EQ(host.Run(quensari::Run), CountingHost::kStopped);
        // The last look at the text mode is the clear before the mode change (a service point
        // of its own), which finds the number printed under the answer.
        ASSERT_FALSE(host.text_seen.empty());
        const auto& text = host.text_seen.back();
        auto row = [&](int r) {
            return std::string(reinterpret_cast<const char*>(&text[static_cast<std::size_t>((r - 1) * 80)]),
                               80);
        };
        std::string answered = " Input amount of functions q (g>0) or any key  g=" + c.lines.back();
        answered.resize(80, ' ');
        EXPECT_EQ(row(c.zero_row - 1), answered);
        EXPECT_EQ(row(c.zero_row), " 0" + std::string(78, ' '));
        EXPECT_EQ(row(c.zero_row + 1), std::string(80, ' '));
    }
}

// Every operation of the drawing counted: 9 horizontal and 6 vertical grid lines, then for each
// of the 5001 columns its cosines and two bars, then the message once.
TEST(QuensariOperations, GridColumnsAndMessage) {
    for (const Answer answer : {Answer{"1", 1}, Answer{"2.5", 2.5}, Answer{"50", 50}}) {
        CountingHost host;
        host.Type(answer.typed);
        host.line_keys.push_back('x');
        ASSERT_EQ(host.Run(quensari::Run), 0);
        const auto terms = static_cast<std::uint64_t>(TermsFor(answer.function_count));
        EXPECT_EQ(host.operations, 9 + 6 + 5001 * (terms + 2) + 1) << answer.typed;
        // The first fifteen operations draw the grid; the last one writes the message.
        ASSERT_GE(host.changed_by.size(), 16u);
        for (std::uint64_t i = 0; i < 15; ++i)
            EXPECT_EQ(host.changed_by[i], i + 1);
        EXPECT_EQ(host.changed_by.back(), host.operations);
        EXPECT_EQ(host.empty_polls, 0u);
    }
}

// Keys typed while the columns are drawn wait: the first ends the program once the message
// stands, the others stay unread.
TEST(QuensariKeys, KeysTypedDuringTheDrawingWaitForTheMessage) {
    const auto run = suite_test::RunHeadless("quensari", quensari::Run, {"--keys", "50{Enter}xyz"});
    ASSERT_EQ(run.status, 0) << run.error_output;
    ASSERT_EQ(console::detail::KeysWaiting(), 2u);
    EXPECT_EQ(console::detail::State().keys[0], 'y');
    EXPECT_EQ(console::detail::State().keys[1], 'z');
    EXPECT_EQ(FirstDifference(Picture(50), suite_test::Pixel, kMessage), "");
}

// A key pressed in the middle of the drawing does not cut it short.
TEST(QuensariKeys, AKeyPressedDuringTheDrawingEndsTheProgramAfterIt) {
    CountingHost host;
    host.Type("1");
    host.key_at_operation = 15 + 2500 * 3 + 2;  // column 2501's blue bar
    ASSERT_EQ(host.Run(quensari::Run), 0);
    EXPECT_EQ(host.operations, 15 + 5001 * 3 + 1);
    EXPECT_EQ(host.empty_polls, 0u);
    EXPECT_TRUE((console::detail::KeysWaiting() == 0));
    EXPECT_EQ(FirstDifference(Picture(1), suite_test::Pixel, kMessage), "");
}

// Writing the message again and again while no key comes leaves the screen as after the first
// time; without any key the program never ends by itself.
TEST(QuensariKeys, TheMessageRepeatsUntilAKeyComes) {
    const auto waited = suite_test::RunHeadless("quensari", quensari::Run, {"--keys", "1{Enter}{polls:25}x"});
    ASSERT_EQ(waited.status, 0) << waited.error_output;
    EXPECT_EQ(console::detail::EmptyPolls(), 25u);
    const std::vector<std::uint8_t> after_waiting = suite_test::ScreenPixels();
    const auto at_once = suite_test::RunHeadless("quensari", quensari::Run, {"--keys", "1{Enter}x"});
    ASSERT_EQ(at_once.status, 0) << at_once.error_output;
    EXPECT_EQ(after_waiting, suite_test::ScreenPixels());

    const auto no_key = suite_test::RunHeadless("quensari", quensari::Run, {"--keys", "1{Enter}"});
    EXPECT_EQ(no_key.status, console::kExitScriptExhausted);
    EXPECT_EQ(FirstDifference(Picture(1), suite_test::Pixel, kMessage), "");
}

// A counter of 2^24 cannot step in single precision; the sum of every column ends after 2^24
// terms and still divides by the answer itself.
TEST(QuensariLargeAnswers, SumsEndAfterTwoToTheTwentyFourTerms) {
    constexpr std::uint64_t kTerms = 16777216;
    for (const Answer answer : {Answer{"16777216", 16777216}, Answer{"1e30", 1e30}}) {
        CountingHost host;
        host.Type(answer.typed);
        // Stop as the second column's first cosine begins.
        host.stop_at_operation = 15 + (kTerms + 2) + 1;
        ASSERT_EQ(host.Run(quensari::Run), CountingHost::kStopped) << answer.typed;
        // Only the two bars of the first column changed the screen after the grid.
        ASSERT_EQ(host.changed_by.size(), 17u) << answer.typed;
        EXPECT_EQ(host.changed_by[15], 15 + kTerms + 1);
        EXPECT_EQ(host.changed_by[16], 15 + kTerms + 2);
        Screen expected = GridScreen();
        DrawColumn(expected, Columns().front(), answer.function_count);
        EXPECT_EQ(FirstDifference(expected, suite_test::Pixel), "");
    }
}

}  // namespace
