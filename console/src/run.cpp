// RunProgram: options, host, the program's steps, and the way the run ended.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/program.h"
#include "host/host.h"

namespace console {

namespace {

// The snapshot file is opened before the run, so that a path that cannot be written is
// reported before the program starts.
struct SnapshotFile {
    std::FILE* file = nullptr;
    ~SnapshotFile() {
        if (file)
            std::fclose(file);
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
        if (!snapshot.file) {
            std::fprintf(stderr, "%s: cannot write snapshot '%s': %s\n", program_name,
                         options.snapshot_path.c_str(), std::strerror(errno));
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

    ProgramEnd end(kExitNormal, "");
    try {
        host->Start();
        body();
    } catch (const ProgramEnd& ended) {
        end = ended;
    }

    int status = end.status();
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
