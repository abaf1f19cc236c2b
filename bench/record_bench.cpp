// The cost of --record: vortelis frames 1 to 300 headless, without recording and recording
// every frame (one frame per PollKey call). The ratio of the two is printed after the run.
#include <benchmark/benchmark.h>
#include <console/program.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "support/argv.h"
#include "vortelis.h"

namespace {

// Puts the common arguments in front of the given ones, so the plain and recorded runs differ only
// in --record. The key comes at the 300th poll, after 299 empty ones.
int Run(std::vector<std::string> args) {
    args.insert(args.begin(),
                {"vortelis", "--headless", "--clock", "45000.5", "--keys", "x0{Enter}{polls:299}x"});
    std::vector<char*> argv = suite_test::ArgvOf(args);
    return console::RunProgram(static_cast<int>(args.size()), argv.data(), "vortelis", vortelis::Run);
}

void BM_Vortelis300Frames(benchmark::State& state) {
    for (auto _ : state)
        if (Run({}) != 0)
            state.SkipWithError("run failed");
}
BENCHMARK(BM_Vortelis300Frames)->Unit(benchmark::kMillisecond);

void BM_Vortelis300FramesRecorded(benchmark::State& state) {
    // The process id keeps benchmarks running side by side from sharing a file. Every iteration
    // records to this same path, and it is removed once after the loop.
    const std::string path = "/tmp/record_bench_" + std::to_string(getpid()) + ".gif";
    long size = 0;
    for (auto _ : state) {
        if (Run({"--record", path}) != 0)
            state.SkipWithError("run failed");
        // Seeking to the end makes ftell give the file's length; the counter reports the last size
        // read, or 0 if the file never opened.
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            size = std::ftell(f);
            std::fclose(f);
        }
    }
    std::remove(path.c_str());
    state.counters["gif_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Vortelis300FramesRecorded)->Unit(benchmark::kMillisecond);

}  // namespace

// The recorded run is the numerator, so 1.5 would mean recording adds half of the plain run's CPU
// time.
int main(int argc, char** argv) {
    return suite_bench::RunWithRatio(argc, argv, "BM_Vortelis300FramesRecorded", "BM_Vortelis300Frames",
                                     "recorded / plain (CPU time)");
}
