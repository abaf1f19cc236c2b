// Journals of window runs, on SDL's offscreen driver: keys, typed text and close requests sent at
// service points chosen at random, on the real clock, written with --journal; the journal
// replayed headless and in a window, at full speed or at a pace, gives the window's picture,
// whatever keys the replay's window receives. (window_xvfb_test does the same with keys typed under X.)
#include <SDL.h>
#include <console/program.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "run/observers.h"
#include "run/run_program.h"
#include "support/sdl_events.h"
#include "support/test_support.h"
#include "support/window_run.h"
#include "vortelis.h"

namespace {

using Observers = console::RunObservers;

struct WindowRun {
    int status = -1;
    std::string error_output;
    std::vector<std::uint8_t> screen;  // as the run left it
};

WindowRun RunInWindow(const Observers& observers, const std::vector<std::string>& options) {
    const suite_test::WindowRun run = suite_test::RunInWindow("vortelis", vortelis::Run, observers, options);
    WindowRun result{run.status, run.error_output, {}};
    console::detail::RenderIndices(result.screen);
    return result;
}

// How the window run ends.
enum class End { Key, Close, KeyAndClose, CloseAtThePrompt };

// What the observers send, and when: at random service points after the notice, the prompt's
// wait and the frames began.
struct Plan {
    End end;
    std::mt19937 random;
    int services = 0, waits = 0;
    int notice_at = 0, end_at = 0;
    std::string title = "";  // the window's at the last wait
};
Plan* g_plan = nullptr;

Observers Sending() {
    Observers observers;
    observers.service = [](console::detail::ServicePoint) {
        Plan& p = *g_plan;
        ++p.services;
        if (p.services == p.notice_at) {
            suite_test::PushText("x");
        } else if (p.waits > 0 && p.services == p.end_at) {
            if (p.end != End::Close)
                suite_test::PushText("q");
            if (p.end != End::Key)
                suite_test::PushQuit();
        }
    };
    observers.wait = [] {
        Plan& p = *g_plan;
        if (p.waits++ > 0)
            return;
        if (p.end == End::CloseAtThePrompt) {
            suite_test::PushText(".");
            suite_test::PushQuit();
            return;
        }
        suite_test::PushText(".0");
        suite_test::PushText("1");
        suite_test::PushEnter();
        p.end_at = p.services + 5 + static_cast<int>(p.random() % 300);
    };
    return observers;
}

// Keys a replay's window must keep from the program.
Observers Typing() {
    Observers observers;
    observers.service = [](console::detail::ServicePoint) {
        if (++g_plan->services % 7 == 0)
            suite_test::PushText(g_plan->services % 2 ? "q" : "5");
    };
    observers.wait = [] {
        if (SDL_Window* window = suite_test::TheWindow())
            g_plan->title = SDL_GetWindowTitle(window);
        suite_test::PushEnter();
    };
    return observers;
}

TEST(WindowReplay, AWindowRunReplaysHeadlessAndInAWindowToItsPicture) {
    struct Case {
        End end;
        unsigned seed;
    };
    const Case cases[] = {{End::Key, 1},   {End::Key, 2},         {End::Close, 3},
                          {End::Close, 4}, {End::KeyAndClose, 5}, {End::CloseAtThePrompt, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(c.seed));
        const std::string journal = suite_test::TempPath("window.journal");
        Plan plan{c.end, std::mt19937(c.seed)};
        plan.notice_at = 1 + static_cast<int>(plan.random() % 40);
        g_plan = &plan;
        const WindowRun recorded = RunInWindow(Sending(), {"--journal", journal});
        ASSERT_EQ(recorded.status, 0) << recorded.error_output;
        ASSERT_GT(plan.waits, 0);

        const auto headless = suite_test::RunHeadless("vortelis", vortelis::Run, {"--replay", journal});
        EXPECT_EQ(headless.status, 0) << headless.error_output;
        std::vector<std::uint8_t> screen;
        console::detail::RenderIndices(screen);
        EXPECT_EQ(suite_test::ScreenDifference(recorded.screen, screen), "") << "headless";

        Plan typing{c.end, std::mt19937(c.seed)};
        g_plan = &typing;
        // At a pace of its own in every second case.
        std::vector<std::string> replay_options{"--replay", journal};
        if (c.seed % 2 == 0)
            replay_options.insert(replay_options.end(), {"--speed", "20M"});
        const WindowRun replayed = RunInWindow(Typing(), replay_options);
        EXPECT_EQ(replayed.status, 0) << replayed.error_output;
        EXPECT_EQ(suite_test::ScreenDifference(recorded.screen, replayed.screen), "") << "window";
        // Its last screen stayed until a key, the title saying so.
        EXPECT_EQ(typing.title, "vortelis - replay ended - a key closes the window");
        g_plan = nullptr;
        std::remove(journal.c_str());
    }
}

}  // namespace
