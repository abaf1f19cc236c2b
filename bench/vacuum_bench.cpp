// The two vacuum-quantum pictures run headless, each beside a kernel of the same loops (the
// same cosines and single-precision roundings into a plain array, no console calls). The
// cosines dominate, so the programs should stay close to their kernels.
#include <benchmark/benchmark.h>
#include <console/program.h>

#include <cmath>
#include <string>
#include <vector>

#include "pelloran.h"
#include "quensari.h"
#include "support/argv.h"

namespace {

int RunHeadless(const char* name, console::ProgramBody body, const std::string& keys) {
    std::vector<std::string> args{name, "--headless", "--keys", keys};
    std::vector<char*> argv = suite_test::ArgvOf(args);
    return console::RunProgram(static_cast<int>(args.size()), argv.data(), name, body);
}

// Adds cos(k * phase) for k from 1 to count. The products and additions are done in double, and
// the running sum is rounded to float after each term; that rounding is part of the work being
// compared, so a double accumulator would change the results.
float CosineSum(float phase, float count) {
    float sum = 0, harmonic = 0;
    for (float k = 1; k <= count; k = static_cast<float>(k + 1.0)) {
        harmonic = static_cast<float>(harmonic + 1.0);
        sum = static_cast<float>(std::cos(static_cast<double>(harmonic) * phase) + sum);
    }
    return sum;
}

// Phase runs at ten times x, from about 15.7096 in steps of 0.00314, until x reaches 3.141926:
// roughly 5,000 values. The test comes after the push, so the last value lies at or just past the
// right edge.
void QuensariKernel(float q, std::vector<float>& deflections) {
    deflections.clear();
    const float right = 3.141926f, step = 0.0031415925f, inverse_pi = 0.3183099f;
    float phase = static_cast<float>(1.570963f * 10.0), x = 0;
    do {
        phase = static_cast<float>(static_cast<double>(phase) + step);
        // The sum lies within -q to q, so this is at most 3 in size and the deflection at most
        // about 0.955. A q of 0 would give 0/0, a NaN.
        const float scaled = static_cast<float>(static_cast<double>(CosineSum(phase, q)) * 3 / q);
        deflections.push_back(static_cast<float>(-static_cast<double>(inverse_pi) * scaled));
        x = static_cast<float>(phase / 10.0);
    } while (x < right);
}

void PelloranKernel(std::vector<float>& heights) {
    heights.clear();
    const float step = 0.0031415925f, inverse_pi = 0.3183099f;
    // Starts at about -3.14159 and advances before each column, so 4000 columns end near 9.42478.
    // The phase passes close to 0 after 1000 steps, where all 100 cosines are near 1 and the
    // height peaks at about 100.5 * 0.31831, or 32.
    float phase = static_cast<float>(static_cast<float>(-static_cast<double>(step) * 100) * 10.0);
    for (int column = 0; column < 4000; ++column) {
        phase = static_cast<float>(static_cast<double>(phase) + step);
        heights.push_back(static_cast<float>(inverse_pi * (0.5 + CosineSum(phase, 100))));
    }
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
