#pragma once
// The snapshots and recordings a user asks for with a key (the window's Alt+S and Alt+R): saved
// in the folder of --save-dir (the current folder without it) under the program's name and the
// local time, <program>-<YYYYMMDD-HHMMSS>.png or .gif, never over a file that is there: -2, -3,
// ... follow the time instead, also for a file that appears while the new one is written.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

namespace console {

class GifRecorder;
class OutputFile;
struct RecordSettings;

// Where the files go.
struct SaveFolder {
    std::string path;     // "": the current folder
    bool create = false;  // made, with the folders above it, when a file is first saved into it
};

// The value of --save-dir that names the user's pictures folder.
inline constexpr std::string_view kPicturesFolder = "xdg:PICTURES";

// The folder of a --save-dir value: "" is the current folder; kPicturesFolder the user's
// pictures folder, as `xdg-user-dir PICTURES` finds it (XDG_PICTURES_DIR in user-dirs.dirs of
// $XDG_CONFIG_HOME, else of ~/.config), or ~/Pictures where none is set, made when first
// needed; anything else a folder that is there and can be written into. False with a line
// that says why. home and config_home are $HOME and $XDG_CONFIG_HOME (nullptr: unset).
bool ResolveSaveFolder(std::string_view value, const char* home, const char* config_home, SaveFolder& folder,
                       std::string& why);

// The name of the n-th try (n from 1) for a file of `program` stamped at the local time `when`.
std::string CaptureName(const std::string& program, std::time_t when, int n, const char* extension);

// Saves the console's screen as --snapshot does, into folder. The path it got, or false with why
// (a line that names the file).
bool SaveScreenSnapshot(const std::string& program, const SaveFolder& folder, std::string& saved,
                        std::string& why);

// A recording of the presented frames, between two presses.
class KeyRecording {
public:
    KeyRecording();
    ~KeyRecording();
    KeyRecording(const KeyRecording&) = delete;
    KeyRecording& operator=(const KeyRecording&) = delete;

    bool active() const { return recorder_ != nullptr; }
    // Starts recording into folder, the file named after this moment; false with why.
    bool Start(const std::string& program, const SaveFolder& folder, const RecordSettings& settings,
               std::string& why);
    // A frame the window has just presented.
    void Presented(const std::uint8_t* indices, int width, int height);
    // Ends the animation with the screen as it is and saves it whole, or not at all (false with
    // why). The recording is over either way.
    bool Stop(std::string& saved, std::string& why);

private:
    std::string program_;
    std::string folder_;  // the path of the folder, "" for the current one
    std::time_t started_ = 0;
    // The recorder writes into the file, so it goes first.
    std::unique_ptr<OutputFile> out_;
    std::unique_ptr<GifRecorder> recorder_;
};

}  // namespace console
