// Cost of presenting in a window: vortelis frames 1 to 300 with frame time 0, once on the
// headless host and once in a window (SDL's offscreen driver unless SDL_VIDEODRIVER names
// another), from the same simulated clock so that both draw the same picture; at whole scales
// (argument 0) and in the fit mode (1, --scale fit: mode 13 sharp bilinear into 640x480).
//
// The window run gets its keys as SDL events from a service observer: "x", "0", Enter at the
// first service, and "x" once 300 frames have ended with an empty poll, the same keys and the
// same 301 frames as the headless key script x0{Enter}{polls:300}x.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "console/program.h"
#include "core/core.h"
#include "run/observers.h"
#include "run/run_program.h"
#include "support/argv.h"
#include "support/sdl_events.h"
#include "vortelis.h"

namespace {

constexpr int kFrames = 300;

// The program's own run time, wall and processor, without opening and closing the host.
struct Times {
    double wall = 0, cpu = 0;
};

Times Now() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now().time_since_epoch();
    return {wall.count(), static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9};
}

Times g_body_start, g_body_end;

void TimedBody() {
    g_body_start = Now();
    try {
        vortelis::Run();
    } catch (...) {
        g_body_end = Now();
        throw;
    }
    g_body_end = Now();
}

Times BodyTimes() {
    return {g_body_end.wall - g_body_start.wall, g_body_end.cpu - g_body_start.cpu};
}

int Run(std::vector<std::string> args, const console::RunObservers& observers = {}) {
    std::vector<char*> argv = suite_test::ArgvOf(args);
    return console::RunProgramWith(static_cast<int>(args.size()), argv.data(),
                                   console::ProgramInfo{"vortelis"}, TimedBody, {observers});
}

using suite_test::PushEnter;
using suite_test::PushText;

bool HeadlessRun(Times& times) {
    const int status =
        Run({"vortelis", "--headless", "--clock", "45000.5", "--keys", "x0{Enter}{polls:300}x"});
    times = BodyTimes();
    return status == 0;
}

struct WindowRun {
    bool ok = false;
    Times times;
    std::uint64_t frames_drawn = 0;  // empty polls after the keys were typed
    std::uint64_t presents = 0;
};

WindowRun WindowTimes(bool fit) {
    bool typed = false, ended = false;
    std::uint64_t first_poll = 0;
    WindowRun run;
    console::RunObservers observers;
    observers.service = [&](console::detail::ServicePoint) {
        if (!typed) {
            PushText("x");
            PushText("0");
            PushEnter();
            typed = true;
            first_poll = console::detail::EmptyPolls();
        } else if (!ended && console::detail::EmptyPolls() - first_poll >= kFrames) {
            PushText("x");
            ended = true;
        }
    };
    observers.frame = [&](const console::PresentedFrame&) { ++run.presents; };
    std::vector<std::string> args{"vortelis", "--clock", "45000.5"};
    if (fit)
        args.insert(args.end(), {"--scale", "fit"});
    const int status = Run(args, observers);
    run.frames_drawn = console::detail::EmptyPolls() - first_poll;
    run.ok = status == 0;
    run.times = BodyTimes();
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the two hosts back to back, iteration after iteration, and takes the median of the
// pairs' ratios: a pair shares whatever else the machine is doing at that moment. The
// processor-time ratio ("ratio") counts every thread of the process and is the steadier one on
// a busy machine; the wall-time ratio is reported beside it.
void BM_PresentationCost(benchmark::State& state) {
    std::vector<double> cpu_ratios, wall_ratios, headless_cpu, window_cpu;
    WindowRun last;
    for (auto _ : state) {
        // Alternating which host goes first cancels any advantage of going first or second.
        Times headless;
        bool headless_ok = true;
        if (cpu_ratios.size() % 2 == 0)
            headless_ok = HeadlessRun(headless);
        last = WindowTimes(state.range(0) != 0);
        if (cpu_ratios.size() % 2 == 1)
            headless_ok = HeadlessRun(headless);
        if (!headless_ok || !last.ok) {
            state.SkipWithError("a run failed (is a video driver available?)");
            return;
        }
        if (last.frames_drawn != kFrames) {
            state.SkipWithError("the window run did not draw the same frames");
            return;
        }
        cpu_ratios.push_back(last.times.cpu / headless.cpu);
        wall_ratios.push_back(last.times.wall / headless.wall);
        headless_cpu.push_back(headless.cpu);
        window_cpu.push_back(last.times.cpu);
        state.SetIterationTime(headless.wall + last.times.wall);
    }
    state.counters["headless_cpu_s"] = Median(headless_cpu);
    state.counters["window_cpu_s"] = Median(window_cpu);
    state.counters["ratio"] = Median(cpu_ratios);
    state.counters["wall_ratio"] = Median(wall_ratios);
    state.counters["presents"] = static_cast<double>(last.presents);
}
BENCHMARK(BM_PresentationCost)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
