// Cost of presenting in a window: vortelis frames 1 to 300 with frame time 0, once on the
// headless host and once in a window (SDL's offscreen driver unless SDL_VIDEODRIVER names
// another), from the same simulated clock so that both draw the same picture.
//
// The window run gets its keys as SDL events from a service observer: "x", "0", Enter at the
// first service, and "x" once 300 frames have ended with an empty poll, the same keys and the
// same 301 frames as the headless key script x0{Enter}{polls:300}x.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/program.h"
#include "core.h"
#include "host/window_host.h"
#include "vortelis.h"

namespace {

constexpr int kFrames = 300;

// The program's own run time, without opening and closing the host.
std::chrono::steady_clock::time_point g_body_start, g_body_end;

void TimedBody() {
    g_body_start = std::chrono::steady_clock::now();
    try {
        vortelis::Run();
    } catch (...) {
        g_body_end = std::chrono::steady_clock::now();
        throw;
    }
    g_body_end = std::chrono::steady_clock::now();
}

double BodySeconds() { return std::chrono::duration<double>(g_body_end - g_body_start).count(); }

int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return console::RunProgram(static_cast<int>(args.size()), argv.data(), "vortelis", TimedBody);
}

void PushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    SDL_PushEvent(&event);
}

void PushEnter() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_RETURN;
    event.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&event);
}

double HeadlessSeconds() {
    const int status = Run({"vortelis", "--headless", "--clock", "45000.5", "--keys", "x0{Enter}{polls:300}x"});
    return status == 0 ? BodySeconds() : -1;
}

struct WindowRun {
    double seconds = -1;
    std::uint64_t frames_drawn = 0;  // empty polls after the keys were typed
    std::uint64_t presents = 0;
};

WindowRun WindowSeconds() {
    using console::detail::g_state;
    bool typed = false, ended = false;
    std::uint64_t first_poll = 0;
    WindowRun run;
    console::window::Observers observers;
    observers.service = [&](console::detail::ServicePoint) {
        if (!typed) {
            PushText("x");
            PushText("0");
            PushEnter();
            typed = true;
            first_poll = g_state.empty_polls;
        } else if (!ended && g_state.empty_polls - first_poll >= kFrames) {
            PushText("x");
            ended = true;
        }
    };
    observers.frame = [&](const console::window::PresentedFrame&) { ++run.presents; };
    console::window::SetObservers(observers);
    const int status = Run({"vortelis", "--clock", "45000.5"});
    console::window::SetObservers({});
    run.frames_drawn = g_state.empty_polls - first_poll;
    if (status == 0)
        run.seconds = BodySeconds();
    return run;
}

// Alternates the two runs and compares the fastest of each, which is the least disturbed by
// whatever else the machine does.
void BM_PresentationCost(benchmark::State& state) {
    double best_headless = 1e30, best_window = 1e30;
    WindowRun last;
    for (auto _ : state) {
        const double headless = HeadlessSeconds();
        last = WindowSeconds();
        if (headless < 0 || last.seconds < 0) {
            state.SkipWithError("a run failed (is a video driver available?)");
            return;
        }
        if (last.frames_drawn != kFrames) {
            state.SkipWithError("the window run did not draw the same frames");
            return;
        }
        best_headless = std::min(best_headless, headless);
        best_window = std::min(best_window, last.seconds);
        state.SetIterationTime(headless + last.seconds);
    }
    state.counters["headless_s"] = best_headless;
    state.counters["window_s"] = best_window;
    state.counters["ratio"] = best_window / best_headless;
    state.counters["presents"] = static_cast<double>(last.presents);
}
BENCHMARK(BM_PresentationCost)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // No display needed; a given driver (x11 under Xvfb, say) is kept.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
