/*
 * Passes vortelis::Run to the console runner, whose result becomes the exit status.
 */
#include <console/program.h>

#include "vortelis.h"

int main(int argc, char** argv) { return console::RunProgram(argc, argv, "vortelis", vortelis::Run); }
