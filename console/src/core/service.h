#pragma once
// How the core reaches the run: at its service points only, through one dispatcher.
//
// Everything runs on the program's own thread. The core calls the dispatcher when the service
// counter (g_fast_path.service) says so: when its budget is spent by drawing, reading,
// mathematical operations, key polls and clock readings, when the empty polls reach its poll
// target, and at every library operation or clock reading while it is wanted. It also calls it
// when the program needs a key that is not queued, for every clock reading, and for every key
// that is pushed. The core knows
// nothing of what is behind the dispatcher (run/scheduler.h is the one a run installs).
//
// At a Work service point (the budget spent by an operation compiled into the programs:
// PlotPoint, ReadPoint, Sin, Cos, Exp) the dispatcher must return without suspending the
// program. Those operations sit in the programs' innermost loops; the browser build can keep
// them free of Asyncify's instrumentation only because nothing on that path ever yields.
#include <cstdint>
#include <limits>

#include "console/detail/fast_path.h"

namespace console::detail {

// A key as the queue holds it: a character 0..255, or kExtended | scan code.
using KeyCode = std::uint16_t;
constexpr KeyCode kExtended = 0x100;

// Where the budget ran out, which decides what the run may do there.
enum class ServicePoint {
    Work,     // an operation compiled into the programs (points, Sin, Cos, Exp): no suspending
    Library,  // any other drawing, text or mathematical operation
    Poll,     // PollKey
    Clock,    // SecondsSinceMidnight
};

class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // A service point was reached. The dispatcher re-arms the counter (ArmService) before it
    // returns, or ends the run (throws ProgramEnd).
    virtual void Service(ServicePoint where) = 0;
    // The program needs a key and none is queued: return once a key is queued, or end the run.
    virtual void WaitForKey() = 0;
    // One reading of the time of day in seconds since midnight.
    virtual double ReadClock() = 0;
    // Whether a key may enter the queue (PushKey): the run's journal sees every key here.
    virtual bool AdmitKey(KeyCode /*key*/) { return true; }
};

// The dispatcher of the core: the one installed by the innermost DispatcherScope, or a stand-in
// (no keys, the clock at 0, a budget that is re-armed) when none is.
Dispatcher& CurrentDispatcher();

// Installs a dispatcher for its own lifetime.
class DispatcherScope {
public:
    explicit DispatcherScope(Dispatcher& dispatcher);
    ~DispatcherScope();
    DispatcherScope(const DispatcherScope&) = delete;
    DispatcherScope& operator=(const DispatcherScope&) = delete;

private:
    Dispatcher* previous_;
};

inline constexpr std::uint64_t kNoPollTarget = std::numeric_limits<std::uint64_t>::max();

// Arms the service counter: the units that may pass before the run's next turn, the empty poll
// at which it comes at the latest (kNoPollTarget: none), and whether the next library operation
// or clock reading must call it whatever the budget. The one way to arm it, so that the units
// the program has spent, its operations, are counted exactly, whoever armed it and when.
void ArmService(std::int64_t budget, std::uint64_t poll_target, bool wanted);

// The units the program has spent since the run began. It depends only on what the program
// did, never on when the run was called: the place of every input in a journal, the measure of
// a pace.
std::uint64_t OperationsDone();

inline std::int64_t ServiceBudget() {
    return g_fast_path.service.budget;
}
inline std::uint64_t EmptyPolls() {
    return g_fast_path.service.empty_polls;
}

// The run's turn at where.
void Serve(ServicePoint where);

// One unit of service for a library operation or a clock reading.
inline void TickService(ServicePoint where) {
    ServiceCounter& c = g_fast_path.service;
    if (--c.budget < 0 || c.wanted) [[unlikely]]
        Serve(where);
}

}  // namespace console::detail
