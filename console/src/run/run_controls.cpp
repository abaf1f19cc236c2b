/*
 * Turns the user's requests into state the scheduler reads. A change of pace raises a flag that
 * TakeScheduleChange hands over once, and a step is a pause set ahead that ReachPauseAt makes
 * real. After RunOver, speed, step and recording requests do nothing.
 */
#include "run/run_controls.h"

namespace console {

bool RunControls::SetSpeed(std::uint64_t speed, std::int64_t now, std::uint64_t operations) {
    // At the journal's pace the limit can already read full, so a request for full speed must
    // still pass to end that pace.
    if (run_over_ || (speed == limit_.speed() && !journal_pace_))
        return false;
    limit_.Set(speed, now, operations);
    journal_pace_ = false;
    schedule_changed_ = true;
    return true;
}

void RunControls::FollowJournalPace() {
    if (run_over_ || journal_pace_)
        return;
    limit_.Set(kFullSpeed, 0, 0);
    journal_pace_ = true;
    schedule_changed_ = true;
}

void RunControls::Step(std::uint64_t position, bool by_hundred, bool seeks) {
    if (run_over_)
        return;
    // From 250 a step by hundred pauses at 300, and from 300 at 400.
    PauseAt(by_hundred ? (position / 100 + 1) * 100 : position + 1, seeks);
    paused_ = false;
}

void RunControls::ReachPauseAt() {
    pause_at_ = kNoPauseAt;
    seeks_ = false;
    paused_ = true;
}

bool RunControls::TakeScheduleChange() {
    const bool changed = schedule_changed_;
    schedule_changed_ = false;
    return changed;
}

bool RunControls::SetRecording(bool on) {
    if (run_over_ || !target_ || on == recording_)
        return false;
    if (!on) {
        recording_ = false;
        target_->End();
        return false;
    }
    recording_ = target_->Begin();
    return recording_;
}

void RunControls::ReachMark(std::int64_t now_ns) {
    // A time of 0 or more also ends the wait: mark_pending then gives kNoMark.
    mark_time_ms_ = static_cast<double>(now_ns) / 1e6;
    if (mark_hold_)
        paused_ = true;
}

void RunControls::RunOver() {
    if (recording_) {
        recording_ = false;
        target_->End();
    }
    run_over_ = true;
    paused_ = false;
    pause_at_ = kNoPauseAt;
}

}  // namespace console
