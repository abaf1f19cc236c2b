// The console's hot operations: points through the world window, the generator, an empty
// poll and a clock reading.
#include <benchmark/benchmark.h>
#include <console/graphics.h>
#include <console/program.h>
#include <console/text.h>

#include <array>
#include <string>
#include <vector>

#include "core/core.h"
#include "support/argv.h"

namespace {

using namespace console;

// The vortelis screen: mode 13, viewport (1,1)-(318,194), window (-160,-98)-(160,98).
void VortelisScreen() {
    detail::ResetConsole();
    SetScreenMode(13);
    SetViewport(1, 1, 318, 194, 0, 14);
    SetWorldWindow(-160, -98, 160, 98);
}

// World points over the window and a little beyond it, so that some are clipped.
std::array<std::pair<float, float>, 4096> Points() {
    std::array<std::pair<float, float>, 4096> points{};
    std::uint32_t s = 12345;
    for (auto& p : points) {
        s = s * 1664525u + 1013904223u;
        const float x = static_cast<float>(static_cast<int>(s >> 8) % 341 - 170);
        s = s * 1664525u + 1013904223u;
        const float y = static_cast<float>(static_cast<int>(s >> 8) % 209 - 104);
        p = {x, y};
    }
    return points;
}

void BM_PlotPoint(benchmark::State& state) {
    VortelisScreen();
    SetColor(7);
    const auto points = Points();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [x, y] = points[i++ & 4095];
        PlotPoint(x, y);
    }
    benchmark::DoNotOptimize(console::detail::Pixels());
}
BENCHMARK(BM_PlotPoint);

void BM_ReadPoint(benchmark::State& state) {
    VortelisScreen();
    const auto points = Points();
    std::size_t i = 0;
    int sum = 0;
    for (auto _ : state) {
        const auto& [x, y] = points[i++ & 4095];
        sum += ReadPoint(x, y);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ReadPoint);

// For scale on a busy machine: the same mapping and clipping into a plain array, in a function
// the compiler may not inline, as a point operation of a library would be without its checks.
struct PlainScreen {
    std::array<std::uint8_t, 320 * 200> pixels{};
    float sx = static_cast<float>(317.0 / 320.0), sy = static_cast<float>(193.0 / 196.0);
};
[[gnu::noinline]] void PlainPlot(PlainScreen& screen, float x, float y) {
    constexpr double kShift = 6755399441055744.0;
    const long px = 1 + static_cast<long>(((static_cast<double>(x) + 160.0) * screen.sx + kShift) - kShift);
    const long py = 1 + static_cast<long>(((98.0 - static_cast<double>(y)) * screen.sy + kShift) - kShift);
    if (px >= 1 && px <= 318 && py >= 1 && py <= 194)
        screen.pixels[static_cast<std::size_t>(py * 320 + px)] = 7;
}

void BM_PlainPlotNotInlined(benchmark::State& state) {
    PlainScreen screen;
    const auto points = Points();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [x, y] = points[i++ & 4095];
        PlainPlot(screen, x, y);
    }
    benchmark::DoNotOptimize(screen.pixels.data());
}
BENCHMARK(BM_PlainPlotNotInlined);

void BM_Random(benchmark::State& state) {
    detail::ResetConsole();
    for (auto _ : state)
        benchmark::DoNotOptimize(Random());
}
BENCHMARK(BM_Random);

void BM_PollKeyEmptyNoHost(benchmark::State& state) {
    detail::ResetConsole();
    for (auto _ : state)
        benchmark::DoNotOptimize(PollKey());
}
BENCHMARK(BM_PollKeyEmptyNoHost);

// Benchmarks that need the headless host run their loop as the body of a program.
benchmark::State* g_bench_state = nullptr;
void RunAsProgram(benchmark::State& state, std::vector<std::string> options, ProgramBody body) {
    g_bench_state = &state;
    options.insert(options.begin(), {"bench", "--headless"});
    std::vector<char*> argv = suite_test::ArgvOf(options);
    const int status = RunProgram(static_cast<int>(options.size()), argv.data(), "bench", body);
    if (status != 0)
        state.SkipWithError("the program did not end normally");
}

void PollLoop() {
    for (auto _ : *g_bench_state)
        benchmark::DoNotOptimize(PollKey());
    EndProgram();
}

void BM_PollKeyEmptyHeadless(benchmark::State& state) {
    // A barrier far away: every poll is empty and counted towards it.
    RunAsProgram(state, {"--keys", "{polls:999999999999999}x"}, PollLoop);
}
BENCHMARK(BM_PollKeyEmptyHeadless);

void ClockLoop() {
    for (auto _ : *g_bench_state)
        benchmark::DoNotOptimize(SecondsSinceMidnight());
    EndProgram();
}

void BM_SecondsSinceMidnightSystem(benchmark::State& state) {
    RunAsProgram(state, {}, ClockLoop);
}
BENCHMARK(BM_SecondsSinceMidnightSystem);

void BM_SecondsSinceMidnightSimulated(benchmark::State& state) {
    RunAsProgram(state, {"--clock", "45000.5", "--clock-step", "0.01"}, ClockLoop);
}
BENCHMARK(BM_SecondsSinceMidnightSimulated);

}  // namespace

BENCHMARK_MAIN();
