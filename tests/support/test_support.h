#pragma once
// Helpers shared by the tests: in-process runs of a program's steps on the headless host,
// runs of the real binaries, and indexed PNG reading.
#include <console/program.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"

namespace suite_test {

// Runs body through RunProgram with "--headless" and the given options. The console state
// stays as the run left it, so the test can inspect console::detail::State() afterwards.
struct InProcessRun {
    int status = -1;
    std::string error_output;  // what the run wrote to standard error
};
InProcessRun RunHeadless(const char* name, console::ProgramBody body,
                         const std::vector<std::string>& options);

// Runs a built program binary (path relative to the build directory) and waits for it.
struct ProcessRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};
ProcessRun RunBinary(const std::string& relative_path, const std::vector<std::string>& args);

// A program binary started in the background, standard input from /dev/null, every signal at
// its default and none blocked (a test runner may ignore some; the program must see them as a
// shell would). Killed and reaped when dropped.
struct StartOptions {
    std::vector<std::string> unset_environment;  // variables the program must not see
    long file_size_limit = -1;                   // bytes, with SIGXFSZ ignored; -1: none
    bool file_size_signal = false;               // SIGXFSZ at its default under the limit instead
    std::vector<int> closed_descriptors = {};    // of 0, 1 and 2: closed when the program starts
    bool broken_error_pipe = false;              // standard error a pipe whose reader has gone
};
// Where a program runs: variables set for it (NAME=value) and its current folder ("": the
// test's own).
struct Surroundings {
    std::vector<std::string> environment;
    std::string working_directory;
    int user = -1;  // the user and group id to run as (the test runs as root); -1: the test's own
};
class RunningBinary {
public:
    RunningBinary(const std::string& relative_path, const std::vector<std::string>& args,
                  const StartOptions& options = {}, const Surroundings& surroundings = {});
    ~RunningBinary();
    RunningBinary(const RunningBinary&) = delete;
    RunningBinary& operator=(const RunningBinary&) = delete;

    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // Waits (up to 10 s) until the program has installed its handler for the signal.
    bool WaitUntilCatching(int signal_number) const;
    void Signal(int signal_number) const;
    // Whether the program has not ended yet; what it has written on standard error so far.
    bool Running() const;
    std::string ErrorsSoFar() const;
    // Waits for the end; status is the exit status, or 1000 + the signal that killed it.
    ProcessRun Wait();

private:
    int pid_ = -1;
    std::string out_path_, err_path_;
};

// An 8-bit palette PNG as written by --snapshot.
struct IndexedImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;   // colour indices
    std::vector<std::uint8_t> palette;  // rgb triplets
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};
bool ReadIndexedPng(const std::string& path, IndexedImage& image);

// A fresh temporary file name under the build directory.
std::string TempPath(const std::string& name);
// The names in a folder, without "." and "..".
std::set<std::string> Listing(const std::string& folder);

// A fresh folder of the test's own, removed with everything in it, however deep.
struct ScratchFolder {
    std::string path;
    explicit ScratchFolder(const std::string& name = "scratch");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::set<std::string> Files() const { return Listing(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    void Write(const std::string& name, const std::string& text) const;
};

// Calls fn and returns the message of the failure it ended with ("" if it returned).
std::string FailureOf(const std::function<void()>& fn);

// The pixels of the current mode, width * height of them, as a copy; and a copy put back.
inline std::vector<std::uint8_t> ScreenPixels() {
    return {console::detail::Pixels(), console::detail::Pixels() + console::detail::PixelCount()};
}
inline void SetScreenPixels(const std::vector<std::uint8_t>& pixels) {
    std::copy(pixels.begin(), pixels.end(), console::detail::Pixels());
}

// The pixel value at screen (x, y) of the current graphics mode.
inline int Pixel(int x, int y) {
    return console::detail::Pixels()[static_cast<std::size_t>(y * console::detail::ScreenWidth() + x)];
}

// How a screen of 640-pixel rows differs from the one expected, for a failure message (the
// count and the first pixel); "" when they are equal.
std::string ScreenDifference(const std::vector<std::uint8_t>& expected,
                             const std::vector<std::uint8_t>& actual);

// A screen of width x height colour indices, all 0 but the border one pixel around the viewport
// (left, top)-(right, bottom): how a model of a program's picture starts.
inline std::vector<std::uint8_t> FramedScreen(int width, int height, long left, long top, long right,
                                              long bottom, std::uint8_t border) {
    std::vector<std::uint8_t> screen(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const auto set = [&](long x, long y) { screen[static_cast<std::size_t>(y * width + x)] = border; };
    for (long x = left - 1; x <= right + 1; ++x) {
        set(x, top - 1);
        set(x, bottom + 1);
    }
    for (long y = top - 1; y <= bottom + 1; ++y) {
        set(left - 1, y);
        set(right + 1, y);
    }
    return screen;
}

}  // namespace suite_test
