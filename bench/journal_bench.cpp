// What journalling costs: whole runs of vortelis (frames 1 to 301, frame time 0) and of one
// maredune cycle, each with and without --journal, their CPU times compared after the run; a
// run that ends at once, for the journal file's own cost (created, written and committed); and
// the writer's cost per event: a reading that continues a run (a program waiting on the clock
// reads it millions of times a second), a reading of a new value, and a key, each iteration
// writing a batch of events into a fresh in-memory writer (items are events).
#include <benchmark/benchmark.h>
#include <console/program.h>
#include <console/text.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "maredune.h"
#include "ratio_reporter.h"
#include "run/journal.h"
#include "support/argv.h"
#include "vortelis.h"

namespace {

int Run(const char* name, console::ProgramBody body, std::vector<std::string> args) {
    args.insert(args.begin(), name);
    std::vector<char*> argv = suite_test::ArgvOf(args);
    return console::RunProgram(static_cast<int>(args.size()), argv.data(), name, body);
}

// The journal of the runs below, in the working folder.
std::string JournalPath() {
    return "journal-bench-" + std::to_string(getpid()) + ".journal";
}

void Runs(benchmark::State& state, const char* name, console::ProgramBody body, std::vector<std::string> args,
          bool journal) {
    const std::string path = JournalPath();
    if (journal) {
        args.push_back("--journal");
        args.push_back(path);
    }
    for (auto _ : state) {
        if (Run(name, body, args) != 0) {
            state.SkipWithError("the run did not end normally");
            break;
        }
    }
    std::remove(path.c_str());
}

// A run that reads the clock once and ends: what the journal's file costs a run of any length.
void ReadTheClockAndEnd() {
    console::SecondsSinceMidnight();
    console::EndProgram();
}

const std::vector<std::string> kShort = {"--headless", "--clock", "45000.5"};
const std::vector<std::string> kVortelis = {"--headless", "--clock", "45000.5", "--keys",
                                            "x0{Enter}{polls:300}x"};
const std::vector<std::string> kMaredune = {"--headless", "--clock", "45000.5", "--keys", "x{polls:199998}x"};

void BM_VortelisFrames(benchmark::State& state) {
    Runs(state, "vortelis", vortelis::Run, kVortelis, false);
}
void BM_VortelisFramesJournal(benchmark::State& state) {
    Runs(state, "vortelis", vortelis::Run, kVortelis, true);
}
void BM_MareduneCycle(benchmark::State& state) {
    Runs(state, "maredune", maredune::Run, kMaredune, false);
}
void BM_MareduneCycleJournal(benchmark::State& state) {
    Runs(state, "maredune", maredune::Run, kMaredune, true);
}
void BM_ShortRun(benchmark::State& state) {
    Runs(state, "short", ReadTheClockAndEnd, kShort, false);
}
void BM_ShortRunJournal(benchmark::State& state) {
    Runs(state, "short", ReadTheClockAndEnd, kShort, true);
}
BENCHMARK(BM_ShortRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortRunJournal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VortelisFrames)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_VortelisFramesJournal)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MareduneCycle)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MareduneCycleJournal)->Unit(benchmark::kMillisecond)->MinTime(2);

constexpr std::uint64_t kBatch = 10000;

template <class Event>
void Batches(benchmark::State& state, Event event) {
    for (auto _ : state) {
        console::JournalWriter writer("vortelis");
        for (std::uint64_t n = 1; n <= kBatch; ++n)
            event(writer, n);
        writer.Flush();
        benchmark::DoNotOptimize(writer.text().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}

void BM_JournalClockSameValue(benchmark::State& state) {
    Batches(state, [](console::JournalWriter& writer, std::uint64_t n) { writer.Clock(n, 45000.5); });
}
BENCHMARK(BM_JournalClockSameValue);

void BM_JournalClockNewValue(benchmark::State& state) {
    Batches(state, [](console::JournalWriter& writer, std::uint64_t n) {
        writer.Clock(n * 7, 45000.5 + static_cast<double>(n) * 0.01);
    });
}
BENCHMARK(BM_JournalClockNewValue);

void BM_JournalKey(benchmark::State& state) {
    Batches(state, [](console::JournalWriter& writer, std::uint64_t n) {
        writer.Key(n * 1523, static_cast<console::detail::KeyCode>(n & 0x1FF));
    });
}
BENCHMARK(BM_JournalKey);

}  // namespace

int main(int argc, char** argv) {
    return suite_bench::RunWithRatios(argc, argv,
                                      {{"BM_VortelisFramesJournal", "BM_VortelisFrames",
                                        "vortelis 301 frames, with / without --journal (CPU time)"},
                                       {"BM_MareduneCycleJournal", "BM_MareduneCycle",
                                        "maredune cycle, with / without --journal (CPU time)"}});
}
