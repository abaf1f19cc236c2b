// RunProgram: the options, --help, a refusal; then the run (run.h).
#include "run/run_program.h"

#include <cstdio>
#include <string>
#include <utility>

#include "console/program.h"
#include "run/run.h"
#include "run/standard_descriptors.h"

namespace console {

int RunProgram(int argc, char** argv, const char* program_name, ProgramBody body) {
    return RunProgram(argc, argv, ProgramInfo{program_name}, body);
}

int RunProgram(int argc, char** argv, const ProgramInfo& program, ProgramBody body) {
    return RunProgramWith(argc, argv, ProgramDescription{program}, body, {});
}

int RunProgram(int argc, char** argv, const ProgramDescription& program, ProgramBody body) {
    return RunProgramWith(argc, argv, program, body, {});
}

int RunProgramWith(int argc, char** argv, const ProgramDescription& description, ProgramBody body,
                   RunSetup setup) {
    const ProgramInfo& program = description.info;
    // Before anything is opened, so that no file or connection becomes standard error.
    TakeClosedStandardDescriptors();
    HostOptions options;
    options.program_name = program.name;
    std::string error;
    switch (ParseHostOptions(argc, argv, options, error)) {
    case OptionsResult::Help: std::fputs(UsageText(program).c_str(), stdout); return kExitNormal;
    case OptionsResult::Error:
        // One line; the usage itself only with --help.
        std::fprintf(stderr, "%s: %s (try --help)\n", program.name, error.c_str());
        return kExitUsage;
    case OptionsResult::Run: break;
    }
    Run run(description, std::move(options), std::move(setup));
    return run.Execute(body);
}

}  // namespace console
