#include "run/scheduler.h"

#include <algorithm>
#include <utility>

#include "capture/recorder.h"
#include "run/journal.h"
#include "run/termination_signals.h"

namespace console {

using namespace detail;

Scheduler::Scheduler(Backend& backend, RunInputs& inputs, RunControls& controls, GifRecorder* recorder,
                     const RunObservers& observers)
    : backend_(backend),
      traits_(backend.traits()),
      display_(traits_.service_interval_ns > 0),
      inputs_(inputs),
      controls_(controls),
      recorder_(recorder),
      observers_(observers),
      pacer_(display_ ? traits_.service_interval_ns : kPlainTurnNs) {}

void Scheduler::Start() {
    backend_.Start();
    if (!display_) {
        if (controls_.limit().limited())
            controls_.limit().Rebase(backend_.Now(), OperationsDone());
        inputs_.journal().Turn();
        if (inputs_.script_only())
            inputs_.Feed();
        Arm(pacer_.budget(), backend_.Now());
        return;
    }
    DisplayChanged();
    const std::int64_t now = backend_.Now();
    run_start_ = now;
    // A replay at its journal's pace starts with the recorded run, at time 0.
    pace_on_ = journal_paced() && !controls_.seeking();
    inputs_.journal().Turn();
    slice_start_ = now;
    pacer_.ScreenChanged(now);
    // The screen is shown at once where the display would otherwise stay empty.
    if (repaint_)
        Present(now);
    controls_.limit().Rebase(backend_.Now(), OperationsDone());
    Arm(ServicePacer::kFirstBudget, now);
}

void Scheduler::Service(ServicePoint where) {
    poll_turn_ = where == ServicePoint::Poll;
    Turn(where);
    poll_turn_ = false;
}

void Scheduler::Turn(ServicePoint where) {
    if (EndIfSignalled(where))
        return;
    if (observers_.service)
        observers_.service(where);
    if (EndIfStopped(where))
        return;
    if (display_) {
        // A replay holds here until its journal's moment, before the keys due now are queued.
        turn_completed_ = OperationsCompleted(where);
        KeepToJournalPace(Completed(where), traits_.suspends_at_work || where != ServicePoint::Work);
        inputs_.journal().Turn();
        DisplayTurn(where);
    } else {
        PlainTurn(where);
    }
}

// The poll the pause waits for, once this turn's keys are queued: a poll that takes a key is
// not one that finds none.
bool Scheduler::PauseAtReached(ServicePoint where) const {
    return where == ServicePoint::Poll && KeysWaiting() == 0 && position() >= controls_.pause_at();
}

// The operations completed at a service point: the one whose unit brought the run here has not
// run (a poll taking a key has spent none).
std::uint64_t Scheduler::Completed(ServicePoint where) {
    return OperationsCompleted(where).value_or(OperationsDone());
}

// ---- A replay at its journal's pace

bool Scheduler::journal_paced() const {
    return display_ && inputs_.journal().paced() && controls_.journal_pace();
}

// The pace is followed unless the replay seeks a pause; whenever it begins again (at the start,
// after a seek, set again) it starts from where the replay is, with no lead and no lag.
void Scheduler::UpdatePace(std::int64_t now, std::uint64_t completed) {
    const bool on = journal_paced() && !controls_.seeking();
    if (on && !pace_on_)
        pace_offset_ = RunNs(now) - inputs_.journal().ScheduledNs(completed);
    pace_on_ = on;
}

// How far the replay is ahead of the recorded run, having completed `completed` operations (at a
// wait for a key: ahead of the next key's coming).
std::int64_t Scheduler::PaceLeadNs(std::int64_t now, std::uint64_t completed, bool at_wait) {
    if (!pace_on_)
        return 0;
    RunJournal& journal = inputs_.journal();
    return (at_wait ? journal.WaitScheduledNs(completed) : journal.TurnScheduledNs(completed)) +
           pace_offset_ - RunNs(now);
}

// A replay ahead of its journal waits here for the recorded run's moment, the display going on
// meanwhile; a lag is caught up where the recorded run waited. Not at a point that cannot
// suspend: DisplayTurn asks for the next one that can.
void Scheduler::KeepToJournalPace(std::uint64_t completed, bool can_suspend, bool at_wait) {
    if (!journal_paced() && !pace_on_)
        return;
    const std::int64_t now = backend_.Now();
    UpdatePace(now, completed);
    if (can_suspend)
        paced_ = HoldUntil(now, now + PaceLeadNs(now, completed, at_wait));
}

// A turn without a display: the hold of --speed (a signal during it ends the run here, before
// this turn queues any key), the journal's turn, the headless recording's frame and the key
// script's next keys at a poll. A turn whose budget is spent times the stretch it ends and
// begins the next; one called at a poll (the key script's barrier, a recording's frame) goes on
// with what is left of the budget, reading no clock.
void Scheduler::PlainTurn(ServicePoint where) {
    std::int64_t budget = ServiceBudget();
    std::int64_t now = 0;
    turn_completed_ = OperationsCompleted(where);
    if (budget < 0) {
        now = backend_.Now();
        budget = PlainBudget(now);
        Checkpoint(now, turn_completed_, false);
    }
    if (controls_.limit().limited()) {
        if (KeepToSchedule())
            now = backend_.Now();
        if (EndIfSignalled(where))
            return;
    }
    inputs_.journal().Turn();
    if (where == ServicePoint::Poll) {
        // A headless recording takes its frames at the calls of PollKey, key or not.
        if (recorder_ && recorder_->WantsPolls())
            recorder_->Polled();
        // A script that has run out ends the run, unless the run is to end at a pause to come.
        if (inputs_.script_only() && !script_ran_out_ && EmptyPolls() >= inputs_.barrier() &&
            !inputs_.Feed()) {
            if (controls_.pause_at() != RunControls::kNoPauseAt)
                script_ran_out_ = true;
            else if (!inputs_.journal().EndAt(where, kExitScriptExhausted, RunInputs::kExhausted))
                return Arm(0, now);
        }
        // Without a display a pause has nobody to look at it: the run ends there, with the
        // screen of that moment for --snapshot.
        if (PauseAtReached(where)) {
            EndAt(where, kExitNormal, {});
            return;
        }
    }
    Arm(budget, now);
}

// The budget of the stretch that begins at now, from the program's rate over the one that ends.
std::int64_t Scheduler::PlainBudget(std::int64_t now) {
    return std::min(pacer_.NextBudget(now, ServiceBudget()), kPlainBudget);
}

void Scheduler::DisplayTurn(ServicePoint where) {
    std::int64_t now = backend_.Now();
    turn_completed_ = OperationsCompleted(where);
    Checkpoint(now, turn_completed_, false);
    const std::int64_t budget = pacer_.NextBudget(now, ServiceBudget());
    inputs_.journal().NoteTime(Completed(where), RunNs(now), false);
    // The mark is reached at the poll it waits for, as a key script's barrier.
    if (where == ServicePoint::Poll && EmptyPolls() >= controls_.mark_pending())
        controls_.ReachMark(now);
    if (PauseAtReached(where)) {
        // A replay that sought the pause takes up its journal's pace from the moment it found.
        const bool sought = controls_.seeking();
        controls_.ReachPauseAt();
        if (sought)
            UpdatePace(now, Completed(where));
    }
    controls_.speed_keys().Measure(now - held_ns_, OperationsDone());
    const bool can_suspend = traits_.suspends_at_work || where != ServicePoint::Work;
    if (can_suspend && (turn_due_ || now - slice_start_ >= traits_.pump_interval_ns)) {
        backend_.Pump(0);
        // Events taken at every turn are part of the turn; a pump only now and then (the
        // page's yield to the worker's loop) gives the program's time away.
        if (traits_.pump_interval_ns > 0)
            now = Resumed();
        else
            slice_start_ = now;
    }
    NoteChanges(now);
    if (FramePending() && (pacer_.FrameDue(now) || backend_.FrameOverdue(now)))
        Present(now);
    backend_.Turn(now);
    const bool still = !dirty_ && pacer_.Idle(now);
    if (!can_suspend) {
        // No suspending here (core/service.h): the next point that can suspend takes the turn.
        turn_due_ = now - slice_start_ >= traits_.pump_interval_ns || controls_.paused() ||
                    controls_.limit().HoldNs(now, OperationsDone()) >= SpeedLimit::kShortestHoldNs ||
                    PaceLeadNs(now, Completed(where)) >= SpeedLimit::kShortestHoldNs;
        sleep_due_ = still;
        return Arm(budget, now);
    }
    turn_due_ = sleep_due_ = false;
    bool held = std::exchange(paced_, false);
    if (controls_.paused()) {
        Hold();
        held = true;
    }
    if (controls_.limit().limited())
        held = KeepToSchedule() || held;
    // A poll that finds a key waiting is about to take it: no sleep there.
    const bool waiting = where == ServicePoint::Clock || (where == ServicePoint::Poll && KeysWaiting() == 0);
    // A program that has only read an unchanged clock since the last turn waits for it, whatever
    // its screen does (vortelis's pause between frames); in a replay the journal's readings
    // come whatever the time.
    const bool clock_wait = where == ServicePoint::Clock && !inputs_.journal().replaying() &&
                            inputs_.OnlyReadTheClock(armed_readings_, OperationsDone() - 1 - armed_ops_);
    std::int64_t next = budget;
    // A replay at its journal's pace waits where the recorded run waited, and one that seeks a
    // pause never does.
    if (pace_on_ || controls_.seeking())
        held = true;
    if (!held && (still || clock_wait) && waiting) {
        Sleep();
        next = pacer_.IdleRunBudget(budget);
    } else if (!held && still) {
        // A computing loop is never slowed down; a waiting loop that happened to spend its
        // budget on drawing (a notice written again and again) sleeps at its next empty poll.
        sleep_due_ = true;
    }
    Arm(next, now);
}

bool Scheduler::EndIfSignalled(ServicePoint where) {
    if (const int signal_number = ReceivedTerminationSignal()) [[unlikely]]
        return EndAt(where, 128 + signal_number, {});
    return false;
}

bool Scheduler::EndIfStopped(ServicePoint where) {
    if (controls_.stop_requested()) [[unlikely]]
        return EndAt(where, controls_.stop_status(), controls_.stop_message());
    return false;
}

// Ends the run here; at a poll taking a key, where no replay could stop, a unit on (true: the
// turn is over).
bool Scheduler::EndAt(ServicePoint where, int status, const std::string& message) {
    if (!inputs_.journal().EndAt(where, status, message))
        ArmService(0, g_fast_path.service.poll_target, g_fast_path.service.wanted);
    return true;
}

bool Scheduler::EndRequested() const {
    return controls_.stop_requested() || ReceivedTerminationSignal() != 0;
}

// Ends the run in a wait for a key, for a termination signal (with the shell's status for it, so
// that a script running the program sees that it was interrupted) or a stop.
void Scheduler::EndWait() const {
    if (const int signal_number = ReceivedTerminationSignal())
        throw ProgramEnd(128 + signal_number, "");
    throw ProgramEnd(controls_.stop_status(), controls_.stop_message());
}

void Scheduler::WaitForKey() {
    if (EndRequested())
        EndWait();
    if (display_) {
        // Every operation is done: a replay's key comes when the recorded run's came.
        turn_completed_ = OperationsDone();
        KeepToJournalPace(OperationsDone(), true, true);
        paced_ = false;
        if (EndRequested())
            EndWait();
    }
    inputs_.journal().Wait();
    if (!display_) {
        if (inputs_.script_only())
            inputs_.Feed();
        Arm(ServiceBudget(), 0);
        // No poll can happen while the prompt waits, so a held-back key can never come.
        if (KeysWaiting() == 0)
            throw ProgramEnd(kExitScriptExhausted, RunInputs::kExhausted);
        return;
    }
    backend_.Pump(0);
    const std::int64_t start = backend_.Now();
    // The pace changes here: the run waits with its operations standing still, and the keys
    // that come now are this wait's.
    inputs_.journal().NoteWait(OperationsDone(), RunNs(start));
    backend_.KeyWaitBegins(start);
    bool first = true, held = false;
    std::int64_t held_since = 0;
    while (KeysWaiting() == 0 || controls_.paused()) {
        const std::int64_t now = backend_.Now();
        if (controls_.paused() != held) {
            held = !held;
            backend_.Held(held, now);
            // A pause is no part of the run's time; the wait for a key is.
            if (held)
                held_since = now;
            else
                paused_ns_ += now - held_since;
        }
        NoteChanges(now);
        // The screen shows at once whenever the prompt starts to wait.
        if (first || FramePending())
            Present(now);
        first = false;
        if (observers_.wait)
            observers_.wait();
        Checkpoint(now, OperationsDone(), true);
        backend_.Pump(Backend::kUntilEvent);
        // An end comes once the program has taken the keys that came before it, paused or not.
        if (EndRequested()) {
            if (KeysWaiting() == 0)
                EndWait();
            break;
        }
    }
    const std::int64_t end = backend_.Now();
    if (held) {
        backend_.Held(false, end);
        paused_ns_ += end - held_since;
    }
    // Time spent waiting is no measure of the program's speed, nor a lead to catch up on.
    held_ns_ += end - start;
    controls_.limit().Rebase(end, OperationsDone());
    slice_start_ = end;
    took_time_ = true;
    Arm(pacer_.budget(), end);
}

// A pause: the program is held here until it is resumed, while the display goes on answering
// (its close, its keys, a repaint), and a signal or a stop still ends the run.
void Scheduler::Hold() {
    const std::int64_t start = backend_.Now();
    Checkpoint(start, turn_completed_, true);
    backend_.Held(true, start);
    while (controls_.paused() && !EndRequested()) {
        const std::int64_t now = backend_.Now();
        NoteChanges(now);
        if (FramePending())
            Present(now);
        if (observers_.wait)
            observers_.wait();
        backend_.Pump(Backend::kUntilEvent);
    }
    const std::int64_t end = backend_.Now();
    backend_.Held(false, end);
    held_ns_ += end - start;
    paused_ns_ += end - start;
    controls_.limit().Rebase(end, OperationsDone());
    slice_start_ = end;
    took_time_ = true;
}

// Holds the program while it is ahead of the schedule of its speed (HoldUntil).
bool Scheduler::KeepToSchedule() {
    const std::int64_t start = backend_.Now();
    return HoldUntil(start, start + controls_.limit().HoldNs(start, OperationsDone()));
}

// Holds the program from start until `until`, the back-end taking its events meanwhile and the
// display its frames. It waits no longer than the back-end allows at once; a lead shorter than
// the shortest hold is held at the next service point, which comes within about a millisecond.
// A change of speed, a pause or an end ends it. True when it held.
bool Scheduler::HoldUntil(std::int64_t start, std::int64_t until) {
    controls_.TakeScheduleChange();
    bool held = false;
    for (std::int64_t now = start;
         until - now >= SpeedLimit::kShortestHoldNs && !controls_.TakeScheduleChange() && !EndRequested();
         now = backend_.Now()) {
        held = true;
        Checkpoint(now, turn_completed_, false);
        std::int64_t wait = std::min(until - now, traits_.longest_wait_ns);
        if (display_ && FramePending())
            wait = std::min(wait, std::max(pacer_.PresentInterval() - (now - last_present_), kMs));
        backend_.Pump(wait);
        if (!display_)
            continue;
        const std::int64_t after = backend_.Now();
        NoteChanges(after);
        if (FramePending() && pacer_.FrameDue(after))
            Present(after);
        // A hold may be long (a replay's wait for the recorded run's key): the display goes on
        // with its own part of a turn.
        backend_.Turn(after);
        if (controls_.paused()) {
            Hold();
            break;
        }
    }
    if (held) {
        slice_start_ = backend_.Now();
        took_time_ = true;
    }
    return held;
}

// The journal being written goes to its file when a checkpoint is due, or before a wait, with
// the operations the run has completed (none at a poll taking a key: the next turn's, then).
void Scheduler::Checkpoint(std::int64_t now, std::optional<std::uint64_t> completed, bool waiting) {
    if (!inputs_.journal().recording() || !completed || (!waiting && now < next_checkpoint_))
        return;
    inputs_.journal().Checkpoint(*completed);
    next_checkpoint_ = now + kCheckpointNs;
}

// Lets a loop that only waits sleep until the next slice or the next event, whichever comes
// first; a repaint is answered at once.
void Scheduler::Sleep() {
    const std::int64_t start = backend_.Now();
    backend_.Pump(traits_.idle_sleep_ns);
    const std::int64_t now = backend_.Now();
    if (repaint_)
        Present(now);
    held_ns_ += now - start;
    slice_start_ = now;
    took_time_ = true;
    if (controls_.paused())
        Hold();
}

bool Scheduler::AdmitKey(KeyCode key) {
    // When a key came is the pace of a run with a display.
    if (display_)
        inputs_.journal().NoteTime(OperationsDone(), RunNs(backend_.Now()), true);
    return inputs_.journal().Admit(key);
}

void Scheduler::Ended() {
    if (display_)
        inputs_.journal().NoteFinalTime(RunNs(backend_.Now()));
}

void Scheduler::Finish(const ProgramEnd& end) {
    // The recording of --record is finished by now.
    recorder_ = nullptr;
    const bool failure = end.status() == kExitFailure;
    if (display_ && traits_.shows_last_frame)
        Present(backend_.Now(), failure ? std::string_view(end.message()) : std::string_view());
    // A recording the user started ends with the run, and the controls act on it no more.
    controls_.RunOver();
    // A failure, and a replay that came to its end, stay to be looked at; a run stopped from
    // outside does not.
    const bool kept =
        display_ && traits_.keeps_end_shown && (failure || inputs_.journal().replaying()) && !EndRequested();
    backend_.Finish(end, kept);
    if (kept)
        EndShown(failure ? end.message() : std::string());
}

// The end stays on the screen until a new key, a close, or a signal.
void Scheduler::EndShown(const std::string& failure_line) {
    const std::uint64_t keys_before = keys_received_;
    bool first = true;
    while (keys_received_ == keys_before && !EndRequested()) {
        if (first || repaint_)
            Present(backend_.Now(), failure_line);
        first = false;
        if (observers_.wait)
            observers_.wait();
        backend_.Pump(Backend::kUntilEvent);
    }
}

void Scheduler::NoteChanges(std::int64_t now) {
    if (ScreenChanged()) {
        ClearScreenChanged();
        dirty_ = true;
        pacer_.ScreenChanged(now);
    }
}

// Every frame the display shows passes through here, and goes on to the recordings and the
// observers with its real delay.
void Scheduler::Present(std::int64_t now, std::string_view failure_line) {
    NoteChanges(now);
    const ShownFrame shown = backend_.Present(now, failure_line);
    const std::int64_t since = pacer_.Presented(now, shown.cost_ns);
    last_present_ = now;
    dirty_ = repaint_ = false;
    took_time_ = true;
    if (recorder_)
        recorder_->Presented(shown.indices, shown.width, shown.height);
    if (UserRecording* recording = controls_.active_recording())
        recording->Presented(shown.indices, shown.width, shown.height);
    if (observers_.frame) {
        std::array<std::uint8_t, 256 * 3> palette{};
        const int palette_size = PaletteRgb(palette);
        observers_.frame({shown.indices, shown.width, shown.height, &palette, palette_size,
                          static_cast<double>(since) * 1e-9});
    }
}

// After the back-end took its events or held the program: the slice starts again.
std::int64_t Scheduler::Resumed() {
    const std::int64_t now = backend_.Now();
    slice_start_ = now;
    took_time_ = true;
    return now;
}

// The program goes on with budget, no more than the speed limit's stretch, 0 when an end has
// been asked for, and in a replay no more than reaches the next key or the journal's end. The
// turn also comes at the key script's next barrier, at every poll while a headless recording
// takes its frames there, at the poll a mark waits for, and at the next empty poll (and library
// operation, when a suspension is due) when a Work point could not take it.
void Scheduler::Arm(std::int64_t budget, std::int64_t now) {
    budget = std::min(budget, controls_.limit().Budget());
    if (EndRequested())
        budget = 0;
    budget = inputs_.journal().Budget(budget);
    std::uint64_t target = inputs_.script_only() && !script_ran_out_ ? inputs_.barrier() : kNoPollTarget;
    if (recorder_ && recorder_->WantsPolls())
        target = EmptyPolls();
    target = std::min(target, controls_.mark_pending());
    // The pause's poll is the one that makes the position pause_at: empty polls one fewer.
    if (const std::uint64_t pause_at = controls_.pause_at(); pause_at != RunControls::kNoPauseAt)
        target = std::min(target, pause_at > 0 ? pause_at - 1 : 0);
    if (turn_due_ || sleep_due_)
        target = std::min(target, EmptyPolls());
    ArmService(budget, target, turn_due_);
    if (display_) {
        armed_ops_ = OperationsDone();
        armed_readings_ = inputs_.readings();
        // Time spent sleeping, holding, presenting or taking events is no measure of the
        // program's speed.
        pacer_.Resumed(took_time_ ? backend_.Now() : now, budget);
        took_time_ = false;
    } else if (now > 0) {
        // Without a display a stretch is timed from the turn that read the clock.
        pacer_.Resumed(now, budget);
    }
}

}  // namespace console
