// RunProgram: options, host, the program's steps, and the way the run ended.
#include <cstdio>
#include <exception>
#include <string>

#include "console/program.h"
#include "host/host.h"
#include "host/output_file.h"
#include "host/recorder.h"
#include "host/termination_signals.h"

namespace console {

namespace {

// Clears the hooks into the run's host and recorder however RunProgram is left.
struct RunHooks {
    RunHooks(Host* host, GifRecorder* recorder) {
        detail::g_host = host;
        SetActiveRecorder(recorder);
    }
    ~RunHooks() {
        detail::g_host = nullptr;
        SetActiveRecorder(nullptr);
    }
    RunHooks(const RunHooks&) = delete;
    RunHooks& operator=(const RunHooks&) = delete;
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
    if (snapshot_wanted && record_wanted && SameOutputFile(options.snapshot_path, options.record_path)) {
        std::fprintf(stderr, "%s: --snapshot and --record name the same file '%s'\n", program_name,
                     options.snapshot_path.c_str());
        return kExitUsage;
    }

    // Before any temporary file exists, so that a second signal can remove them all.
    TerminationSignals signals;

    // Both files are created (as temporary files) before the run, so that a path that cannot be
    // written is reported before the program starts; a run that never writes them removes them.
    OutputFile snapshot, recording;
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

    detail::ResetConsole();
    std::unique_ptr<Host> host = CreateHost(options, error);
    if (!host) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        return kExitUsage;
    }
    RunHooks hooks(host.get(), record_wanted ? &recorder : nullptr);

    ProgramEnd end(kExitNormal, "");
    Guarded(end, [&] {
        host->Start();
        body();
    });

    signals.HoldForFinalWriting();
    int status = end.status();
    // Commits a finished file. One that cannot be finished is reported, and makes a normal
    // end a failed one; the target stays as it was.
    const auto finalize = [&](const char* what, OutputFile& out, bool complete, const ProgramEnd& coding) {
        std::string why;
        if (complete || out.failed()) {
            if (out.Commit(why))
                return;
        } else {
            out.Discard();
            why = coding.status() == kExitInternal ? coding.message() : "the data could not be coded";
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
        finalize("recording", recording, finished, coding);
    }
    if (snapshot_wanted) {
        bool written = false;
        ProgramEnd coding(kExitNormal, "");
        Guarded(coding, [&] { written = WriteSnapshotPng(snapshot); });
        finalize("snapshot", snapshot, written, coding);
    }
    if (!end.message().empty())
        std::fprintf(stderr, "%s\n", end.message().c_str());
    // Closing the window while a failure is shown ends the wait, nothing more.
    ProgramEnd after(kExitNormal, "");
    Guarded(after, [&] { host->Finish(end); });
    if (after.status() == kExitInternal) {
        std::fprintf(stderr, "%s\n", after.message().c_str());
        if (status == kExitNormal)
            status = kExitInternal;
    }
    return status;
}

}  // namespace console
