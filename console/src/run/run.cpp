#include "run/run.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "capture/png_snapshot.h"
#include "capture/recorder.h"
#include "hosts/backend.h"
#include "run/journal.h"
#include "run/output_file.h"
#include "run/run_inputs.h"
#include "run/scheduler.h"
#include "run/termination_signals.h"

namespace console {

namespace {

// Runs what may throw past the program's own end: any other exception becomes the run's end
// with the internal-error status, so that the files are still finished.
template <typename Step>
void Guarded(ProgramEnd& end, Step step) {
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

// Why a file's coding failed.
std::string CodingFault(const ProgramEnd& coding) {
    return coding.status() == kExitInternal ? coding.message() : "the data could not be coded";
}

}  // namespace

Run::Run(const ProgramInfo& program, HostOptions options, RunSetup setup)
    : options_(std::move(options)), setup_(std::move(setup)), controls_(options_.speed) {
    options_.program_name = program.name;
}

Run::~Run() = default;

void Run::Key(detail::KeyCode key) {
    detail::PushKey(key);
    if (scheduler_)
        scheduler_->KeyReceived();
}

void Run::SetSpeed(std::uint64_t speed) {
    controls_.SetSpeed(speed, backend_->Now(), detail::OperationsDone());
}

void Run::PressSpeedKey(SpeedKey key) {
    SpeedKeys& keys = controls_.speed_keys();
    const std::uint64_t speed = controls_.limit().speed();
    switch (key) {
        case SpeedKey::Slower:
            SetSpeed(keys.Slower(speed));
            break;
        case SpeedKey::Faster:
            SetSpeed(keys.Faster(speed, scheduler_ ? scheduler_->program_rate() : 0));
            break;
        case SpeedKey::Full:
            SetSpeed(kFullSpeed);
            break;
    }
}

void Run::MarkAtPolls(std::uint64_t target, bool hold) {
    controls_.MarkAtPolls(target, hold);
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

int Run::Execute(ProgramBody body) {
    const char* const program_name = options_.program_name.c_str();
    const bool snapshot_wanted = !options_.snapshot_path.empty();
    const bool record_wanted = !options_.record_path.empty();
    const bool journal_wanted = !options_.journal_path.empty();
    std::string error;
    // No file may be written twice, nor the journal being replayed be replaced.
    const std::pair<const char*, const std::string*> files[] = {{"--snapshot", &options_.snapshot_path},
                                                                {"--record", &options_.record_path},
                                                                {"--journal", &options_.journal_path},
                                                                {"--replay", &options_.replay_path}};
    for (std::size_t i = 0; i < std::size(files); ++i) {
        for (std::size_t j = i + 1; j < std::size(files); ++j) {
            const std::string &first = *files[i].second, &second = *files[j].second;
            if (!first.empty() && !second.empty() && SameOutputFile(first, second)) {
                std::fprintf(stderr, "%s: %s and %s name the same file '%s'\n", program_name, files[i].first,
                             files[j].first, first.c_str());
                return kExitUsage;
            }
        }
    }

    // The journal to replay is read whole and checked before anything is written.
    Journal replayed;
    if (!options_.replay_path.empty() &&
        !ReadJournalFile(options_.replay_path, program_name, replayed, error)) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        return kExitUsage;
    }

    // Before any temporary file exists, so that a second signal can remove them all.
    TerminationSignals signals;

    // The files are created (as temporary files) before the run, so that a path that cannot be
    // written is reported before the program starts; a run that never writes them removes them.
    OutputFile snapshot, recording, journal_file;
    if (snapshot_wanted && !snapshot.Open(options_.snapshot_path, error)) {
        std::fprintf(stderr, "%s: cannot write snapshot '%s': %s\n", program_name,
                     options_.snapshot_path.c_str(), error.c_str());
        return kExitUsage;
    }
    GifRecorder recorder;
    if (record_wanted) {
        if (!recording.Open(options_.record_path, error) || !recorder.Begin(recording, options_, error)) {
            std::fprintf(stderr, "%s: cannot write recording '%s': %s\n", program_name,
                         options_.record_path.c_str(), error.c_str());
            return kExitUsage;
        }
    }
    if (journal_wanted && !journal_file.Open(options_.journal_path, error)) {
        std::fprintf(stderr, "%s: cannot write journal '%s': %s\n", program_name,
                     options_.journal_path.c_str(), error.c_str());
        return kExitUsage;
    }

    detail::ResetConsole();
    backend_ = CreateBackend(*this, error);
    if (!backend_) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        return kExitUsage;
    }
    RunInputs inputs(options_, !backend_->traits().takes_input);
    RunJournal& journal = inputs.journal();
    if (journal_wanted)
        journal.Record(journal_file, options_.program_name);
    if (!options_.replay_path.empty())
        journal.Replay(replayed);

    scheduler_ = std::make_unique<Scheduler>(*backend_, inputs, controls_,
                                             record_wanted ? &recorder : nullptr, setup_.observers);
    ProgramEnd end(kExitNormal, "");
    {
        const detail::DispatcherScope dispatching(*scheduler_);
        journal.Activate();
        Guarded(end, [&] {
            scheduler_->Start();
            body();
        });
        // A replay's verdict on the end, and the journal's end line.
        Guarded(end, [&] { end = journal.Finish(end); });
    }

    signals.HoldForFinalWriting();
    int status = end.status();
    // Commits a finished file. One that cannot be finished is reported, and makes a normal
    // end a failed one; the target stays as it was.
    const auto finalize = [&](const char* what, OutputFile& out, bool complete, const std::string& fault) {
        std::string why;
        if (complete || out.failed()) {
            if (out.Commit(why))
                return;
        } else {
            out.Discard();
            why = fault;
        }
        std::fprintf(stderr, "%s: cannot write %s '%s': %s\n", program_name, what, out.target().c_str(),
                     why.c_str());
        if (status == kExitNormal)
            status = kExitUsage;
    };
    // The recorder's and the snapshot's coding run guarded too: an exception there loses only
    // that file.
    if (record_wanted) {
        bool finished = false;
        ProgramEnd coding(kExitNormal, "");
        Guarded(coding, [&] { finished = recorder.Finish(); });
        finalize("recording", recording, finished, CodingFault(coding));
    }
    if (snapshot_wanted) {
        bool written = false;
        ProgramEnd coding(kExitNormal, "");
        Guarded(coding, [&] { written = WriteSnapshotPng(snapshot); });
        finalize("snapshot", snapshot, written, CodingFault(coding));
    }
    if (journal_wanted)
        finalize("journal", journal_file, journal.written(), journal.fault());
    if (!end.message().empty())
        std::fprintf(stderr, "%s\n", end.message().c_str());
    // Closing the window while a failure is shown ends the wait, nothing more.
    ProgramEnd after(kExitNormal, "");
    Guarded(after, [&] {
        const detail::DispatcherScope dispatching(*scheduler_);
        scheduler_->Finish(end);
    });
    if (after.status() == kExitInternal) {
        std::fprintf(stderr, "%s\n", after.message().c_str());
        if (status == kExitNormal)
            status = kExitInternal;
    }
    scheduler_.reset();
    backend_.reset();
    return status;
}

}  // namespace console
