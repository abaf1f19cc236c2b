/*
 * Starts the particle model through console::RunProgram, described by kInfo, not a literal name.
 */
#include <console/program.h>

#include "program_info.h"
#include "talviren.h"

int main(int argc, char** argv) {
    return console::RunProgram(argc, argv, suite_program::kInfo, talviren::Run);
}
