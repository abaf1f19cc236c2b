#pragma once
// --snapshot, and the window's Alt+S: the screen as an 8-bit palette PNG.

namespace console {

class OutputFile;
// Writes the current screen as an 8-bit palette PNG; false on failure.
bool WriteSnapshotPng(OutputFile& out);

}  // namespace console
