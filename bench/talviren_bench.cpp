// talviren's main loop, headless: passes per second (items_per_second), both as single passes
// on a running model and as whole program runs of a fixed number of passes.
#include <benchmark/benchmark.h>
#include <console/program.h>
#include <console/text.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "support/argv.h"
#include "talviren.h"

namespace {

// Charges as typed at the prompts: 1 and -1 attract (the particles stay together and
// interact often), 1 and 1 repel (they drift apart and mostly plot field dots).
const char* const kCharges[][2] = {{"1", "-1"}, {"1", "1"}};

void TypeNumber(const char* text) {
    for (const char* c = text; *c; ++c)
        console::detail::PushKey(static_cast<console::detail::KeyCode>(*c));
    console::detail::PushKey(13);
}

// One pass of the main loop and its key poll, on a model that keeps running from iteration to
// iteration (the screen fills with field dots as it would on the display).
void BM_MainLoopPass(benchmark::State& state) {
    const auto& charges = kCharges[state.range(0)];
    state.SetLabel(std::string("charges ") + charges[0] + " and " + charges[1]);
    console::detail::ResetConsole();
    TypeNumber(charges[0]);
    TypeNumber(charges[1]);
    talviren::Talviren program;
    program.ask_charges();
    program.set_up_display();
    program.place_particles();
    for (auto _ : state) {
        program.pass();
        benchmark::DoNotOptimize(console::PollKey());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["interactions"] = program.particle_1.interactions + program.particle_2.interactions;
}
BENCHMARK(BM_MainLoopPass)->Arg(0)->Arg(1);

// A whole headless run of the program: prompts, set-up and a million passes ended by a key.
void BM_ProgramRun(benchmark::State& state) {
    constexpr int kPasses = 1000000;
    const auto& charges = kCharges[state.range(0)];
    state.SetLabel(std::string("charges ") + charges[0] + " and " + charges[1]);
    const std::string keys = std::string(charges[0]) + "{Enter}" + charges[1] +
                             "{Enter}{polls:" + std::to_string(kPasses - 1) + "}x";
    std::vector<std::string> args{"talviren", "--headless", "--clock", "45000.5", "--keys", keys};
    std::vector<char*> argv = suite_test::ArgvOf(args);
    for (auto _ : state) {
        if (console::RunProgram(static_cast<int>(args.size()), argv.data(), "talviren", talviren::Run) != 0) {
            state.SkipWithError("the run did not end normally");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(BM_ProgramRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
