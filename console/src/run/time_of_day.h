#pragma once
// The time of day a program reads (SecondsSinceMidnight): the simulated clock of --clock and
// --clock-step, or the system's local time. The run's inputs (run_inputs.h) take each reading
// here, unless a replay feeds the journal's back in.
#include "run/options.h"

namespace console {

// The local time of day from the operating system, to the hundredth of a second. Also the
// page's local time in the browser build, whose C library asks the browser for it.
class SystemClock {
public:
    double SecondsSinceMidnight();

private:
    long long midnight_epoch_ = 0;  // epoch second of the last local midnight
    long long next_check_ = 0;      // when to ask for the local offset again
};

class TimeOfDay {
public:
    explicit TimeOfDay(const HostOptions& options)
        : simulated_(options.clock.has_value()),
          next_(options.clock.value_or(0)),
          step_(options.clock_step) {}

    // The next reading, in seconds since midnight, 0 <= t < 86400. The simulated clock then
    // moves on by its step, wrapping around at midnight either way.
    double Read();

    // A simulated clock that never moves: a loop waiting on it would wait for ever.
    bool StandsStill() const { return simulated_ && step_ == 0; }

private:
    bool simulated_;
    double next_;  // the simulated clock's next reading
    double step_;
    SystemClock system_;
};

}  // namespace console
