#pragma once
// A benchmark main that prints the usual table, then one benchmark's CPU time over another's:
// the program against the direct kernel of the same loops, or a run with an option against the
// same run without it. CPU time, since wall time swings
// with whatever else the machine runs; with repetitions, the median stands for a benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace suite_bench {

// One ratio to print: the first benchmark's time over the second's.
struct Ratio {
    std::string program, kernel, label;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration)
                times_[name] = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, time] : medians_)
            times_[name] = time;
        for (const Ratio& ratio : ratios_) {
            const auto program = times_.find(ratio.program), kernel = times_.find(ratio.kernel);
            if (program != times_.end() && kernel != times_.end() && kernel->second > 0)
                std::printf("%s: %.3f\n", ratio.label.c_str(), program->second / kernel->second);
        }
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> times_, medians_;
};

// The whole main of such a benchmark.
inline int RunWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

inline int RunWithRatio(int argc, char** argv, const char* program, const char* kernel, const char* label) {
    return RunWithRatios(argc, argv, {{program, kernel, label}});
}

}  // namespace suite_bench
