/*
 * Passes maredune::Run to the console runner, whose result becomes the exit status.
 */
#include <console/program.h>

#include "maredune.h"
#include "program_info.h"

int main(int argc, char** argv) {
    return console::RunProgram(argc, argv, suite_program::kInfo, maredune::Run);
}
