#include <console/program.h>

#include "maredune.h"

int main(int argc, char** argv) { return console::RunProgram(argc, argv, "maredune", maredune::Run); }
