// The journal writer's cost per event: a reading that continues a run (a program waiting on the
// clock reads it millions of times a second), a reading of a new value, and a key. Each
// iteration writes a batch of events into a fresh in-memory writer; items are events.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "host/journal.h"

namespace {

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

BENCHMARK_MAIN();
