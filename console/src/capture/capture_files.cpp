#include "capture/capture_files.h"

#include <cstdio>

#include "capture/png_snapshot.h"
#include "run/output_file.h"
#include "capture/recorder.h"

namespace console {

namespace {

// Opens a file for the first name of the series stamped `when`; false with why.
bool OpenCapture(OutputFile& out, const std::string& program, std::time_t when, const char* extension,
                 std::string& why) {
    const std::string name = CaptureName(program, when, 1, extension);
    if (out.OpenForNewName(name, why))
        return true;
    why = "cannot save " + name + ": " + why;
    return false;
}

// Commits the file under the first free name of its series; the name, or false with why.
bool CommitCapture(OutputFile& out, const std::string& program, std::time_t when, const char* extension,
                   std::string& saved, std::string& why) {
    const auto name = [&](int n) { return CaptureName(program, when, n, extension); };
    if (out.CommitNew(name, why)) {
        saved = out.target();
        return true;
    }
    why = "cannot save " + name(1) + ": " + why;
    return false;
}

}  // namespace

std::string CaptureName(const std::string& program, std::time_t when, int n, const char* extension) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[48];
    std::size_t length = std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    if (n > 1)
        std::snprintf(stamp + length, sizeof stamp - length, "-%d", n);
    return program + stamp + extension;
}

bool SaveScreenSnapshot(const std::string& program, std::string& saved, std::string& why) {
    const std::time_t now = std::time(nullptr);
    OutputFile out;
    if (!OpenCapture(out, program, now, ".png", why))
        return false;
    // A write that failed gives its reason at the commit.
    if (!WriteSnapshotPng(out) && !out.failed()) {
        why = "cannot save " + CaptureName(program, now, 1, ".png") + ": the picture could not be coded";
        return false;
    }
    return CommitCapture(out, program, now, ".png", saved, why);
}

KeyRecording::KeyRecording() = default;
KeyRecording::~KeyRecording() = default;

bool KeyRecording::Start(const std::string& program, const HostOptions& options, std::string& why) {
    program_ = program;
    started_ = std::time(nullptr);
    out_ = std::make_unique<OutputFile>();
    if (!OpenCapture(*out_, program, started_, ".gif", why)) {
        out_.reset();
        return false;
    }
    // The window's frames, with their real delays, whatever host the options name.
    HostOptions window = options;
    window.kind = HostKind::Window;
    recorder_ = std::make_unique<GifRecorder>();
    if (!recorder_->Begin(*out_, window, why)) {
        why = "cannot save " + CaptureName(program, started_, 1, ".gif") + ": " + why;
        recorder_.reset();
        out_.reset();
        return false;
    }
    return true;
}

void KeyRecording::Presented(const std::uint8_t* indices, int width, int height) {
    if (recorder_)
        recorder_->Presented(indices, width, height);
}

bool KeyRecording::Stop(std::string& saved, std::string& why) {
    if (!recorder_)
        return false;
    const bool finished = recorder_->Finish();
    recorder_.reset();
    std::unique_ptr<OutputFile> out = std::move(out_);
    // A write that failed gives its reason at the commit.
    if (!finished && !out->failed()) {
        why = "cannot save " + CaptureName(program_, started_, 1, ".gif") + ": the recording could not be coded";
        return false;
    }
    return CommitCapture(*out, program_, started_, ".gif", saved, why);
}

}  // namespace console
