// What the browser build leaves out: PNG snapshots need libpng, which Emscripten could only
// download. --snapshot still parses; the web host refuses it, with --record, before the run
// (the page's Snapshot and Record download them instead).
#include "hosts/host.h"

namespace console {

bool WriteSnapshotPng(OutputFile&) { return false; }

}  // namespace console
