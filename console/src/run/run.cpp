// RunProgram: options, host, the program's steps, and the way the run ended.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "console/program.h"
#include "hosts/host.h"
#include "run/journal.h"
#include "run/output_file.h"
#include "capture/recorder.h"
#include "run/run_journal.h"
#include "run/termination_signals.h"

namespace console {

namespace {

// Clears the hooks into the run's host, recorder and journal however RunProgram is left.
struct RunHooks {
    RunHooks(Host* host, GifRecorder* recorder, RunJournal& journal) : journal_(journal) {
        detail::g_host = host;
        SetActiveRecorder(recorder);
        journal.Activate();
    }
    ~RunHooks() {
        detail::g_host = nullptr;
        SetActiveRecorder(nullptr);
        journal_.Detach();
    }
    RunHooks(const RunHooks&) = delete;
    RunHooks& operator=(const RunHooks&) = delete;

private:
    RunJournal& journal_;
};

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

int RunProgram(int argc, char** argv, const char* program_name, ProgramBody body) {
    return RunProgram(argc, argv, ProgramInfo{program_name}, body);
}

int RunProgram(int argc, char** argv, const ProgramInfo& program, ProgramBody body) {
    const char* const program_name = program.name;
    HostOptions options;
    options.program_name = program_name;
    std::string error;
    switch (ParseHostOptions(argc, argv, options, error)) {
    case OptionsResult::Help:
        std::fputs(UsageText(program).c_str(), stdout);
        return kExitNormal;
    case OptionsResult::Error:
        // One line; the usage itself only with --help.
        std::fprintf(stderr, "%s: %s (try --help)\n", program_name, error.c_str());
        return kExitUsage;
    case OptionsResult::Run:
        break;
    }

    const bool snapshot_wanted = !options.snapshot_path.empty();
    const bool record_wanted = !options.record_path.empty();
    const bool journal_wanted = !options.journal_path.empty();
    // No file may be written twice, nor the journal being replayed be replaced.
    const std::pair<const char*, const std::string*> files[] = {{"--snapshot", &options.snapshot_path},
                                                                {"--record", &options.record_path},
                                                                {"--journal", &options.journal_path},
                                                                {"--replay", &options.replay_path}};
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
    if (!options.replay_path.empty() && !ReadJournalFile(options.replay_path, program_name, replayed, error)) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        return kExitUsage;
    }

    // Before any temporary file exists, so that a second signal can remove them all.
    TerminationSignals signals;

    // The files are created (as temporary files) before the run, so that a path that cannot be
    // written is reported before the program starts; a run that never writes them removes them.
    OutputFile snapshot, recording, journal_file;
    if (snapshot_wanted && !snapshot.Open(options.snapshot_path, error)) {
        std::fprintf(stderr, "%s: cannot write snapshot '%s': %s\n", program_name, options.snapshot_path.c_str(),
                     error.c_str());
        return kExitUsage;
    }
    GifRecorder recorder;
    if (record_wanted) {
        if (!recording.Open(options.record_path, error) || !recorder.Begin(recording, options, error)) {
            std::fprintf(stderr, "%s: cannot write recording '%s': %s\n", program_name,
                         options.record_path.c_str(), error.c_str());
            return kExitUsage;
        }
    }

    RunJournal journal;
    if (journal_wanted) {
        if (!journal_file.Open(options.journal_path, error)) {
            std::fprintf(stderr, "%s: cannot write journal '%s': %s\n", program_name, options.journal_path.c_str(),
                         error.c_str());
            return kExitUsage;
        }
        journal.Record(journal_file, program_name);
    }
    if (!options.replay_path.empty())
        journal.Replay(replayed);

    detail::ResetConsole();
    std::unique_ptr<Host> host = CreateHost(options, error);
    if (!host) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        return kExitUsage;
    }
    RunHooks hooks(host.get(), record_wanted ? &recorder : nullptr, journal);

    ProgramEnd end(kExitNormal, "");
    Guarded(end, [&] {
        host->Start();
        body();
    });
    // A replay's verdict on the end, and the journal's end line.
    Guarded(end, [&] { end = journal.Finish(end); });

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
    // The way the run ended, in one line that names the program as every other message does.
    if (!end.message().empty())
        std::fprintf(stderr, "%s: %s\n", program_name, end.message().c_str());
    // Closing the window while a failure is shown ends the wait, nothing more.
    ProgramEnd after(kExitNormal, "");
    Guarded(after, [&] { host->Finish(end); });
    if (after.status() == kExitInternal) {
        std::fprintf(stderr, "%s: %s\n", program_name, after.message().c_str());
        if (status == kExitNormal)
            status = kExitInternal;
    }
    return status;
}

}  // namespace console
