#pragma once
// Host options taken from a program's command line; the programs themselves take none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/program.h"
#include "run/key_script.h"

namespace console {

// Which host runs the program: CreateHost (host.h) makes it.
enum class HostKind { Headless, Window, Web };

// The host a build runs without --headless: the window natively, the page in the browser build.
HostKind DefaultHostKind();

// How a display shows the modes: 4:3, as on the monitors they were made for (320x200 and
// 640x400 stretched), or square pixels at whole scales in both directions.
enum class Aspect { FourThree, Square };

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
    Aspect aspect = Aspect::FourThree;
    // The pace: at most this many operations a second (OperationsDone, core.h); 0 is no limit,
    // the machine's full speed.
    std::uint64_t speed = 0;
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
// The text of --help: the program's summary and what it asks, when it has them, then the options.
std::string UsageText(const ProgramInfo& program);

// A --speed value, in the forms SpeedText (service_pacer.h) shows: a whole number of operations
// a second from 1 to 1,000,000M, written in ones, thousands (k) or millions (M) with decimals
// where they are needed ("900", "40000", "250k", "1.5M", "37.5M"), or "full" (0, no limit).
// False for anything else. Every host takes the speed from here (the page from its address, as
// the same option).
bool ParseSpeed(std::string_view text, std::uint64_t& speed);

}  // namespace console
