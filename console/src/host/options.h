#pragma once
// Host options taken from a program's command line; the programs themselves take none.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/export.h"
#include "key_script.h"

namespace console {

// Which host runs the program: CreateHost (host.h) makes it.
enum class HostKind { Headless, Window, Web };

// The host a build runs without --headless: the window natively, the page in the browser build.
CONSOLE_API HostKind DefaultHostKind();

struct HostOptions {
    std::string program_name;
    HostKind kind = DefaultHostKind();  // Headless for --headless
    KeyScript keys;  // empty unless --keys is given
    bool keys_given = false;
    std::optional<double> clock;  // simulated clock start, seconds since midnight
    double clock_step = 0;
    std::string snapshot_path;
    int scale = 0;  // 0: the largest integer scale that fits
    bool fullscreen = false;
    // Recording (--record): an animated GIF of the run.
    std::string record_path;
    std::uint64_t record_every = 1;      // headless: a frame every N calls of PollKey
    int record_delay = 4;                // headless: hundredths of a second per frame
    std::optional<double> record_limit;  // seconds of the animation's own time
    // Journals (--journal, --replay): the run's inputs written down, or fed back in.
    std::string journal_path;
    std::string replay_path;
};

enum class OptionsResult { Run, Help, Error };

// Parses argv[1..]; on Error, error holds a one-line description.
OptionsResult ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);
std::string UsageText(const std::string& program_name);

}  // namespace console
