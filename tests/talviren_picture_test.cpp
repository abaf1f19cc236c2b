// talviren's whole screen after many passes against a model of its own, written from the rules:
// the generator and its seeding, the probe formula, the stage cycle, the interactions with their
// readouts, the rings and their blanking, all on a screen of the model's own. The model never
// calls the program or the console; it shares only the console's choices that the rules leave
// open, the 8x16 font and the midpoint circle, so a fault in the order of the passes, the draws,
// the circles or the readouts shows as a difference somewhere on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/font.h"
#include "support/test_support.h"
#include "talviren.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Viewport (1, 50)-(635, 475) under the window (0, 0)-(100, 100).
constexpr long kLeft = 1, kTop = 50, kRight = 635, kBottom = 475;
// 100 window units span 634 pixels across and 425 down, the distances between the viewport's edge
// pixels. The scales are floats, but the products with them are taken in double.
constexpr float kScaleX = static_cast<float>(634.0 / 100.0);
constexpr float kScaleY = static_cast<float>(425.0 / 100.0);

// Every random value comes from one generator, so the order and number of Next() calls are part of
// the model: one draw more or fewer changes all later probes. The screen is state too, since Step
// decides by reading back what earlier passes drew.
class PassModel {
public:
    // The product of the charges sets both direction and length of a move: 1 and -1 give -1, 2 and
    // 3 give 6.
    PassModel(float clock, float q1, float q2) : sign_(static_cast<float>(static_cast<double>(q1) * q2)) {
        screen_ = suite_test::FramedScreen(kWidth, kHeight, kLeft, kTop, kRight, kBottom, 14);
        Seed(clock);
        // Both bases, from 2 to just under 13, are drawn before either position; merging the two
        // loops would change the sequence.
        for (Body& b : bodies_)
            b.base = static_cast<float>(Next() * 11 + 2);
        for (Body& b : bodies_) {
            b.x = static_cast<float>(25 + Next() * 25);
            b.y = static_cast<float>(25 + Next() * 25);
            Plot(b.x, b.y, b.own);
        }
    }

    // Particle 2 steps after particle 1 has been redrawn, so it sees the screen of the same pass.
    // The blanking circle comes second and wins where the two overlap.
    void Run(long passes) {
        for (long pass = 0; pass < passes; ++pass) {
            for (int i = 0; i < 2; ++i) {
                Body& b = bodies_[i];
                Step(b, bodies_[1 - i].own);
                Circle(b.x, b.y, b.ring, b.own);
                Circle(b.x, b.y, b.erase, 0);
            }
        }
    }

    const std::vector<std::uint8_t>& screen() const { return screen_; }
    long interactions(int particle) const { return bodies_[particle - 1].interactions; }

private:
    struct Body {
        int own, readout_column, readout_colour;
        float ring;
        float x = 0, y = 0, base = 0, erase = 0;
        int stage = 0;
        long interactions = 0;
    };

    // Folds the upper half of the double's bits into 16 and puts them above the state's low byte,
    // which survives. For 30000 the bits begin 40DD 4C00 (hex), whose exclusive or is 0CDD, so a
    // zero low byte gives state 0x0CDD00.
    void Seed(double seed) {
        std::uint64_t bits;
        std::memcpy(&bits, &seed, sizeof bits);
        const auto word = static_cast<std::uint32_t>(((bits >> 48) & 0xFFFF) ^ ((bits >> 32) & 0xFFFF));
        state_ = (state_ & 0xFF) | (word << 8);
    }

    // The state stays below 2^24, so the result is at least 0 and below 1; state 0 leads to
    // 12820163 / 16777216, about 0.764. The product needs 64 bits.
    double Next() {
        state_ = static_cast<std::uint32_t>((std::uint64_t{state_} * 16598013 + 12820163) % 16777216);
        return state_ / 16777216.0;
    }

    // Does not clip, because the readouts lie above the viewport; drawing inside it goes through
    // Put.
    void Set(long x, long y, int colour) {
        screen_[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(colour);
    }

    static bool Inside(long x, long y) { return x >= kLeft && x <= kRight && y >= kTop && y <= kBottom; }

    void Put(long x, long y, int colour) {
        if (Inside(x, y))
            Set(x, y, colour);
    }

    // False for points so far out that they lie beyond any screen.
    static bool PixelOf(float x, float y, long& px, long& py) {
        const double fx = static_cast<double>(x) * kScaleX, fy = (100.0 - static_cast<double>(y)) * kScaleY;
        // Written as a negation so that NaN is refused as well; the bound also keeps the
        // conversions to long in range.
        if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9))
            return false;
        px = kLeft + static_cast<long>(std::nearbyint(fx));
        // nearbyint rounds halves to even: y = 50 gives 212.5, hence 212 and pixel row 262.
        py = kTop + static_cast<long>(std::nearbyint(fy));
        return true;
    }

    void Plot(float x, float y, int colour) {
        long px, py;
        if (PixelOf(x, y, px, py))
            Put(px, py, colour);
    }

    // -1 matches no colour. Without the viewport test a probe landing on the border, colour 14,
    // would pass for particle 1.
    int Read(float x, float y) const {
        long px, py;
        if (!PixelOf(x, y, px, py) || !Inside(px, py))
            return -1;
        return screen_[static_cast<std::size_t>(py * kWidth + px)];
    }

    void Circle(float x, float y, float r, int colour) {
        long cx, cy;
        if (!PixelOf(x, y, cx, cy))
            return;
        // The radius uses the horizontal scale for both axes, so circles are round in pixels: 0.3,
        // 0.6 and 0.9 become 2, 4 and 6 pixels.
        long a = static_cast<long>(std::nearbyint(static_cast<double>(r) * kScaleX)), b = 0;
        if (a == 0) {
            Put(cx, cy, colour);
            return;
        }
        // Walks one eighth of the circle and mirrors each point. For radius 2 it visits (2, 0)
        // with err -1, then (2, 1) with err 2, and stops once a = 1 falls below b = 2.
        for (long err = 1 - a; a >= b;) {
            for (const auto& [u, v] :
                 {std::pair{a, b}, {b, a}, {-b, a}, {-a, b}, {-a, -b}, {-b, -a}, {b, -a}, {a, -b}})
                Put(cx + u, cy + v, colour);
            ++b;
            if (err < 0) {
                err += 2 * b + 1;
            } else {
                --a;
                err += 2 * (b - a) + 1;
            }
        }
    }

    // Rows and columns count from 1. Unset glyph bits are painted 0, so new text replaces what
    // stood in its cells.
    void Text(int row, int& col, const std::string& text, int colour) {
        for (const char ch : text) {
            const std::uint8_t* glyph =
                &console::detail::Font8x16()[static_cast<std::size_t>(static_cast<unsigned char>(ch)) * 16];
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x)
                    Set((col - 1) * 8 + x, (row - 1) * 16 + y, (glyph[y] & (0x80 >> x)) ? colour : 0);
            ++col;
        }
    }

    // The label and the whole number after it, as the number format writes it.
    void Readout(int row, int col, const std::string& label, long value, int colour) {
        // The trailing space wipes the last digit of a value one digit longer, as when 10 is
        // followed by 9.
        Text(row, col, label + " " + std::to_string(value) + " ", colour);
    }

    void Step(Body& b, int sought) {
        // Each step takes exactly three draws, these two and the angle's, whether or not it ends
        // in an interaction.
        const double log_draw = Next(), cos_draw = Next();
        // The tiny addend keeps the logarithm finite for a draw of 0. A draw of 0.5 gives 1.386,
        // and so a distance of at most about 23.5 units.
        const auto radial = static_cast<float>(2.0 * std::fabs(std::log(log_draw + 1e-15)));
        const auto distance = static_cast<float>(
            std::fabs(std::pow(static_cast<double>(radial), 0.5) * std::cos(std::exp(9.0) * cos_draw) * 100) /
            5);
        const auto angle = static_cast<float>(Next() * static_cast<double>(6.283185f));
        const auto sine = static_cast<float>(std::sin(static_cast<double>(angle)));
        const auto cosine = static_cast<float>(std::cos(static_cast<double>(angle)));
        // The casts fix where values are rounded to single precision; a probe that lands one pixel
        // aside can change an interaction and everything after it.
        const auto probe_x = static_cast<float>(
            b.x + static_cast<double>(static_cast<float>(static_cast<double>(distance) * sine)));
        const auto probe_y = static_cast<float>(
            b.y + static_cast<double>(static_cast<float>(static_cast<double>(distance) * cosine)));
        // Only the colour is compared, so a pixel of the other's ring counts like its centre, and
        // particle 2 also reacts to a dot of colour 14.
        if (Read(probe_x, probe_y) == sought) {
            const long shown = static_cast<long>(std::floor(distance));
            if (b.interactions++ == 0)
                Readout(1, 29, "Initial distance", shown, 12);
            Readout(2, b.readout_column, "Interaction", b.interactions, b.readout_colour);
            Readout(3, 33, "Distance", shown, b.readout_colour);
            // Both circles are blanked at the old place before the move. Stage, ring and erase
            // stay as they are, so Run draws the same pair at the new place.
            Circle(b.x, b.y, b.ring, 0);
            Circle(b.x, b.y, b.erase, 0);
            // Sine and cosine form a unit vector towards the probe: a product of -1 moves one unit
            // towards it, 6 moves six units away, and 0 leaves the particle in place.
            b.x = static_cast<float>(b.x - static_cast<double>(sign_) * sine);
            b.y = static_cast<float>(b.y - static_cast<double>(sign_) * cosine);
            return;
        }
        // Stage 1, 2, 3 (kept as 0): dots of base, base + 1, base - 1; rings of 0.3, 0.6, 0.9
        // with the ring before blanked.
        b.stage = (b.stage + 1) % 3;
        const double shift[3] = {-1, 0, 1};
        const float rings[3] = {0.9f, 0.3f, 0.6f};
        b.ring = rings[b.stage];
        // Adding 2 modulo 3 steps back one stage without a negative index: stage 0 blanks
        // rings[2], the 0.6 one.
        b.erase = rings[(b.stage + 2) % 3];
        Plot(probe_x, probe_y, static_cast<int>(std::nearbyint(b.base + shift[b.stage])));
    }

    float sign_;
    std::uint32_t state_ = 327680;
    // The last value is the ring before any stage has run; it is drawn only if the particle
    // interacts on its very first step.
    Body bodies_[2] = {{14, 7, 10, 14}, {15, 58, 11, 0}};
    std::vector<std::uint8_t> screen_;
};

struct PassCase {
    const char* what;
    const char* clock;
    const char* q1;
    const char* q2;
    long passes;
    bool interacts_1, interacts_2;  // whether each particle has met the other, as the case needs
};

const PassCase kPassCases[] = {
    {"one pass", "45000.5", "1", "-1", 1, false, false},
    {"the first interaction, of particle 2", "45000.5", "1", "-1", 1000, false, true},
    {"unlike charges close in", "45000.5", "1", "-1", 100000, true, true},
    {"like charges drift apart", "12345.67", "1", "1", 300000, true, true},
    {"steps of 6 units", "61234.25", "2", "3", 200000, true, true},
    {"a charge of 0 never moves", "30000", "0", "1", 200000, true, true},
    {"a particle thrown far off the window", "86399.99", "1000", "1", 200000, false, true},
};

TEST(TalvirenPicture, MatchesTheModelPassForPass) {
    for (const PassCase& c : kPassCases) {
        SCOPED_TRACE(c.what);
        // stof rounds the clock to single precision before seeding, so 86399.99 seeds as
        // 86399.9921875.
        PassModel model(std::stof(c.clock), std::stof(c.q1), std::stof(c.q2));
        model.Run(c.passes);
        // Checked on the model, so a case that no longer reaches the interactions it is meant to
        // cover fails even if the screens agree.
        EXPECT_EQ(model.interactions(1) > 0, c.interacts_1);
        EXPECT_EQ(model.interactions(2) > 0, c.interacts_2);
        // The polls count is one less than the model's passes: a single pass gives {polls:0}
        // before the x.
        const std::string keys =
            std::string(c.q1) + "{Enter}" + c.q2 + "{Enter}{polls:" + std::to_string(c.passes - 1) + "}x";
        const auto run =
            suite_test::RunHeadless("talviren", talviren::Run, {"--clock", c.clock, "--keys", keys});
        ASSERT_EQ(run.status, console::kExitNormal) << run.error_output;
        EXPECT_EQ(suite_test::ScreenDifference(model.screen(), suite_test::ScreenPixels()), "");
    }
}

}  // namespace
