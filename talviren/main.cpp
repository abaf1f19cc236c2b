#include <console/program.h>

#include "talviren.h"

int main(int argc, char** argv) { return console::RunProgram(argc, argv, "talviren", talviren::Run); }
