/*
 * Hands the drawing routine to console::RunProgram, whose result becomes the exit status.
 */
#include <console/program.h>

#include "pelloran.h"

int main(int argc, char** argv) { return console::RunProgram(argc, argv, "pelloran", pelloran::Run); }
