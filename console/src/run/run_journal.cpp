#include "run/run_journal.h"

#include "run/output_file.h"

namespace console {

using namespace detail;
using Outcome = JournalReplay::Outcome;

namespace detail {
RunJournal* g_active_journal = nullptr;
}  // namespace detail

RunJournal::RunJournal() = default;

RunJournal::~RunJournal() { Detach(); }

void RunJournal::Replay(const Journal& journal) { replay_ = std::make_unique<JournalReplay>(journal); }

void RunJournal::Record(OutputFile& out, std::string_view program) {
    writer_ = std::make_unique<JournalWriter>(out, program);
}

void RunJournal::Record(std::string_view program) { writer_ = std::make_unique<JournalWriter>(program); }

void RunJournal::Activate() {
    if (!replay_ && !writer_)
        return;
    g_active_journal = this;
    SetKeyHook(&RunJournal::OnKey);
    active_ = true;
}

void RunJournal::Detach() {
    if (!active_)
        return;
    g_active_journal = nullptr;
    SetKeyHook(nullptr);
    active_ = false;
}

bool RunJournal::OnKey(KeyCode key) {
    RunJournal* self = g_active_journal;
    if (self->replay_ && !self->pushing_)
        return false;
    if (self->writer_)
        self->writer_->Key(OperationsDone(), key);
    return true;
}

void RunJournal::EndReplay(std::uint64_t ops, int status, std::string message) {
    noted_end_ = ops;
    throw ProgramEnd(status, std::move(message));
}

void RunJournal::Turn() {
    if (!replay_)
        return;
    const std::uint64_t now = OperationsDone();
    // The host is called at the unit that passes the end; its operation has not run.
    if (replay_->Passed(now))
        EndReplay(now - 1, replay_->EndStatus(), replay_->EndMessage());
    QueueKeysDue(now);
}

void RunJournal::QueueKeysDue(std::uint64_t now) {
    pushing_ = true;
    for (const KeyCode key : replay_->TakeKeysDue(now))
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
    QueueKeysDue(now);
    if (KeysWaiting() != 0)
        return;
    std::string message;
    if (replay_->Wait(now, message) == Outcome::JournalEnds)
        EndReplay(now, replay_->EndStatus(), replay_->EndMessage());
    EndReplay(now, kExitUsage, std::move(message));
}

double RunJournal::ReplayReading() {
    const std::uint64_t now = OperationsDone();
    double value = 0;
    std::string message;
    switch (replay_->TakeClock(now, value, message)) {
    case Outcome::Go:
        if (writer_)
            writer_->Clock(now, value);
        return value;
    case Outcome::JournalEnds:
        EndReplay(now - 1, replay_->EndStatus(), replay_->EndMessage());
    case Outcome::Mismatch:
        break;
    }
    EndReplay(now - 1, kExitUsage, std::move(message));
}

ProgramEnd RunJournal::Finish(const ProgramEnd& end) {
    Detach();
    const std::uint64_t ops = noted_end_.value_or(OperationsDone());
    ProgramEnd result = end;
    // The program ended by itself (an internal fault aside): where and how the recorded run did.
    if (replay_ && !noted_end_ && end.status() != kExitInternal) {
        std::string message;
        if (replay_->Ended(ops, end.status(), message) == Outcome::Mismatch)
            result = ProgramEnd(kExitUsage, std::move(message));
    }
    if (writer_)
        ended_ = writer_->End(ops, end.status());
    return result;
}

bool RunJournal::written() const { return ended_; }

const std::string& RunJournal::fault() const {
    static const std::string unended = "the run ended before the journal's end line";
    return writer_ && !writer_->fault().empty() ? writer_->fault() : unended;
}

const std::string& RunJournal::text() const {
    static const std::string none;
    return writer_ ? writer_->text() : none;
}

void JournalTurn() {
    if (g_active_journal)
        g_active_journal->Turn();
}

std::int64_t JournalBudget(std::int64_t wanted) {
    return g_active_journal ? g_active_journal->Budget(wanted) : wanted;
}

void JournalWait() {
    if (g_active_journal)
        g_active_journal->Wait();
}

void EndRunAt(ServicePoint where, int status, std::string message) {
    const std::optional<std::uint64_t> completed = OperationsCompleted(where);
    if (!completed) {
        ArmBudget(0);
        return;
    }
    if (RunJournal* journal = ActiveJournal())
        journal->NoteEnd(*completed);
    throw ProgramEnd(status, std::move(message));
}

void EndRunInReading(int status, std::string message) {
    if (RunJournal* journal = ActiveJournal())
        journal->NoteEnd(OperationsDone() - 1);
    throw ProgramEnd(status, std::move(message));
}

}  // namespace console
