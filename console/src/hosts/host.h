#pragma once
// The one interface between the console core and the hosts that present it.
//
// Everything runs on the program's own thread. The core calls a host only at cooperative
// service points: when the service budget (g_fast_path.budget) is spent by drawing, reading,
// mathematical operations, key polls and clock reads, when the empty polls reach
// g_fast_path.poll_target, when the program needs a key that is not queued, and at each clock
// reading. In Service a host pumps its events, queues keys (PushKey), presents when a frame is
// due and re-arms the budget. Before each Service call the core ends the run if a termination
// signal has come (termination_signals.h); a host that blocks checks for one in its own waits.
//
// At a Work service point (the budget spent by an operation compiled into the programs:
// PlotPoint, ReadPoint, Sin, Cos, Exp) a host must return without suspending the program.
// Those operations sit in the programs' innermost loops; the browser build can keep them free
// of Asyncify's instrumentation only because nothing on that path ever yields. A host that
// needs to suspend (the web host yields to the browser) does so at the next other service
// point, asking for the next empty poll through poll_target and for the next library operation
// or clock reading through g_state.service_wanted when it cannot wait for one.
#include <cstdio>
#include <memory>
#include <string>

#include "core/core.h"
#include "console/program.h"
#include "run/options.h"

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

// The host of options.kind; nullptr with error set when it cannot run here (no display, or a
// host this build does not have).
std::unique_ptr<Host> CreateHost(const HostOptions& options, std::string& error);

// Each host's own factory, called only by CreateHost (host_factory.cpp).
// Keys from a --keys script, the simulated or the real clock, no display.
std::unique_ptr<Host> CreateHeadlessHost(const HostOptions& options, std::string& error);
// The SDL2 window; nullptr with error set when no window can be opened.
std::unique_ptr<Host> CreateWindowHost(const HostOptions& options, std::string& error);
// The browser page, in the WebAssembly build.
std::unique_ptr<Host> CreateWebHost(const HostOptions& options, std::string& error);

class OutputFile;
// Writes the current screen as an 8-bit palette PNG; false on failure.
bool WriteSnapshotPng(OutputFile& out);

}  // namespace console
