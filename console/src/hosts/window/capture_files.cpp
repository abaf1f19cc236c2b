/*
 * Saves snapshots and recordings under names made of the program, the local time and a number.
 * ResolveSaveFolder turns the option's value into a SaveFolder, which the later calls take. Both
 * kinds of capture then go the same way: OpenCapture makes the folder if asked and opens the file,
 * the coder writes into it, and CommitCapture settles the final name. The time is taken once and
 * used for both opening and committing, so messages and file agree on the name.
 */
#include "hosts/window/capture_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/png_snapshot.h"
#include "capture/recorder.h"
#include "files/input_file.h"
#include "files/output_file.h"

namespace console {

namespace {

std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    quoted += text;
    return quoted += "'";
}

// XDG_PICTURES_DIR in the text of a user-dirs.dirs file, read as xdg-user-dirs reads it: a line
// XDG_PICTURES_DIR="$HOME/..." or "/..." (a backslash keeps the character after it), the last
// one of those; "" when there is none.
std::string PicturesDirIn(std::string_view text, std::string_view home) {
    constexpr std::string_view kKey = "XDG_PICTURES_DIR";
    std::string found;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may have no newline: end is then the size of the text, and end + 1 would
        // reach past it.
        text.remove_prefix(std::min(end + 1, text.size()));
        const auto skip_blanks = [&line] {
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
        };
        skip_blanks();
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        line.remove_prefix(kKey.size());
        skip_blanks();
        if (line.empty() || line.front() != '=')
            continue;
        line.remove_prefix(1);
        skip_blanks();
        if (line.empty() || line.front() != '"')
            continue;
        line.remove_prefix(1);
        std::string path;
        // Only a path under the home folder or an absolute one counts; any other line is skipped
        // and leaves an earlier find in place. With home /home/u, "$HOME/Pics" gives /home/u/Pics.
        if (line.substr(0, 6) == "$HOME/") {
            path.assign(home).append("/");
            line.remove_prefix(6);
        } else if (line.empty() || line.front() != '/') {
            continue;
        }
        while (!line.empty() && line.front() != '"') {
            // Dropping the backslash first lets an escaped quote into the path instead of ending
            // it; a lone backslash at the end of the line is kept.
            if (line.front() == '\\' && line.size() > 1)
                line.remove_prefix(1);
            path += line.front();
            line.remove_prefix(1);
        }
        found = std::move(path);
    }
    return found;
}

// Makes the folder and those above it that are missing; false with why.
bool MakeFolder(const std::string& path, std::string& why) {
    // The search starts at 1 to step over a leading slash. /a/b/c is made as /a, then /a/b, then,
    // when no slash is left and substr takes the whole path, /a/b/c.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            why = std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is passed over above also when a plain file has the name, so the end result is
    // checked here.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = "not a folder";
        return false;
    }
    return true;
}

// An empty folder gives the bare name, which the system takes relative to the current folder; a
// folder that ends in a slash gets no second one.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Opens a file for the first name of the series stamped `when`; false with why.
bool OpenCapture(OutputFile& out, const SaveFolder& folder, const std::string& program, std::time_t when,
                 const char* extension, std::string& why) {
    const std::string name = InFolder(folder.path, CaptureName(program, when, 1, extension));
    if (folder.create && !MakeFolder(folder.path, why)) {
        why = "cannot save " + name + ": cannot make the folder: " + why;
        return false;
    }
    if (out.OpenForNewName(name, why))
        return true;
    why = "cannot save " + name + ": " + why;
    return false;
}

// Commits the file under the first free name of its series; the path, or false with why.
bool CommitCapture(OutputFile& out, const std::string& folder, const std::string& program, std::time_t when,
                   const char* extension, std::string& saved, std::string& why) {
    // CommitNew is handed the naming function rather than one name, so that it can ask for further
    // numbers. Messages use number 1, as in OpenCapture.
    const auto name = [&](int n) { return InFolder(folder, CaptureName(program, when, n, extension)); };
    if (out.CommitNew(name, why)) {
        saved = out.target();
        return true;
    }
    why = "cannot save " + name(1) + ": " + why;
    return false;
}

}  // namespace

bool ResolveSaveFolder(std::string_view value, const char* home, const char* config_home, SaveFolder& folder,
                       std::string& why) {
    folder = {};
    if (value.empty())
        return true;
    if (value == kPicturesFolder) {
        // A relative HOME is refused like a missing one, since the paths below are built on it.
        if (!home || home[0] != '/') {
            why =
                "--save-dir " + std::string(kPicturesFolder) + " needs the home folder, and HOME is not set";
            return false;
        }
        // XDG base directories ignore a relative XDG_CONFIG_HOME.
        const std::string config =
            config_home && config_home[0] == '/' ? std::string(config_home) : std::string(home) + "/.config";
        std::string text;
        int ignored = 0;
        constexpr std::size_t kMaxDirsFile = 1 << 16;
        // A file that cannot be read is no error: the path stays empty and the default below
        // applies, as it does when the file has no usable line.
        if (ReadInputFile(config + "/user-dirs.dirs", kMaxDirsFile, text, ignored) == InputRead::Ok)
            folder.path = PicturesDirIn(text, home);
        if (folder.path.empty())
            folder.path = std::string(home) + "/Pictures";
        folder.create = true;
        struct stat info {};
        // Only something else in the folder's place is an error here; a missing folder is fine,
        // because MakeFolder makes it at the first save.
        if (stat(folder.path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            why = "--save-dir " + std::string(kPicturesFolder) + ": " + Quoted(folder.path) +
                  " is not a folder";
            return false;
        }
        return true;
    }
    // create stays false for a folder named by the user, so it has to exist already.
    folder.path = std::string(value);
    struct stat info {};
    if (stat(folder.path.c_str(), &info) != 0) {
        why = "--save-dir " + Quoted(value) + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        why = "--save-dir " + Quoted(value) + " is not a folder";
        return false;
    }
    // Adding a file to a folder takes both write and search permission.
    if (access(folder.path.c_str(), W_OK | X_OK) != 0) {
        why = "--save-dir " + Quoted(value) + " cannot be written into: " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string CaptureName(const std::string& program, std::time_t when, int n, const char* extension) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[48];
    std::size_t length = std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    // The first try has no number. The suffix is written over the terminator strftime left at
    // length, so n = 2 turns "-<date>-<time>" into "-<date>-<time>-2".
    if (n > 1)
        std::snprintf(stamp + length, sizeof stamp - length, "-%d", n);
    return program + stamp + extension;
}

bool SaveScreenSnapshot(const std::string& program, const SaveFolder& folder, std::string& saved,
                        std::string& why) {
    const std::time_t now = std::time(nullptr);
    OutputFile out;
    if (!OpenCapture(out, folder, program, now, ".png", why))
        return false;
    // A write that failed gives its reason at the commit.
    if (!WriteSnapshotPng(out) && !out.failed()) {
        why = "cannot save " + InFolder(folder.path, CaptureName(program, now, 1, ".png")) +
              ": the picture could not be coded";
        return false;
    }
    return CommitCapture(out, folder.path, program, now, ".png", saved, why);
}

// Defined here, where OutputFile and GifRecorder are complete: the header only declares them, and
// a unique_ptr needs the full type to delete its object.
KeyRecording::KeyRecording() = default;
KeyRecording::~KeyRecording() = default;

// Call it only while active() is false, since the file is replaced before the recorder that writes
// into it. On failure both pointers are empty again, so active() stays false.
bool KeyRecording::Start(const std::string& program, const SaveFolder& folder, const RecordSettings& settings,
                         std::string& why) {
    program_ = program;
    folder_ = folder.path;
    started_ = std::time(nullptr);
    out_ = std::make_unique<OutputFile>();
    if (!OpenCapture(*out_, folder, program, started_, ".gif", why)) {
        out_.reset();
        return false;
    }
    recorder_ = std::make_unique<GifRecorder>();
    if (!recorder_->Begin(*out_, settings, why)) {
        why = "cannot save " + InFolder(folder_, CaptureName(program, started_, 1, ".gif")) + ": " + why;
        // The recorder goes before the file it was given, here as in Stop.
        recorder_.reset();
        out_.reset();
        return false;
    }
    return true;
}

// Without a recording this does nothing, so it may be called for every frame.
void KeyRecording::Presented(const std::uint8_t* indices, int width, int height) {
    if (recorder_)
        recorder_->Presented(indices, width, height);
}

// With no recording running it returns false and leaves why untouched.
bool KeyRecording::Stop(std::string& saved, std::string& why) {
    if (!recorder_)
        return false;
    const bool finished = recorder_->Finish();
    recorder_.reset();
    // Moving the file into a local leaves the object ready for another Start whichever way this
    // returns, and the file is closed on return.
    std::unique_ptr<OutputFile> out = std::move(out_);
    // A write that failed gives its reason at the commit.
    if (!finished && !out->failed()) {
        why = "cannot save " + InFolder(folder_, CaptureName(program_, started_, 1, ".gif")) +
              ": the recording could not be coded";
        return false;
    }
    return CommitCapture(*out, folder_, program_, started_, ".gif", saved, why);
}

}  // namespace console
