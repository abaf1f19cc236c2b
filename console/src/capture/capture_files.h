#pragma once
// The snapshots and recordings a user asks for with a key (the window's Alt+S and Alt+R): saved
// in the current folder under the program's name and the local time,
// <program>-<YYYYMMDD-HHMMSS>.png or .gif, never over a file that is there: -2, -3, ... follow
// the time instead, also for a file that appears while the new one is written.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "run/options.h"

namespace console {

class GifRecorder;
class OutputFile;

// The name of the n-th try (n from 1) for a file of `program` stamped at the local time `when`.
std::string CaptureName(const std::string& program, std::time_t when, int n, const char* extension);

// Saves the console's screen as --snapshot does. The name it got, or false with why (a line
// that names the file).
bool SaveScreenSnapshot(const std::string& program, std::string& saved, std::string& why);

// A recording of the presented frames with the options of --record, between two presses.
class KeyRecording {
public:
    KeyRecording();
    ~KeyRecording();
    KeyRecording(const KeyRecording&) = delete;
    KeyRecording& operator=(const KeyRecording&) = delete;

    bool active() const { return recorder_ != nullptr; }
    // Starts recording, the file named after this moment; false with why.
    bool Start(const std::string& program, const HostOptions& options, std::string& why);
    // A frame the window has just presented.
    void Presented(const std::uint8_t* indices, int width, int height);
    // Ends the animation with the screen as it is and saves it whole, or not at all (false with
    // why). The recording is over either way.
    bool Stop(std::string& saved, std::string& why);

private:
    std::string program_;
    std::time_t started_ = 0;
    // The recorder writes into the file, so it goes first.
    std::unique_ptr<OutputFile> out_;
    std::unique_ptr<GifRecorder> recorder_;
};

}  // namespace console
