#pragma once
// The journal of the run being played: --journal writes the run's inputs, --replay feeds a
// journal's inputs back (journal.h has the format, the writer and the replay cursor).
//
// RunProgram makes the RunJournal, activates it for the length of the run and finishes it
// after. The inputs pass through two places every host already uses, so that no host records
// anything itself: the clock readings through TimeOfDay, the keys through the core's key hook
// (PushKey). What a host does besides is a handful of calls, each of which does nothing in a
// run without a journal:
//
//   at Start, and first thing in Service       JournalTurn()
//   every budget it arms                       ArmBudget(JournalBudget(budget))
//   in WaitForKey, before it waits             JournalWait()
//   to end the run at a service point          EndRunAt(where, status, message)
//   to end it in a clock reading               EndRunInReading(status, message)
//
// A host that ends the run at a service point (a closed window, a signal) does so before it
// queues any key there, so that the end comes after every key the journal holds. In a replay
// the host's own keys (typed into the window or the page) are kept out of the queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/core.h"
#include "console/program.h"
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
    void Replay(const Journal& journal);
    // --journal: writes the run's journal onto out, which must be open; the caller commits it
    // once Finish has returned and written() holds.
    void Record(OutputFile& out, std::string_view program);
    // The same into memory, for text() (the tests).
    void Record(std::string_view program);

    bool replaying() const { return replay_ != nullptr; }
    bool recording() const { return writer_ != nullptr; }

    // The run's inputs pass through this journal from now on, until Detach.
    void Activate();
    void Detach();

    // The run has ended with end: a replay checks the program's own end against the journal's
    // (a mismatch ends the run with status 2 and its one line), and the journal being written
    // gets its end line. Returns how the run ended; detaches the journal.
    ProgramEnd Finish(const ProgramEnd& end);
    // Whether the journal being written is complete, its end line included; otherwise fault()
    // says why.
    bool written() const;
    const std::string& fault() const;
    // The text written so far, when recording into memory.
    const std::string& text() const;

    // ---- The hosts' calls go through these (see the free functions below).
    void Turn();
    std::int64_t Budget(std::int64_t wanted) const;
    void Wait();
    double ReplayReading();
    void RecordReading(double value) { writer_->Clock(detail::OperationsDone(), value); }
    // Where the run ends, for the end line, when it is not where the program stands.
    void NoteEnd(std::uint64_t ops) { noted_end_ = ops; }

private:
    [[noreturn]] void EndReplay(std::uint64_t ops, int status, std::string message);
    void QueueKeysDue(std::uint64_t now);
    static bool OnKey(detail::KeyCode key);

    std::unique_ptr<JournalReplay> replay_;
    std::unique_ptr<JournalWriter> writer_;
    bool pushing_ = false;  // the replay is queuing its own keys
    std::optional<std::uint64_t> noted_end_;
    bool ended_ = false;  // the end line is written
    bool active_ = false;
};

namespace detail {
// The library's own, not exported: every clock reading looks at it.
extern RunJournal* g_active_journal;
}  // namespace detail

// The journal the run's inputs pass through, or nullptr.
inline RunJournal* ActiveJournal() { return detail::g_active_journal; }

// At Start and first thing in every Service: in a replay, ends the run once it has passed the
// journal's end (with status 0, or 3 and "journal ends" for a journal cut short), and queues
// the keys now due.
void JournalTurn();

// The budget to arm instead of wanted: in a replay no more than brings the host back when the
// next key is due or the run passes the journal's end.
std::int64_t JournalBudget(std::int64_t wanted);

// In WaitForKey, before waiting: in a replay only the journal's keys can come, so when none is
// queued the run ends here, at the journal's end, or as a mismatch.
void JournalWait();

// Ends the run at service point where, with status and message (thrown as ProgramEnd). At a poll
// that found a key waiting, where no replay could stop, it arms a budget of 0 and returns: the
// host returns at once, and ends the run at its next turn, one unit later.
void EndRunAt(detail::ServicePoint where, int status, std::string message);

// Ends the run inside a clock reading, whose unit is spent but whose value the program never
// gets: the end comes before that operation.
[[noreturn]] void EndRunInReading(int status, std::string message);

}  // namespace console
