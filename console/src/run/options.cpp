#include "run/options.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "core/decimal.h"
#include "run/input_file.h"

namespace console {

namespace {

bool ParseDecimal(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return !text.empty() && detail::ParseReal(text, value) == detail::Parsed::Ok && std::isfinite(value);
}

// The script of --keys-file: the file's bytes, without one final line end. Refuses a file that
// cannot be read, and one too large to be a script (a device such as /dev/zero never ends).
bool ReadKeysFile(const std::string& path, std::string& text, std::string& error) {
    constexpr std::size_t kMaxScript = 1 << 20;
    int why = 0;
    switch (ReadInputFile(path, kMaxScript, text, why)) {
    case InputRead::CannotRead:
        error = "cannot read --keys-file '" + path + "': " + std::strerror(why);
        return false;
    case InputRead::TooLarge:
        error = "--keys-file '" + path + "' is larger than 1 MiB";
        return false;
    case InputRead::Ok:
        break;
    }
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return true;
}

}  // namespace

bool ParseSpeed(std::string_view text, std::uint64_t& speed) {
    if (text == "full") {
        speed = 0;
        return true;
    }
    // The unit's size, and the decimals it can have: a thousand has three, a million six.
    std::uint64_t unit = 1;
    std::size_t unit_decimals = 0;
    if (!text.empty() && (text.back() == 'k' || text.back() == 'M')) {
        unit = text.back() == 'k' ? 1'000 : 1'000'000;
        unit_decimals = text.back() == 'k' ? 3 : 6;
        text.remove_suffix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || (point != std::string_view::npos && decimals.empty()))
        return false;
    constexpr std::uint64_t kLargest = 1'000'000'000'000;  // a million M
    std::uint64_t value = 0;
    for (const char c : whole) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > kLargest)
            return false;
    }
    value *= unit;  // at most 10^12 * 10^6: far inside 64 bits
    // The decimals in the unit's own digits; any beyond them must be 0, as an operation is whole.
    std::uint64_t place = unit;
    for (std::size_t i = 0; i < decimals.size(); ++i) {
        const char c = decimals[i];
        if (c < '0' || c > '9')
            return false;
        if (i >= unit_decimals) {
            if (c != '0')
                return false;
            continue;
        }
        place /= 10;
        value += static_cast<std::uint64_t>(c - '0') * place;
    }
    if (value == 0 || value > kLargest)
        return false;
    speed = value;
    return true;
}

std::string UsageText(const ProgramInfo& program) {
    const std::string program_name = program.name;
    std::string head;
    if (program.summary && *program.summary)
        head += program_name + " - " + program.summary + "\n";
    if (program.asks && *program.asks)
        head += std::string(program.asks) + "\n";
    if (!head.empty())
        head += "\n";
    return head + "usage: " + program_name +
           " [options]\n"
           "Runs in a window unless --headless is given.\n"
           "  --headless          no window; keys come only from --keys\n"
           "  --keys SCRIPT       keys to type: printable characters, {Enter} {Esc} {Backspace}\n"
           "                      {Tab} {Space} {F1}..{F12} {Up} {Down} {Left} {Right}, {{ and }}\n"
           "                      for braces, {polls:N} to hold the rest back for N empty polls\n"
           "  --keys-file FILE    the --keys script read from FILE (a final line end is ignored)\n"
           "  --clock T           simulated clock: seconds since midnight, 0 <= T < 86400\n"
           "  --clock-step S      advance the simulated clock by S seconds after each reading\n"
           "  --snapshot FILE     write the screen as an indexed PNG when the program ends\n"
           "  --scale N           window: 640N x 480N, which shows mode 12 at N and mode 13 at\n"
           "                      2N screen pixels per pixel (default: the largest that fits)\n"
           "  --fullscreen        window: start in full screen (Alt+Enter toggles)\n"
           "  --aspect A          4:3 (default: 320x200 and 640x400 stretched, as on the monitors\n"
           "                      of the day) or square (every mode at whole scales)\n"
           "  --speed OPS         at most OPS operations a second: 900, 250k, 1.5M, ... (k\n"
           "                      thousands, M millions); full, the default, is no limit\n"
           "                      (headless: not with --clock)\n"
           "  --record FILE.gif   record the run as an animated GIF (window: every presented\n"
           "                      frame with its real delay)\n"
           "  --record-every N    headless: a frame every N calls of PollKey (default 1)\n"
           "  --record-delay CS   headless: hundredths of a second per frame (default 4)\n"
           "  --record-limit S    stop adding frames once the animation is S seconds long\n"
           "  --journal FILE      write the run's keys and clock readings to FILE.journal\n"
           "  --replay FILE       run again on the keys and clock readings of a journal\n"
           "  --help              show this text\n"
           "Window keys, which the program never sees:\n"
           "  Alt+Enter full screen; Alt+P or Pause pause; Alt+S snapshot and Alt+R recording\n"
           "  into the current folder as <program>-<date>-<time>.png and .gif; Alt+Minus one\n"
           "  step slower, Alt+Equals (Alt+Plus) one step faster, Alt+0 full speed\n";
}

OptionsResult ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
    bool record_every_given = false, record_delay_given = false, clock_step_given = false;
    int keys_options = 0;  // --keys and --keys-file given
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool has_inline_value = false;
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_inline_value = true;
        }
        auto take_value = [&](std::string_view& out) {
            if (has_inline_value) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = "option " + std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto no_value = [&]() {
            if (has_inline_value) {
                error = "option " + std::string(arg) + " takes no value";
                return false;
            }
            return true;
        };

        std::string_view v;
        if (arg == "--help" || arg == "-h") {
            return OptionsResult::Help;
        } else if (arg == "--headless") {
            if (!no_value())
                return OptionsResult::Error;
            options.kind = HostKind::Headless;
        } else if (arg == "--fullscreen") {
            if (!no_value())
                return OptionsResult::Error;
            options.fullscreen = true;
        } else if (arg == "--keys") {
            if (!take_value(v))
                return OptionsResult::Error;
            std::string why;
            if (!ParseKeyScript(v, options.keys, why)) {
                error = "bad --keys script, " + why;
                return OptionsResult::Error;
            }
            options.keys_given = true;
            keys_options += 1;
        } else if (arg == "--keys-file") {
            if (!take_value(v))
                return OptionsResult::Error;
            std::string text, why;
            if (!ReadKeysFile(std::string(v), text, error))
                return OptionsResult::Error;
            if (!ParseKeyScript(text, options.keys, why)) {
                error = "bad --keys-file script '" + std::string(v) + "', " + why;
                return OptionsResult::Error;
            }
            options.keys_given = true;
            keys_options += 1;
        } else if (arg == "--clock") {
            double t = 0;
            if (!take_value(v))
                return OptionsResult::Error;
            if (!ParseDecimal(v, t) || t < 0 || t >= 86400) {
                error = "--clock needs seconds since midnight from 0 to below 86400, not '" + std::string(v) + "'";
                return OptionsResult::Error;
            }
            options.clock = t;
        } else if (arg == "--clock-step") {
            double s = 0;
            if (!take_value(v))
                return OptionsResult::Error;
            if (!ParseDecimal(v, s) || std::fabs(s) >= 86400) {
                error = "--clock-step needs a number of seconds below one day, not '" + std::string(v) + "'";
                return OptionsResult::Error;
            }
            options.clock_step = s;
            clock_step_given = true;
        } else if (arg == "--snapshot") {
            if (!take_value(v))
                return OptionsResult::Error;
            if (v.empty()) {
                error = "--snapshot needs a file name";
                return OptionsResult::Error;
            }
            options.snapshot_path = std::string(v);
        } else if (arg == "--scale") {
            double n = 0;
            if (!take_value(v))
                return OptionsResult::Error;
            if (!ParseDecimal(v, n) || n != std::floor(n) || n < 1 || n > 16) {
                error = "--scale needs a whole number from 1 to 16, not '" + std::string(v) + "'";
                return OptionsResult::Error;
            }
            options.scale = static_cast<int>(n);
        } else if (arg == "--aspect") {
            if (!take_value(v))
                return OptionsResult::Error;
            if (v == "4:3") {
                options.aspect = Aspect::FourThree;
            } else if (v == "square") {
                options.aspect = Aspect::Square;
            } else {
                error = "--aspect needs 4:3 or square, not '" + std::string(v) + "'";
                return OptionsResult::Error;
            }
        } else if (arg == "--speed") {
            if (!take_value(v))
                return OptionsResult::Error;
            if (!ParseSpeed(v, options.speed)) {
                error = "--speed needs a whole number of operations a second from 1 to 1000000M, such as 900, "
                        "250k or 1.5M (k thousands, M millions), or full; not '" +
                        std::string(v) + "'";
                return OptionsResult::Error;
            }
        } else if (arg == "--record") {
            if (!take_value(v))
                return OptionsResult::Error;
            if (v.empty()) {
                error = "--record needs a file name";
                return OptionsResult::Error;
            }
            options.record_path = std::string(v);
        } else if (arg == "--record-every") {
            double n = 0;
            if (!take_value(v))
                return OptionsResult::Error;
            if (!ParseDecimal(v, n) || n != std::floor(n) || n < 1 || n > 1e15) {
                error = "--record-every needs a whole number of polls of at least 1, not '" + std::string(v) + "'";
                return OptionsResult::Error;
            }
            options.record_every = static_cast<std::uint64_t>(n);
            record_every_given = true;
        } else if (arg == "--record-delay") {
            double n = 0;
            if (!take_value(v))
                return OptionsResult::Error;
            if (!ParseDecimal(v, n) || n != std::floor(n) || n < 1 || n > 65535) {
                error = "--record-delay needs a whole number of hundredths from 1 to 65535, not '" + std::string(v) + "'";
                return OptionsResult::Error;
            }
            options.record_delay = static_cast<int>(n);
            record_delay_given = true;
        } else if (arg == "--record-limit") {
            double t = 0;
            if (!take_value(v))
                return OptionsResult::Error;
            // At least one hundredth, the unit of a frame's delay; at most about 115 days.
            if (!ParseDecimal(v, t) || t < 0.01 || t > 1e7) {
                error = "--record-limit needs seconds from 0.01 to 10000000, not '" + std::string(v) + "'";
                return OptionsResult::Error;
            }
            options.record_limit = t;
        } else if (arg == "--journal" || arg == "--replay") {
            if (!take_value(v))
                return OptionsResult::Error;
            if (v.empty()) {
                error = std::string(arg) + " needs a file name";
                return OptionsResult::Error;
            }
            (arg == "--journal" ? options.journal_path : options.replay_path) = std::string(v);
        } else {
            error = "unknown option '" + std::string(argv[i]) + "'";
            return OptionsResult::Error;
        }
    }
    // The format goes by the data, never by the name: a name that promises another format
    // would only mislead.
    const auto has_extension = [](const std::string& path, std::string_view extension) {
        if (path.size() <= extension.size())
            return false;
        const std::string_view tail = std::string_view(path).substr(path.size() - extension.size());
        for (std::size_t i = 0; i < extension.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(tail[i])) != extension[i])
                return false;
        return path[path.size() - extension.size() - 1] != '/';
    };
    if (!options.snapshot_path.empty() && !has_extension(options.snapshot_path, ".png")) {
        error = "--snapshot writes a PNG: give a name ending in .png, not '" + options.snapshot_path + "'";
        return OptionsResult::Error;
    }
    if (!options.record_path.empty() && !has_extension(options.record_path, ".gif")) {
        error = "--record writes a GIF: give a name ending in .gif, not '" + options.record_path + "'";
        return OptionsResult::Error;
    }
    if (!options.journal_path.empty() && !has_extension(options.journal_path, ".journal")) {
        error = "--journal writes a journal: give a name ending in .journal, not '" + options.journal_path + "'";
        return OptionsResult::Error;
    }
    // A replay's keys and clock readings are the journal's.
    if (!options.replay_path.empty() && (keys_options > 0 || options.clock || clock_step_given)) {
        error = "--replay takes the keys and the clock from the journal: it goes without --keys, --keys-file, "
                "--clock and --clock-step";
        return OptionsResult::Error;
    }
    if (keys_options > 1) {
        error = "give the key script once, with --keys or --keys-file";
        return OptionsResult::Error;
    }
    const bool headless = options.kind == HostKind::Headless;
    if (options.keys_given && !headless) {
        error = "--keys goes with --headless";
        return OptionsResult::Error;
    }
    // A simulated clock runs in no time at all: there is no real time to pace a run in.
    if (headless && options.clock && options.speed != 0) {
        error = "--speed paces a run in real time and does not go with --clock";
        return OptionsResult::Error;
    }
    if (options.record_path.empty() && (record_every_given || record_delay_given || options.record_limit)) {
        error = "--record-every, --record-delay and --record-limit go with --record";
        return OptionsResult::Error;
    }
    // A window records what it presents, when it presents it.
    if (!headless && (record_every_given || record_delay_given)) {
        error = "--record-every and --record-delay go with --headless";
        return OptionsResult::Error;
    }
    return OptionsResult::Run;
}

}  // namespace console
