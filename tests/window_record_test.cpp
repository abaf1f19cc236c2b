// --record in a window (SDL's offscreen driver): the GIF holds the frames the window
// presented, in order, ending with the screen as the run left it.
#include <console/graphics.h>
#include <console/text.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/observers.h"
#include "run/run_program.h"
#include "support/gif_reader.h"
#include "support/test_support.h"

namespace {

using suite_test::Animation;
using suite_test::kScreenH;
using suite_test::kScreenW;
using suite_test::Rgb;

constexpr int kColours = 6;
// Long enough to be presented even where presenting is slow (sanitizers) and spaced out.
constexpr double kHoldSeconds = 0.2;

// Six whole-screen colours, each held for a while of real time while the clock is read.
void SixColours() {
    using namespace console;
    SetScreenMode(13);
    for (int c = 1; c <= kColours; ++c) {
        FillBox(0, 0, 319, 199, c);
        const float start = SecondsSinceMidnight();
        while (SecondsSinceMidnight() - start < kHoldSeconds) {
        }
    }
}

// A presented frame as the GIF must show it: centred on 640x480, black around.
std::vector<Rgb> Letterboxed(const console::PresentedFrame& f) {
    std::vector<Rgb> out(kScreenW * kScreenH, Rgb{0, 0, 0});
    const int left = (kScreenW - f.width) / 2, top = (kScreenH - f.height) / 2;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const std::size_t v = f.indices[y * f.width + x];
            const auto& p = *f.palette;
            out[static_cast<std::size_t>((top + y) * kScreenW + left + x)] =
                Rgb{p[v * 3], p[v * 3 + 1], p[v * 3 + 2]};
        }
    return out;
}

std::vector<std::vector<Rgb>> g_presented;

TEST(WindowRecord, TheGifHoldsThePresentedFramesInOrder) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    g_presented.clear();
    console::RunObservers observers;
    observers.frame = [](const console::PresentedFrame& f) {
        std::vector<Rgb> picture = Letterboxed(f);
        if (g_presented.empty() || g_presented.back() != picture)
            g_presented.push_back(std::move(picture));
    };
    const std::string gif = suite_test::TempPath("window.gif");
    std::string args[] = {"windowtest", "--record", gif};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
    testing::internal::CaptureStderr();
    const int status =
        console::RunProgramWith(3, argv, console::ProgramInfo{"windowtest"}, SixColours, {observers});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << err;

    const Animation a = suite_test::Decode(gif);
    std::remove(gif.c_str());
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_FALSE(a.frames.empty());

    // Every image shows a presented picture, in the order they were presented; a picture on
    // screen for 200 ms outlasts the 20 ms steps, so each colour is in the file. The last image
    // is the screen as the run left it, which the window need not have presented yet.
    std::size_t next = 0;
    for (std::size_t i = 0; i + 1 < a.frames.size(); ++i) {
        while (next < g_presented.size() && g_presented[next] != a.frames[i].screen)
            ++next;
        ASSERT_LT(next, g_presented.size()) << "image " << i << " was never presented in this order";
    }
    const std::size_t centre = static_cast<std::size_t>(240 * kScreenW + 320);
    std::vector<Rgb> colours;
    for (const auto& f : a.frames)
        if (colours.empty() || colours.back() != f.screen[centre])
            colours.push_back(f.screen[centre]);
    // Black (after the mode change), then the six colours; the last is the end screen.
    EXPECT_GE(colours.size(), static_cast<std::size_t>(kColours));
    EXPECT_EQ(a.frames.back().screen[centre], (Rgb{170, 85, 0}));  // colour 6, brown
    // The delays are real time: the six holds alone take 120 hundredths.
    EXPECT_GE(a.duration(), static_cast<int>(kColours * kHoldSeconds * 100) - 2);
}

}  // namespace
