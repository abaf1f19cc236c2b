// pelloran: the grid and columns of the picture, and the key that ends it after the column in
// progress.
#include "pelloran.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/test_support.h"
#include "vacuum_reference.h"

namespace {

using namespace vacuum_reference;

constexpr float kPhaseStep = 0.0031415925f, kInversePi = 0.3183099f;
constexpr double kTerms = 100;

// The window's edges as the program derives them: -25 to 25 in y, and from -100 phase steps to
// 300 phase steps in x.
const float kWindowLeft = static_cast<float>(-static_cast<double>(kPhaseStep) * kTerms);
const float kWindowRight = static_cast<float>(static_cast<double>(kPhaseStep) * kTerms * 3);

// The first count columns: the phase starts at ten times the left edge and grows by the phase
// step before each column.
std::vector<Column> Columns(std::size_t count) {
    std::vector<Column> columns;
    float phase = static_cast<float>(static_cast<double>(kWindowLeft) * 10);
    while (columns.size() < count) {
        phase = static_cast<float>(static_cast<double>(phase) + kPhaseStep);
        columns.push_back({phase, static_cast<float>(static_cast<double>(phase) / 10)});
    }
    return columns;
}

// h(t) = (1/pi) (1/2 + cos t + ... + cos 100t).
float BarHeight(float phase) {
    return static_cast<float>(static_cast<double>(kInversePi) * (0.5 + CosineSum(phase, kTerms)));
}

Screen Picture(std::size_t columns) {
    Screen screen(kWindowLeft, -25, kWindowRight, 25);
    for (const float y : {-25.0f, -18.75f, -12.5f, -6.25f, 0.0f, 6.25f, 12.5f, 18.75f, 25.0f})
        screen.Horizontal(y, kWindowLeft, kWindowRight, kGreen);
    for (const float x : {-0.31415924f, -0.0785398f, 0.15707964f, 0.39269906f, 0.6283185f, 0.8639379f})
        screen.Vertical(x, -25, 25, kGreen);
    for (const Column& column : Columns(columns))
        screen.Vertical(column.x, 0, BarHeight(column.phase), kLightRed);
    return screen;
}

std::string DifferenceFromScreen(std::size_t columns) {
    return FirstDifference(Picture(columns), suite_test::Pixel);
}

TEST(PelloranColumns, FourThousandLieInsideTheWindow) {
    EXPECT_EQ(kWindowLeft, -0.31415924f);
    EXPECT_EQ(kWindowRight, 0.94247776f);
    const std::vector<Column> columns = Columns(4001);
    EXPECT_EQ(columns.front().phase, -3.1384509f);
    EXPECT_EQ(columns.front().x, -0.3138451f);
    EXPECT_EQ(columns[3999].x, 0.9424526f);
    EXPECT_LE(columns[3999].x, kWindowRight);
    EXPECT_GT(columns[4000].x, kWindowRight);
}

// The key comes at the given empty poll; every column polls once, so the run ends after
// polls + 1 columns, the one in progress completed.
struct Ending {
    const char* keys;
    std::uint64_t empty_polls;
};

class PelloranEnding : public testing::TestWithParam<Ending> {};

TEST_P(PelloranEnding, EndsAfterTheColumnInProgress) {
    const Ending ending = GetParam();
    const auto run = suite_test::RunHeadless("pelloran", pelloran::Run, {"--keys", ending.keys});
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(console::detail::EmptyPolls(), ending.empty_polls);
    EXPECT_EQ(DifferenceFromScreen(ending.empty_polls + 1), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, PelloranEnding,
                         testing::Values(Ending{"x", 0}, Ending{"{polls:1}x", 1},
                                         Ending{"{polls:1234}x", 1234}, Ending{"{polls:3999}x", 3999},
                                         Ending{"{polls:4500}x", 4500}));

// A key waiting at the start ends the program after the first column; keys behind it stay.
TEST(PelloranKeys, AWaitingKeyEndsAfterTheFirstColumn) {
    const auto run = suite_test::RunHeadless("pelloran", pelloran::Run, {"--keys", "xyz"});
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(console::detail::KeysWaiting(), 2u);
    EXPECT_EQ(DifferenceFromScreen(1), "");
    EXPECT_NE(DifferenceFromScreen(0), "");  // the first column did show
}

// A key pressed while a column's cosines are summed ends the program once that column's bar is
// drawn.
TEST(PelloranKeys, AKeyPressedMidColumnEndsAfterThatColumn) {
    CountingHost host;
    host.key_at_operation = 15 + 9 * 101 + 50;  // the 50th cosine of column 10
    ASSERT_EQ(host.Run(pelloran::Run), 0);
    EXPECT_EQ(host.operations, 15 + 10 * 101);
    EXPECT_EQ(host.empty_polls, 9u);
    EXPECT_EQ(DifferenceFromScreen(10), "");
}

// Every operation counted: 9 horizontal and 6 vertical grid lines, then per column 100
// cosines, one bar and one poll.
TEST(PelloranOperations, GridThenCosinesBarAndPollPerColumn) {
    for (const std::uint64_t columns : {1u, 4000u}) {
        CountingHost host;
        host.key_at_empty_poll = columns;
        ASSERT_EQ(host.Run(pelloran::Run), 0);
        EXPECT_EQ(host.operations, 9 + 6 + columns * 101);
        EXPECT_EQ(host.empty_polls, columns);
        ASSERT_GE(host.changed_by.size(), 15u);
        for (std::uint64_t i = 0; i < 15; ++i)
            EXPECT_EQ(host.changed_by[i], i + 1);
        EXPECT_EQ(DifferenceFromScreen(columns), "");
    }
}

// The picture is complete after 4000 columns; the few after them that still round onto the
// last pixel column change nothing, and no later column is drawn at all.
TEST(PelloranPicture, StopsChangingAfterFourThousandColumns) {
    const Screen complete = Picture(4000);
    const Screen later = Picture(6000);
    EXPECT_EQ(FirstDifference(complete, [&](int x, int y) { return later.at(x, y); }), "");
    const std::vector<Column> columns = Columns(6000);
    EXPECT_EQ(complete.PixelX(columns[4000].x), kRight);
    EXPECT_GT(complete.PixelX(columns[5999].x), kRight);

    const auto run = suite_test::RunHeadless("pelloran", pelloran::Run, {"--keys", "{polls:5999}x"});
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(DifferenceFromScreen(4000), "");
}

// The spikes at t = 0 and t = 2 pi pass the top edge; nothing reaches the bottom row.
TEST(PelloranPicture, SpikesReachTheTopRowAndNothingTheBottomRow) {
    const Screen screen = Picture(4000);
    std::vector<long> top_columns;
    for (int x = kLeft; x <= kRight; ++x) {
        EXPECT_NE(screen.at(x, kBottom), kLightRed) << x;
        if (screen.at(x, kTop) == kLightRed)
            top_columns.push_back(x);
    }
    ASSERT_FALSE(top_columns.empty());
    for (const long x : top_columns)
        EXPECT_TRUE(std::labs(x - screen.PixelX(0)) <= 1 || std::labs(x - screen.PixelX(0.6283185f)) <= 1)
            << x;
}

TEST(PelloranSnapshot, TheBinaryDrawsThePicture) {
    const std::string path = suite_test::TempPath("pelloran.png");
    const auto run = suite_test::RunBinary("pelloran/pelloran",
                                           {"--headless", "--keys", "{polls:3999}x", "--snapshot", path});
    ASSERT_EQ(run.status, 0) << run.err;
    suite_test::IndexedImage image;
    ASSERT_TRUE(suite_test::ReadIndexedPng(path, image));
    std::remove(path.c_str());
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    EXPECT_EQ(FirstDifference(Picture(4000), [&](int x, int y) { return image.at(x, y); }), "");
}

}  // namespace
