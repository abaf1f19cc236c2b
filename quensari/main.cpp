/*
 * Passes the arguments, a name and quensari::Run to the console's runner.
 */
#include <console/program.h>

#include "quensari.h"

int main(int argc, char** argv) { return console::RunProgram(argc, argv, "quensari", quensari::Run); }
