#pragma once
// What a user controls of a run, from the window's keys or the page's buttons: a pause, the
// speed (--speed, and the speed keys that halve and double it), a stop, a recording started and
// stopped by hand, and a mark at an empty poll (the page's benchmark and tests). The state of
// the controls only: the scheduler (scheduler.h) decides what follows from them, and the run
// (run.h) is what the back-ends call.
#include <cstdint>
#include <limits>
#include <string>

#include "run/service_pacer.h"

namespace console {

// Where a recording the user starts and stops goes, which is the back-end's: a file named after
// the moment (the window), or memory offered to the page.
class UserRecording {
public:
    virtual ~UserRecording() = default;
    // Starts recording; false when it could not (the back-end has said why).
    virtual bool Begin() = 0;
    // A frame the display has just shown.
    virtual void Presented(const std::uint8_t* indices, int width, int height) = 0;
    // Ends the recording and saves it, or says why not.
    virtual void End() = 0;
};

class RunControls {
public:
    explicit RunControls(std::uint64_t speed) : limit_(speed) {}

    // ---- Pause
    bool paused() const { return paused_; }
    void SetPaused(bool paused) {
        if (!run_over_)
            paused_ = paused;
    }

    // ---- Speed
    const SpeedLimit& limit() const { return limit_; }
    SpeedLimit& limit() { return limit_; }
    // A new speed from now, with `operations` done; false when it is the speed in force.
    bool SetSpeed(std::uint64_t speed, std::int64_t now, std::uint64_t operations);
    // Whether the speed changed since the scheduler last asked (its schedule starts again).
    bool TakeScheduleChange();
    SpeedKeys& speed_keys() { return speed_keys_; }

    // ---- Stop: the run ends at its next service point, as when a window is closed (status
    // 0), or with another status and its line, as when the display is lost. The first stop
    // asked for is the one that ends the run.
    void RequestStop(int status = 0, std::string message = {}) {
        if (stop_requested_)
            return;
        stop_requested_ = true;
        stop_status_ = status;
        stop_message_ = std::move(message);
    }
    bool stop_requested() const { return stop_requested_; }
    int stop_status() const { return stop_status_; }
    const std::string& stop_message() const { return stop_message_; }

    // ---- The user's recording
    void SetRecordingTarget(UserRecording* target) { target_ = target; }
    bool recording() const { return recording_; }
    // Starts or stops it; true when a recording has just begun.
    bool SetRecording(bool on);
    UserRecording* active_recording() const { return recording_ ? target_ : nullptr; }

    // ---- The mark: the time (ms of the back-end's clock) at which the empty polls first reach
    // a target, and with hold, the program paused there.
    static constexpr std::uint64_t kNoMark = std::numeric_limits<std::uint64_t>::max();
    void MarkAtPolls(std::uint64_t target, bool hold) {
        mark_target_ = target;
        mark_hold_ = hold;
        mark_time_ms_ = -1;
    }
    // The empty poll the mark waits for, kNoMark when none is pending.
    std::uint64_t mark_pending() const { return mark_time_ms_ < 0 ? mark_target_ : kNoMark; }
    // The mark is reached at now_ns.
    void ReachMark(std::int64_t now_ns);
    double mark_time_ms() const { return mark_time_ms_; }

    // ---- The run is over: a recording ends with it, and nothing acts on the run any more.
    void RunOver();
    bool run_over() const { return run_over_; }

private:
    SpeedLimit limit_;
    SpeedKeys speed_keys_;
    bool schedule_changed_ = false;
    bool paused_ = false;
    bool stop_requested_ = false;
    int stop_status_ = 0;
    std::string stop_message_;
    bool run_over_ = false;
    UserRecording* target_ = nullptr;
    bool recording_ = false;
    std::uint64_t mark_target_ = kNoMark;
    bool mark_hold_ = false;
    double mark_time_ms_ = -1;
};

}  // namespace console
