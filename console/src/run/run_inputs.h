#pragma once
// The run's inputs, as one source: the clock (time_of_day.h), the journal that records them or
// feeds them back (run_journal.h), and the --keys script of a run whose keys come from nothing
// else (the headless host's). Every clock reading and every key of the script passes through
// here, so that the journal sees them all.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/core.h"
#include "run/key_script.h"
#include "run/options.h"
#include "run/run_journal.h"
#include "run/time_of_day.h"

namespace console {

class RunInputs {
public:
    // script_only: the keys come from the script alone (no user can type any), so the run ends
    // once it can deliver no more, and a clock that stands still cannot be waited on.
    RunInputs(const HostOptions& options, bool script_only);
    RunInputs(const RunInputs&) = delete;
    RunInputs& operator=(const RunInputs&) = delete;

    RunJournal& journal() { return journal_; }
    bool script_only() const { return script_only_; }

    // One clock reading: the journal's in a replay, the clock's otherwise (and recorded).
    double ReadClock() {
        if (script_only_ && time_.StandsStill())
            WatchStandingClock();
        if (!journal_.active()) [[likely]]
            return Count(time_.Read());
        if (journal_.replaying())
            return journal_.ReplayReading();
        const double reading = Count(time_.Read());
        if (journal_.recording())
            journal_.RecordReading(reading);
        return reading;
    }

    // ---- A program that waits on the clock
    // The clock's readings so far; at a service point, whether everything the program did since
    // the counter was armed (`operations` completed since then, `readings` the count then) was
    // to read one unchanged value of the clock: it waits for the clock, and may sleep. (The
    // operation pending when it was armed counts among the operations before, and may be one
    // more reading.)
    std::uint64_t readings() const { return clock_readings_; }
    bool OnlyReadTheClock(std::uint64_t readings, std::uint64_t operations) const {
        return operations > 0 && clock_readings_ - readings >= operations && unchanged_since_ <= readings;
    }

    // ---- The key script
    // Queues the next segments whose barriers have been passed. False once the queue is empty
    // and nothing is left to queue: the script can never deliver another key.
    bool Feed();
    // The empty polls at which the next segment is due (none in a replay, whose keys come from
    // its journal, nor without a script).
    std::uint64_t barrier() const { return barrier_; }

    static constexpr const char* kExhausted = "key script exhausted";

private:
    void WatchStandingClock();
    double Count(double reading) {
        std::uint64_t bits;
        std::memcpy(&bits, &reading, sizeof bits);
        if (bits != last_bits_) {
            last_bits_ = bits;
            unchanged_since_ = clock_readings_;
        }
        ++clock_readings_;
        return reading;
    }

    // Readings of a still clock in a row, with no poll between, taken for a wait on it: a
    // tenth of a second or so of spinning.
    static constexpr std::uint64_t kStandingClockReadings = 10'000'000;

    bool script_only_;
    TimeOfDay time_;
    RunJournal journal_;

    KeyScript script_;
    std::size_t next_ = 0;
    std::uint64_t barrier_ = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t polls_seen_ = 0, readings_ = 0;
    std::size_t keys_seen_ = 0;
    // The system's or the simulated clock's readings (not a replay's), the latest one's bits and
    // the count of readings before the first of its value in a row.
    std::uint64_t clock_readings_ = 0, unchanged_since_ = 0;
    std::uint64_t last_bits_ = ~std::uint64_t{0};
};

}  // namespace console
