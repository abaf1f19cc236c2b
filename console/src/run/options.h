#pragma once
// Host options taken from a program's command line; the programs themselves take none. Each
// option is declared once, in the table HostOptionTable(): the parser, --help, the manual
// pages' options (made at build time, console/tools/option_docs.cpp) and the README's list
// (checked against it by a test) all come from there. Adding an option is one entry in the
// table plus what it does.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/program.h"
#include "run/key_script.h"

namespace console {

// Which host runs the program: CreateBackend (hosts/backend.h) makes its back-end.
enum class HostKind { Headless, Window, Web };

// The host a build runs without --headless: the window natively, the page in the browser build.
HostKind DefaultHostKind();

// How a display shows the modes: 4:3, as on the monitors they were made for (320x200 and
// 640x400 stretched), or square pixels at whole scales in both directions.
enum class Aspect { FourThree, Square };

struct HostOptions {
    std::string program_name;
    // What the program calls the stretch of its run that ends with a key poll ("frame"): the
    // word of its position. From its ProgramDescription, not an option.
    std::string poll_word = "poll";
    HostKind kind = DefaultHostKind();  // Headless for --headless
    KeyScript keys;                     // empty unless --keys is given
    bool keys_given = false;
    std::string keys_file_path;   // --keys-file
    std::optional<double> clock;  // simulated clock start, seconds since midnight
    double clock_step = 0;        // above kLeastClockStep when given, else 0
    std::string snapshot_path;
    int scale = 0;  // 0: the largest integer scale that fits
    // --scale fit: the picture fills the window at its proportions (sharp bilinear), rather than
    // at the largest whole scale that fits.
    bool fit = false;
    bool fullscreen = false;
    Aspect aspect = Aspect::FourThree;
    // The pace: at most this many operations a second (OperationsDone, core.h); 0 is no limit,
    // the machine's full speed.
    std::uint64_t speed = 0;
    bool speed_given = false;  // --speed, full included: a replay then keeps no journal pace
    // --pause-at: the position (key polls that found no key) to pause at; 0 for none.
    std::uint64_t pause_at = 0;
    // Recording (--record): an animated GIF of the run.
    std::string record_path;
    std::uint64_t record_every = 1;      // headless: a frame every N calls of PollKey
    int record_delay = 4;                // headless: hundredths of a second per frame
    std::optional<double> record_limit;  // seconds of the animation's own time
    // Journals (--journal, --replay): the run's inputs written down, or fed back in.
    std::string journal_path;
    std::string replay_path;
    // Where the window's Alt+S and Alt+R files go (--save-dir, hosts/window/capture_files.h): "" is
    // the current folder.
    std::string save_dir;
};

// The hosts an option is for, as a set of bits: a host that is not among them refuses it.
enum HostSet : unsigned {
    kHeadlessHost = 1u << 0,
    kWindowHost = 1u << 1,
    kWebHost = 1u << 2,
    kEveryHost = kHeadlessHost | kWindowHost | kWebHost,
};
unsigned HostBit(HostKind kind);

// How --help, the manual page and the README group the options.
enum class OptionGroup { Input, Files, Window, Pace, Help };
struct OptionGroupName {
    std::string_view brief;    // --help's: "input"
    std::string_view heading;  // the manual's and the README's: "Keys and the clock"
};
OptionGroupName GroupName(OptionGroup group);

struct HostOption {
    std::string_view name;   // "--speed"
    std::string_view value;  // the value's name in --help ("OPS"); empty for a switch, which takes none
    OptionGroup group;
    unsigned hosts;  // a HostSet
    // What it does: one line for the README (Markdown), and the manual page's paragraph (man
    // format, after the option's tag).
    std::string_view summary;
    std::string_view manual;
    // Stores the value (empty for a switch) in options; false with a one-line error. --help
    // has none: it stops the parsing.
    bool (*take)(std::string_view value, HostOptions& options, std::string& error);
    // Said where a host does not take the option, in place of "--x goes with <hosts>, not <host>".
    std::string_view refusal = {};
    std::string_view alias = {};  // another name: -h for --help
};

// Every option, in the order of --help.
std::span<const HostOption> HostOptionTable();

enum class OptionsResult { Run, Help, Error };

// Parses argv[1..]; on Error, error holds a one-line description.
OptionsResult ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);
// The text of --help, at most 20 lines: the program's summary and what it asks, when it has
// them, the options by group, the window's keys, and where the rest is.
std::string UsageText(const ProgramInfo& program);

// A --speed value, in the forms SpeedText (service_pacer.h) shows: a whole number of operations
// a second from 1 to 1,000,000M, written in ones, thousands (k) or millions (M) with decimals
// where they are needed ("900", "40000", "250k", "1.5M", "37.5M"), or "full" (0, no limit).
// False for anything else. Every host takes the speed from here (the page from its address, as
// the same option).
bool ParseSpeed(std::string_view text, std::uint64_t& speed);

// The smallest --clock-step is more than this: 2^-37 s, half the spacing of the doubles the
// simulated clock is kept in near the end of the day (65536 to 86400 s). A step no larger
// would leave the clock where it is, there or everywhere, and a wait on it would never end.
inline constexpr double kLeastClockStep = 0x1p-37;

}  // namespace console
