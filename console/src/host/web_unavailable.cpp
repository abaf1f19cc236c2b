// What the browser build leaves out: PNG snapshots and GIF recordings need libpng and giflib,
// which Emscripten could only download. The options still parse; using them reports why the
// file cannot be written. Only what the core and the hosts call is defined here: no recording
// ever begins, so the recorder's frame functions are never reached.
#include <emscripten.h>

#include "host.h"
#include "recorder.h"

namespace console {

bool WriteSnapshotPng(OutputFile&) { return false; }

namespace {
GifRecorder* g_active_recorder = nullptr;
}  // namespace

std::int64_t SteadyMilliseconds() { return static_cast<std::int64_t>(emscripten_get_now()); }

GifRecorder::~GifRecorder() = default;

bool GifRecorder::Begin(OutputFile&, const HostOptions&, std::string& error) {
    error = "recording is not available in the browser build";
    return false;
}

bool GifRecorder::Finish() { return true; }

// The headless host reports its polls only to a recorder that wants them: never here.
void GifRecorder::Polled() {}

GifRecorder* ActiveRecorder() { return g_active_recorder; }
void SetActiveRecorder(GifRecorder* recorder) { g_active_recorder = recorder; }

}  // namespace console
