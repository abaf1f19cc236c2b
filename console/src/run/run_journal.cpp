/*
 * Feeds a recorded journal back into a run, writes a new one, or does both at once, the replayed
 * inputs then being written again. Turn and Wait queue the replay's due keys through PushKey, and
 * these come back through Admit, which tells them from a user's keys by pushing_. An end decided
 * here is thrown as ProgramEnd, with its operation count kept in noted_end_ for Finish. Finish
 * then settles the replay's verdict and writes the end line.
 */
#include "run/run_journal.h"

#include <algorithm>

#include "files/output_file.h"

namespace console {

using namespace detail;
using Outcome = JournalReplay::Outcome;

namespace {
constexpr std::int64_t kNsPerMs = 1'000'000;
}  // namespace

RunJournal::RunJournal() = default;

RunJournal::~RunJournal() {
    Detach();
}

void RunJournal::Replay(JournalReplay&& replay) {
    replay_ = std::make_unique<JournalReplay>(std::move(replay));
}

void RunJournal::Replay(const Journal& journal) {
    replay_ = std::make_unique<JournalReplay>(journal);
}

void RunJournal::Record(OutputFile& out, std::string_view program) {
    writer_ = std::make_unique<JournalWriter>(out, program);
}

void RunJournal::Record(std::string_view program) {
    writer_ = std::make_unique<JournalWriter>(program);
}

void RunJournal::Activate() {
    // Worked out once, so Replay or Record must be called before this; otherwise the journal stays
    // inactive.
    active_ = replay_ || writer_;
}

void RunJournal::Detach() {
    active_ = false;
}

bool RunJournal::Admit(KeyCode key) {
    if (!active_)
        return true;
    if (replay_ && !pushing_)
        return false;
    if (writer_) {
        // Replayed times that are due go out before the key, so that the new journal keeps the
        // order of the old one.
        PassTimes(OperationsDone());
        writer_->Key(OperationsDone(), key);
    }
    return true;
}

// The first note is always written. After one at 250 ms, a note at 300 ms is dropped unless always
// is set, while one at 350 ms has the full 100 ms spacing and passes.
void RunJournal::NoteTime(std::uint64_t ops, std::int64_t run_ns, bool always) {
    if (!active_ || !writer_ || replay_ || (noted_ && !always && run_ns - noted_ns_ < kTimeSpacingNs))
        return;
    // Never back: a note of completed operations may come after a key placed at the count of
    // those spent.
    if (noted_) {
        ops = std::max(ops, noted_ops_);
        run_ns = std::max(run_ns, noted_ns_);
        // The same moment again (a key at the start of a wait) says nothing new.
        if (ops == noted_ops_ && run_ns / kNsPerMs == noted_ns_ / kNsPerMs)
            return;
    }
    noted_ = true;
    noted_ops_ = ops;
    noted_ns_ = run_ns;
    writer_->Time(ops, static_cast<std::uint64_t>(run_ns / kNsPerMs));
}

// Unlike NoteTime, this skips neither close nor repeated moments, since the line marks the start
// of a wait and not just a time. It updates the same noted values, so the next NoteTime is spaced
// from here.
void RunJournal::NoteWait(std::uint64_t ops, std::int64_t run_ns) {
    if (!active_ || !writer_ || replay_)
        return;
    if (noted_) {
        ops = std::max(ops, noted_ops_);
        run_ns = std::max(run_ns, noted_ns_);
    }
    noted_ = true;
    noted_ops_ = ops;
    noted_ns_ = run_ns;
    writer_->Time(ops, static_cast<std::uint64_t>(run_ns / kNsPerMs), true);
}

void RunJournal::PassTimes(std::uint64_t now) {
    if (!replay_ || !writer_)
        return;
    // TakeTimeDue hands out one time per call until none is due. A Wait line is copied as a Wait
    // line.
    while (const std::optional<JournalEvent> time = replay_->TakeTimeDue(writer_->inputs_written(), now))
        writer_->Time(time->ops, time->ms, time->kind == JournalEvent::Kind::Wait);
}

void RunJournal::EndReplay(std::uint64_t ops, int status, std::string message) {
    // Both are set before the throw: Finish takes its count from noted_end_, and replay_ended_
    // keeps it from adding that the replay was stopped.
    noted_end_ = ops;
    replay_ended_ = true;
    throw ProgramEnd(status, std::move(message));
}

void RunJournal::EndAtJournalsEnd(std::uint64_t ops) {
    std::string message;
    if (replay_->AtEnd(message) == Outcome::Mismatch)
        EndReplay(ops, kExitReplayMismatch, std::move(message));
    EndReplay(ops, replay_->EndStatus(), replay_->EndMessage());
}

void RunJournal::Turn() {
    if (!replay_)
        return;
    const std::uint64_t now = OperationsDone();
    // The run is called at the unit that passes the end; its operation has not run.
    if (replay_->Passed(now))
        EndAtJournalsEnd(now - 1);
    PassTimes(now);
    QueueKeysDue(now);
}

void RunJournal::QueueKeysDue(std::uint64_t now, bool at_wait) {
    // Admit refuses every key of an active replay unless this is set, the journal's own included.
    pushing_ = true;
    for (const KeyCode key : replay_->TakeKeysDue(now, at_wait))
        PushKey(key);
    pushing_ = false;
}

std::int64_t RunJournal::Budget(std::int64_t wanted) const {
    return replay_ ? replay_->Budget(OperationsDone(), wanted) : wanted;
}

void RunJournal::Wait() {
    if (!replay_)
        return;
    const std::uint64_t now = OperationsDone();
    // Passing true also asks for the keys that came into a wait. If any key is then queued the
    // program can go on; if not, both paths below throw, so the wait never begins.
    QueueKeysDue(now, true);
    if (KeysWaiting() != 0)
        return;
    std::string message;
    if (replay_->Wait(now, message) == Outcome::JournalEnds)
        EndReplay(now, replay_->EndStatus(), replay_->EndMessage());
    EndReplay(now, kExitReplayMismatch, std::move(message));
}

// The refused reading is already counted but gave the program no value, so a reading that is
// operation 41 ends the run at 40.
void RunJournal::RefuseReading(std::uint64_t now) {
    std::string message;
    if (replay_->RefuseClock(now, message) == Outcome::JournalEnds)
        EndReplay(now - 1, replay_->EndStatus(), replay_->EndMessage());
    EndReplay(now - 1, kExitReplayMismatch, std::move(message));
}

ProgramEnd RunJournal::Finish(const ProgramEnd& end) {
    const std::uint64_t ops = noted_end_.value_or(OperationsDone());
    // This must come before Detach, because NoteTime writes nothing once the journal is inactive.
    if (final_ns_)
        NoteTime(ops, *final_ns_, true);
    Detach();
    const bool by_program = g_state.program_ended;
    ProgramEnd result = end;
    // An internal error is passed on as it is, without a replay verdict that could hide it.
    if (replay_ && end.status() != kExitInternal) {
        std::string message;
        if (by_program) {
            // Where and how the recorded run ended.
            if (replay_->Ended(ops, end.status(), message) == Outcome::Mismatch)
                result = ProgramEnd(kExitReplayMismatch, std::move(message));
        } else if (!replay_ended_) {
            // Stopped from outside before the replay could say whether it matches: never a
            // replay's normal end.
            message = "replay stopped at operation " + std::to_string(ops) + " of " +
                      std::to_string(replay_->end_ops());
            // The status stays that of the stop. An end with the message "closed" becomes "closed
            // (replay stopped at operation 40 of 100)".
            result = ProgramEnd(end.status(),
                                end.message().empty() ? message : end.message() + " (" + message + ")");
        }
    }
    if (writer_) {
        // PassTimes tests the replay and the writer, not active_, so it still works after Detach
        // and puts the remaining due times ahead of the end line.
        PassTimes(ops);
        // The end line records the status the run itself ended with, not a mismatch found above.
        ended_ = writer_->End(ops, end.status(), !by_program);
    }
    return result;
}

bool RunJournal::written() const {
    return ended_;
}

const std::string& RunJournal::fault() const {
    static const std::string unended = "the run ended before the journal's end line";
    // The writer's own fault comes first; the fixed text covers a journal that simply never got
    // its end line. It is static because a reference is returned.
    return writer_ && !writer_->fault().empty() ? writer_->fault() : unended;
}

const std::string& RunJournal::text() const {
    static const std::string none;
    return writer_ ? writer_->text() : none;
}

// True is never returned: either there is no completed count here and the caller must try again
// later, or the run ends by the throw.
bool RunJournal::EndAt(ServicePoint where, int status, std::string message) {
    const std::optional<std::uint64_t> completed = OperationsCompleted(where);
    if (!completed)
        return false;
    if (active_)
        noted_end_ = *completed;
    throw ProgramEnd(status, std::move(message));
}

void RunJournal::EndInReading(int status, std::string message) {
    if (active_)
        noted_end_ = OperationsDone() - 1;
    throw ProgramEnd(status, std::move(message));
}

}  // namespace console
