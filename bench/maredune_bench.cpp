// Speed of maredune's step loop on the headless host, beside a kernel that does the same step
// (generator, world-to-pixel arithmetic, colour phases, four points) on a plain array.
#include <benchmark/benchmark.h>
#include <console/program.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "maredune.h"
#include "ratio_reporter.h"
#include "support/argv.h"

namespace {

// Sets the program's key script, the kernel's loop and both item counts, so the two sides of the
// ratio do the same number of steps.
constexpr long kStepsPerCycle = 199999;

// One whole cycle per iteration: the key that ends the notice, then 199,999 steps, the key
// coming at the last step's poll. The notice and set-up add a few clears of the screen.
void BM_MareduneCycle(benchmark::State& state) {
    std::string keys = "x{polls:" + std::to_string(kStepsPerCycle - 1) + "}x";
    std::vector<std::string> args{"maredune", "--headless", "--clock", "45000.5", "--keys", keys};
    std::vector<char*> argv = suite_test::ArgvOf(args);
    for (auto _ : state) {
        const int status =
            console::RunProgram(static_cast<int>(args.size()), argv.data(), "maredune", maredune::Run);
        if (status != 0)
            state.SkipWithError("maredune did not end normally");
    }
    state.SetItemsProcessed(state.iterations() * kStepsPerCycle);
}
BENCHMARK(BM_MareduneCycle)->Unit(benchmark::kMillisecond);

// The same cycle written straight on an array of pixels.
struct Kernel {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(640 * 480);
    std::uint32_t s = 0x50000;
    float phase[2] = {0, 0};

    // The mask keeps 24 bits, and unsigned wrap-around at 32 bits does not disturb them. Dividing
    // by 2^24 is exact in a float, so the result is at least 0 and below 1.
    float Next() {
        s = (s * 16598013u + 12820163u) & 0xFFFFFFu;
        return static_cast<float>(s) * (1.0f / 16777216.0f);
    }

    // Maps world 0 to 100 onto columns 1 to 635 and rows 470 to 1, y pointing up: (0, 100) lands
    // on pixel (1, 1) and (100, 0) on (635, 470).
    void Plot(float x, float y, std::uint8_t colour) {
        constexpr float sx = static_cast<float>(634.0 / 100.0), sy = static_cast<float>(469.0 / 100.0);
        const long px = 1 + static_cast<long>(std::nearbyint(static_cast<double>(x) * sx));
        const long py = 1 + static_cast<long>(std::nearbyint((100.0 - y) * sy));
        // Points outside are dropped, which also keeps the index inside the array: at most 470 *
        // 640 + 635 = 301435 of 307200.
        if (px >= 1 && px <= 635 && py >= 1 && py <= 470)
            pixels[static_cast<std::size_t>(py * 640 + px)] = colour;
    }

    // The generator state and the phases carry over from one cycle to the next, so each cycle
    // draws a different picture; 199,999 steps leave a phase one further on, modulo 3.
    void Cycle() {
        for (int y = 1; y <= 470; ++y)
            for (int x = 1; x <= 635; ++x)
                pixels[static_cast<std::size_t>(y * 640 + x)] = 0;
        // Braced initialisers are evaluated left to right, which fixes the order of the two draws.
        const float base[2] = {static_cast<float>(2 + 11.0 * Next()), static_cast<float>(2 + 11.0 * Next())};
        float xs[2], ys[2];
        for (int i = 0; i < 2; ++i) {
            xs[i] = static_cast<float>(25 + 50.0 * Next());
            ys[i] = static_cast<float>(25 + 50.0 * Next());
            Plot(xs[i], ys[i], static_cast<std::uint8_t>(14 + i));
        }
        for (long step = 1; step <= kStepsPerCycle; ++step) {
            for (int i = 0; i < 2; ++i) {
                const double sign_x = Next() >= 0.5f ? 1 : -1;
                const double sign_y = Next() >= 0.5f ? 1 : -1;
                // Separate variables fix the order of the draws, which a single product would
                // leave open. Three draws of 0.5 give an offset of 0.125 * 100 / 2 = 6.25; the
                // offset stays below 50 either way.
                const double r1 = Next(), r2 = Next(), r3 = Next();
                const float dx = static_cast<float>(r1 * r2 * r3 * sign_x * 100 / 2);
                const double r4 = Next(), r5 = Next(), r6 = Next();
                const float dy = static_cast<float>(r4 * r5 * r6 * sign_y * 100 / 2);
                // The offset is added to a centre that stays put for the whole cycle, so the
                // points scatter around it instead of wandering. They can fall outside the window,
                // where Plot drops them.
                const float x = static_cast<float>(static_cast<double>(xs[i]) + dx);
                const float y = static_cast<float>(static_cast<double>(ys[i]) + dy);
                phase[i] = static_cast<float>(phase[i] + 1.0);
                double colour = base[i];
                // The phase runs 1, 2, 3 and back to 0, giving base, base + 1 and base - 1 in
                // turn: a base of 7.3 plots colours 7, 8 and 6.
                if (phase[i] == 2)
                    colour = base[i] + 1.0;
                if (phase[i] == 3) {
                    colour = base[i] - 1.0;
                    phase[i] = 0;
                }
                Plot(x, y, static_cast<std::uint8_t>(std::nearbyint(colour)));
                // The centre is drawn after the scattered point, which may have landed on it.
                Plot(xs[i], ys[i], static_cast<std::uint8_t>(14 + i));
            }
        }
    }
};

void BM_KernelCycle(benchmark::State& state) {
    Kernel kernel;
    for (auto _ : state) {
        kernel.Cycle();
        // Together with ClobberMemory this makes the pixel stores count as used, so the compiler
        // cannot drop them.
        benchmark::DoNotOptimize(kernel.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kStepsPerCycle);
}
BENCHMARK(BM_KernelCycle)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return suite_bench::RunWithRatio(argc, argv, "BM_MareduneCycle", "BM_KernelCycle",
                                     "maredune / kernel CPU time per cycle");
}
