#pragma once
// A program's steps run through RunProgram in a window on SDL's offscreen driver, observed
// through the window host's observers; and the one window such a run opens.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <console/program.h>

#include "hosts/window/window_host.h"
#include "support/argv.h"

namespace suite_test {

struct WindowRun {
    int status = -1;
    std::string error_output;  // what the run wrote to standard error
};

inline WindowRun RunInWindow(const char* name, console::ProgramBody body,
                             const console::window::Observers& observers = {},
                             const std::vector<std::string>& options = {}) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::vector<std::string> args{name};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv = suite_test::ArgvOf(args);
    console::window::SetObservers(observers);
    WindowRun run;
    testing::internal::CaptureStderr();
    run.status = console::RunProgram(static_cast<int>(args.size()), argv.data(), name, body);
    run.error_output = testing::internal::GetCapturedStderr();
    console::window::SetObservers({});
    return run;
}

// The window of the run in progress, or nullptr.
inline SDL_Window* TheWindow() {
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 100 && !window; ++id)
        window = SDL_GetWindowFromID(id);
    return window;
}

}  // namespace suite_test
