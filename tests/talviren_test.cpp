// talviren: start-up, the probe, the stage cycle, interactions and their readouts, particles
// far off the window, overflow, and long deterministic runs.
//
// Single steps are driven on a state set up by the test. The test predicts every probe with
// its own copy of the generator and the probe formula, so it can choose a generator state
// whose probe lands where the case needs it, and paint the pixel there beforehand.
#include "talviren.h"

#include <console/graphics.h>
#include <console/numeric.h>
#include <console/text.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "core/font.h"
#include "support/test_support.h"

namespace {

using console::detail::g_fast_path;

// The random generator, from its rules: s advances to (s * 16598013 + 12820163) mod 2^24 and
// each draw is s / 2^24.
struct Generator {
    std::uint32_t s = 0;
    double Next() {
        s = (s * 16598013u + 12820163u) & 0xFFFFFFu;
        return static_cast<double>(s) / 16777216.0;
    }
};

// The state Randomize leaves from state 327680 (low byte 0) for a clock reading: the
// exclusive-or of the top two 16-bit words of the reading as a double, in bits 8 to 23.
std::uint32_t SeededState(float clock) {
    std::uint64_t bits = 0;
    const double seed = clock;
    std::memcpy(&bits, &seed, sizeof bits);
    const std::uint32_t word = static_cast<std::uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFF);
    return (0x50000u & 0xFFu) | (word << 8);
}

// One probe, worked out from its rules with three draws.
struct Probe {
    float distance = 0, angle = 0, sin = 0, cos = 0, dx = 0, dy = 0;
};

Probe NextProbe(Generator& g) {
    const double log_draw = g.Next();
    const double cos_draw = g.Next();
    const float radial = static_cast<float>(2.0 * std::fabs(std::log(log_draw + 1e-15)));
    Probe p;
    p.distance = static_cast<float>(
        std::fabs(std::pow(static_cast<double>(radial), 0.5) * std::cos(std::exp(9.0) * cos_draw) * 100.0) /
        5.0);
    p.angle = static_cast<float>(g.Next() * static_cast<double>(6.283185f));
    p.sin = static_cast<float>(std::sin(static_cast<double>(p.angle)));
    p.cos = static_cast<float>(std::cos(static_cast<double>(p.angle)));
    p.dx = static_cast<float>(static_cast<double>(p.distance) * p.sin);
    p.dy = static_cast<float>(static_cast<double>(p.distance) * p.cos);
    return p;
}

Probe ProbeFromState(std::uint32_t s) {
    Generator g{s};
    return NextProbe(g);
}

// The pixel of a world point in talviren's viewport (1, 50)-(635, 475) with window
// (0, 0)-(100, 100): single-precision scale factors 634/100 and 425/100.
struct ScreenPoint {
    long x = 0, y = 0;
    bool inside = false;
    bool operator==(const ScreenPoint& o) const { return x == o.x && y == o.y && inside == o.inside; }
};

ScreenPoint PixelOf(float x, float y) {
    const double sx = static_cast<float>(634.0 / 100.0), sy = static_cast<float>(425.0 / 100.0);
    const double fx = std::nearbyint(static_cast<double>(x) * sx);
    const double fy = std::nearbyint((100.0 - static_cast<double>(y)) * sy);
    ScreenPoint p;
    p.inside = fx >= 0 && fx <= 634 && fy >= 0 && fy <= 425;
    if (p.inside) {
        p.x = 1 + static_cast<long>(fx);
        p.y = 50 + static_cast<long>(fy);
    }
    return p;
}

long PixelRadius(float r) {
    return static_cast<long>(std::nearbyint(static_cast<double>(r) * static_cast<float>(6.34)));
}

int PixelAt(long x, long y) {
    return suite_test::Pixel(static_cast<int>(x), static_cast<int>(y));
}

// Reads len text cells of a mode 12 screen back through the 8x16 font. A cell whose pixels
// are not all 0 or colour, or match no glyph, reads as '?'.
std::string TextAt(const std::uint8_t* pixels, int width, int row, int col, int len, int colour) {
    std::string text;
    for (int c = col; c < col + len; ++c) {
        std::uint8_t cell[16] = {};
        bool clean = true;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int v =
                    pixels[static_cast<std::size_t>(((row - 1) * 16 + y) * width + (c - 1) * 8 + x)];
                if (v == colour)
                    cell[y] = static_cast<std::uint8_t>(cell[y] | (0x80 >> x));
                else if (v != 0)
                    clean = false;
            }
        }
        char found = '?';
        for (int ch = 32; clean && ch < 127; ++ch) {
            if (std::memcmp(&console::detail::Font8x16()[static_cast<std::size_t>(ch) * 16], cell, 16) == 0) {
                found = static_cast<char>(ch);
                break;
            }
        }
        text.push_back(found);
    }
    return text;
}

std::string ScreenText(int row, int col, int len, int colour) {
    return TextAt(console::detail::Pixels(), console::detail::ScreenWidth(), row, col, len, colour);
}

// A text row of the start-up text mode.
std::string TextModeRow(int row) {
    std::string text;
    for (int c = 0; c < console::detail::kTextCols; ++c)
        text.push_back(static_cast<char>(console::detail::State().text_chars[static_cast<std::size_t>(
            (row - 1) * console::detail::kTextCols + c)]));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The first generator state from start on whose next `count` probes from (x, y) all satisfy
// accept(probe index, landing pixel).
std::uint32_t FindState(float x, float y, int count,
                        const std::function<bool(int, const ScreenPoint&)>& accept, std::uint32_t start = 1) {
    for (std::uint32_t s = start; s < (1u << 24); ++s) {
        Generator g{s};
        bool ok = true;
        for (int i = 0; ok && i < count; ++i) {
            const Probe p = NextProbe(g);
            ok = accept(i, PixelOf(static_cast<float>(static_cast<double>(x) + p.dx),
                                   static_cast<float>(static_cast<double>(y) + p.dy)));
        }
        if (ok)
            return s;
    }
    ADD_FAILURE() << "no generator state fits";
    return 0;
}

// Inside the viewport and at least a few pixels from the particle's centre and its rings.
bool ClearLanding(const ScreenPoint& p, const ScreenPoint& centre) {
    return p.inside && (std::labs(p.x - centre.x) > 8 || std::labs(p.y - centre.y) > 8);
}

// A state whose next count probes from (x, y) land clear of (x, y), inside the viewport, each
// on a pixel of its own.
std::uint32_t DistinctClearLandings(float x, float y, int count, std::uint32_t start = 1) {
    const ScreenPoint centre = PixelOf(x, y);
    std::vector<ScreenPoint> seen;
    return FindState(
        x, y, count,
        [&](int i, const ScreenPoint& at) {
            if (i == 0)
                seen.clear();
            if (std::find(seen.begin(), seen.end(), at) != seen.end())
                return false;
            seen.push_back(at);
            return ClearLanding(at, centre);
        },
        start);
}

int CountInViewport(int colour) {
    int n = 0;
    for (int y = 50; y <= 475; ++y)
        for (int x = 1; x <= 635; ++x)
            n += PixelAt(x, y) == colour;
    return n;
}

// Where the program's next probe from a particle will land, from the console's current
// generator state.
struct Landing {
    Probe probe;
    float x = 0, y = 0;
    ScreenPoint pixel;
};
Landing NextLanding(const talviren::Particle& particle) {
    Landing l;
    l.probe = ProbeFromState(g_fast_path.random_state);
    l.x = static_cast<float>(static_cast<double>(particle.x) + l.probe.dx);
    l.y = static_cast<float>(static_cast<double>(particle.y) + l.probe.dy);
    l.pixel = PixelOf(l.x, l.y);
    return l;
}

// The screen of the graphics set-up with no particles placed; particles are put where a case
// needs them.
class TalvirenStep : public testing::Test {
protected:
    void SetUp() override {
        console::detail::ResetConsole();
        program.interaction_sign = 1;
        program.set_up_display();
    }

    // Puts a particle at (x, y) with its start point, as the start-up does.
    void Put(talviren::Particle& particle, float x, float y) {
        particle.x = x;
        particle.y = y;
        console::SetColor(particle.colour);
        console::PlotPoint(x, y);
    }

    // Paints one pixel in the given colour through the console.
    static void Paint(float x, float y, int colour) {
        console::SetColor(colour);
        console::PlotPoint(x, y);
    }

    talviren::Talviren program;
};

}  // namespace

TEST(TalvirenStartUp, TitleAndPromptsInTheTextMode) {
    const auto run = suite_test::RunHeadless("talviren", talviren::Run, {"--keys", "1{Enter}"});
    EXPECT_EQ(run.status, console::kExitScriptExhausted);
    ASSERT_EQ(console::detail::State().mode, console::detail::Mode::Text);
    EXPECT_EQ(TextModeRow(1), "");
    EXPECT_EQ(TextModeRow(2), "");
    EXPECT_EQ(TextModeRow(3), "Interactions of particles trough fields");
    EXPECT_EQ(TextModeRow(4), "");
    EXPECT_EQ(TextModeRow(5), "");
    EXPECT_EQ(TextModeRow(6), "Input sign of chardg first particles, 1 or -1   q1=1");
    EXPECT_EQ(TextModeRow(7), "");
    EXPECT_EQ(TextModeRow(8), "Input sign of chardg second particles, 1 or -1  q2=");
}

TEST(TalvirenStartUp, GraphicsSetUpAndStartPoints) {
    console::detail::ResetConsole();
    console::detail::PushKey('2');
    console::detail::PushKey(13);
    console::detail::PushKey('3');
    console::detail::PushKey(13);
    talviren::Talviren program;
    program.ask_charges();
    EXPECT_EQ(program.charge_1, 2.0f);
    EXPECT_EQ(program.charge_2, 3.0f);
    EXPECT_EQ(program.interaction_sign, 6.0f);
    program.set_up_display();
    // Without a host the clock reads 0, which leaves generator state 0.
    program.place_particles();

    ASSERT_EQ(console::detail::State().mode, console::detail::Mode::Mode12);
    EXPECT_EQ(console::detail::ViewRect().x1, 1);
    EXPECT_EQ(console::detail::ViewRect().y1, 50);
    EXPECT_EQ(console::detail::ViewRect().x2, 635);
    EXPECT_EQ(console::detail::ViewRect().y2, 475);
    EXPECT_TRUE(console::detail::State().window_set);
    EXPECT_EQ(console::detail::g_fast_path.wx1, 0.0f);
    EXPECT_EQ(console::detail::State().wy1, 0.0f);
    EXPECT_EQ(console::detail::State().wx2, 100.0f);
    EXPECT_EQ(console::detail::g_fast_path.wy2, 100.0f);
    for (int x = 0; x <= 636; ++x) {
        ASSERT_EQ(PixelAt(x, 49), 14) << x;
        ASSERT_EQ(PixelAt(x, 476), 14) << x;
    }
    for (int y = 49; y <= 476; ++y) {
        ASSERT_EQ(PixelAt(0, y), 14) << y;
        ASSERT_EQ(PixelAt(636, y), 14) << y;
    }

    Generator g{SeededState(0)};
    const float base_1 = static_cast<float>(g.Next() * 11.0 + 2);
    const float base_2 = static_cast<float>(g.Next() * 11.0 + 2);
    const float x1 = static_cast<float>(25 + g.Next() * 100 / 4),
                y1 = static_cast<float>(25 + g.Next() * 100 / 4);
    const float x2 = static_cast<float>(25 + g.Next() * 100 / 4),
                y2 = static_cast<float>(25 + g.Next() * 100 / 4);
    EXPECT_EQ(program.particle_1.base_colour, base_1);
    EXPECT_EQ(program.particle_2.base_colour, base_2);
    EXPECT_EQ(program.particle_1.x, x1);
    EXPECT_EQ(program.particle_1.y, y1);
    EXPECT_EQ(program.particle_2.x, x2);
    EXPECT_EQ(program.particle_2.y, y2);
    EXPECT_EQ(program.particle_1.ring_radius, 14.0f);
    EXPECT_EQ(program.particle_2.ring_radius, 0.0f);
    EXPECT_EQ(program.particle_1.erase_radius, 0.0f);
    EXPECT_EQ(program.particle_2.erase_radius, 0.0f);

    const ScreenPoint p1 = PixelOf(x1, y1), p2 = PixelOf(x2, y2);
    ASSERT_TRUE(p1.inside && p2.inside);
    ASSERT_FALSE(p1 == p2);
    EXPECT_EQ(PixelAt(p1.x, p1.y), 14);
    EXPECT_EQ(PixelAt(p2.x, p2.y), 15);
    // Nothing else in the viewport.
    int drawn = 0;
    for (int y = 50; y <= 475; ++y)
        for (int x = 1; x <= 635; ++x)
            drawn += PixelAt(x, y) != 0;
    EXPECT_EQ(drawn, 2);
}

// One pass from a chosen clock, ended by a key: both particles stepped and drawn, from the
// start positions the clock's seed gives.
TEST(TalvirenStartUp, OnePassFromTheClockSeed) {
    // The first clock reading from 45000.5 on whose pass has no interaction and whose dots and
    // particles all lie clear of one another, so that every pixel checked below has one cause.
    struct Expected {
        float base_1, base_2;
        ScreenPoint c1, c2, dot_1, dot_2;
    };
    std::string clock_text;
    Expected e{};
    for (int k = 0;; ++k) {
        ASSERT_LT(k, 1000);
        clock_text = std::to_string(45000 + k) + ".5";
        Generator g{SeededState(std::stof(clock_text))};
        e.base_1 = static_cast<float>(g.Next() * 11.0 + 2);
        e.base_2 = static_cast<float>(g.Next() * 11.0 + 2);
        const float x1 = static_cast<float>(25 + g.Next() * 100 / 4),
                    y1 = static_cast<float>(25 + g.Next() * 100 / 4);
        const float x2 = static_cast<float>(25 + g.Next() * 100 / 4),
                    y2 = static_cast<float>(25 + g.Next() * 100 / 4);
        const Probe probe_1 = NextProbe(g), probe_2 = NextProbe(g);
        e.c1 = PixelOf(x1, y1);
        e.c2 = PixelOf(x2, y2);
        e.dot_1 = PixelOf(static_cast<float>(x1 + static_cast<double>(probe_1.dx)),
                          static_cast<float>(y1 + static_cast<double>(probe_1.dy)));
        e.dot_2 = PixelOf(static_cast<float>(x2 + static_cast<double>(probe_2.dx)),
                          static_cast<float>(y2 + static_cast<double>(probe_2.dy)));
        if (ClearLanding(e.c2, e.c1) && ClearLanding(e.dot_1, e.c1) && ClearLanding(e.dot_1, e.c2) &&
            ClearLanding(e.dot_2, e.c1) && ClearLanding(e.dot_2, e.c2) && !(e.dot_1 == e.dot_2))
            break;
    }
    const auto run = suite_test::RunHeadless("talviren", talviren::Run,
                                             {"--clock", clock_text, "--keys", "1{Enter}1{Enter}x"});
    ASSERT_EQ(run.status, console::kExitNormal) << run.error_output;

    // Stage 1: rings of 0.3 world units (2 pixels) in the particle's colour, the dot in
    // base_colour.
    EXPECT_EQ(PixelAt(e.c1.x, e.c1.y), 14);
    EXPECT_EQ(PixelAt(e.c2.x, e.c2.y), 15);
    for (const auto& [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}}) {
        EXPECT_EQ(PixelAt(e.c1.x + dx, e.c1.y + dy), 14);
        EXPECT_EQ(PixelAt(e.c2.x + dx, e.c2.y + dy), 15);
    }
    EXPECT_EQ(PixelAt(e.dot_1.x, e.dot_1.y), static_cast<int>(std::nearbyint(e.base_1)));
    EXPECT_EQ(PixelAt(e.dot_2.x, e.dot_2.y), static_cast<int>(std::nearbyint(e.base_2)));
    // No readouts.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(PixelAt(x, y), 0);
}

// The probe values against the rules, over a spread of generator states, including the state
// whose first draw is exactly 0 (the logarithm's addend keeps it defined).
TEST_F(TalvirenStep, ProbeValuesFollowTheFormula) {
    // s * 16598013 + 12820163 = 0 mod 2^24 for the state before a draw of 0.
    std::uint32_t inverse = 1;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - 16598013u * inverse;  // Newton's iteration for the inverse mod 2^32
    const std::uint32_t zero_draw_state = ((0u - 12820163u) * inverse) & 0xFFFFFFu;
    ASSERT_EQ(Generator{zero_draw_state}.Next(), 0.0);

    std::vector<std::uint32_t> states{zero_draw_state};
    for (std::uint32_t s = 7; states.size() < 2000; s = (s * 2654435761u) & 0xFFFFFFu)
        states.push_back(s);
    for (const std::uint32_t s : states) {
        g_fast_path.random_state = s;
        program.make_probe();
        const Probe p = ProbeFromState(s);
        ASSERT_EQ(program.probe_distance, p.distance) << s;
        ASSERT_EQ(program.probe_angle, p.angle) << s;
        ASSERT_EQ(program.probe_sin, p.sin) << s;
        ASSERT_EQ(program.probe_cos, p.cos) << s;
        ASSERT_EQ(program.probe_dx, p.dx) << s;
        ASSERT_EQ(program.probe_dy, p.dy) << s;
        ASSERT_GE(program.probe_distance, 0.0f);
        Generator three_draws{s};
        for (int i = 0; i < 3; ++i)
            three_draws.Next();
        ASSERT_EQ(g_fast_path.random_state, three_draws.s) << "a probe takes three draws";
    }
    g_fast_path.random_state = zero_draw_state;
    program.make_probe();
    EXPECT_EQ(program.log_draw, 0.0f);
    EXPECT_FLOAT_EQ(program.radial_term, static_cast<float>(2 * 15 * std::numbers::ln10));
}

// The sine belongs to x: an angle near 0 points up the screen, a quarter turn to the right.
TEST_F(TalvirenStep, ProbeDirection) {
    struct Case {
        double angle;
        int sign_x, sign_y;
    };
    for (const Case c : {Case{0, 0, 1}, Case{std::numbers::pi / 2, 1, 0}, Case{std::numbers::pi, 0, -1},
                         Case{3 * std::numbers::pi / 2, -1, 0}}) {
        std::uint32_t s = 1;
        for (;; ++s) {
            const Probe p = ProbeFromState(s);
            if (std::fabs(p.angle - c.angle) < 0.01 && p.distance > 5)
                break;
        }
        g_fast_path.random_state = s;
        program.make_probe();
        const double d = program.probe_distance;
        EXPECT_NEAR(program.probe_dx, c.sign_x * d, 0.02 * d) << c.angle;
        EXPECT_NEAR(program.probe_dy, c.sign_y * d, 0.02 * d) << c.angle;
    }
}

// From the start, steps without interaction run through stages 1, 2, 3 (then 0) and 1 again,
// with their dot colours, ring radii and blanking radii; the main loop's rings grow from 2 to
// 4 to 6 pixels while the ring before is blanked.
TEST_F(TalvirenStep, StageCycle) {
    talviren::Particle& p = program.particle_2;
    Put(p, 50, 50);
    p.base_colour = 7.6f;
    const ScreenPoint centre = PixelOf(50, 50);
    g_fast_path.random_state = DistinctClearLandings(50, 50, 4);

    struct Expected {
        float stage;
        int dot_colour;
        float ring, erase;
    };
    const Expected stages[] = {
        {1, 8, 0.3f, 0.9f}, {2, 9, 0.6f, 0.3f}, {0, 7, 0.9f, 0.6f}, {1, 8, 0.3f, 0.9f}};
    for (const Expected& e : stages) {
        const Landing landing = NextLanding(p);
        program.step_particle(p, program.particle_1);
        EXPECT_EQ(p.stage, e.stage);
        EXPECT_EQ(p.ring_radius, e.ring);
        EXPECT_EQ(p.erase_radius, e.erase);
        EXPECT_EQ(p.interactions, 0.0f);
        EXPECT_EQ(p.probe_x, landing.x);
        EXPECT_EQ(p.probe_y, landing.y);
        EXPECT_EQ(p.probe_colour, 0.0f);
        EXPECT_EQ(PixelAt(landing.pixel.x, landing.pixel.y), e.dot_colour);
        EXPECT_EQ(console::detail::Foreground(), e.dot_colour);

        program.draw_rings(p);
        const long ring = PixelRadius(e.ring), erase = PixelRadius(e.erase);
        EXPECT_EQ(PixelAt(centre.x + ring, centre.y), 15);
        EXPECT_EQ(PixelAt(centre.x, centre.y - ring), 15);
        EXPECT_EQ(PixelAt(centre.x - erase, centre.y), 0);
        EXPECT_EQ(PixelAt(centre.x, centre.y + erase), 0);
    }
}

// Base colours at the ties: 12.5 gives dots of 12, 13.5 -> 14 and 11.5 -> 12; the stage-2 dot
// of colour 14 is taken for particle 1 by particle 2, whichever particle plotted it.
TEST_F(TalvirenStep, BaseColourOfTwelveAndAHalf) {
    const std::uint32_t state = DistinctClearLandings(40, 60, 3);

    for (talviren::Particle* p : {&program.particle_1, &program.particle_2}) {
        SCOPED_TRACE(p == &program.particle_1 ? "particle 1's dots" : "particle 2's dots");
        console::ClearScreen();
        program.particle_1 = talviren::Talviren{}.particle_1;
        program.particle_2 = talviren::Talviren{}.particle_2;
        Put(*p, 40, 60);
        p->base_colour = 12.5f;
        const talviren::Particle& other = p == &program.particle_1 ? program.particle_2 : program.particle_1;
        g_fast_path.random_state = state;
        const int colours[] = {12, 14, 12};
        std::vector<ScreenPoint> dots;
        for (const int colour : colours) {
            dots.push_back(NextLanding(*p).pixel);
            program.step_particle(*p, other);
            EXPECT_EQ(console::detail::Foreground(), colour);
            EXPECT_EQ(PixelAt(dots.back().x, dots.back().y), colour);
        }
        ASSERT_EQ(p->interactions, 0.0f) << "a particle's own dots never make it interact";

        // Particle 2 at the same place, with the probe that plotted the stage-2 dot.
        talviren::Particle& seeker = program.particle_2;
        seeker.x = 40;
        seeker.y = 60;
        const float stage_before = seeker.stage;
        Generator g{state};
        NextProbe(g);
        g_fast_path.random_state = g.s;
        ASSERT_EQ(NextLanding(seeker).pixel, dots[1]);
        program.step_particle(seeker, program.particle_1);
        EXPECT_EQ(seeker.interactions, 1.0f);
        EXPECT_EQ(seeker.probe_colour, 14.0f);
        EXPECT_EQ(seeker.stage, stage_before);
    }
}

// A step whose probe finds the other particle's colour counts the interaction but leaves the
// stage and both radii alone and plots no dot.
TEST_F(TalvirenStep, InteractionLeavesStageAndRadii) {
    talviren::Particle& p = program.particle_1;
    Put(p, 60, 40);
    p.base_colour = 5;
    g_fast_path.random_state = DistinctClearLandings(60, 40, 3);
    program.step_particle(p, program.particle_2);
    program.step_particle(p, program.particle_2);
    ASSERT_EQ(p.stage, 2.0f);

    const Landing landing = NextLanding(p);
    Paint(landing.x, landing.y, 15);
    const std::vector<std::uint8_t> before = suite_test::ScreenPixels();
    program.step_particle(p, program.particle_2);
    EXPECT_EQ(p.interactions, 1.0f);
    EXPECT_EQ(p.probe_colour, 15.0f);
    EXPECT_EQ(p.stage, 2.0f);
    EXPECT_EQ(p.ring_radius, 0.6f);
    EXPECT_EQ(p.erase_radius, 0.3f);
    // Below the readouts nothing changed: no dot, and the blanking circles found nothing to blank.
    EXPECT_TRUE(std::equal(before.begin() + 48 * 640, before.end(), console::detail::Pixels() + 48 * 640));
}

// The step of an interaction: (-sin, -cos) times charge_1 x charge_2 of the probe that found
// the other particle, so like charges move away from it and unlike ones towards it; a charge
// of 0 stays put while the interaction is still counted, shown and the rings blanked.
TEST(TalvirenCharges, StepOfAnInteraction) {
    struct Case {
        const char* q1;
        const char* q2;
        float sign;
    };
    const Case cases[] = {{"1", "1", 1}, {"1", "-1", -1}, {"-1", "1", -1}, {"-1", "-1", 1},
                          {"2", "3", 6}, {"0", "1", 0},   {"-1", "0", 0}};
    std::uint32_t search_from = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.q1) + " and " + c.q2);
        console::detail::ResetConsole();
        for (const char* q : {c.q1, c.q2}) {
            for (const char* ch = q; *ch; ++ch)
                console::detail::PushKey(static_cast<console::detail::KeyCode>(*ch));
            console::detail::PushKey(13);
        }
        talviren::Talviren program;
        program.ask_charges();
        EXPECT_EQ(program.interaction_sign, c.sign);
        program.set_up_display();

        talviren::Particle& p = program.particle_2;
        p.x = 45;
        p.y = 55;
        p.stage = 1;
        p.ring_radius = 0.6f;
        p.erase_radius = 0.3f;
        program.draw_rings(p);
        ASSERT_GT(CountInViewport(15), 0);
        // A probe of its own for every case.
        g_fast_path.random_state = DistinctClearLandings(45, 55, 1, search_from);
        search_from = g_fast_path.random_state + 1;
        const Landing landing = NextLanding(p);
        console::SetColor(14);
        console::PlotPoint(landing.x, landing.y);
        program.step_particle(p, program.particle_1);

        EXPECT_EQ(p.interactions, 1.0f);
        EXPECT_EQ(p.x, static_cast<float>(45 - static_cast<double>(c.sign) * landing.probe.sin));
        EXPECT_EQ(p.y, static_cast<float>(55 - static_cast<double>(c.sign) * landing.probe.cos));
        // Away from the point where the other particle was found by the product of the charges.
        const double before = std::hypot(landing.x - 45.0, landing.y - 55.0);
        const double after =
            std::hypot(landing.x - static_cast<double>(p.x), landing.y - static_cast<double>(p.y));
        EXPECT_NEAR(after - before, c.sign, 1e-4);
        // The rings in colour 15 are blanked, the found pixel is left as it was.
        EXPECT_EQ(CountInViewport(15), 0);
        EXPECT_EQ(PixelAt(landing.pixel.x, landing.pixel.y), 14);
        EXPECT_EQ(ScreenText(2, 58, 14, 11), "Interaction 1 ");
        std::string distance = "Distance ";
        distance += std::to_string(static_cast<int>(std::floor(landing.probe.distance)));
        distance += ' ';
        EXPECT_EQ(ScreenText(3, 33, static_cast<int>(distance.size()), 11), distance);
    }
}

// The readouts: "Initial distance" once per particle at row 1, column 29 in colour 12; each
// particle's "Interaction" count at its column and colour; "Distance" at row 3, column 33 in
// the colour of the particle that interacted. Distances are shown floored.
TEST_F(TalvirenStep, Readouts) {
    program.particle_1.x = program.particle_1.y = 50;
    program.particle_2.x = program.particle_2.y = 30;
    auto interact = [&](talviren::Particle& p, float distance) {
        program.probe_distance = distance;
        program.probe_sin = 0;
        program.probe_cos = 0;
        program.interact(p);
    };

    interact(program.particle_1, 12.9f);
    EXPECT_EQ(ScreenText(1, 29, 20, 12), "Initial distance 12 ");
    EXPECT_EQ(ScreenText(2, 7, 14, 10), "Interaction 1 ");
    EXPECT_EQ(ScreenText(3, 33, 12, 10), "Distance 12 ");

    interact(program.particle_1, 30.2f);
    EXPECT_EQ(ScreenText(1, 29, 20, 12), "Initial distance 12 ");
    EXPECT_EQ(ScreenText(2, 7, 14, 10), "Interaction 2 ");
    EXPECT_EQ(ScreenText(3, 33, 12, 10), "Distance 30 ");

    // Particle 2's first interaction writes its own initial distance over the first one,
    // leaving the longer text's tail.
    interact(program.particle_2, 7.99f);
    EXPECT_EQ(ScreenText(1, 29, 20, 12), "Initial distance 7  ");
    EXPECT_EQ(ScreenText(2, 58, 14, 11), "Interaction 1 ");
    EXPECT_EQ(ScreenText(2, 7, 14, 10), "Interaction 2 ");
    EXPECT_EQ(ScreenText(3, 33, 12, 11), "Distance 7  ");

    interact(program.particle_2, 0.5f);
    interact(program.particle_1, 101);
    EXPECT_EQ(ScreenText(1, 29, 20, 12), "Initial distance 7  ");
    EXPECT_EQ(ScreenText(2, 58, 14, 11), "Interaction 2 ");
    EXPECT_EQ(ScreenText(2, 7, 14, 10), "Interaction 3 ");
    EXPECT_EQ(ScreenText(3, 33, 13, 10), "Distance 101 ");
    EXPECT_EQ(program.particle_1.interactions, 3.0f);
    EXPECT_EQ(program.particle_2.interactions, 2.0f);
}

// A particle thousands of units off the window: every probe reads -1, which is no particle's
// colour, so each step advances the stage and sets the dot colour, but nothing is drawn.
TEST_F(TalvirenStep, ProbesOutsideTheViewport) {
    talviren::Particle& p = program.particle_1;
    p.base_colour = 3.2f;
    const std::vector<std::uint8_t> before = suite_test::ScreenPixels();
    const int colours[] = {3, 4, 2, 3};
    for (const auto& [x, y] : {std::pair{-5000.0f, 3000.0f}, {50.0f, -1e7f}, {1e4f, 1e4f}, {3e38f, -3e38f}}) {
        p.x = x;
        p.y = y;
        p.stage = 0;
        for (const int colour : colours) {
            program.step_particle(p, program.particle_2);
            EXPECT_EQ(p.probe_colour, -1.0f);
            EXPECT_EQ(console::detail::Foreground(), colour);
            program.draw_rings(p);
        }
        EXPECT_EQ(p.stage, 1.0f);
        EXPECT_EQ(p.interactions, 0.0f);
        EXPECT_TRUE(suite_test::ScreenPixels() == before) << x << ", " << y;
    }
}

// If the very first probes find the other particle, the radii of the start are used: particle
// 1 blanks rings of radius 14 (89 pixels) and 0 (its centre) and the main loop draws its ring
// of radius 14 at the new place; particle 2's rings of radius 0 are drawn and blanked as its
// centre pixel alone.
TEST_F(TalvirenStep, FirstProbesFindTheOtherStartPoint) {
    talviren::Particle& p1 = program.particle_1;
    talviren::Particle& p2 = program.particle_2;
    Put(p1, 50, 50);
    const ScreenPoint c1 = PixelOf(50, 50);
    g_fast_path.random_state =
        // Well inside the radius-14 ring, so that neither that ring nor its blanking touches it.
        FindState(50, 50, 1, [&](int, const ScreenPoint& at) {
            return ClearLanding(at, c1) && std::labs(at.x - c1.x) < 60 && std::labs(at.y - c1.y) < 60;
        });
    // Particle 2's start point where particle 1's first probe lands.
    const Landing first = NextLanding(p1);
    Put(p2, first.x, first.y);
    ASSERT_EQ(PixelRadius(14), 89);
    Paint(static_cast<float>(50 + 89 / 6.34), 50, 9);  // a pixel on the radius-14 circle
    const ScreenPoint marker = PixelOf(static_cast<float>(50 + 89 / 6.34), 50);
    ASSERT_EQ(marker.x, c1.x + 89);
    ASSERT_EQ(PixelAt(marker.x, marker.y), 9);

    program.step_particle(p1, p2);
    EXPECT_EQ(p1.interactions, 1.0f);
    EXPECT_EQ(p1.stage, 0.0f);
    EXPECT_EQ(p1.ring_radius, 14.0f);
    EXPECT_EQ(p1.erase_radius, 0.0f);
    EXPECT_EQ(PixelAt(marker.x, marker.y), 0);
    EXPECT_EQ(PixelAt(c1.x, c1.y), 0);
    program.draw_rings(p1);
    const ScreenPoint moved = PixelOf(p1.x, p1.y);
    ASSERT_FALSE(moved == c1);
    EXPECT_EQ(PixelAt(moved.x, moved.y - 89), 14);
    EXPECT_EQ(PixelAt(moved.x - 89, moved.y), 14);
    EXPECT_EQ(PixelAt(moved.x, moved.y), 0);

    // Particle 2's first probe finds colour 14.
    const ScreenPoint c2 = PixelOf(p2.x, p2.y);
    ASSERT_EQ(PixelAt(c2.x, c2.y), 15);
    const std::uint32_t s = FindState(p2.x, p2.y, 1, [&](int, const ScreenPoint& at) {
        return ClearLanding(at, c2) && ClearLanding(at, moved);
    });
    g_fast_path.random_state = s;
    const Landing second = NextLanding(p2);
    Paint(second.x, second.y, 14);
    program.step_particle(p2, p1);
    EXPECT_EQ(p2.interactions, 1.0f);
    EXPECT_EQ(PixelAt(c2.x, c2.y), 0);
    program.draw_rings(p2);
    const ScreenPoint c2_moved = PixelOf(p2.x, p2.y);
    EXPECT_EQ(PixelAt(c2_moved.x, c2_moved.y), 0);
    EXPECT_EQ(CountInViewport(15), 0);
}

// Charges whose product leaves the single-precision range stop the program at once.
TEST(TalvirenFailures, ProductOfChargesOverflows) {
    for (const char* keys : {"1e30{Enter}1e30{Enter}", "-2e19{Enter}2e19{Enter}", "3e38{Enter}-2{Enter}"}) {
        const auto run =
            suite_test::RunBinary("talviren/talviren", {"--headless", "--clock", "3600", "--keys", keys});
        EXPECT_EQ(run.status, console::kExitFailure) << keys;
        EXPECT_EQ(run.err, "talviren: Overflow\n") << keys;
    }
}

// Charges that throw the particles thousands of units (or far more) off the window at their
// first interactions: the run goes on, draws nothing outside the viewport and keeps counting.
TEST(TalvirenFailures, ParticlesFarOffTheWindow) {
    for (const char* keys : {"1000{Enter}1{Enter}{polls:199999}x", "-1e6{Enter}1e6{Enter}{polls:199999}x",
                             "1e19{Enter}1e19{Enter}{polls:199999}x"}) {
        SCOPED_TRACE(keys);
        const auto run =
            suite_test::RunHeadless("talviren", talviren::Run, {"--clock", "61234.25", "--keys", keys});
        ASSERT_EQ(run.status, console::kExitNormal) << run.error_output;
        ASSERT_EQ(console::detail::State().mode, console::detail::Mode::Mode12);
        const bool interacted =
            ScreenText(2, 7, 11, 10) == "Interaction" || ScreenText(2, 58, 11, 11) == "Interaction";
        EXPECT_TRUE(interacted);
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(PixelAt(x, 48), 0) << x;
        for (int x = 0; x <= 636; ++x) {
            ASSERT_EQ(PixelAt(x, 49), 14) << x;
            ASSERT_EQ(PixelAt(x, 476), 14) << x;
        }
        for (int y = 49; y < 480; ++y) {
            ASSERT_EQ(PixelAt(0, y), y <= 476 ? 14 : 0) << y;
            ASSERT_EQ(PixelAt(636, y), y <= 476 ? 14 : 0) << y;
            for (int x = 637; x < 640; ++x)
                ASSERT_EQ(PixelAt(x, y), 0) << x << ", " << y;
        }
        for (int y = 477; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                ASSERT_EQ(PixelAt(x, y), 0) << x << ", " << y;
    }
}

// A million passes with a simulated clock: the same clock gives the same screen, and charges 1
// and -1 make both particles interact.
TEST(TalvirenLongRun, MillionPassesAreDeterministic) {
    auto run = [](const char* clock) {
        const std::string path = suite_test::TempPath("talviren.png");
        const auto result = suite_test::RunBinary("talviren/talviren",
                                                  {"--headless", "--clock", clock, "--keys",
                                                   "1{Enter}-1{Enter}{polls:999999}x", "--snapshot", path});
        EXPECT_EQ(result.status, console::kExitNormal) << result.err;
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        suite_test::IndexedImage image;
        EXPECT_TRUE(suite_test::ReadIndexedPng(path, image));
        std::remove(path.c_str());
        return std::pair{bytes, image};
    };
    const auto [first, image] = run("45000.5");
    const auto [second, image_again] = run("45000.5");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    EXPECT_EQ(TextAt(image.pixels.data(), 640, 2, 7, 12, 10), "Interaction ");
    EXPECT_EQ(TextAt(image.pixels.data(), 640, 2, 58, 12, 11), "Interaction ");
    EXPECT_EQ(TextAt(image.pixels.data(), 640, 1, 29, 17, 12), "Initial distance ");
    EXPECT_TRUE(TextAt(image.pixels.data(), 640, 3, 33, 8, 10) == "Distance" ||
                TextAt(image.pixels.data(), 640, 3, 33, 8, 11) == "Distance");

    const auto [other, other_image] = run("45000.75");
    EXPECT_FALSE(first == other);
}
