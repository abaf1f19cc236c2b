// --record: the GIF is decoded with giflib and composed frame by frame, then compared with
// --snapshot pictures taken at the same polls in separate runs.
#include "capture/recorder.h"

#include <console/graphics.h>
#include <console/text.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/gif_reader.h"
#include "support/test_support.h"
#include "vortelis.h"

namespace {

using suite_test::Animation;
using suite_test::Decode;
using suite_test::Frame;
using suite_test::IndexedImage;
using suite_test::kScreenH;
using suite_test::kScreenW;
using suite_test::Rgb;
using suite_test::TempPath;

// What a recorded frame must show for a screen: the screen centred on 640x480, black around.
std::vector<Rgb> Letterboxed(const IndexedImage& shot) {
    std::vector<Rgb> out(kScreenW * kScreenH, Rgb{0, 0, 0});
    const int left = (kScreenW - shot.width) / 2, top = (kScreenH - shot.height) / 2;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const std::size_t v = shot.at(x, y);
            out[static_cast<std::size_t>((top + y) * kScreenW + left + x)] =
                Rgb{shot.palette[v * 3], shot.palette[v * 3 + 1], shot.palette[v * 3 + 2]};
        }
    return out;
}

testing::AssertionResult ShowsScreen(const Frame* frame, const IndexedImage& shot) {
    if (!frame)
        return testing::AssertionFailure() << "no frame on show";
    const std::vector<Rgb> want = Letterboxed(shot);
    int wrong = 0, first = -1;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (!frame->painted[i] || frame->screen[i] != want[i]) {
            if (first < 0)
                first = static_cast<int>(i);
            ++wrong;
        }
    if (wrong == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " pixels differ, the first at (" << first % kScreenW
                                       << ", " << first / kScreenW << ")";
}

IndexedImage Snapshot(const std::vector<std::string>& options, int expected_status) {
    const std::string png = TempPath("shot.png");
    std::vector<std::string> all = options;
    all.insert(all.end(), {"--snapshot", png});
    const auto run = suite_test::RunHeadless("vortelis", vortelis::Run, all);
    EXPECT_EQ(run.status, expected_status) << run.error_output;
    IndexedImage shot;
    EXPECT_TRUE(suite_test::ReadIndexedPng(png, shot));
    std::remove(png.c_str());
    return shot;
}

std::string Keys(int polls) {
    return "x0{Enter}{polls:" + std::to_string(polls) + "}x";
}

// vortelis polls once in the notice (the key ends it) and once after every frame; with the
// keys of Keys(k) the run ends at poll k + 2, so its snapshot shows the screen at that poll.
TEST(Recorder, FramesEqualTheSnapshotsAtTheSamePolls) {
    struct Case {
        int every, delay;
    };
    for (const Case c : {Case{1, 4}, Case{3, 7}}) {
        SCOPED_TRACE("every " + std::to_string(c.every) + ", delay " + std::to_string(c.delay));
        const std::string gif = TempPath("v.gif");
        const auto run = suite_test::RunHeadless(
            "vortelis", vortelis::Run,
            {"--clock", "45000.5", "--keys", Keys(40), "--record", gif, "--record-every",
             std::to_string(c.every), "--record-delay", std::to_string(c.delay)});
        ASSERT_EQ(run.status, 0) << run.error_output;
        const Animation a = Decode(gif);
        std::remove(gif.c_str());
        ASSERT_TRUE(a.ok) << a.error;
        EXPECT_EQ(a.width, kScreenW);
        EXPECT_EQ(a.height, kScreenH);

        // The notice, in mode 12, at the first poll: a run whose script ends there.
        EXPECT_TRUE(ShowsScreen(a.at(0), Snapshot({"--clock", "45000.5", "--keys", ""}, 3)));
        // Polls 1, 1 + every, 1 + 2 every, ... are recorded, one delay apart.
        for (int k : {0, 1, 5, 17, 40}) {
            const int poll = k + 2;
            if ((poll - 1) % c.every != 0)
                continue;
            SCOPED_TRACE("poll " + std::to_string(poll));
            const IndexedImage shot = Snapshot({"--clock", "45000.5", "--keys", Keys(k)}, 0);
            EXPECT_TRUE(ShowsScreen(a.at((poll - 1) / c.every * c.delay), shot));
        }
        // The run ends at poll 42. Its screen is the last frame: the frame of that poll when it
        // is recorded, otherwise one more frame after the last recorded poll.
        const int recorded = (42 - 1) / c.every + 1;
        const bool end_recorded = (42 - 1) % c.every == 0;
        EXPECT_EQ(a.duration(), (recorded + (end_recorded ? 0 : 1)) * c.delay);
        EXPECT_TRUE(ShowsScreen(&a.frames.back(), Snapshot({"--clock", "45000.5", "--keys", Keys(40)}, 0)));
    }
}

TEST(Recorder, RecordingDoesNotChangeTheRun) {
    const std::vector<std::string> base{"--clock", "45000.5", "--keys", Keys(30)};
    ASSERT_EQ(suite_test::RunHeadless("vortelis", vortelis::Run, base).status, 0);
    const auto plain_pixels = suite_test::ScreenPixels();
    const auto plain_random = console::detail::g_fast_path.random_state;

    const std::string gif = TempPath("same.gif");
    std::vector<std::string> recorded = base;
    recorded.insert(recorded.end(), {"--record", gif});
    ASSERT_EQ(suite_test::RunHeadless("vortelis", vortelis::Run, recorded).status, 0);
    std::remove(gif.c_str());
    EXPECT_EQ(suite_test::ScreenPixels(), plain_pixels);
    EXPECT_EQ(console::detail::g_fast_path.random_state, plain_random);
}

// Polls three times without a change, then plots one pixel per poll, then plots one more
// and fails.
void PlotsThenFails() {
    using namespace console;
    SetScreenMode(13);
    SetColor(9);
    for (int i = 0; i < 3; ++i)
        (void)PollKey();
    for (int i = 0; i < 5; ++i) {
        PlotPoint(static_cast<float>(10 + i * 7), static_cast<float>(20 + i * 3));
        (void)PollKey();
    }
    PlotPoint(100, 100);
    SetColor(999);
}

TEST(Recorder, AFailureEndStillClosesAValidFileWithTheEndScreen) {
    const std::string gif = TempPath("fail.gif"), png = TempPath("fail.png");
    const auto run = suite_test::RunHeadless(
        "plots", PlotsThenFails,
        {"--keys", "{polls:100}x", "--record", gif, "--record-delay", "10", "--snapshot", png});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error_output.find("Illegal function call"), std::string::npos);
    const Animation a = Decode(gif);
    IndexedImage shot;
    ASSERT_TRUE(suite_test::ReadIndexedPng(png, shot));
    std::remove(gif.c_str());
    std::remove(png.c_str());
    ASSERT_TRUE(a.ok) << a.error;

    // The three unchanged polls make one image of three delays; each plot after them is an
    // image of its one pixel; the end screen adds the last plot.
    ASSERT_EQ(a.frames.size(), 1u + 5u + 1u);
    EXPECT_EQ(a.frames[0].delay, 30);
    for (std::size_t i = 1; i < a.frames.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        EXPECT_EQ(a.frames[i].width * a.frames[i].height, 1);
        EXPECT_EQ(a.frames[i].delay, 10);
    }
    const Frame& plotted = a.frames[1];
    EXPECT_EQ(plotted.left, (kScreenW - 320) / 2 + 10);
    EXPECT_EQ(plotted.top, (kScreenH - 200) / 2 + 20);
    EXPECT_TRUE(ShowsScreen(&a.frames.back(), shot));
}

TEST(Recorder, TheEndOfTheKeyScriptStillClosesAValidFile) {
    const std::string gif = TempPath("end.gif"), png = TempPath("end.png");
    const auto run = suite_test::RunHeadless(
        "vortelis", vortelis::Run,
        {"--clock", "45000.5", "--keys", "x0{Enter}{polls:10}", "--record", gif, "--snapshot", png});
    EXPECT_EQ(run.status, 3);
    const Animation a = Decode(gif);
    IndexedImage shot;
    ASSERT_TRUE(suite_test::ReadIndexedPng(png, shot));
    std::remove(gif.c_str());
    std::remove(png.c_str());
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(ShowsScreen(&a.frames.back(), shot));
    // Polls 1 to 12, the last of which found the script exhausted.
    EXPECT_EQ(a.duration(), 12 * 4);
}

TEST(Recorder, TheLimitCutsTheAnimationButNotTheRun) {
    struct Case {
        const char* limit;
        int duration;
    };
    for (const Case c : {Case{"1", 100}, Case{"0.93", 93}, Case{"0.01", 1}}) {
        SCOPED_TRACE(std::string("limit ") + c.limit);
        const std::string gif = TempPath("limit.gif");
        const auto run = suite_test::RunHeadless("vortelis", vortelis::Run,
                                                 {"--clock", "45000.5", "--keys", Keys(100), "--record", gif,
                                                  "--record-delay", "5", "--record-limit", c.limit});
        // The run went on to its key after 100 frames, past the end of the recording.
        EXPECT_EQ(run.status, 0) << run.error_output;
        const Animation a = Decode(gif);
        std::remove(gif.c_str());
        ASSERT_TRUE(a.ok) << a.error;
        EXPECT_EQ(a.duration(), c.duration);
        if (c.duration == 100) {
            // The last frame that fits starts at 95: poll 20.
            EXPECT_TRUE(ShowsScreen(a.at(95), Snapshot({"--clock", "45000.5", "--keys", Keys(18)}, 0)));
        }
    }
}

TEST(Recorder, OptionErrorsAndUnwritablePathsStopBeforeTheRun) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--headless", "--record", "/nonexistent-dir/x.gif"},
         "cannot write recording '/nonexistent-dir/x.gif'"},
        {{"--headless", "--record", "x.gif", "--record-every", "0"}, "--record-every needs"},
        {{"--headless", "--record", "x.gif", "--record-delay", "1.5"}, "--record-delay needs"},
        {{"--headless", "--record", "x.gif", "--record-limit", "0"}, "--record-limit needs"},
        {{"--headless", "--record-limit", "3"}, "go with --record"},
        {{"--record", "x.gif", "--record-every", "2"}, "--record-every goes with --headless, not the window"},
        {{"--headless", "--record", ""}, "--record needs a file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        // Keys go only with --headless; without them, a run that did start would end at once.
        if (args[0] == "--headless")
            args.insert(args.end(), {"--keys", "x0{Enter}x"});
        const auto run = suite_test::RunBinary("vortelis/vortelis", args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // The path error is one line.
    const auto run =
        suite_test::RunBinary("vortelis/vortelis", {"--headless", "--record", "/nonexistent-dir/x.gif"});
    EXPECT_EQ(run.err,
              "vortelis: cannot write recording '/nonexistent-dir/x.gif': No such file or directory\n");
}

std::int64_t g_fake_ms = 0;
std::int64_t FakeClock() {
    return g_fake_ms;
}

// A window presents at its own pace: the recorder stamps its frames with the real time, in
// steps of 2 hundredths; a later frame in the same step replaces the earlier one, a frame like
// the one before only lengthens it, and a delay beyond the 16-bit field goes on in more images.
// A recording into memory (the page's) holds the same bytes as the file.
TEST(Recorder, WindowFramesKeepTheirRealDelays) {
    console::detail::ResetConsole();
    console::SetScreenMode(13);
    std::vector<std::uint8_t> screen(320 * 200);
    const console::RecordSettings presented{};  // the frames as a display presents them
    const auto record = [&](console::GifRecorder& recorder) {
        struct Present {
            int ms, colour;
        };
        for (const Present p : {Present{0, 1}, Present{10, 2}, Present{35, 3}, Present{36, 3},
                                Present{100, 3}, Present{250, 4}, Present{700250, 5}}) {
            g_fake_ms = 1000000 + p.ms;  // the clock need not start at 0
            std::fill(screen.begin(), screen.end(), static_cast<std::uint8_t>(p.colour));
            recorder.Presented(screen.data(), 320, 200);
        }
        // The run ends 0.3 s after the last frame, with that frame's picture on the screen.
        std::fill(console::detail::Pixels(), (console::detail::Pixels() + console::detail::PixelCount()),
                  std::uint8_t{5});
        g_fake_ms = 1000000 + 700550;
        return recorder.Finish();
    };
    const std::string path = TempPath("window.gif");
    {
        console::OutputFile out;
        console::GifRecorder recorder;
        recorder.SetClock(FakeClock);
        std::string error;
        ASSERT_TRUE(out.Open(path, error)) << error;
        ASSERT_TRUE(recorder.Begin(out, presented, error)) << error;
        ASSERT_TRUE(record(recorder));
        ASSERT_TRUE(out.Commit(error)) << error;
    }
    std::vector<std::uint8_t> memory;
    {
        console::GifRecorder recorder;
        recorder.SetClock(FakeClock);
        std::string error;
        ASSERT_TRUE(recorder.Begin(memory, presented, error)) << error;
        ASSERT_TRUE(record(recorder));
    }
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(memory, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}));
    const Animation a = Decode(path);
    std::remove(path.c_str());
    ASSERT_TRUE(a.ok) << a.error;
    // Default VGA colours 2 to 5: DAC level 42 is 170 in 8 bits.
    const Rgb green{0, 170, 0}, cyan{0, 170, 170}, red{170, 0, 0}, magenta{170, 0, 170};
    struct Expected {
        int start, delay;
        Rgb colour;
    };
    const std::vector<Expected> expected = {{0, 2, green},
                                            {2, 22, cyan},
                                            {24, 65535, red},
                                            {24 + 65535, 70000 - 65535, red},
                                            {70024, 30, magenta}};
    ASSERT_EQ(a.frames.size(), expected.size());
    const std::size_t centre = static_cast<std::size_t>(240 * kScreenW + 320);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        EXPECT_EQ(a.frames[i].start, expected[i].start);
        EXPECT_EQ(a.frames[i].delay, expected[i].delay);
        EXPECT_EQ(a.frames[i].screen[centre], expected[i].colour);
    }
}

// An image takes the 16-colour table when the pixels that changed in its rectangle all lie in the
// 16 colours, whatever the unchanged ones are; otherwise the global table, with the lowest colour
// no changed pixel uses as its transparent index, or none when they use all 256.
TEST(Recorder, AnImagesTableAndTransparentIndexFollowItsChangedPixels) {
    console::detail::ResetConsole();
    console::SetScreenMode(13);
    std::vector<std::uint8_t> screen(320 * 200, 0);
    const auto at = [&screen](int x, int y) -> std::uint8_t& {
        return screen[static_cast<std::size_t>(y * 320 + x)];
    };
    const struct Step {
        const char* what;
        std::function<void()> change;
        int colour_bits;  // of the image's table
        int transparent;
    } steps[] = {
        {"the first image, with a pixel of colour 200", [&] { at(100, 100) = 200; }, 8, NO_TRANSPARENT_COLOR},
        {"16 colours around the pixel of colour 200",
         [&] {
             for (int y = 99; y <= 101; ++y)
                 for (int x = 99; x <= 101; ++x)
                     if (x != 100 || y != 100)
                         at(x, y) = 5;
         },
         5, 16},
        {"colours 20 and 5", [&] { at(10, 10) = 20, at(11, 10) = 5; }, 8, 0},
        {"colours 0, 1, 2 and 30", [&] { at(10, 10) = 0, at(20, 20) = 1, at(21, 20) = 2, at(22, 20) = 30; },
         8, 3},
        {"all 256 colours",
         [&] {
             for (int x = 1; x < 256; ++x)
                 at(x, 50) = static_cast<std::uint8_t>(x);
             at(20, 20) = 0;
         },
         8, NO_TRANSPARENT_COLOR},
    };
    const std::string path = TempPath("colours.gif");
    std::vector<std::vector<std::uint8_t>> shown;
    {
        console::OutputFile out;
        console::GifRecorder recorder;
        recorder.SetClock(FakeClock);
        std::string error;
        ASSERT_TRUE(out.Open(path, error)) << error;
        ASSERT_TRUE(recorder.Begin(out, console::RecordSettings{}, error)) << error;
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            steps[i].change();
            shown.push_back(screen);
            g_fake_ms = static_cast<std::int64_t>(i) * 100;
            recorder.Presented(screen.data(), 320, 200);
        }
        // The run ends on the last frame's picture.
        std::copy(screen.begin(), screen.end(), console::detail::Pixels());
        g_fake_ms += 100;
        ASSERT_TRUE(recorder.Finish());
        ASSERT_TRUE(out.Commit(error)) << error;
    }
    const Animation a = Decode(path);
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    std::remove(path.c_str());
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_EQ(gif->ImageCount, static_cast<int>(std::size(steps)));
    std::array<std::uint8_t, 256 * 3> palette{};
    console::detail::PaletteRgb(palette);
    for (int i = 0; i < gif->ImageCount; ++i) {
        SCOPED_TRACE(steps[i].what);
        const ColorMapObject* local = gif->SavedImages[i].ImageDesc.ColorMap;
        EXPECT_EQ(local ? local->BitsPerPixel : gif->SColorMap->BitsPerPixel, steps[i].colour_bits);
        GraphicsControlBlock gcb{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        EXPECT_EQ(gcb.TransparentColor, steps[i].transparent);
        IndexedImage expected{320, 200, shown[static_cast<std::size_t>(i)], {palette.begin(), palette.end()}};
        EXPECT_TRUE(ShowsScreen(&a.frames[static_cast<std::size_t>(i)], expected));
    }
    DGifCloseFile(gif, &code);
}

}  // namespace
