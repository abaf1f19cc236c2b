// What the pace control costs a run at full speed, with no limit in force: vortelis frames 1 to
// 301 (frame time 0) and one maredune cycle, in a window (SDL's offscreen driver unless
// SDL_VIDEODRIVER names another), where every service point also looks after the speed, the
// pause and the title. The figure is the program's own processor time, without opening and
// closing the window; built from an older tree, the same file measures the run without the
// pace control (docs/window.md). The headless runs are vortelis_bench and maredune_bench.
//
// The keys come as SDL events from a service observer: vortelis gets "x", "0", Enter at the
// first service and "x" once 300 frames have ended, as the key script x0{Enter}{polls:300}x;
// maredune gets "x" at the first service and "x" after 199,998 steps, whose key arrives a few
// steps late: its time is counted per step and given for a cycle of 199,999.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "console/program.h"
#include "core/core.h"
#include "maredune.h"
#include "run/observers.h"
#include "run/run_program.h"
#include "support/argv.h"
#include "support/sdl_events.h"
#include "vortelis.h"

namespace {

constexpr std::uint64_t kVortelisFrames = 300;
constexpr std::uint64_t kMareduneSteps = 199'999;

double ProcessSeconds() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9;
}

console::ProgramBody g_program = nullptr;
double g_body_start = 0, g_body_end = 0;

void TimedBody() {
    g_body_start = ProcessSeconds();
    try {
        g_program();
    } catch (...) {
        g_body_end = ProcessSeconds();
        throw;
    }
    g_body_end = ProcessSeconds();
}

struct Run {
    bool ok = false;
    double cpu_s = 0;
    std::uint64_t polls = 0;  // empty polls after the first keys: frames or steps
};

// Runs `program` in a window; `first` is typed at the first service point and "x" once
// `polls` empty polls have followed it.
Run InWindow(const char* name, console::ProgramBody program, const char* first, std::uint64_t polls) {
    bool typed = false, ended = false;
    std::uint64_t first_poll = 0;
    console::RunObservers observers;
    observers.service = [&](console::detail::ServicePoint) {
        if (!typed) {
            for (const char* c = first; *c; ++c) {
                const char text[2] = {*c, 0};
                if (*c == '\r')
                    suite_test::PushEnter();
                else
                    suite_test::PushText(text);
            }
            typed = true;
            first_poll = console::detail::EmptyPolls();
        } else if (!ended && console::detail::EmptyPolls() - first_poll >= polls) {
            suite_test::PushText("x");
            ended = true;
        }
    };
    g_program = program;
    std::vector<std::string> args{name, "--clock", "45000.5"};
    std::vector<char*> argv = suite_test::ArgvOf(args);
    const int status = console::RunProgramWith(static_cast<int>(args.size()), argv.data(),
                                               console::ProgramInfo{name}, TimedBody, {observers});
    Run run;
    run.ok = status == 0;
    run.cpu_s = g_body_end - g_body_start;
    run.polls = console::detail::EmptyPolls() - first_poll;
    return run;
}

void BM_VortelisWindowFullSpeed(benchmark::State& state) {
    for (auto _ : state) {
        const Run run = InWindow("vortelis", vortelis::Run, "x0\r", kVortelisFrames);
        if (!run.ok || run.polls != kVortelisFrames) {
            state.SkipWithError("the window run did not draw frames 1 to 301 (is a video driver available?)");
            return;
        }
        state.SetIterationTime(run.cpu_s);
    }
}
BENCHMARK(BM_VortelisWindowFullSpeed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MareduneWindowFullSpeed(benchmark::State& state) {
    for (auto _ : state) {
        const Run run = InWindow("maredune", maredune::Run, "x", kMareduneSteps - 1);
        if (!run.ok || run.polls < kMareduneSteps - 1 || run.polls >= 2 * kMareduneSteps) {
            state.SkipWithError("the window run did not draw one cycle (is a video driver available?)");
            return;
        }
        state.SetIterationTime(run.cpu_s * static_cast<double>(kMareduneSteps) /
                               static_cast<double>(run.polls + 1));
    }
}
BENCHMARK(BM_MareduneWindowFullSpeed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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
