#pragma once
// The one interface between the console core and the hosts that present it.
//
// Everything runs on the program's own thread. The core calls a host only at cooperative
// service points: when the service budget (g_service.budget) is spent by drawing, reading,
// mathematical operations, key polls and clock reads, when the empty polls reach
// g_service.poll_target, when the program needs a key that is not queued, and at each clock
// reading. In Service a host pumps its events, queues keys (PushKey), presents when a frame is
// due and re-arms the budget. Before each Service call the core ends the run if a termination
// signal has come (termination_signals.h); a host that blocks checks for one in its own waits.
#include <cstdio>
#include <memory>
#include <string>

#include "../core.h"
#include "console/program.h"
#include "options.h"

namespace console {

class Host {
public:
    virtual ~Host() = default;

    // Called once before the program's first step.
    virtual void Start() {}
    // A service point was reached.
    virtual void Service(detail::ServicePoint where) = 0;
    // The program needs a key and none is queued: show the screen, then return once a key is
    // queued, or end the run (throw ProgramEnd).
    virtual void WaitForKey() = 0;
    // One reading of the time of day in seconds since midnight (from time_of_day.h).
    virtual double ReadClock() = 0;
    // The run has ended (snapshot already written); a window shows a failure and waits.
    virtual void Finish(const ProgramEnd& /*end*/) {}
};

// Keys from a --keys script, the simulated or the real clock, no display.
std::unique_ptr<Host> CreateHeadlessHost(const HostOptions& options, std::string& error);
// The SDL2 window; nullptr with error set when no window can be opened.
std::unique_ptr<Host> CreateWindowHost(const HostOptions& options, std::string& error);

class OutputFile;
// Writes the current screen as an 8-bit palette PNG; false on failure.
bool WriteSnapshotPng(OutputFile& out);

}  // namespace console
