#pragma once
// The journal of the run being played: --journal writes the run's inputs, --replay feeds a
// journal's inputs back (journal.h has the format, the writer and the replay cursor).
//
// The run (run/run.h) owns it as part of its inputs, activates it for the length of the run and
// finishes it after. The inputs pass through two places: the clock readings through the run's
// inputs (run_inputs.h), the keys through the core's dispatcher (PushKey), so that no back-end
// records anything itself. The scheduler (scheduler.h) makes every other call, each of which
// does nothing in a run without a journal: Turn at the start of the run and of every turn,
// Budget for every budget it arms, Wait before a wait for a key, Checkpoint now and then and
// before a wait that may last, and EndAt or EndInReading when the run ends other than by the
// program itself.
//
// A run that ends at a service point (a closed window, a signal) does so before any key is
// queued there, so that the end comes after every key the journal holds. In a replay the keys
// of a user (typed into the window or the page) are kept out of the queue.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/program.h"
#include "core/core.h"
#include "run/journal.h"

namespace console {

class OutputFile;

class RunJournal {
public:
    RunJournal();
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // --replay: the journal to feed back, read and checked by the caller.
    void Replay(JournalReplay&& replay);
    void Replay(const Journal& journal);
    // --journal: writes the run's journal onto out, which must be open; the caller commits it
    // once Finish has returned and written() holds.
    void Record(OutputFile& out, std::string_view program);
    // The same into memory, for text() (the tests).
    void Record(std::string_view program);

    bool replaying() const { return replay_ != nullptr; }
    bool recording() const { return writer_ != nullptr; }
    // Between Activate and Detach, replaying or recording.
    bool active() const { return active_; }

    // The run's inputs pass through this journal from now on, until Detach.
    void Activate();
    void Detach();

    // The run has ended with end: a replay checks the program's own end against the journal's
    // (a mismatch ends the run with kExitReplayMismatch and its one line), and says that it was
    // stopped where the run was stopped from outside (a signal, a closed window) before the
    // replay came to a verdict; the journal being written gets its end line, a stop line where
    // the program did not end the run itself (detail::State().program_ended). Returns how the
    // run ended; detaches the journal.
    ProgramEnd Finish(const ProgramEnd& end);
    // Whether the journal being written is complete, its end line included; otherwise fault()
    // says why.
    bool written() const;
    const std::string& fault() const;
    // The text written so far, when recording into memory.
    const std::string& text() const;

    // ---- The scheduler's calls
    // Whether a key may enter the queue (the core asks for every key through its dispatcher):
    // recorded when writing; in a replay only the journal's own.
    bool Admit(detail::KeyCode key);
    // At the start of the run and of every turn: in a replay, ends the run once it has passed
    // the journal's end (with status 0, 3 and "journal ends" for a journal cut short, or as a
    // mismatch: JournalReplay::AtEnd), and queues the keys now due.
    void Turn();
    // The budget to arm instead of wanted: in a replay no more than brings the run back when
    // the next key is due or it passes the journal's end.
    std::int64_t Budget(std::int64_t wanted) const;
    // Before a wait for a key: in a replay only the journal's keys can come, so when none is
    // queued the run ends here, at the journal's end, or as a mismatch.
    void Wait();
    // The run has completed ops operations and goes on: the journal being written goes to its
    // file as it stands, so that a run killed outright leaves it (JournalWriter::Checkpoint).
    void Checkpoint(std::uint64_t ops) {
        if (writer_ && active_)
            writer_->Checkpoint(ops);
    }
    // A clock reading: the journal's in a replay; recorded when writing. Nothing on the path of
    // a replay's reading needs cleaning up, the refusal aside (JournalReplay::TakeClock).
    double ReplayReading() {
        const std::uint64_t now = detail::OperationsDone();
        double value = 0;
        if (!replay_->TakeClock(now, value)) [[unlikely]]
            RefuseReading(now);
        if (writer_) {
            if (replay_->TimeDue(now)) [[unlikely]]
                PassTimes(now);
            writer_->Clock(now, value);
        }
        return value;
    }
    void RecordReading(double value) { writer_->Clock(detail::OperationsDone(), value); }
    // The pace of a run with a display: it has run run_ns (its pauses left out) with ops
    // operations completed. Written when recording and not replaying, at most every
    // kTimeSpacingNs, or at once with always (where the pace changes: a wait for a key begins,
    // a key comes). A replay's own journal gets the replayed journal's times instead.
    static constexpr std::int64_t kTimeSpacingNs = 100'000'000;
    void NoteTime(std::uint64_t ops, std::int64_t run_ns, bool always);
    // The program begins to wait for a key at run_ns with ops operations done: a Wait line,
    // after which the keys that come at that count are the wait's.
    void NoteWait(std::uint64_t ops, std::int64_t run_ns);
    // The run's time at its end, noted with the end's count when the journal is finished.
    void NoteFinalTime(std::int64_t run_ns) { final_ns_ = run_ns; }
    // A replay of a journal that holds times: the running time at which the recorded run had
    // completed ops operations (JournalReplay::ScheduledNs).
    bool paced() const { return replay_ && replay_->has_times(); }
    std::int64_t ScheduledNs(std::uint64_t ops) { return replay_->ScheduledNs(ops); }
    // At a turn with ops operations completed: the recorded run's time there, or later when a
    // key is due at this turn, the time it came.
    std::int64_t TurnScheduledNs(std::uint64_t ops) {
        const std::int64_t scheduled = replay_->ScheduledNs(ops);
        const std::optional<std::int64_t> key = replay_->NextKeyDueNs(detail::OperationsDone());
        return key && !replay_->NextWaitKeyNs(detail::OperationsDone()) ? std::max(scheduled, *key)
                                                                        : scheduled;
    }
    // At a wait for a key with ops operations done: the time the next of the keys that came into
    // that wait came, else ScheduledNs.
    std::int64_t WaitScheduledNs(std::uint64_t ops) {
        return replay_->NextWaitKeyNs(ops).value_or(replay_->ScheduledNs(ops));
    }
    // Ends the run at service point where, with status and message (thrown as ProgramEnd). At a
    // poll that found a key waiting, where no replay could stop, it returns false instead: the
    // caller arms a budget of 0 and returns, and ends the run at its next turn, one unit later.
    bool EndAt(detail::ServicePoint where, int status, std::string message);
    // Ends the run inside a clock reading, whose unit is spent but whose value the program
    // never gets: the end comes before that operation.
    [[noreturn]] void EndInReading(int status, std::string message);

private:
    [[noreturn]] void EndReplay(std::uint64_t ops, int status, std::string message);
    // The run has reached the journal's end at ops and goes on: the verdict (JournalReplay::AtEnd).
    [[noreturn]] void EndAtJournalsEnd(std::uint64_t ops);
    [[noreturn]] void RefuseReading(std::uint64_t now);
    void QueueKeysDue(std::uint64_t now, bool at_wait = false);
    // A replay's own journal: the replayed journal's times due by now, where they stood.
    void PassTimes(std::uint64_t now);

    std::unique_ptr<JournalReplay> replay_;
    std::unique_ptr<JournalWriter> writer_;
    bool pushing_ = false;  // the replay is queuing its own keys
    std::optional<std::uint64_t> noted_end_;
    bool ended_ = false;         // the end line is written
    bool replay_ended_ = false;  // the replay itself ended the run, with its verdict
    bool active_ = false;
    bool noted_ = false;  // a time has been written
    std::uint64_t noted_ops_ = 0;
    std::int64_t noted_ns_ = 0;
    std::optional<std::int64_t> final_ns_;
};

}  // namespace console
