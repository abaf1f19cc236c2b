#pragma once
// A benchmark main that prints the usual table, then one benchmark's CPU time over another's:
// the program against the direct kernel of the same loops. CPU time, since wall time swings
// with whatever else the machine runs; with repetitions, the median stands for a benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace suite_bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string program, std::string kernel, std::string label)
        : program_(std::move(program)), kernel_(std::move(kernel)), label_(std::move(label)) {}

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
        const auto program = times_.find(program_), kernel = times_.find(kernel_);
        if (program != times_.end() && kernel != times_.end() && kernel->second > 0)
            std::printf("%s: %.3f\n", label_.c_str(), program->second / kernel->second);
    }

private:
    std::string program_, kernel_, label_;
    std::map<std::string, double> times_, medians_;
};

// The whole main of such a benchmark.
inline int RunWithRatio(int argc, char** argv, const char* program, const char* kernel, const char* label) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(program, kernel, label);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace suite_bench
