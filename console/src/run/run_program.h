#pragma once
// RunProgram with what a run is given besides its command line: the tests' and tools' observers.
#include "console/program.h"
#include "run/run.h"

namespace console {

int RunProgramWith(int argc, char** argv, const ProgramInfo& program, ProgramBody body, RunSetup setup);

}  // namespace console
