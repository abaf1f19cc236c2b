// Closing the window of a real program at its awkward moments: while the prompt waits, while a
// frame's pause reads the clock, in the middle of a long sweep. Each ends the run at once with
// status 0, and the snapshot shows the screen as the close found it. SDL's offscreen driver
// stands in for a display; the close arrives as the event a window manager's close button gives.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run/observers.h"
#include "run/run_program.h"
#include "support/argv.h"
#include "support/sdl_events.h"
#include "support/test_support.h"
#include "vortelis.h"

namespace {
using console::detail::Mode;
using console::detail::ServicePoint;
using Observers = console::RunObservers;

using suite_test::PushEnter;
using suite_test::PushText;

// The close button: a close event for the program's one window.
void PushClose() {
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 100 && !window; ++id)
        window = SDL_GetWindowFromID(id);
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = window ? SDL_GetWindowID(window) : 0;
    SDL_PushEvent(&event);
}

struct WindowRun {
    int status = -1;
    std::string error_output;
    suite_test::IndexedImage snapshot;
    bool snapshot_read = false;
};

WindowRun RunVortelis(const Observers& observers) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const std::string png = suite_test::TempPath("closed.png");
    std::vector<std::string> args{"vortelis", "--clock", "3600", "--snapshot", png};
    std::vector<char*> argv = suite_test::ArgvOf(args);
    WindowRun run;
    testing::internal::CaptureStderr();
    run.status = console::RunProgramWith(static_cast<int>(args.size()), argv.data(),
                                         console::ProgramInfo{"vortelis"}, vortelis::Run, {observers});
    run.error_output = testing::internal::GetCapturedStderr();
    run.snapshot_read = suite_test::ReadIndexedPng(png, run.snapshot);
    std::remove(png.c_str());
    return run;
}

// Types a key for the notice at the first service point, then frame_time and Enter at the prompt.
struct Typist {
    const char* frame_time;
    bool notice_done = false, prompt_done = false;
    void Service() {
        if (!notice_done) {
            PushText("x");
            notice_done = true;
        }
    }
    void Wait() {
        if (console::detail::State().input_active && !prompt_done) {
            PushText(frame_time);
            PushEnter();
            prompt_done = true;
        }
    }
};

int Count(const suite_test::IndexedImage& image, int colour) {
    int n = 0;
    for (const std::uint8_t p : image.pixels)
        n += p == colour;
    return n;
}

TEST(WindowFaults, CloseWhileThePromptWaits) {
    Typist typist{""};
    Observers observers;
    observers.service = [&](ServicePoint) { typist.Service(); };
    observers.wait = [] {
        if (console::detail::State().input_active)
            PushClose();
    };
    const WindowRun run = RunVortelis(observers);
    EXPECT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(run.error_output, "");
    ASSERT_TRUE(run.snapshot_read);
    // Still the mode 12 prompt screen: the frames never began.
    EXPECT_EQ(run.snapshot.width, 640);
    EXPECT_EQ(run.snapshot.height, 480);
    EXPECT_EQ(console::detail::State().mode, Mode::Mode12);
}

TEST(WindowFaults, CloseDuringAFramesPause) {
    // A pause of 1000 s on a clock that stands still: the program reads the clock until the
    // close comes.
    Typist typist{"1000"};
    int clock_services = 0;
    Observers observers;
    observers.service = [&](ServicePoint where) {
        typist.Service();
        if (where == ServicePoint::Clock && console::detail::State().mode == Mode::Mode13 &&
            ++clock_services == 20)
            PushClose();
    };
    observers.wait = [&] { typist.Wait(); };
    const WindowRun run = RunVortelis(observers);
    EXPECT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(run.error_output, "");
    EXPECT_GE(clock_services, 20);
    ASSERT_TRUE(run.snapshot_read);
    ASSERT_EQ(run.snapshot.width, 320);
    ASSERT_EQ(run.snapshot.height, 200);
    EXPECT_GT(Count(run.snapshot, 14), 0);  // the yellow border
}

TEST(WindowFaults, APauseOnTheClockShowsTheCompletedScreen) {
    // While the first pause reads a clock that stands still, nothing else happens: a frame
    // presented then must be the whole screen as drawn (border and seed point), not an older
    // one. The close comes once such a frame is seen, or after 5000 clock services without.
    Typist typist{"1000"};
    int clock_services = 0;
    bool shown = false;
    Observers observers;
    observers.service = [&](ServicePoint where) {
        typist.Service();
        if (where == ServicePoint::Clock && console::detail::State().mode == Mode::Mode13 &&
            ++clock_services == 5000)
            PushClose();
    };
    observers.wait = [&] { typist.Wait(); };
    observers.frame = [&](const console::PresentedFrame& f) {
        if (shown || clock_services == 0 || f.width != 320 || f.height != 200)
            return;
        shown = std::memcmp(f.indices, console::detail::Pixels(), console::detail::PixelCount()) == 0 &&
                f.indices[98 * 320 + 160] != 0 && f.indices[0] == 14;
        if (shown)
            PushClose();
    };
    const WindowRun run = RunVortelis(observers);
    EXPECT_EQ(run.status, 0) << run.error_output;
    EXPECT_TRUE(shown) << "no frame with the seed point presented in " << clock_services << " clock services";
    EXPECT_LT(clock_services, 5000);
}

TEST(WindowFaults, CloseInTheMiddleOfALongSweep) {
    // No pause: frames follow each other; the close comes after a few thousand service points
    // of work, inside some frame's sweep.
    Typist typist{"0"};
    int work_services = 0;
    Observers observers;
    observers.service = [&](ServicePoint where) {
        typist.Service();
        if (where == ServicePoint::Work && console::detail::State().mode == Mode::Mode13 &&
            ++work_services == 3000)
            PushClose();
    };
    observers.wait = [&] { typist.Wait(); };
    const WindowRun run = RunVortelis(observers);
    EXPECT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(run.error_output, "");
    EXPECT_GE(work_services, 3000);
    ASSERT_TRUE(run.snapshot_read);
    ASSERT_EQ(run.snapshot.width, 320);
    // The structure has grown well beyond the seed point.
    EXPECT_GT(320 * 200 - Count(run.snapshot, 0) - Count(run.snapshot, 14), 100);
}

}  // namespace
