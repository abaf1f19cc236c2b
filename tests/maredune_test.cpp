// maredune against a small model of its own written from the rules: the generator, the seeding
// rule, the world-to-pixel mapping and the order of the draws. The model never calls the
// program or the console.
#include "maredune.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/font.h"
#include "support/test_support.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Viewport (1, 1)-(635, 470) under the window (0, 0)-(100, 100).
constexpr int kLeft = 1, kTop = 1, kRight = 635, kBottom = 470;
constexpr float kScaleX = static_cast<float>(634.0 / 100.0);
constexpr float kScaleY = static_cast<float>(469.0 / 100.0);
constexpr long kStepsPerCycle = 199999;

// One field point or marker as the model plots it.
struct Plot {
    long cycle;  // 1-based
    long step;   // 1-based within the cycle; 0 for the markers of the cycle start
    int source;  // 1 or 2
    bool marker;
    long px, py;
    int colour;
    bool inside;
};

class FieldModel {
public:
    FieldModel(double clock, double clock_step) : clock_(clock), clock_step_(clock_step) {
        screen_ = suite_test::FramedScreen(kWidth, kHeight, kLeft, kTop, kRight, kBottom, 14);
    }

    // Runs until `steps` steps have been drawn; on_plot sees every point in order.
    void Run(long steps, const std::function<void(const Plot&)>& on_plot = {}) {
        long cycle = 0;
        long drawn = 0;
        while (drawn < steps) {
            ++cycle;
            StartCycle(cycle, on_plot);
            for (long step = 1; step <= kStepsPerCycle && drawn < steps; ++step, ++drawn) {
                for (int source = 0; source < 2; ++source) {
                    FieldPoint(cycle, step, source, on_plot);
                    Draw({cycle, step, source + 1, true, 0, 0, source == 0 ? 14 : 15, false}, sx_[source],
                         sy_[source], on_plot);
                }
            }
        }
    }

    const std::vector<std::uint8_t>& screen() const { return screen_; }
    long outside() const { return outside_; }
    // The colour bases of the last cycle started.
    float base(int source) const { return base_[source - 1]; }

private:
    void Set(int x, int y, int colour) {
        screen_[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(colour);
    }

    void Seed(double seed) {
        std::uint64_t bits;
        std::memcpy(&bits, &seed, sizeof bits);
        const std::uint32_t top = static_cast<std::uint32_t>(bits >> 48);
        const std::uint32_t second = static_cast<std::uint32_t>(bits >> 32) & 0xFFFFu;
        state_ = (((top ^ second) & 0xFFFFu) << 8) + (state_ % 256);
    }

    double Next() {
        state_ = static_cast<std::uint32_t>((std::uint64_t{state_} * 16598013u + 12820163u) % 16777216u);
        return static_cast<float>(state_ / 16777216.0);
    }

    double ReadClock() {
        const double reading = clock_;
        clock_ = std::fmod(clock_ + clock_step_, 86400.0);
        return reading;
    }

    void Draw(Plot plot, float x, float y, const std::function<void(const Plot&)>& on_plot) {
        plot.px = kLeft + static_cast<long>(std::nearbyint(static_cast<double>(x) * kScaleX));
        plot.py = kTop + static_cast<long>(std::nearbyint((100.0 - y) * kScaleY));
        plot.inside = plot.px >= kLeft && plot.px <= kRight && plot.py >= kTop && plot.py <= kBottom;
        if (plot.inside)
            Set(static_cast<int>(plot.px), static_cast<int>(plot.py), plot.colour);
        else
            ++outside_;
        if (on_plot)
            on_plot(plot);
    }

    void StartCycle(long cycle, const std::function<void(const Plot&)>& on_plot) {
        for (int y = kTop; y <= kBottom; ++y)
            for (int x = kLeft; x <= kRight; ++x)
                Set(x, y, 0);
        const float seed = static_cast<float>(ReadClock());
        Seed(seed);
        for (float& b : base_)
            b = static_cast<float>(2 + 11 * Next());
        for (int source = 0; source < 2; ++source) {
            sx_[source] = static_cast<float>(25 + Next() * 50);
            sy_[source] = static_cast<float>(25 + Next() * 50);
            Draw({cycle, 0, source + 1, true, 0, 0, source == 0 ? 14 : 15, false}, sx_[source], sy_[source],
                 on_plot);
        }
    }

    void FieldPoint(long cycle, long step, int source, const std::function<void(const Plot&)>& on_plot) {
        const double sign_x = Next() < 0.5 ? -1 : 1;
        const double sign_y = Next() < 0.5 ? -1 : 1;
        double r[6];
        for (double& v : r)
            v = Next();
        const float dx = static_cast<float>(r[0] * r[1] * r[2] * sign_x * 100 / 2);
        const float dy = static_cast<float>(r[3] * r[4] * r[5] * sign_y * 100 / 2);
        const float x = static_cast<float>(static_cast<double>(sx_[source]) + dx);
        const float y = static_cast<float>(static_cast<double>(sy_[source]) + dy);
        phase_[source] = (phase_[source] + 1) % 3;
        // Phase 1 takes the base, 2 the base + 1, 3 (kept as 0) the base - 1.
        const double shift = phase_[source] == 1 ? 0 : phase_[source] == 2 ? 1 : -1;
        const int colour = static_cast<int>(std::nearbyint(static_cast<double>(base_[source]) + shift));
        Draw({cycle, step, source + 1, false, 0, 0, colour, false}, x, y, on_plot);
    }

    double clock_, clock_step_;
    std::uint32_t state_ = 327680;
    std::vector<std::uint8_t> screen_;
    float base_[2] = {0, 0};
    float sx_[2] = {0, 0}, sy_[2] = {0, 0};
    int phase_[2] = {0, 0};
    long outside_ = 0;
};

// The script that ends the notice at once and presses a key after `steps` steps.
std::string KeysForSteps(long steps) {
    return "x{polls:" + std::to_string(steps - 1) + "}x";
}

// Whether plots[at] still shows at the end: inside the viewport and covered by no later plot.
bool ShownAtEnd(const std::vector<Plot>& plots, std::size_t at) {
    bool shown = plots[at].inside;
    for (std::size_t later = at + 1; later < plots.size(); ++later)
        shown &= plots[later].px != plots[at].px || plots[later].py != plots[at].py;
    return shown;
}

// Reads text cells of the screen back through the 8x16 font, in the notice's colour 11; a cell
// that matches no glyph reads as '?'.
std::string NoticeText(int row, int col, int length) {
    std::string text;
    for (int c = col; c < col + length; ++c) {
        std::uint8_t cell[16] = {};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (suite_test::Pixel((c - 1) * 8 + x, (row - 1) * 16 + y) == 11)
                    cell[y] = static_cast<std::uint8_t>(cell[y] | (0x80 >> x));
        char found = '?';
        for (int ch = 32; ch < 127 && found == '?'; ++ch)
            if (std::memcmp(&console::detail::Font8x16()[static_cast<std::size_t>(ch) * 16], cell, 16) == 0)
                found = static_cast<char>(ch);
        text.push_back(found);
    }
    return text;
}

// A clock step of "0" is no --clock-step: the clock stands still.
suite_test::InProcessRun RunField(const std::string& clock, long steps, const std::string& clock_step = "0") {
    std::vector<std::string> options{"--clock", clock, "--keys", KeysForSteps(steps)};
    if (clock_step != "0")
        options.insert(options.end(), {"--clock-step", clock_step});
    return suite_test::RunHeadless("maredune", maredune::Run, options);
}

struct FieldCase {
    const char* what;
    const char* clock;
    const char* clock_step;
    long steps;
};

// Steps are those drawn; the key comes at the poll of the last one.
const FieldCase kFieldCases[] = {
    {"one step", "45000.5", "0", 1},
    {"a few thousand steps", "12345.67", "0", 3000},
    {"one whole cycle", "80000.25", "0", kStepsPerCycle},
    {"first step of the second cycle", "45000.5", "0", kStepsPerCycle + 1},
    {"into the third cycle", "3600", "0", 2 * kStepsPerCycle + 5000},
    {"a clock that moves between cycles", "86399.5", "0.75", 2 * kStepsPerCycle + 17},
    {"a reading just after midnight", "0.05", "0", 777},
};

TEST(MaredunePicture, MatchesTheModelStepForStep) {
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.what);
        FieldModel model(std::stod(c.clock), std::stod(c.clock_step));
        model.Run(c.steps);
        const auto run = RunField(c.clock, c.steps, c.clock_step);
        EXPECT_EQ(run.status, 0) << run.error_output;
        EXPECT_EQ(suite_test::ScreenDifference(model.screen(), suite_test::ScreenPixels()), "");
    }
}

TEST(MaredunePicture, BinarySnapshotMatchesTheModel) {
    const long steps = kStepsPerCycle + 250;
    FieldModel model(61234.5, 0);
    model.Run(steps);
    const std::string png = suite_test::TempPath("maredune.png");
    const auto run = suite_test::RunBinary("maredune/maredune", {"--headless", "--clock", "61234.5", "--keys",
                                                                 KeysForSteps(steps), "--snapshot", png});
    EXPECT_EQ(run.status, 0) << run.err;
    suite_test::IndexedImage image;
    ASSERT_TRUE(suite_test::ReadIndexedPng(png, image));
    std::remove(png.c_str());
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    EXPECT_EQ(suite_test::ScreenDifference(model.screen(), image.pixels), "");
}

// After a whole cycle and one more step: only that step and the new markers are in the viewport,
// the border is whole, and each source's first point of the new cycle takes base + 1.
TEST(MaredunePicture, NewCycleClearsAndReseedsFromTheSameReading) {
    std::vector<Plot> second_cycle;
    FieldModel model(45000.5, 0);
    model.Run(kStepsPerCycle + 1, [&](const Plot& p) {
        if (p.cycle == 2)
            second_cycle.push_back(p);
    });
    ASSERT_EQ(second_cycle.size(), 6u);  // two markers, then point, marker, point, marker
    const auto run = RunField("45000.5", kStepsPerCycle + 1);
    ASSERT_EQ(run.status, 0) << run.error_output;

    for (int x = 0; x <= kRight + 1; ++x) {
        EXPECT_EQ(suite_test::Pixel(x, 0), 14);
        EXPECT_EQ(suite_test::Pixel(x, kBottom + 1), 14);
    }
    for (int y = 0; y <= kBottom + 1; ++y) {
        EXPECT_EQ(suite_test::Pixel(0, y), 14);
        EXPECT_EQ(suite_test::Pixel(kRight + 1, y), 14);
    }
    int lit = 0;
    for (int y = kTop; y <= kBottom; ++y)
        for (int x = kLeft; x <= kRight; ++x)
            lit += suite_test::Pixel(x, y) != 0;
    int expected_lit = 0;
    for (std::size_t at = 0; at < second_cycle.size(); ++at)
        expected_lit += ShownAtEnd(second_cycle, at);
    EXPECT_EQ(lit, expected_lit);
    for (std::size_t at = 0; at < second_cycle.size(); ++at) {
        const Plot& plot = second_cycle[at];
        if (!plot.marker) {
            EXPECT_EQ(plot.colour, static_cast<int>(std::nearbyint(model.base(plot.source) + 1.0)))
                << "source " << plot.source;
        }
        if (ShownAtEnd(second_cycle, at)) {
            EXPECT_EQ(suite_test::Pixel(static_cast<int>(plot.px), static_cast<int>(plot.py)), plot.colour)
                << "plot " << at;
        }
    }
}

struct ColourCase {
    const char* clock;  // a reading whose cycle `cycle` has the base for `source`
    long cycle;
    int source;
    float base;
    int colours[3];  // of b, b + 1 and b - 1, each rounded as a whole
};

// Readings found by searching the seeding rule for these bases; halves round to even.
const ColourCase kColourCases[] = {
    {"33821.53125", 1, 1, 12.89992f, {13, 14, 12}},
    {"34806.15625", 6, 1, 8.5f, {8, 10, 8}},
    {"33309.5", 64, 2, 4.5f, {4, 6, 4}},
};

// The colour a point of that cycle and step takes: the phase counter goes on across cycles, one
// step further per cycle.
int ColourOfStep(const ColourCase& c, long step) {
    const long phase = (c.cycle - 1 + step) % 3;
    return c.colours[phase == 1 ? 0 : phase == 2 ? 1 : 2];
}

TEST(MareduneColours, EachPointsColourIsTheWholeSumRounded) {
    for (const ColourCase& c : kColourCases) {
        SCOPED_TRACE(c.clock);
        // The first three steps of that cycle: one point of each phase.
        const long steps = (c.cycle - 1) * kStepsPerCycle + 3;
        std::vector<Plot> plots;
        FieldModel model(std::stod(c.clock), 0);
        model.Run(steps, [&](const Plot& p) {
            if (p.cycle == c.cycle)
                plots.push_back(p);
        });
        ASSERT_FLOAT_EQ(model.base(c.source), c.base);
        const auto run = RunField(c.clock, steps);
        ASSERT_EQ(run.status, 0) << run.error_output;
        int checked = 0;
        for (std::size_t at = 0; at < plots.size(); ++at) {
            const Plot& point = plots[at];
            if (point.marker || point.source != c.source)
                continue;
            EXPECT_EQ(point.colour, ColourOfStep(c, point.step)) << "model, step " << point.step;
            if (!ShownAtEnd(plots, at))
                continue;
            EXPECT_EQ(suite_test::Pixel(static_cast<int>(point.px), static_cast<int>(point.py)),
                      ColourOfStep(c, point.step))
                << "step " << point.step;
            ++checked;
        }
        EXPECT_EQ(checked, 3) << "a point of this case is hidden; pick another reading";
    }
}

// A reading whose third cycle puts both sources on pixel (410, 348).
TEST(MareduneMarkers, SharedPixelShowsTheSecondMarker) {
    const char* clock = "34451.71875";
    for (const long steps_in_cycle : {1L, 2L, 40L, 3000L}) {
        SCOPED_TRACE(steps_in_cycle);
        const long steps = 2 * kStepsPerCycle + steps_in_cycle;
        std::vector<Plot> markers;
        FieldModel model(std::stod(clock), 0);
        model.Run(steps, [&](const Plot& p) {
            if (p.cycle == 3 && p.marker && p.step == 0)
                markers.push_back(p);
        });
        ASSERT_EQ(markers.size(), 2u);
        ASSERT_EQ(markers[0].px, 410);
        ASSERT_EQ(markers[0].py, 348);
        ASSERT_EQ(markers[1].px, 410);
        ASSERT_EQ(markers[1].py, 348);
        const auto run = RunField(clock, steps);
        ASSERT_EQ(run.status, 0) << run.error_output;
        EXPECT_EQ(suite_test::Pixel(410, 348), 15);
    }
}

// Sources lie within 50 units of an edge, so some points fall outside; they are not drawn, the
// border they would hit stays, and they take their turn in the colour sequence.
TEST(MaredunePicture, PointsBeyondTheWindowCountButAreNotDrawn) {
    FieldModel model(12345.67, 0);
    model.Run(3000);
    ASSERT_GT(model.outside(), 0);
    const auto run = RunField("12345.67", 3000);
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(suite_test::ScreenDifference(model.screen(), suite_test::ScreenPixels()), "");
}

// The notice stays while no key comes; its key is taken, so the field then polls on its own.
TEST(MareduneNotice, StaysUntilAKeyAndItsKeyIsConsumed) {
    {
        const auto run =
            suite_test::RunHeadless("maredune", maredune::Run, {"--clock", "100", "--keys", "{polls:500}"});
        EXPECT_EQ(run.status, console::kExitScriptExhausted) << run.error_output;
        ASSERT_EQ(console::detail::ScreenWidth(), kWidth);
        // Text cells of 8 by 16 pixels: row 12 from column 34, row 14 from 20, row 23 from 30.
        struct Line {
            int row, col, length;
        };
        const Line lines[] = {{12, 34, 13}, {14, 20, 47}, {23, 30, 17}};
        auto in_text = [&](int x, int y) {
            for (const Line& l : lines)
                if (y >= (l.row - 1) * 16 && y < l.row * 16 && x >= (l.col - 1) * 8 &&
                    x < (l.col - 1 + l.length) * 8)
                    return true;
            return false;
        };
        int text_pixels[3] = {0, 0, 0};
        for (int y = kTop; y <= kBottom; ++y) {
            for (int x = kLeft; x <= kRight; ++x) {
                const int colour = suite_test::Pixel(x, y);
                if (!in_text(x, y)) {
                    ASSERT_EQ(colour, 0) << x << ", " << y;
                    continue;
                }
                ASSERT_TRUE(colour == 0 || colour == 11) << x << ", " << y;
                for (int i = 0; i < 3; ++i)
                    text_pixels[i] += colour == 11 && y / 16 == lines[i].row - 1;
            }
        }
        for (const int count : text_pixels)
            EXPECT_GT(count, 20);
        const char* texts[] = {" Attention ! ", "Presently You see process of forming the fields",
                               "    Press any key"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(NoticeText(lines[i].row, lines[i].col, lines[i].length), texts[i]);
        EXPECT_EQ(suite_test::Pixel(0, 0), 14);
        EXPECT_EQ(suite_test::Pixel(636, 471), 14);
    }
    {
        // One key only: it ends the notice, the first step's poll finds none left.
        FieldModel model(100, 0);
        model.Run(1);
        const auto run =
            suite_test::RunHeadless("maredune", maredune::Run, {"--clock", "100", "--keys", "x"});
        EXPECT_EQ(run.status, console::kExitScriptExhausted) << run.error_output;
        EXPECT_EQ(suite_test::ScreenDifference(model.screen(), suite_test::ScreenPixels()), "");
    }
    {
        // Two keys at once: the second ends the program after the first step.
        FieldModel model(100, 0);
        model.Run(1);
        const auto run =
            suite_test::RunHeadless("maredune", maredune::Run, {"--clock", "100", "--keys", "xy"});
        EXPECT_EQ(run.status, 0) << run.error_output;
        EXPECT_EQ(suite_test::ScreenDifference(model.screen(), suite_test::ScreenPixels()), "");
    }
}

}  // namespace
