// The two vacuum-quantum pictures run headless, each beside a kernel of the same loops (the
// same cosines and single-precision roundings into a plain array, no console calls). The
// cosines dominate, so the programs should stay close to their kernels.
#include <benchmark/benchmark.h>
#include <console/program.h>

#include <string>
#include <vector>

#include "pelloran.h"
#include "quensari.h"
#include "support/argv.h"
#include "vacuum_kernels.h"

namespace {

using suite_bench::PelloranKernel;
using suite_bench::QuensariKernel;

int RunHeadless(const char* name, console::ProgramBody body, const std::string& keys) {
    std::vector<std::string> args{name, "--headless", "--keys", keys};
    std::vector<char*> argv = suite_test::ArgvOf(args);
    return console::RunProgram(static_cast<int>(args.size()), argv.data(), name, body);
}

void BM_QuensariProgram(benchmark::State& state) {
    // The argument is typed as the answer to the prompt: 50 gives 50{Enter}x.
    const std::string keys = std::to_string(state.range(0)) + "{Enter}x";
    for (auto _ : state)
        if (RunHeadless("quensari", quensari::Run, keys) != 0)
            state.SkipWithError("quensari did not end normally");
}
BENCHMARK(BM_QuensariProgram)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_QuensariKernel(benchmark::State& state) {
    std::vector<float> deflections;
    // Reserved outside the timed loop; clear() keeps the capacity, so the kernel's pushes need not
    // allocate while being timed.
    deflections.reserve(5001);
    for (auto _ : state) {
        QuensariKernel(static_cast<float>(state.range(0)), deflections);
        benchmark::DoNotOptimize(deflections.data());
    }
}
// The arguments match the program's, so each row has its counterpart; 1000 costs about twenty
// times the cosines of 50.
BENCHMARK(BM_QuensariKernel)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);

// 3999 empty polls, then the key: exactly the 4000 columns inside the window.
void BM_PelloranProgram(benchmark::State& state) {
    for (auto _ : state)
        if (RunHeadless("pelloran", pelloran::Run, "{polls:3999}x") != 0)
            state.SkipWithError("pelloran did not end normally");
}
BENCHMARK(BM_PelloranProgram)->Unit(benchmark::kMillisecond);

void BM_PelloranKernel(benchmark::State& state) {
    std::vector<float> heights;
    heights.reserve(4000);
    for (auto _ : state) {
        PelloranKernel(heights);
        benchmark::DoNotOptimize(heights.data());
    }
}
BENCHMARK(BM_PelloranKernel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
