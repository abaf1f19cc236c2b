#pragma once
// The run's scheduler: the dispatcher the core calls at its service points (core/service.h),
// and the one place that decides what happens there. It makes every call of the journal, arms
// the service counter, ends the run for a signal or a stop, and decides when the program is
// held for a pause, kept to the schedule of --speed, put to sleep while it only waits, when the
// back-end takes its events and when a frame is due. The back-end (hosts/backend.h) only carries
// those decisions out.
//
// A turn at a service point, in order:
//   1. a termination signal, or a stop, ends the run here, before any key is queued;
//   2. the journal's turn (a replay queues the keys now due, or ends past the journal's end);
//   3. without a display: the hold for --speed, the headless recording's frame at a poll, the
//      key script's next keys;
//      with one: the budget for the next stretch from the program's rate, the back-end's events
//      (no more often than it asks), a frame when one is due; at a Work point of a back-end
//      that cannot suspend there, whatever needs suspending is asked for at the next point that
//      can; elsewhere the hold of a pause, the hold for --speed, and the sleep of a loop that
//      only waits;
//   4. the counter armed: the budget (0 when an end was asked for in this turn, so that it
//      comes a unit on, after the keys this turn queued; bounded by a replay), the poll target
//      and whether the next library operation must call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/program.h"
#include "core/core.h"
#include "hosts/backend.h"
#include "run/observers.h"
#include "run/run_controls.h"
#include "run/run_inputs.h"
#include "run/service_pacer.h"

namespace console {

class GifRecorder;

class Scheduler final : public detail::Dispatcher {
public:
    // recorder: the --record recorder, or nullptr.
    Scheduler(Backend& backend, RunInputs& inputs, RunControls& controls, GifRecorder* recorder,
              const RunObservers& observers);
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Before the program's first step.
    void Start();
    void Service(detail::ServicePoint where) override;
    void WaitForKey() override;
    double ReadClock() override { return inputs_.ReadClock(); }
    bool AdmitKey(detail::KeyCode key) override;
    // The program's steps are over, before the journal is finished: a display notes the run's
    // last moment in the journal it writes.
    void Ended();
    // The run has ended with end and its files are written: the display's last frames.
    void Finish(const ProgramEnd& end);

    // ---- What the run's controls need
    // Where the run is: the count of its key polls that found no key, the one it is making
    // included (a poll in progress with no key waiting). Paused at the poll of frame 120,
    // vortelis is at 120 with 120 frames drawn.
    std::uint64_t position() const {
        return detail::EmptyPolls() + (poll_turn_ && detail::KeysWaiting() == 0 ? 1 : 0);
    }
    // A replay in a display that keeps to its journal's pace (RunControls::journal_pace), where
    // the journal holds one.
    bool journal_paced() const;
    // The program's own rate, operations a second of its running time.
    double program_rate() const { return pacer_.rate() * 1e9; }
    // The display needs the frame again.
    void Repaint() { repaint_ = true; }
    // The display's refresh rate may have changed.
    void DisplayChanged() { pacer_.SetRefreshRate(backend_.RefreshRate()); }
    // A key from the user has been queued.
    void KeyReceived() { ++keys_received_; }

private:
    static constexpr std::int64_t kMs = 1'000'000;  // nanoseconds
    // Without a display the turns, at each of which the run looks for a termination signal, come
    // about this often of the program's running time, whatever its operations cost (a point, a
    // line of text in a high-resolution mode), and never more than kPlainBudget units apart: a
    // fast loop meets its turn only every few milliseconds.
    static constexpr std::int64_t kPlainTurnNs = 10 * kMs;
    static constexpr std::int64_t kPlainBudget = std::int64_t{1} << 20;
    // The journal being written goes to its file at least this often of the run's time, and
    // before a wait that may last (a prompt, a pause), so that a run killed outright leaves it.
    static constexpr std::int64_t kCheckpointNs = 500 * kMs;

    void Turn(detail::ServicePoint where);
    void PlainTurn(detail::ServicePoint where);
    std::int64_t PlainBudget(std::int64_t now);
    bool PauseAtReached(detail::ServicePoint where) const;
    static std::uint64_t Completed(detail::ServicePoint where);
    // The run's time: since the start, its pauses left out.
    std::int64_t RunNs(std::int64_t now) const { return now - run_start_ - paused_ns_; }
    void UpdatePace(std::int64_t now, std::uint64_t completed);
    std::int64_t PaceLeadNs(std::int64_t now, std::uint64_t completed, bool at_wait = false);
    void KeepToJournalPace(std::uint64_t completed, bool can_suspend, bool at_wait = false);
    void DisplayTurn(detail::ServicePoint where);
    bool EndIfSignalled(detail::ServicePoint where);
    bool EndIfStopped(detail::ServicePoint where);
    bool EndAt(detail::ServicePoint where, int status, const std::string& message);
    bool EndRequested() const;
    [[noreturn]] void EndWait() const;

    void Checkpoint(std::int64_t now, std::optional<std::uint64_t> completed, bool waiting);
    void Hold();
    bool KeepToSchedule();
    bool HoldUntil(std::int64_t start, std::int64_t until);
    void Sleep();
    void EndShown(const std::string& failure_line);

    void NoteChanges(std::int64_t now);
    bool FramePending() const { return dirty_ || repaint_; }
    void Present(std::int64_t now, std::string_view failure_line = {});
    std::int64_t Resumed();
    void Arm(std::int64_t budget, std::int64_t now);

    Backend& backend_;
    const BackendTraits traits_;
    const bool display_;
    RunInputs& inputs_;
    RunControls& controls_;
    GifRecorder* recorder_;
    const RunObservers& observers_;

    ServicePacer pacer_;
    std::int64_t held_ns_ = 0;      // time the program was held for a key, a pause or a sleep
    std::int64_t slice_start_ = 0;  // when the back-end last took its events
    std::int64_t last_present_ = 0;
    bool dirty_ = true;            // the screen has changed since the last frame
    bool repaint_ = false;         // the display needs the frame again
    bool took_time_ = false;       // the turn slept, held, took events or presented
    bool turn_due_ = false;        // a Work point found a suspension due (events, a pause, the pace)
    bool sleep_due_ = false;       // the screen stood still at a point that could not sleep
    bool poll_turn_ = false;       // the turn is in a key poll, which has not answered yet
    bool script_ran_out_ = false;  // the key script has no key left; a pause to come ends the run
    std::int64_t run_start_ = 0;
    std::int64_t paused_ns_ = 0;  // time held for a pause, no part of the run's time
    // A replay at its journal's pace: whether it follows it now, the run's time less the
    // journal's at the point it began to, and whether this turn held for it.
    bool pace_on_ = false;
    std::int64_t pace_offset_ = 0;
    bool paced_ = false;
    // The operations and the clock's readings when the counter was armed last (with a display).
    std::uint64_t armed_ops_ = 0, armed_readings_ = 0;
    std::uint64_t keys_received_ = 0;
    std::int64_t next_checkpoint_ = 0;
    // The operations completed at the service point of the turn in progress (none at a poll that
    // is taking a key), for the checkpoints of its holds.
    std::optional<std::uint64_t> turn_completed_;
};

}  // namespace console
