#pragma once
// RunProgram with what a run is given besides its command line: the tests' and tools' observers.
#include <utility>

#include "console/program.h"
#include "run/run.h"

namespace console {

int RunProgramWith(int argc, char** argv, const ProgramDescription& program, ProgramBody body,
                   RunSetup setup);
inline int RunProgramWith(int argc, char** argv, const ProgramInfo& program, ProgramBody body,
                          RunSetup setup) {
    return RunProgramWith(argc, argv, ProgramDescription{program}, body, std::move(setup));
}

}  // namespace console
