// vortelis frame after frame against a plain re-computation of its rules: its own generator,
// world-to-pixel mapping and in-place sweep on an ordinary array. Nothing here calls the
// console to work out what a picture should be.
#include "vortelis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

// The 256-colour screen as vortelis sets it up: viewport (1,1)-(318,194) with a yellow
// border one pixel outside it, world window (-160,-98)-(160,98).
struct Model {
    std::vector<int> screen = std::vector<int>(kWidth * kHeight, 0);
    std::uint32_t s = 327680;
    // The single-precision scale factors (317/320 and 193/196 stored as floats).
    const float sx = static_cast<float>(317.0 / 320.0);
    const float sy = static_cast<float>(193.0 / 196.0);

    // What the colour rule met on the way, so that a test can tell which rules it covered.
    struct Seen {
        long computed_12 = 0, computed_13 = 0, computed_233 = 0, computed_234 = 0;
        long outside_reads = 0;    // -1 neighbours
        long own_pixel_reads = 0;  // a neighbour that falls on the cell's own pixel
    } seen;

    Model() {
        for (int x = 0; x <= 319; ++x)
            screen[0 * kWidth + x] = screen[195 * kWidth + x] = 14;
        for (int y = 0; y <= 195; ++y)
            screen[y * kWidth + 0] = screen[y * kWidth + 319] = 14;
    }

    void Randomize(double seed) {
        std::uint64_t bits;
        std::memcpy(&bits, &seed, sizeof bits);
        const std::uint32_t top = static_cast<std::uint32_t>(bits >> 48) & 0xFFFF;
        const std::uint32_t next = static_cast<std::uint32_t>(bits >> 32) & 0xFFFF;
        s = (s & 0xFF) | ((top ^ next) << 8);
    }
    float Random() {
        s = static_cast<std::uint32_t>((std::uint64_t{s} * 16598013 + 12820163) % 16777216);
        return static_cast<float>(static_cast<double>(s) / 16777216.0);
    }

    int Column(float x) const {
        return 1 + static_cast<int>(std::nearbyint((double(x) + 160.0) * double(sx)));
    }
    int Row(float y) const { return 1 + static_cast<int>(std::nearbyint((98.0 - double(y)) * double(sy))); }
    static bool Inside(int px, int py) { return px >= 1 && px <= 318 && py >= 1 && py <= 194; }

    int Read(float x, float y) {
        const int px = Column(x), py = Row(y);
        if (!Inside(px, py)) {
            ++seen.outside_reads;
            return -1;
        }
        return screen[py * kWidth + px];
    }
    void Plot(float x, float y, int colour) {
        const int px = Column(x), py = Row(y);
        if (Inside(px, py))
            screen[py * kWidth + px] = colour;
    }

    // Colour index for a real colour: nearest integer, ties to even.
    static int ColourIndex(float c) { return static_cast<int>(std::nearbyint(double(c))); }

    float frame_colour = 0, divisor = 0, half = 0;

    void Seed(float clock) {
        Randomize(double(clock));
        frame_colour = static_cast<float>(double(Random()) * 254 + 1);
        Plot(0, 0, ColourIndex(frame_colour));
    }

    int CellColour(float x, float y) {
        const int px = Column(x), py = Row(y);
        const float nx[4] = {x + 1, x - 1, x, x};
        const float ny[4] = {y, y, y + 1, y - 1};
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            if (Column(nx[i]) == px && Row(ny[i]) == py)
                ++seen.own_pixel_reads;
            sum += Read(nx[i], ny[i]);
        }
        float colour = static_cast<float>(std::fabs(std::floor(sum / double(divisor))));
        seen.computed_12 += colour == 12;
        seen.computed_13 += colour == 13;
        seen.computed_233 += colour == 233;
        seen.computed_234 += colour == 234;
        if (colour <= 12 || colour >= 234)
            colour = frame_colour;
        return ColourIndex(colour);
    }

    void Frame() {
        frame_colour = static_cast<float>(double(Random()) * 253 + 1);
        divisor = static_cast<float>(double(Random()) * 3 + 3);
        half += 1;
        for (float cx = 0; cx <= half; cx += 1) {
            for (float cy = 0; cy <= half; cy += 1) {
                const int c = CellColour(cx, cy);
                Plot(cx, cy, c);
                Plot(cx, -cy, c);
                Plot(-cx, cy, c);
                Plot(-cx, -cy, c);
            }
        }
    }
};

Model Expected(float clock, int frames) {
    Model m;
    m.Seed(clock);
    for (int i = 0; i < frames; ++i)
        m.Frame();
    return m;
}

// Keys for a run of `frames` frames with frame time 0: the notice key, "0" Enter at the
// prompt, then a key that the poll after the last frame finds.
std::string KeysFor(int frames, const std::string& frame_time = "0") {
    std::string keys = "x" + frame_time + "{Enter}";
    if (frames > 1)
        keys += "{polls:" + std::to_string(frames - 1) + "}";
    return keys + "x";
}

suite_test::InProcessRun RunVortelis(const std::string& clock, const std::string& keys,
                                     const std::vector<std::string>& more = {}) {
    std::vector<std::string> options{"--clock", clock, "--keys", keys};
    options.insert(options.end(), more.begin(), more.end());
    return suite_test::RunHeadless("vortelis", vortelis::Run, options);
}

// Number of screen pixels that differ from the model, and the first of them.
::testing::AssertionResult ScreenMatches(const Model& m) {
    if (console::detail::ScreenWidth() != kWidth || console::detail::ScreenHeight() != kHeight)
        return ::testing::AssertionFailure() << "not in the 320x200 mode";
    long differing = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int got = suite_test::Pixel(x, y), want = m.screen[y * kWidth + x];
            if (got != want && differing++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) is %d, expected %d", x, y, got, want);
                first = text;
            }
        }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ; first " << first;
}

TEST(VortelisModel, MappingMatchesTheStatedPixels) {
    // The model's own mapping must agree with the pixels the rules name, or nothing below
    // would mean anything.
    Model m;
    EXPECT_EQ(m.Column(-160), 1);
    EXPECT_EQ(m.Column(160), 318);
    EXPECT_EQ(m.Row(98), 1);
    EXPECT_EQ(m.Row(-98), 194);
    for (const auto& [a, b] : {std::pair{-107, -106}, {0, 1}, {106, 107}})
        EXPECT_EQ(m.Column(float(a)), m.Column(float(b))) << a;
    for (const auto& [a, b] : {std::pair{-66, -65}, {-1, 0}, {65, 66}})
        EXPECT_EQ(m.Row(float(a)), m.Row(float(b))) << a;
    EXPECT_EQ(m.Column(-1), 159);
    EXPECT_EQ(m.Column(0), 160);
    EXPECT_EQ(m.Row(0), 98);
}

TEST(Vortelis, SeedPointBeforeTheFirstFrame) {
    // A frame time of a day or more with no key after the prompt: the pause polls, finds the
    // script exhausted, and the run ends before the first sweep.
    const auto run = RunVortelis("45000.5", "x86400{Enter}");
    EXPECT_EQ(run.status, 3) << run.error_output;
    Model m;
    m.Seed(45000.5f);
    EXPECT_TRUE(ScreenMatches(m));
    int painted = 0;
    for (int y = 1; y <= 194; ++y)
        for (int x = 1; x <= 318; ++x)
            painted += suite_test::Pixel(x, y) != 0;
    EXPECT_EQ(painted, 1);
    EXPECT_NE(suite_test::Pixel(160, 98), 0);
}

// The 16-colour screen of the notice and the prompt, built from the 8x16 code page 866 font
// file the console's font comes from: every cell written is the glyph in colour 11 on 0, the
// rest of the screen (the viewport filled with 0, its border in 0) stays 0.
struct TextScreen {
    std::vector<int> pixels = std::vector<int>(640 * 480, 0);
    std::vector<unsigned char> font = std::vector<unsigned char>(4 + 256 * 16);
    bool loaded = false;

    TextScreen() {
        if (std::FILE* psf = std::fopen(SUITE_SOURCE_DIR "/console/data/fonts/866_8x16.psf", "rb")) {
            loaded = std::fread(font.data(), 1, font.size(), psf) == font.size();
            std::fclose(psf);
        }
    }
    void Write(int row, int col, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char ch = static_cast<unsigned char>(text[i]);
            const int x0 = (col - 1 + static_cast<int>(i)) * 8, y0 = (row - 1) * 16;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x)
                    pixels[(y0 + y) * 640 + x0 + x] = (font[4 + ch * 16u + y] & (0x80 >> x)) ? 11 : 0;
        }
    }
    void Notice() {
        Write(12, 34, " Attention ! ");
        Write(14, 14, "Presently You see process of formation and growing structures");
        Write(15, 14, "    only to account of interaction of elementary obje\xE1ts");
    }
    long Differing() const {
        if (console::detail::ScreenWidth() != 640 || console::detail::ScreenHeight() != 480)
            return -1;
        long n = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                n += suite_test::Pixel(x, y) != pixels[y * 640 + x];
        return n;
    }
};

TEST(Vortelis, NoticeAndPromptScreen) {
    const std::string prompt = "Input time showing of frame, sec T=";
    struct Case {
        const char* what;
        const char* keys;  // the run ends waiting at the prompt (status 3)
        std::function<void(TextScreen&)> expect;
    };
    const Case cases[] = {
        {"notice shown four times, then the prompt", "{polls:3}x",
         [&](TextScreen& t) {
             t.Notice();
             t.Write(19, 25, prompt);
         }},
        {"the typed number is echoed behind the prompt", "x12.5",
         [&](TextScreen& t) {
             t.Notice();
             t.Write(19, 25, prompt + "12.5");
         }},
        {"a refused entry, then the prompt again at column 1", "xab{Enter}",
         [&](TextScreen& t) {
             t.Notice();
             t.Write(19, 25, prompt + "ab");
             t.Write(20, 1, "Redo from start");
             t.Write(21, 1, prompt);
         }},
    };
    for (const Case& c : cases) {
        const auto run = RunVortelis("100", c.keys);
        EXPECT_EQ(run.status, 3) << c.what << ": " << run.error_output;
        TextScreen expected;
        ASSERT_TRUE(expected.loaded);
        c.expect(expected);
        EXPECT_EQ(expected.Differing(), 0) << c.what;
    }
}

// The first frame worked out cell by cell, in the order (0,0), (0,1), (1,0), (1,1). World x 0
// and 1 share column 160 (x -1 is column 159); world y 0 and -1 share row 98 (y 1 is row 97,
// y 2 row 96). So every cell reads pixels of this frame through its neighbours.
TEST(Vortelis, FirstFrameCellByCell) {
    for (const float clock : {0.0f, 1.0f, 45000.5f, 3600.25f, 12345.67f, 86399.99f, 777.0f, 50000.0f}) {
        Model g;  // used only for its generator
        g.Randomize(double(clock));
        const int c0 = Model::ColourIndex(static_cast<float>(double(g.Random()) * 254 + 1));
        const float fc = static_cast<float>(double(g.Random()) * 253 + 1);
        const float d = static_cast<float>(double(g.Random()) * 3 + 3);
        auto rule = [&](int sum) {
            float c = static_cast<float>(std::fabs(std::floor(double(sum) / double(d))));
            if (c <= 12 || c >= 234)
                c = fc;
            return Model::ColourIndex(c);
        };
        // (0,0): right (1,0) and lower (0,-1) are the seed's own pixel (160,98).
        const int a = rule(c0 + 0 + 0 + c0);
        // (0,1): lower (0,0) is pixel (160,98) = a; its mirror (0,-1) lands on (160,98) too.
        const int b = rule(0 + 0 + 0 + a);
        // (1,0): left (0,0), upper (1,1) = (160,97) and lower (1,-1) = (160,98) all show b.
        const int c = rule(0 + b + b + b);
        // (1,1): left (0,1) = (160,97) = b, lower (1,0) = (160,98) = c.
        const int e = rule(0 + b + 0 + c);

        char clock_text[32];
        std::snprintf(clock_text, sizeof clock_text, "%.2f", double(clock));
        const auto run = RunVortelis(clock_text, KeysFor(1));
        ASSERT_EQ(run.status, 0) << run.error_output;
        Model m;  // border only
        for (const auto& [x, y] : {std::pair{159, 97}, {160, 97}, {159, 98}, {160, 98}})
            m.screen[y * kWidth + x] = e;
        EXPECT_TRUE(ScreenMatches(m)) << "clock " << clock;
    }
}

TEST(Vortelis, FramesMatchAnIndependentComputation) {
    struct Case {
        const char* clock;
        int frames;
    };
    const Case cases[] = {
        {"45000.5", 2},  {"45000.5", 3},   {"45000.5", 5},   {"45000.5", 10},  {"45000.5", 97},
        {"45000.5", 98}, {"45000.5", 120}, {"45000.5", 159}, {"45000.5", 160}, {"45000.5", 301},
        {"3600.25", 4},  {"3600.25", 120}, {"3600.25", 300}, {"0", 50},        {"86399.99", 170},
    };
    Model::Seen seen{};
    for (const Case& c : cases) {
        const auto run = RunVortelis(c.clock, KeysFor(c.frames));
        ASSERT_EQ(run.status, 0) << run.error_output;
        const Model m = Expected(static_cast<float>(std::stod(c.clock)), c.frames);
        EXPECT_TRUE(ScreenMatches(m)) << "clock " << c.clock << ", " << c.frames << " frames";
        seen.computed_12 += m.seen.computed_12;
        seen.computed_13 += m.seen.computed_13;
        seen.computed_233 += m.seen.computed_233;
        seen.computed_234 += m.seen.computed_234;
        seen.outside_reads += m.seen.outside_reads;
        seen.own_pixel_reads += m.seen.own_pixel_reads;
    }
    // The runs above exercised both bounds of the colour rule on both sides, reads outside the
    // viewport and reads through shared pixel columns and rows.
    EXPECT_GT(seen.computed_12, 0);
    EXPECT_GT(seen.computed_13, 0);
    EXPECT_GT(seen.computed_233, 0);
    EXPECT_GT(seen.computed_234, 0);
    EXPECT_GT(seen.outside_reads, 0);
    EXPECT_GT(seen.own_pixel_reads, 0);
}

TEST(Vortelis, SnapshotOfTheBinaryMatches) {
    // The real binary, as users build it: the picture reaches the PNG unchanged.
    const std::string png = suite_test::TempPath("vortelis.png");
    const auto run = suite_test::RunBinary(
        "vortelis/vortelis", {"--headless", "--clock", "45000.5", "--keys", KeysFor(120), "--snapshot", png});
    ASSERT_EQ(run.status, 0) << run.err;
    suite_test::IndexedImage image;
    ASSERT_TRUE(suite_test::ReadIndexedPng(png, image));
    std::remove(png.c_str());
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    const Model m = Expected(45000.5f, 120);
    long differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            differing += image.at(x, y) != m.screen[y * kWidth + x];
    EXPECT_EQ(differing, 0);
}

TEST(Vortelis, FrameTimeAtOrBelowZeroNeedsNoPause) {
    // The simulated clock stands still (no --clock-step): only a pause that the first
    // reading already satisfies can end.
    for (const std::string frame_time : {"0", "-5", "-.01"}) {
        const auto run = RunVortelis("100", KeysFor(6, frame_time));
        ASSERT_EQ(run.status, 0) << frame_time << ": " << run.error_output;
        EXPECT_TRUE(ScreenMatches(Expected(100, 6))) << frame_time;
    }
}

TEST(Vortelis, NoticeKeyDoesNotReachThePrompt) {
    // Had the notice key "x" reached the prompt, "x0" would be refused and the run would end
    // for want of keys (status 3) instead of after three frames.
    const auto run = RunVortelis("500", "x0{Enter}{polls:2}x");
    EXPECT_EQ(run.status, 0) << run.error_output;
    EXPECT_TRUE(ScreenMatches(Expected(500, 3)));
}

TEST(Vortelis, LongFrameTimeEndsOnAKey) {
    // The clock falls back to 0 at midnight, so a pause can measure at most its start reading
    // (read again at midnight) or the day's last reading minus its start. A frame time beyond
    // both can never elapse: only such a pause polls the keyboard, and a key ends the program
    // before any further sweep. With the clock at 45000.5 and a step of 1 s, the first pause
    // starts at 45001.5 and can measure at most 45001 (at 0.5 after midnight).
    struct Case {
        const char* frame_time;
        const char* after_prompt;
        int status;
    };
    const Case cases[] = {
        {"86400", "y", 0},            // a key waiting when the pause starts
        {"86400", "{polls:50}y", 0},  // a key that comes during the pause
        {"45002", "y", 0},            // just beyond what this pause can measure
        {"1e30", "y", 0},
        {"86400", "", 3},  // headless with no key left: the run ends instead of hanging
        {"50000", "", 3},
    };
    for (const Case& c : cases) {
        const auto run = RunVortelis("45000.5", std::string("x") + c.frame_time + "{Enter}" + c.after_prompt,
                                     {"--clock-step", "1"});
        EXPECT_EQ(run.status, c.status) << c.frame_time << " " << c.after_prompt << ": " << run.error_output;
        Model m;
        m.Seed(45000.5f);
        EXPECT_TRUE(ScreenMatches(m)) << c.frame_time << ": no frame is swept";
    }
    // A pause that can elapse, however long, is an ordinary one and does not poll: the key
    // queued behind the prompt is found only after the first sweep, and {polls:N} barriers
    // count the frames alone.
    struct Elapsing {
        const char* clock;
        const char* frame_time;  // at most what the first pause can measure
        const char* clock_step;
        const char* after_prompt;
        int frames;
    };
    const Elapsing elapsing[] = {
        {"45000.5", "45001", "1", "y", 1},  // ends at 0.5 after midnight
        {"1000", "85398", "1", "y", 1},     // starts at 1001, ends at 86399
        {"45000.5", "43200", "1", "y", 1},  // half a day
        {"0", "43199", "1000", "y", 1},
        {"60000", "50000", "1000", "{polls:1}y", 2},  // two pauses: across midnight, then from 1600
    };
    for (const Elapsing& c : elapsing) {
        const auto run = RunVortelis(c.clock, std::string("x") + c.frame_time + "{Enter}" + c.after_prompt,
                                     {"--clock-step", c.clock_step});
        ASSERT_EQ(run.status, 0) << c.frame_time << ": " << run.error_output;
        EXPECT_TRUE(ScreenMatches(Expected(std::stof(c.clock), c.frames))) << c.frame_time;
    }
}

// A host whose clock readings and key arrivals the test scripts, to watch the pause.
class ScriptedHost final : public console::detail::Dispatcher {
public:
    std::function<double(int reading)> clock;     // the value of the n-th reading (0-based)
    std::function<void(int reading)> on_reading;  // may push keys
    std::vector<double> readings;

    std::function<void()> on_service;
    std::int64_t service_budget = 1 << 30;
    bool pushed = false;

    void Service(console::detail::ServicePoint) override {
        console::detail::ArmService(service_budget, console::detail::kNoPollTarget, false);
        if (on_service)
            on_service();
    }
    void WaitForKey() override { throw console::ProgramEnd(console::kExitScriptExhausted, "no key"); }
    double ReadClock() override {
        const int n = static_cast<int>(readings.size());
        const double value = clock(n);
        readings.push_back(value);
        if (on_reading)
            on_reading(n);
        return value;
    }
};

// Runs vortelis on the scripted host with the given prompt keys; returns the exit status.
int RunScripted(ScriptedHost& host, const std::string& typed) {
    using namespace console::detail;
    ResetConsole();
    PushKey('x');  // ends the notice
    for (const char ch : typed)
        PushKey(static_cast<KeyCode>(ch));
    PushKey(13);
    ArmService(host.service_budget, kNoPollTarget, false);
    const DispatcherScope dispatching(host);
    int status = -1;
    try {
        vortelis::Run();
    } catch (const console::ProgramEnd& end) {
        status = end.status();
    }
    return status;
}

TEST(Vortelis, PauseEndsAtTheFirstReadingThatSatisfiesIt) {
    // Readings: 0 seeds; then each frame reads pause_start and then until elapsed >= 2.
    ScriptedHost host;
    host.clock = [](int n) { return 100.0 + n * 0.75; };
    host.on_reading = [](int n) {
        if (n == 8)
            console::detail::PushKey('k');
    };
    EXPECT_EQ(RunScripted(host, "2"), 0);
    // Frame 1: start 100.75, then 101.5, 102.25, 103 (elapsed 2.25 >= 2). Frame 2 starts at
    // 103.75 and reads 104.5, 105.25, 106: the key comes with reading 8 (106) and ends the
    // program after frame 2's sweep.
    ASSERT_EQ(host.readings.size(), 9u);
    EXPECT_TRUE(ScreenMatches(Expected(100, 2)));
}

TEST(Vortelis, PauseAcrossMidnight) {
    struct Case {
        double start;  // the seed reading; the clock then advances 1 s a reading
        const char* frame_time;
        std::vector<double> pause;  // the first frame's pause: pause_start and every reading after it
    };
    const Case cases[] = {
        // Ends at the first reading after midnight: elapsed jumps to about pause_start.
        {86397.0, "5", {86398.0, 86399.0, 0.0}},
        {86000.0, "3", {86001.0, 86002.0, 86003.0, 86004.0}},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.clock = [&c](int n) { return std::fmod(c.start + n, 86400.0); };
        // A key with the first reading of the second frame ends the run after that frame.
        host.on_reading = [&c](int n) {
            if (n == static_cast<int>(c.pause.size()) + 1)
                console::detail::PushKey('k');
        };
        EXPECT_EQ(RunScripted(host, c.frame_time), 0);
        ASSERT_GE(host.readings.size(), c.pause.size() + 1);
        const std::vector<double> pause(host.readings.begin() + 1,
                                        host.readings.begin() + 1 + c.pause.size());
        EXPECT_EQ(pause, c.pause) << c.start;
        EXPECT_TRUE(ScreenMatches(Expected(static_cast<float>(c.start), 2))) << c.start;
    }
}

TEST(Vortelis, PauseThatCanNeverEndPollsTheKeyboard) {
    // Frame time above pause_start and above a day minus pause_start: after midnight elapsed
    // falls back to pause_start and below, so the pause could never end; a key ends it.
    for (const auto& [first_reading, frame_time] : {std::pair{86390.0, "86399"}, {45000.0, "50000"}}) {
        const double start = first_reading;
        ScriptedHost host;
        host.clock = [start](int n) { return std::fmod(start + n * 7.5, 86400.0); };
        host.on_reading = [](int n) {
            if (n == 40000)
                console::detail::PushKey('k');
        };
        EXPECT_EQ(RunScripted(host, frame_time), 0);
        EXPECT_EQ(host.readings.size(), 40001u) << start;
        Model m;
        m.Seed(static_cast<float>(start));
        EXPECT_TRUE(ScreenMatches(m)) << start;
    }
}

TEST(Vortelis, KeyDuringAPauseEndsAfterThatFramesSweep) {
    // A key that arrives with the clock reading that ends the third frame's pause is found
    // only by the poll after that frame's sweep.
    ScriptedHost host;
    host.clock = [](int n) { return 2000.0 + n; };
    host.on_reading = [](int n) {
        if (n == 6)
            console::detail::PushKey('k');
    };
    EXPECT_EQ(RunScripted(host, "1"), 0);
    EXPECT_EQ(host.readings.size(), 7u);
    EXPECT_TRUE(ScreenMatches(Expected(2000, 3)));
}

TEST(Vortelis, KeyDuringASweepEndsAfterThatFrame) {
    // The host is serviced every 50 operations; it queues a key in the middle of the
    // fourth frame's sweep (frame 4 sweeps 25 cells of 9 operations).
    ScriptedHost host;
    host.clock = [](int n) { return 300.0 + n; };
    host.on_service = [&host] {
        if (host.readings.size() == 9 && (console::detail::KeysWaiting() == 0) && !host.pushed) {
            host.pushed = true;
            console::detail::PushKey('k');
        }
    };
    host.service_budget = 50;
    EXPECT_EQ(RunScripted(host, "0"), 0);
    EXPECT_TRUE(host.pushed);
    EXPECT_EQ(host.readings.size(), 9u);
    EXPECT_TRUE(ScreenMatches(Expected(300, 4)));
}

}  // namespace
