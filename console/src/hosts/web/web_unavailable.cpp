// What the browser build leaves out: PNG snapshots need libpng, which Emscripten could only
// download. --snapshot still parses; the web back-end refuses it, with --record, before the run
// (the page's Snapshot and Record download them instead).
#include "capture/png_snapshot.h"

namespace console {

bool WriteSnapshotPng(OutputFile&) {
    return false;
}

}  // namespace console
