#pragma once
// The one interface between a run and the back-end that shows it (the headless host, the SDL2
// window, the browser page): a handful of primitives, and a few facts that say which of the
// run's decisions apply to it. A back-end is given a reference to its run when it is made; it
// hands the run the keys it receives and calls the run's controls (run/run.h). Every decision
// (whether to hold, pause, sleep or keep to --speed, when a frame is due, where the run ends)
// and every call of the journal are the run's scheduler's (run/scheduler.h).
//
// Everything runs on the program's own thread, called only from the run's service points. A
// back-end that cannot suspend the program at a Work service point says so (suspends_at_work):
// the scheduler never asks it to there (see core/service.h).
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "console/program.h"

namespace console {

class Run;

struct BackendTraits {
    // Running time between two of the run's turns, to which the run paces its budget; 0 for a
    // back-end without a display, whose turns come at a fixed count of operations.
    std::int64_t service_interval_ns = 0;
    // Whether a user can give keys and controls. Without one (headless) the keys come from the
    // run's key script alone, and the run ends once the script can deliver no more.
    bool takes_input = false;
    // Whether it can suspend the program at a Work service point.
    bool suspends_at_work = true;
    // The most running time between two pumps of its events (0: at every turn).
    std::int64_t pump_interval_ns = 0;
    // One sleep of a loop that only waits, and the longest single wait of a hold.
    std::int64_t idle_sleep_ns = 0;
    std::int64_t longest_wait_ns = 0;
    // After a failure or the end of a replay the screen stays shown, a failure with its line,
    // until a key or a close (a window).
    bool keeps_end_shown = false;
    // The screen as the run left it, with a failure's line, is shown at the end (the page).
    bool shows_last_frame = false;
};

// What a display showed: the composed frame, and what showing it cost.
struct ShownFrame {
    const std::uint8_t* indices = nullptr;  // width * height, row by row
    int width = 0, height = 0;
    std::int64_t cost_ns = 0;
};

class Backend {
public:
    // A Pump that waits as long as the back-end may block for one event.
    static constexpr std::int64_t kUntilEvent = std::numeric_limits<std::int64_t>::max();

    virtual ~Backend() = default;

    const BackendTraits& traits() const { return traits_; }

    // The steady time, in nanoseconds.
    virtual std::int64_t Now() = 0;
    // The display's refresh rate, or 0 when it has none or it is not known.
    virtual int RefreshRate() { return 0; }
    // Once, before the program's first step.
    virtual void Start() {}
    // Takes the events that have come, after waiting up to timeout_ns for one (0: no wait;
    // kUntilEvent: as long as the back-end may block). Without events, a sleep.
    virtual void Pump(std::int64_t timeout_ns) = 0;
    // Shows the screen as it is, with failure_line on its last text row.
    virtual ShownFrame Present(std::int64_t /*now*/, std::string_view /*failure_line*/) { return {}; }
    // Whether the display wants the changed screen now although a frame is not due yet.
    virtual bool FrameOverdue(std::int64_t /*now*/) const { return false; }
    // The back-end's own part of a turn, after the run's.
    virtual void Turn(std::int64_t /*now*/) {}
    // The program is held where it is for a pause (true), or goes on (false).
    virtual void Held(bool /*held*/, std::int64_t /*now*/) {}
    // The program has begun to wait for a key.
    virtual void KeyWaitBegins(std::int64_t /*now*/) {}
    // The run is over and its files are written; the back-end's last words. kept_shown: the
    // screen stays shown until a key or a close (keeps_end_shown).
    virtual void Finish(const ProgramEnd& /*end*/, bool /*kept_shown*/) {}

protected:
    explicit Backend(const BackendTraits& traits) : traits_(traits) {}

private:
    BackendTraits traits_;
};

// The back-end the run's options name; nullptr with error set when it cannot run here (no
// display, or a host this build does not have).
std::unique_ptr<Backend> CreateBackend(Run& run, std::string& error);

// Each back-end's own factory, called only by CreateBackend (host_factory.cpp).
std::unique_ptr<Backend> CreateHeadlessBackend(Run& run, std::string& error);
std::unique_ptr<Backend> CreateWindowBackend(Run& run, std::string& error);
std::unique_ptr<Backend> CreateWebBackend(Run& run, std::string& error);

}  // namespace console
