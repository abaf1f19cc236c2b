// RunProgram: options, host, the program's steps, and the way the run ended.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/program.h"
#include "host/host.h"
#include "host/recorder.h"

namespace console {

namespace {

// The snapshot file is opened before the run, so that a path that cannot be written is
// reported before the program starts. A run that never gets to write it (another option or
// the host fails) leaves no empty file behind.
struct SnapshotFile {
    std::FILE* file = nullptr;
    std::string path;
    ~SnapshotFile() {
        if (file) {
            std::fclose(file);
            std::remove(path.c_str());
        }
    }
};

}  // namespace

int RunProgram(int argc, char** argv, const char* program_name, ProgramBody body) {
    HostOptions options;
    options.program_name = program_name;
    std::string error;
    switch (ParseHostOptions(argc, argv, options, error)) {
    case OptionsResult::Help:
        std::fputs(UsageText(program_name).c_str(), stdout);
        return kExitNormal;
    case OptionsResult::Error:
        std::fprintf(stderr, "%s: %s\n%s", program_name, error.c_str(), UsageText(program_name).c_str());
        return kExitUsage;
    case OptionsResult::Run:
        break;
    }

    SnapshotFile snapshot;
    if (!options.snapshot_path.empty()) {
        snapshot.file = std::fopen(options.snapshot_path.c_str(), "wb");
        snapshot.path = options.snapshot_path;
        if (!snapshot.file) {
            std::fprintf(stderr, "%s: cannot write snapshot '%s': %s\n", program_name,
                         options.snapshot_path.c_str(), std::strerror(errno));
            return kExitUsage;
        }
    }

    // The recording file, like the snapshot, is opened before the run. It is finished on every
    // way the run can end, so a failure or the end of a key script still leaves a valid file.
    GifRecorder recorder;
    if (!options.record_path.empty()) {
        std::FILE* file = std::fopen(options.record_path.c_str(), "wb");
        if (!file) {
            std::fprintf(stderr, "%s: cannot write recording '%s': %s\n", program_name,
                         options.record_path.c_str(), std::strerror(errno));
            return kExitUsage;
        }
        if (!recorder.Begin(file, options, error)) {
            recorder.Finish();
            std::fprintf(stderr, "%s: cannot write recording '%s': %s\n", program_name,
                         options.record_path.c_str(), error.c_str());
            return kExitUsage;
        }
    }

    detail::ResetConsole();
    std::unique_ptr<Host> host = options.headless ? CreateHeadlessHost(options, error)
                                                  : CreateWindowHost(options, error);
    if (!host) {
        std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        return kExitUsage;
    }
    detail::g_host = host.get();
    if (!options.record_path.empty()) {
        SetActiveRecorder(&recorder);
        detail::g_service.record_polls = options.headless;
    }

    ProgramEnd end(kExitNormal, "");
    try {
        host->Start();
        body();
    } catch (const ProgramEnd& ended) {
        end = ended;
    }

    int status = end.status();
    if (!options.record_path.empty()) {
        const bool recorded = recorder.Finish();
        SetActiveRecorder(nullptr);
        detail::g_service.record_polls = false;
        if (!recorded) {
            std::fprintf(stderr, "%s: cannot write recording '%s'\n", program_name, options.record_path.c_str());
            if (status == kExitNormal)
                status = kExitUsage;
        }
    }
    if (snapshot.file) {
        const bool written = WriteSnapshotPng(snapshot.file);
        const bool closed = std::fclose(snapshot.file) == 0;
        snapshot.file = nullptr;
        if (!written || !closed) {
            std::fprintf(stderr, "%s: cannot write snapshot '%s'\n", program_name, options.snapshot_path.c_str());
            if (status == kExitNormal)
                status = kExitUsage;
        }
    }
    if (!end.message().empty())
        std::fprintf(stderr, "%s\n", end.message().c_str());
    try {
        host->Finish(end);
    } catch (const ProgramEnd&) {
        // Closing the window while a failure is shown ends the wait, nothing more.
    }
    detail::g_host = nullptr;
    return status;
}

}  // namespace console
