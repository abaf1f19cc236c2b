/*
 * Takes one program run from its options to its exit status, and passes a back-end's requests on
 * to the controls and the scheduler. Execute makes the files, the back-end, the inputs and the
 * scheduler in turn, runs the body with the scheduler as the core's dispatcher, then finishes the
 * journal, the files and the display. The scheduler exists only during Execute, so the methods
 * that reach it from outside test for it first.
 */
#include "run/run.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "files/input_file.h"
#include "files/output_file.h"
#include "hosts/backend.h"
#include "run/journal.h"
#include "run/run_files.h"
#include "run/run_inputs.h"
#include "run/run_texts.h"
#include "run/scheduler.h"
#include "run/termination_signals.h"

namespace console {

namespace {

// Runs what may throw past the program's own end: any other exception becomes the run's end
// with the internal-error status, so that the files are still finished.
template <typename Step>
void Guarded(ProgramEnd& end, Step step) {
    // A step that returns leaves end as it was; a thrown ProgramEnd replaces it with its own
    // status and message.
    try {
        step();
    } catch (const ProgramEnd& ended) {
        end = ended;
    } catch (const std::exception& unexpected) {
        end = ProgramEnd(kExitInternal, std::string("internal error: ") + unexpected.what());
    } catch (...) {
        end = ProgramEnd(kExitInternal, "internal error: an unknown exception");
    }
}

}  // namespace

// controls_ is built from options_, which the class declares before it and so is ready by then. A
// replay keeps its journal's pace unless --speed was given.
Run::Run(const ProgramDescription& program, HostOptions options, RunSetup setup)
    : options_(std::move(options)),
      setup_(std::move(setup)),
      controls_(options_.speed, !options_.replay_path.empty() && !options_.speed_given) {
    options_.program_name = program.info.name;
    if (program.poll_word && *program.poll_word)
        options_.poll_word = program.poll_word;
    // A replay seeks its moment at full speed.
    if (options_.pause_at != 0)
        controls_.PauseAt(options_.pause_at, replaying());
}

// Defined here, where Backend and Scheduler are complete types, as the unique_ptr members need to
// delete them; the header only declares both.
Run::~Run() = default;

// The key is queued before the scheduler is told, so that it is there to be taken when the
// scheduler acts on it.
void Run::Key(detail::KeyCode key) {
    detail::PushKey(key);
    if (scheduler_)
        scheduler_->KeyReceived();
}

int Run::signal_fd() const {
    return TerminationSignalFd();
}

std::uint64_t Run::position() const {
    return scheduler_ ? scheduler_->position() : detail::EmptyPolls();
}

std::string Run::PositionText() const {
    return options_.poll_word + " " + GroupedDigits(position());
}

std::string Run::PaceText() const {
    if (controls_.limit().limited())
        return SpeedText(controls_.limit().speed()) + " ops/s";
    return journal_paced() ? "as recorded" : "full";
}

bool Run::journal_paced() const {
    return scheduler_ && scheduler_->journal_paced();
}

std::string Run::EndReason(const ProgramEnd& end) const {
    return console::EndReason(end, replaying());
}

void Run::Step(bool by_hundred) {
    controls_.Step(position(), by_hundred, replaying());
}

// Needs the back-end, so it is for calls made while Execute runs: the new limit is set with the
// back-end's time and the operations done by now.
void Run::SetSpeed(std::uint64_t speed) {
    controls_.SetSpeed(speed, backend_->Now(), detail::OperationsDone());
}

void Run::PressSpeedKey(SpeedKey key) {
    SpeedKeys& keys = controls_.speed_keys();
    const std::uint64_t speed = controls_.limit().speed();
    switch (key) {
    case SpeedKey::Slower: SetSpeed(keys.Slower(speed)); break;
    case SpeedKey::Faster: SetSpeed(keys.Faster(speed, scheduler_ ? scheduler_->program_rate() : 0)); break;
    case SpeedKey::Full: SetSpeed(kFullSpeed); break;
    }
}

RecordSettings Run::user_record_settings() const {
    RecordSettings settings = RecordSettingsOf(options_);
    settings.at_polls = false;
    return settings;
}

void Run::MarkAtPolls(std::uint64_t target, bool hold) {
    controls_.MarkAtPolls(target, hold);
    // The count may have passed the target already: with 120 empty polls done, a mark at 100 is
    // reached here at once.
    if (detail::EmptyPolls() >= target)
        controls_.ReachMark(backend_->Now());
}

void Run::Repaint() {
    if (scheduler_)
        scheduler_->Repaint();
}

void Run::DisplayChanged() {
    if (scheduler_)
        scheduler_->DisplayChanged();
}

bool Run::WrittenJournal(std::string& text) const {
    int why = 0;
    return !options_.journal_path.empty() &&
           ReadInputFile(options_.journal_path, kMaxJournalBytes, text, why) == InputRead::Ok;
}

int Run::Execute(ProgramBody body) {
    const char* const program_name = options_.program_name.c_str();
    std::string error;
    RunFiles files(options_);
    if (!files.Distinct())
        return kExitUsage;
    // The journal to replay is read and checked before anything is written.
    JournalReplay replayed;
    if (!options_.replay_path.empty() &&
        !ReadJournalFile(options_.replay_path, program_name, replayed, error)) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        return kExitUsage;
    }
    // Before any temporary file exists, so that a second signal can remove them all.
    TerminationSignals signals;
    if (!files.Open())
        return kExitUsage;

    detail::ResetConsole();
    backend_ = CreateBackend(*this, error);
    if (!backend_) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        return kExitUsage;
    }
    RunInputs inputs(options_, !backend_->traits().takes_input);
    RunJournal& journal = inputs.journal();
    if (OutputFile* out = files.journal_file())
        journal.Record(*out, options_.program_name);
    if (!options_.replay_path.empty())
        journal.Replay(std::move(replayed));
    scheduler_ =
        std::make_unique<Scheduler>(*backend_, inputs, controls_, files.recorder(), setup_.observers);

    ProgramEnd end(kExitNormal, "");
    {
        const detail::DispatcherScope dispatching(*scheduler_);
        journal.Activate();
        Guarded(end, [&] {
            scheduler_->Start();
            body();
            detail::g_state.program_ended = true;
        });
        // A replay's verdict on the end, and the journal's end line.
        Guarded(end, [&] {
            // Guarded apart from the body, so that this also runs after a body that threw. Finish
            // gets the program's end and returns the one that counts from here on.
            scheduler_->Ended();
            end = journal.Finish(end);
        });
    }

    signals.HoldForFinalWriting();
    // A copy: the exit status can still change below, while the message and the display go by end.
    int status = end.status();
    files.Finish(journal, status);
    // The way the run ended, in one line that names the program as every other message does.
    if (!end.message().empty())
        std::fprintf(stderr, "%s: %s\n", program_name, end.message().c_str());
    // Closing the window while a failure is shown ends the wait, nothing more.
    ProgramEnd after(kExitNormal, "");
    Guarded(after, [&] {
        const detail::DispatcherScope dispatching(*scheduler_);
        scheduler_->Finish(end);
    });
    // An unexpected exception while the display finishes turns a normal status into kExitInternal;
    // a run that had already failed, say with kExitUsage, keeps its own status.
    if (after.status() == kExitInternal) {
        std::fprintf(stderr, "%s: %s\n", program_name, after.message().c_str());
        if (status == kExitNormal)
            status = kExitInternal;
    }
    // The scheduler was given the back-end, so it goes first. Both go before the return, since the
    // inputs the scheduler was also given end with this function.
    scheduler_.reset();
    backend_.reset();
    return status;
}

}  // namespace console
