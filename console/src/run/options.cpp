/*
 * Turns a command line into HostOptions and builds the usage text, both from one table of options.
 * ParseHostOptions looks up an argument in kOptions, lets the entry's take function check and
 * store the value, and notes the entry in a list. Once the line is read, it tests the combinations
 * against that list, so options can come in any order. A refusal comes back as text in error;
 * nothing is printed here. UsageText walks the same table by group and wraps its lines with
 * LineFill. Speeds go through the integer parser ParseSpeed, the other numbers through
 * ParseDecimal.
 */
#include "run/options.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/decimal.h"
#include "files/input_file.h"

namespace console {

namespace {

// Drops one leading plus sign before ParseReal sees the text, so "+5" is read as "5" and a lone
// "+" is refused as empty. The finite test matters to callers that refuse by range: a NaN compares
// false with both t < 0 and t >= 86400, and would pass as a time of day.
bool ParseDecimal(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return !text.empty() && detail::ParseReal(text, value) == detail::Parsed::Ok && std::isfinite(value);
}

// A whole number from low to high, written as a decimal ("2", "2.0", "2e1").
bool ParseWhole(std::string_view text, double low, double high, double& value) {
    // The order counts: value is looked at only once ParseDecimal has succeeded. "2.5" fails
    // because its floor is 2. The bounds are inclusive, and callers cast the result to an integer
    // type, so high must fit that type.
    return ParseDecimal(text, value) && value == std::floor(value) && value >= low && value <= high;
}

// Refuses a value: error is needs, then the value in quotes. False, for a take function to
// return.
bool Refused(std::string& error, std::string_view needs, std::string_view value) {
    // The needs text must end in "not " or the like, as the value follows it directly: "... from 1
    // to 16, or fit, not '99'".
    error.assign(needs).append("'").append(value).append("'");
    return false;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    quoted += text;
    return quoted += "'";
}

// The script of --keys-file: the file's bytes, without one final line end. Refuses a file that
// cannot be read, and one too large to be a script (a device such as /dev/zero never ends).
bool ReadKeysFile(const std::string& path, std::string& text, std::string& error) {
    // 2^20 bytes, the 1 MiB that the TooLarge message names: change the two together.
    constexpr std::size_t kMaxScript = 1 << 20;
    int why = 0;
    // The reader tells its outcomes apart so that each gets its own message; why is the error
    // number that strerror turns into words, and is used for CannotRead only.
    switch (ReadInputFile(path, kMaxScript, text, why)) {
    case InputRead::CannotRead:
        error = "cannot read --keys-file '" + path + "': " + std::strerror(why);
        return false;
    case InputRead::TooLarge: error = "--keys-file '" + path + "' is larger than 1 MiB"; return false;
    case InputRead::Ok: break;
    }
    // The line feed goes before the carriage return, so a final "\r\n" is removed whole. Just one
    // line end is taken: "a\n\n" keeps its first "\n". Emptiness is tested again after the first
    // removal, since a file holding only "\n" is empty by then.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    // This also takes a final carriage return that had no line feed after it.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return true;
}

// The format goes by the data, never by the name: a name that promises another format would
// only mislead. So a file's name must end in its format's extension (in any case), after
// something.
bool HasExtension(std::string_view path, std::string_view extension) {
    // Refuses a path that is nothing but the extension, and keeps the subtractions below from
    // wrapping round: past this test at least one character stands before the extension.
    if (path.size() <= extension.size())
        return false;
    // Compares the tail character by character. Only the path's side is lowered, so the extension
    // must be passed in lower case: "A.PNG" matches ".png", but nothing would match ".PNG".
    const std::string_view tail = path.substr(path.size() - extension.size());
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (std::size_t i = 0; i < extension.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != extension[i])
            return false;
    // The extension alone as a name inside a folder is refused too: in "shots/.png" the character
    // before ".png" is the slash, while in "shots/a.png" it is the "a".
    return path[path.size() - extension.size() - 1] != '/';
}

// An output file's name: not empty, and with its format's extension.
bool TakeOutputName(std::string_view option, std::string_view value, std::string_view extension,
                    std::string_view format, std::string& path, std::string& error) {
    // Tested before the extension, so that an empty value is told a name is needed rather than
    // being quoted back as a wrong one.
    if (value.empty()) {
        error = std::string(option) + " needs a file name";
        return false;
    }
    if (!HasExtension(value, extension)) {
        error = std::string(option) + " writes " + std::string(format) + ": give a name ending in " +
                std::string(extension) + ", not " + Quoted(value);
        return false;
    }
    // Stored only after both tests, so a refused name leaves path as it was. The file itself is
    // neither opened nor created here.
    path = std::string(value);
    return true;
}

// Ends in "not " because Refused appends the quoted value. The upper limit, 1000000M, is kLargest
// in ParseSpeed, and the two must change together.
constexpr std::string_view kSpeedNeeds =
    "--speed needs a whole number of operations a second from 1 to 1000000M, such as 900, 250k or 1.5M "
    "(k thousands, M millions), or full; not ";

// What the README and the manual pages say of an option: the browser build, which shows
// neither, leaves the text out of every program it builds.
#if CONSOLE_WEB_HOST
#define DOC(text) ""
#else
// Passes the literal through unchanged. Commas inside quotes do not split a macro's argument, and
// neighbouring literals still join, so long texts can be spread over several lines of the table.
#define DOC(text) text
#endif

// The table. The manual's paragraphs are in man format: a line that begins with a full stop is
// a request (.B bold, .I italic, .BR bold then roman, ...); \- is a minus sign.
// clang-format off
constexpr HostOption kOptions[] = {
    // ---- Input: where the keys and the clock readings come from.
    {"--headless", "", OptionGroup::Input, kEveryHost,
     DOC("run without a window; keys come only from `--keys`, `--keys-file` or `--replay`"),
     DOC(R"(Run without a window; keys come only from
.BR \-\-keys ", " \-\-keys\-file
or
.BR \-\-replay .
A headless run never waits for input (see
.BR "EXIT STATUS" ).)"),
     [](std::string_view, HostOptions& options, std::string&) {
         // Changes the host in the middle of parsing, which is why the hosts of the options are
         // checked after the loop: "--keys a --headless" is as good as the other order.
         options.kind = HostKind::Headless;
         return true;
     }},
    {"--keys", "SCRIPT", OptionGroup::Input, kHeadlessHost,
     DOC("keys to type: a printable ASCII character is one key; `{Enter}` `{Esc}` `{Backspace}` `{Tab}` "
         "`{Space}` `{F1}`..`{F12}` `{Up}` `{Down}` `{Left}` `{Right}` are named keys (function and cursor "
         "keys give the two-character codes); `{{` and `}}` are braces; `{polls:N}` holds the keys after it "
         "back until N calls of the key poll have found no key since every key before it was consumed"),
     DOC(R"(The keys to type, as described under
.BR "KEY SCRIPTS" .)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // The script parser's complaint goes into why, so that the option's name can be put in
         // front of it in error.
         std::string why;
         if (!ParseKeyScript(value, options.keys, why)) {
             error = "bad --keys script, " + why;
             return false;
         }
         // Records that a script was given, whatever it holds.
         options.keys_given = true;
         return true;
     }},
    {"--keys-file", "FILE", OptionGroup::Input, kHeadlessHost,
     DOC("the `--keys` script read from a file (one final line end is ignored)"),
     DOC(R"(The
.B \-\-keys
script read from
.IR file ;
one final line end is ignored.)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // Two kinds of failure, two paths: ReadKeysFile writes a whole message to error itself,
         // while the script parser's reason goes to why and gets the file's name in front.
         std::string text, why;
         if (!ReadKeysFile(std::string(value), text, error))
             return false;
         if (!ParseKeyScript(text, options.keys, why)) {
             error = "bad --keys-file script " + Quoted(value) + ", " + why;
             return false;
         }
         options.keys_given = true;
         // The path is kept beside the parsed keys, and only once the file has been read and its
         // script accepted.
         options.keys_file_path = std::string(value);
         return true;
     }},
    {"--clock", "T", OptionGroup::Input, kEveryHost,
     DOC("simulated clock: the time of day reads T seconds since midnight (0 to below 86400)"),
     DOC(R"(A simulated clock: the time of day reads
.I t
seconds since midnight (0 to below 86400).
The programs seed their random generator from the clock, so a fixed clock repeats a run
exactly.)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // The range is half open: 86399.5 is taken, but 86400 is refused, since it would be
         // midnight again, which is written 0.
         double t = 0;
         if (!ParseDecimal(value, t) || t < 0 || t >= 86400)
             return Refused(error, "--clock needs seconds since midnight from 0 to below 86400, not ", value);
         options.clock = t;
         return true;
     }},
    {"--clock-step", "S", OptionGroup::Input, kEveryHost,
     DOC("with `--clock`: each reading advances the simulated clock by S seconds (above 0, below a day), "
         "wrapping at 86400"),
     DOC(R"(With
.BR \-\-clock :
each reading of the simulated clock advances it by
.I s
seconds, wrapping at midnight; without it the clock stands still.
.I s
is above 0 and below a day, and large enough to move the clock at every time of day: more
than 2^\-37 s (about 7.3e\-12 s), half the spacing of the double-precision numbers the clock is
kept in near the end of the day; a smaller step would leave it where it is, and a wait on it
would never end.
The program reads the clock as a single-precision number, whose readings are 1/256 s apart
from 32768 s and 1/128 s apart from 65536 s: a smaller step moves what the program reads only
every few readings, by that much at a time, as the steps add up.)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // The first test holds the step inside a day, and the second refuses one too small to
         // count. They are apart because the second message has to explain a limit that a user
         // would not expect.
         double s = 0;
         if (!ParseDecimal(value, s) || s <= 0 || s >= 86400)
             return Refused(error, "--clock-step needs a number of seconds above 0 and below one day, not ", value);
         // A step equal to the limit is refused as well. From 65536 up, doubles lie 2^-36 apart,
         // so adding 2^-37 is an exact tie, and rounding to even can give back the time it started
         // from.
         if (s <= kLeastClockStep) {
             error = "--clock-step " + Quoted(value) +
                     " is too small to move the clock: a step needs more than 2^-37 s (about 7.3e-12)";
             return false;
         }
         options.clock_step = s;
         return true;
     }},
    {"--replay", "FILE", OptionGroup::Input, kEveryHost,
     DOC("run on a journal's keys and clock readings (keys typed into a window are ignored; its own keys "
         "for the pace and the pause work), with `--snapshot`, `--record` and `--speed` to render it at any "
         "pace; not with `--keys`, `--keys-file`, `--clock`, `--clock-step`"),
     DOC(R"(Run again on the keys and clock readings of a journal, and end where it ends: headless, or in
a window (keys typed into it are ignored), with
.BR \-\-snapshot ,
.B \-\-record
and
.B \-\-speed
to render the run afresh at any pace.
It goes without
.BR \-\-keys ", " \-\-keys\-file ", " \-\-clock " and " \-\-clock\-step .)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // No extension is asked for, unlike the output files, so a journal left as
         // FILE.journal.partial can be replayed under that name. The file is not opened here.
         if (value.empty()) {
             error = "--replay needs a file name";
             return false;
         }
         options.replay_path = std::string(value);
         return true;
     }},

    // ---- Files: what the run writes.
    {"--snapshot", "FILE.png", OptionGroup::Files, kHeadlessHost | kWindowHost,
     DOC("when the program ends (normally, by a failure or by the headless end) write the screen as an "
         "8-bit palette PNG whose pixel values are the colour indices (the text mode as its rendered "
         "640x400 grid)"),
     DOC(R"(When the program ends (normally, by a failure or at the end of a headless run) write the
screen as an 8\-bit palette PNG whose pixel values are the colour indices; the text mode as
its rendered 640x400 grid.
The name must end in .png.)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // The text after this function is the entry's refusal. ParseHostOptions shows it in place
         // of its general "goes with" sentence, and as the entry takes both other hosts, that
         // happens in the page alone.
         return TakeOutputName("--snapshot", value, ".png", "a PNG", options.snapshot_path, error);
     },
     "--snapshot and --record write no files in the browser: the page's Snapshot and Record download them"},
    {"--record", "FILE.gif", OptionGroup::Files, kHeadlessHost | kWindowHost,
     DOC("record the run; in a window every presented frame with its real delay, headless a frame every N "
         "calls of `PollKey`"),
     DOC(R"(Record the run as an animated GIF of 640x480 that loops forever: in a window every presented
frame with its real delay, headless a frame every
.I n
calls of the key poll (see
.BR \-\-record\-every ).
The recording only reads the screen; however the run ends, the file is a finished GIF.
The name must end in .gif.)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // Its refusal names both options, in the same words as the one of --snapshot, so either
         // of them used in the page gives one message.
         return TakeOutputName("--record", value, ".gif", "a GIF", options.record_path, error);
     },
     "--snapshot and --record write no files in the browser: the page's Snapshot and Record download them"},
    {"--record-every", "N", OptionGroup::Files, kHeadlessHost,
     DOC("with `--record`: a frame at every Nth call of `PollKey`, key or not (default 1)"),
     DOC(R"(With
.BR \-\-record :
a frame at every
.IR n th
call of the key poll, key or not (default 1).)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // 1e15 lies below 2^53, up to which a double holds every whole number exactly, so the
         // cast to 64 bits changes nothing. "1e3" is accepted as 1000.
         double n = 0;
         if (!ParseWhole(value, 1, 1e15, n))
             return Refused(error, "--record-every needs a whole number of polls of at least 1, not ", value);
         options.record_every = static_cast<std::uint64_t>(n);
         return true;
     }},
    {"--record-delay", "CS", OptionGroup::Files, kHeadlessHost,
     DOC("with `--record`: each frame lasts CS hundredths of a second (default 4)"),
     DOC(R"(With
.BR \-\-record :
each frame lasts
.I cs
hundredths of a second (default 4).)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // 65535 is the most that the 16-bit delay of a GIF frame can hold: 655.35 seconds.
         double n = 0;
         if (!ParseWhole(value, 1, 65535, n))
             return Refused(error, "--record-delay needs a whole number of hundredths from 1 to 65535, not ", value);
         options.record_delay = static_cast<int>(n);
         return true;
     }},
    {"--record-limit", "S", OptionGroup::Files, kEveryHost,
     DOC("stop adding frames once the animation is S seconds long; the program runs on (headless with "
         "`--record`; in a window also for Alt+R, in the page for Record)"),
     DOC(R"(Stop adding frames once the animation is
.I s
seconds long; the program runs on.
Headless it goes with
.BR \-\-record ;
in a window it also limits the recordings of Alt+R, and in the page those of Record.)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         double t = 0;
         // At least one hundredth, the unit of a frame's delay; at most about 115 days.
         if (!ParseDecimal(value, t) || t < 0.01 || t > 1e7)
             return Refused(error, "--record-limit needs seconds from 0.01 to 10000000, not ", value);
         // Kept as a fraction, not rounded to hundredths: 2.5 stays 2.5.
         options.record_limit = t;
         return true;
     }},
    {"--journal", "FILE.journal", OptionGroup::Files, kEveryHost,
     DOC("write the run's keys and clock readings; written whole however the run ends, Ctrl+C included; "
         "a run killed outright leaves the journal so far, FILE.journal.partial"),
     DOC(R"(Write the run's inputs, every key and every clock reading with the point of the run where it
came, to a small text file (see
.BR JOURNALS ).
Written whole however the run ends, a signal included.
Meanwhile it is FILE.journal.partial, written as the run goes, which a run killed outright
leaves, and which replays as far as the run had gone; the run is refused while such a file is
there. The name must end in .journal.)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // "run.journal.partial" is refused as a name here, because its last eight characters are
         // ".partial".
         return TakeOutputName("--journal", value, ".journal", "a journal", options.journal_path, error);
     }},

    {"--save-dir", "DIR", OptionGroup::Files, kWindowHost,
     DOC("the folder of the window's Alt+S and Alt+R files (default: the current one); `xdg:PICTURES` is "
         "your pictures folder, as `xdg-user-dir PICTURES` gives it (else `~/Pictures`), made when first "
         "needed"),
     DOC(R"(The folder the snapshots and recordings of
.B Alt+S
and
.B Alt+R
go into, which must be there and writable; without it, the current folder.
.B xdg:PICTURES
is the user's pictures folder, as
.B xdg\-user\-dir PICTURES
gives it: XDG_PICTURES_DIR in
.I user\-dirs.dirs
of
.B $XDG_CONFIG_HOME
(by default
.IR ~/.config ),
or
.I ~/Pictures
where it sets none; the folder is made when a file is first saved into it.
The menu entries start the programs so.)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // Only an empty value is refused. The text is stored as typed, an "xdg:PICTURES"
         // included, without looking for the folder.
         if (value.empty()) {
             error = "--save-dir needs a folder";
             return false;
         }
         options.save_dir = std::string(value);
         return true;
     }},

    // ---- The window: how the screen is shown.
    {"--scale", "N|fit", OptionGroup::Window, kWindowHost | kWebHost,
     DOC("a window of 640N x 480N (N from 1 to 16), lowered to the largest that fits the screen; default: "
         "the largest that fits, the picture at the largest whole scale in it; `fit`: the picture fills the "
         "window at its proportions, its pixel edges kept sharp (Alt+F switches; in the page, its Fit)"),
     DOC(R"(A window of 640\fIn\fP x 480\fIn\fP pixels (\fIn\fP from 1 to 16), which shows mode 12 at
.I n
and mode 13 at
.RI 2 n
screen pixels per pixel.
Default: the largest that fits.
A scale that does not fit the screen's usable area is lowered to the largest that does, with
one line on standard error saying so.
The picture is at the largest whole scale that fits the window, with black bars around it.
.B fit
opens the window as the default does, and fills it with the largest picture of 4:3 (or, with
.BR "\-\-aspect square" ,
of the mode's proportions) that it holds, its pixel edges kept sharp: each pixel is first made
a whole number of pixels wide and high, and only then scaled smoothly to the final size
(\(lqsharp bilinear\(rq).
.B Alt+F
switches between the two.
In the page,
.B fit
is its Fit.)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // Fit and the number are separate fields, and fit leaves scale untouched. As an option
         // can be given just once, a run never sets both. The check for the page at the end of
         // ParseHostOptions relies on this: it refuses a scale other than 0 and lets fit through.
         if (value == "fit") {
             options.fit = true;
             return true;
         }
         double n = 0;
         if (!ParseWhole(value, 1, 16, n))
             return Refused(error, "--scale needs a whole number from 1 to 16, or fit, not ", value);
         options.scale = static_cast<int>(n);
         return true;
     }},
    {"--fullscreen", "", OptionGroup::Window, kWindowHost, DOC("start in full screen (Alt+Enter switches)"),
     DOC(R"(Start in full screen (Alt+Enter switches back).)"),
     [](std::string_view, HostOptions& options, std::string&) {
         options.fullscreen = true;
         return true;
     }},
    {"--aspect", "4:3|square", OptionGroup::Window, kWindowHost | kWebHost,
     DOC("`4:3` (the default: 320x200 and the text mode's 640x400 stretched as on the monitors of their "
         "day) or `square` (every mode at whole scales in both directions)"),
     DOC(R"(How the picture is shown:
.B 4:3
(the default), as on the monitors of the day, with 320x200 and the text mode's 640x400
stretched vertically by 1.2; or
.BR square ,
every mode at a whole scale in both directions, so that every row and column of pixels has the
same size (320x200 at 3 is 960x600); the window then takes the size of the mode times the
scale, and follows a change of mode unless it was resized.)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // With anything but the two words refused here, the choice below can treat whatever is
         // not "square" as 4:3.
         if (value != "4:3" && value != "square")
             return Refused(error, "--aspect needs 4:3 or square, not ", value);
         options.aspect = value == "square" ? Aspect::Square : Aspect::FourThree;
         return true;
     }},

    // ---- The pace.
    {"--speed", "OPS", OptionGroup::Pace, kEveryHost,
     DOC("at most OPS operations a second: `900`, `40000`, `250k`, `1.5M` (k thousands, M millions), or "
         "`full`, the default; headless in real time, so not with `--clock`"),
     DOC(R"(At most
.I ops
operations a second, written as the title and the page show speeds: a whole number of
operations from 1 to 1000000M, in ones, in thousands with a
.B k
or in millions with an
.BR M ,
with decimals where they are needed (900, 40000, 250k, 1.5M, 37.5M);
.BR full ,
the default, is no limit.
An operation is one unit of the console's work: a point plotted or read, a line, box, circle or
text, a mathematical function, a clock reading, a key poll that finds no key.
The pace changes only when the program runs, never what it computes or draws.
Headless it paces in real time, and does not go with
.BR \-\-clock .)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // ParseSpeed gives no reason for a failure, so one message has to describe the whole
         // syntax.
         if (!ParseSpeed(value, options.speed))
             return Refused(error, kSpeedNeeds, value);
         // Needed beside the speed because "full" is stored as 0: the value alone would not tell a
         // --speed full from no --speed.
         options.speed_given = true;
         return true;
     }},

    {"--pause-at", "N", OptionGroup::Pace, kEveryHost,
     DOC("pause at the Nth key poll that finds no key (vortelis's frame N, maredune's step N, talviren's "
         "pass N): in a window or the page the run pauses there (a replay goes there at full speed), "
         "headless it ends there with status 0, its `--snapshot` the screen of that moment"),
     DOC(R"(Pause the run at its
.IR n th
key poll that finds no key, before the poll answers: each program polls the keys once a frame
(vortelis), a step (maredune), a pass (talviren) or a column (pelloran), so with
.B \-\-pause\-at 120
vortelis stops with 120 frames drawn, and the title says
.BR "paused at frame 120" .
The count is the run's from its start: a notice that waits for a key by polling counts its
polls too.
In a window (and in the page) the run is paused there, and goes on with Alt+P or a step;
a replay goes there at full speed and then on at the pace of its journal.
A headless run ends there with status 0 (a replay says where it stopped), and
.B \-\-snapshot
writes the screen of that moment.
.I n
is a whole number from 1.)"),
     [](std::string_view value, HostOptions& options, std::string& error) {
         // Starts from 1, as the first poll that finds no key is number 1. The upper limit keeps
         // the cast exact, as for --record-every.
         double n = 0;
         if (!ParseWhole(value, 1, 1e15, n))
             return Refused(error, "--pause-at needs a whole number of key polls of at least 1, not ", value);
         options.pause_at = static_cast<std::uint64_t>(n);
         return true;
     }},

    {"--help", "", OptionGroup::Help, kEveryHost, DOC("what the program is, its options and keys, in 20 lines at most"),
     DOC(R"(What the program is and asks, the options by group and the window's keys, and exit with
status 0.)"),
     nullptr, {}, "-h"},
};
// clang-format on

#undef DOC

// Matches whole names only; shortened ones are unknown. The test for an empty alias keeps an empty
// argument from matching the first entry that has none. The pointer returned leads into the static
// table, so it stays valid and callers can keep it.
const HostOption* FindOption(std::string_view name) {
    for (const HostOption& option : kOptions)
        if (option.name == name || (!option.alias.empty() && option.alias == name))
            return &option;
    return nullptr;
}

// There is no default case, so a compiler that checks switches can point out a host added to the
// enumeration but not here. The last line serves values outside the enumeration.
std::string_view HostName(HostKind kind) {
    switch (kind) {
    case HostKind::Headless: return "--headless";
    case HostKind::Window: return "the window";
    case HostKind::Web: return "the page";
    }
    return "this host";
}

// "--headless", "the window or the page", ...
std::string HostsText(unsigned hosts) {
    // Goes through the hosts in a fixed order, whatever the order of the bits: kWindowHost |
    // kWebHost gives "the window or the page". No bits give an empty text.
    std::string text;
    for (const HostKind kind : {HostKind::Headless, HostKind::Window, HostKind::Web}) {
        if (!(hosts & HostBit(kind)))
            continue;
        if (!text.empty())
            text += " or ";
        text += HostName(kind);
    }
    return text;
}

// Fills lines of at most 79 columns with words, each kept whole (an option and its value are
// one word); the first line begins with first_indent, the others with indent, and the last
// ends when the fill goes.
class LineFill {
public:
    // The start of the line is taken before first_indent is appended, so the indent counts towards
    // the width. first_indent is copied at once, but indent is kept as a view and must outlive the
    // object.
    LineFill(std::string& out, std::string_view first_indent, std::string_view indent)
        : out_(out), indent_(indent), line_start_(out.size()) {
        out_.append(first_indent);
    }
    // Ending the line here means that a fill must be destroyed before anything else is added to
    // the same string. UsageText sees to that with blocks, and with temporaries that end at their
    // semicolon.
    ~LineFill() { out_ += '\n'; }
    // A copy would write to the same string and end its line a second time.
    LineFill(const LineFill&) = delete;
    LineFill& operator=(const LineFill&) = delete;

    void Word(std::string_view word) {
        // The 1 is the blank before the word: on a line of 70 characters a word of 8 still fits
        // (70 + 1 + 8 = 79), and one of 9 starts a new line. A word too long for any line is put
        // on one anyway, since the test is skipped while the line has no word. Lengths are in
        // bytes, which equal columns for ASCII text.
        if (!line_empty_ && out_.size() - line_start_ + 1 + word.size() > kWidth) {
            out_ += '\n';
            line_start_ = out_.size();
            out_.append(indent_);
            line_empty_ = true;
        }
        if (!line_empty_)
            out_ += ' ';
        out_.append(word);
        line_empty_ = false;
    }
    // Each word of a text whose words are parted by blanks.
    void Text(std::string_view text) {
        // Runs of blanks give no empty words: in "a  b" the second round finds a blank at 0 and
        // just drops it. Both uses of min deal with the last word, where find returns npos and
        // there is no blank left to remove.
        while (!text.empty()) {
            const std::size_t blank = std::min(text.find(' '), text.size());
            if (blank > 0)
                Word(text.substr(0, blank));
            text.remove_prefix(std::min(blank + 1, text.size()));
        }
    }

private:
    static constexpr std::size_t kWidth = 79;
    // The caller's string, which may already hold other text; this class appends to it and never
    // clears it.
    std::string& out_;
    std::string_view indent_;
    // An offset rather than a pointer, because the string may move as it grows.
    std::size_t line_start_;
    // True while the line holds no word, even if it holds an indent; it decides both the blank
    // before a word and whether a break is allowed.
    bool line_empty_ = true;
};

// Compares with the table's name, not with what was typed, so an option given by its alias is
// found under its full name.
bool Given(const std::vector<const HostOption*>& given, std::string_view name) {
    for (const HostOption* option : given)
        if (option->name == name)
            return true;
    return false;
}

}  // namespace

// A kind outside the enumeration gives 0, which shares no bit with any entry's hosts, so each
// option given would then be refused.
unsigned HostBit(HostKind kind) {
    switch (kind) {
    case HostKind::Headless: return kHeadlessHost;
    case HostKind::Window: return kWindowHost;
    case HostKind::Web: return kWebHost;
    }
    return 0;
}

// UsageText pads the first text, with two blanks before it and a colon after, to ten columns. It
// can have six letters at most, as "window" has: with seven the colon would touch the first
// option.
OptionGroupName GroupName(OptionGroup group) {
    switch (group) {
    case OptionGroup::Input: return {"input", "Keys and the clock"};
    case OptionGroup::Files: return {"files", "Files"};
    case OptionGroup::Window: return {"window", "The window"};
    case OptionGroup::Pace: return {"pace", "The pace"};
    case OptionGroup::Help: return {"help", "Help"};
    }
    return {"", ""};
}

// The view is onto a constant with static lifetime, so it can be kept for as long as the program
// runs.
std::span<const HostOption> HostOptionTable() {
    return kOptions;
}

// Works in integers throughout, so no speed is rounded. "1.5M" has the unit 1000000: the whole
// part gives 1000000, the decimal 5 counts 100000 each, and the sum is 1500000. Unlike
// ParseDecimal it takes no sign and no exponent. A result of 0 means no limit and comes from
// "full" alone; on failure speed is left as it was.
bool ParseSpeed(std::string_view text, std::uint64_t& speed) {
    if (text == "full") {
        speed = 0;
        return true;
    }
    // The unit's size, and the decimals it can have: a thousand has three, a million six.
    std::uint64_t unit = 1;
    std::size_t unit_decimals = 0;
    // The letters are matched exactly: a "K" or "m" stays in the text and fails below as not a
    // digit. A lone "k" leaves nothing, which the test for an empty whole part refuses.
    if (!text.empty() && (text.back() == 'k' || text.back() == 'M')) {
        unit = text.back() == 'k' ? 1'000 : 1'000'000;
        unit_decimals = text.back() == 'k' ? 3 : 6;
        text.remove_suffix(1);
    }
    // Without a point, find gives npos and the whole part is the entire text. A second point lands
    // among the decimals, where it is refused as not a digit.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Digits are needed on both sides of a point: ".5M" and "5." are refused, "0.5M" is 500000.
    if (whole.empty() || (point != std::string_view::npos && decimals.empty()))
        return false;
    constexpr std::uint64_t kLargest = 1'000'000'000'000;  // a million M
    std::uint64_t value = 0;
    // The limit is tested after each digit, so value is at most 10^12 before the next
    // multiplication and a long row of digits is refused long before it could wrap. Leading zeros
    // do no harm.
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
        // For a k the places run 100, 10, 1, so the fourth decimal would be a fraction of an
        // operation: "1.2500k" is 1250, while "1.2505k" is refused. The continue also keeps place
        // from being divided down to 0.
        if (i >= unit_decimals) {
            if (c != '0')
                return false;
            continue;
        }
        place /= 10;
        value += static_cast<std::uint64_t>(c - '0') * place;
    }
    // Zero is refused because 0 stands for full speed: "0" would otherwise lift the limit. The
    // upper limit is tested again because the unit and the decimals came in after the first test:
    // "2000000M" passes the loop and fails here.
    if (value == 0 || value > kLargest)
        return false;
    speed = value;
    return true;
}

// Builds the help in order: the summary and what the program asks, where it has them, then the
// usage line, the options by group and the window's keys. The whole is returned as one string for
// the caller to print.
std::string UsageText(const ProgramInfo& program) {
    const std::string_view name = program.name;
    // The pointer may be null or lead to an empty text; both count as no summary, which also
    // leaves out the line about the manual at the end.
    const bool has_summary = program.summary && *program.summary;
    std::string text;
    if (has_summary) {
        // The block ends this fill, and with it the line, before the next paragraph is added. Its
        // later lines are indented by two blanks.
        LineFill line(text, "", "  ");
        line.Word(name);
        line.Word("-");
        line.Text(program.summary);
    }
    if (program.asks && *program.asks)
        LineFill(text, "", "").Text(program.asks);
    // The blank line parts the introduction from the usage line, so a program with neither text
    // starts directly with "usage:".
    if (!text.empty())
        text += "\n";
    text.append("usage: ").append(name).append(" [options]\n");
    text += "Runs in a window, or without one with --headless. Options, by group:\n";
    // The groups appear in the order of this list, and inside a group the options keep the order
    // of the table. A new group must be added here too, or its options would be accepted but not
    // listed.
    for (const OptionGroup group : {OptionGroup::Input, OptionGroup::Files, OptionGroup::Window,
                                    OptionGroup::Pace, OptionGroup::Help}) {
        // "  input:" is padded from 8 to 10 characters, the width of the blank indent passed
        // below, so the options line up under each other. The padding is all that parts the title
        // from the first option, as LineFill puts no blank before a line's first word.
        std::string title = "  ";
        title.append(GroupName(group).brief).append(":");
        title.resize(10, ' ');
        LineFill line(text, title, "          ");
        for (const HostOption& option : kOptions) {
            if (option.group != group)
                continue;
            // Name and value go in as one word, so that "--keys SCRIPT" is never split over two
            // lines.
            std::string word(option.name);
            if (!option.value.empty())
                word.append(" ").append(option.value);
            line.Word(word);
        }
    }
    LineFill(text, "", "  ")
        .Text(
            "Window keys: Alt+Enter full screen, Alt+F fit, Alt+P or Pause pause, Alt+N step (Shift: a "
            "hundred), Alt+S snapshot, Alt+R recording, Alt+Minus slower, Alt+Plus faster, Alt+0 full speed, "
            "F1 the keys.");
    // A program with a summary has a manual page: the summary comes from it.
    if (has_summary)
        text.append("See man ").append(name).append(" for every option and key, and the exit statuses.\n");
    return text;
}

// Stops at the first error or at a request for help, in the order of the arguments: an unknown
// option before --help is an error, one after it is never reached. Values are stored as they are
// read, so after an Error options may be partly filled and should not be run on. The caller sets
// the kind of host beforehand; --headless replaces it.
OptionsResult ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
    std::vector<const HostOption*> given;  // in the order given
    const auto was_given = [&given](std::string_view name) { return Given(given, name); };
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool has_inline_value = false;
        // Splits at the first equals sign only, so "--save-dir=a=b" has the value "a=b". Arguments
        // without two leading dashes are not split.
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_inline_value = true;
        }
        // Looks up the name without its inline value, while the error quotes the argument as
        // typed.
        const HostOption* option = FindOption(arg);
        if (!option) {
            error = "unknown option '" + std::string(argv[i]) + "'";
            return OptionsResult::Error;
        }
        // An entry without a take function is the request for help. It comes before the tests of
        // the value and of the combinations, so nothing wrong in those can hide the help.
        if (!option->take)
            return OptionsResult::Help;
        // Tests that an equals sign was there, not that something followed it, so "--headless=" is
        // refused as well.
        if (option->value.empty() && has_inline_value) {
            error = "option " + std::string(arg) + " takes no value";
            return OptionsResult::Error;
        }
        // The next argument is taken whatever it looks like: "--keys --headless" makes
        // "--headless" the script. An inline value may be empty, and it is then left to the take
        // function to judge.
        if (!option->value.empty() && !has_inline_value) {
            if (i + 1 >= argc) {
                error = "option " + std::string(arg) + " needs a value";
                return OptionsResult::Error;
            }
            value = argv[++i];
        }
        // A second value would silently replace the first.
        if (was_given(option->name)) {
            error = std::string(option->name) + " is given twice";
            return OptionsResult::Error;
        }
        // The order of this list decides which option is named when several do not suit the host.
        given.push_back(option);
        if (!option->take(value, options, error))
            return OptionsResult::Error;
    }

    // A replay's keys and clock readings are the journal's.
    if (was_given("--replay") && (was_given("--keys") || was_given("--keys-file") || was_given("--clock") ||
                                  was_given("--clock-step"))) {
        error =
            "--replay takes the keys and the clock from the journal: it goes without --keys, --keys-file, "
            "--clock and --clock-step";
        return OptionsResult::Error;
    }
    // Both options fill the same options.keys.
    if (was_given("--keys") && was_given("--keys-file")) {
        error = "give the key script once, with --keys or --keys-file";
        return OptionsResult::Error;
    }
    // The step moves the simulated clock only; the system's clock has its own pace.
    if (was_given("--clock-step") && !options.clock) {
        error = "--clock-step goes with --clock";
        return OptionsResult::Error;
    }
    // Each option where its host takes it.
    const unsigned host = HostBit(options.kind);
    // With "--fullscreen --headless" the option's hosts hold just the window's bit, so the test
    // gives 0 and the message is "--fullscreen goes with the window, not --headless".
    for (const HostOption* option : given) {
        if (option->hosts & host)
            continue;
        error = !option->refusal.empty()
                    ? std::string(option->refusal)
                    : std::string(option->name) + " goes with " + HostsText(option->hosts) + ", not " +
                          std::string(HostName(options.kind));
        return OptionsResult::Error;
    }
    // The page has no window to size: it fills its room, or not.
    if (options.kind == HostKind::Web && options.scale != 0) {
        error = "--scale " + std::to_string(options.scale) + " sizes a window: the page takes --scale fit";
        return OptionsResult::Error;
    }
    // The last two checks are for headless runs alone. The first asks for the speed's value rather
    // than whether it was given, so --speed full goes with --clock. In the second, --record-limit
    // is the one option of the three that other hosts take, and there it needs no --record.
    const bool headless = options.kind == HostKind::Headless;
    // A simulated clock runs in no time at all: there is no real time to pace a run in.
    if (headless && options.clock && options.speed != 0) {
        error = "--speed paces a run in real time and does not go with --clock";
        return OptionsResult::Error;
    }
    // Headless, nothing but --record records; a window and the page also record on a key.
    if (headless && !was_given("--record") &&
        (was_given("--record-every") || was_given("--record-delay") || was_given("--record-limit"))) {
        error = "--record-every, --record-delay and --record-limit go with --record";
        return OptionsResult::Error;
    }
    return OptionsResult::Run;
}

}  // namespace console
