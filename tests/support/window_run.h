#pragma once
// A program's steps run through RunProgram in a window on SDL's offscreen driver, observed
// through the run's observers; and the one window such a run opens.
#include <SDL.h>
#include <console/program.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run/observers.h"
#include "run/run_program.h"
#include "support/argv.h"

namespace suite_test {

struct WindowRun {
    int status = -1;
    std::string error_output;  // what the run wrote to standard error
};

inline WindowRun RunInWindow(const char* name, console::ProgramBody body,
                             const console::RunObservers& observers = {},
                             const std::vector<std::string>& options = {}) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::vector<std::string> args{name};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv = suite_test::ArgvOf(args);
    WindowRun run;
    testing::internal::CaptureStderr();
    run.status = console::RunProgramWith(static_cast<int>(args.size()), argv.data(),
                                         console::ProgramInfo{name}, body, {observers});
    run.error_output = testing::internal::GetCapturedStderr();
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
