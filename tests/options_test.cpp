// The host options as the option table declares them: what each host refuses, in one line and
// before anything is written; what --help says of them; and what the parser takes.
#include "run/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/argv.h"
#include "support/test_support.h"

namespace {

using suite_test::Listing;

using Folder = suite_test::ScratchFolder;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Options that cannot apply where the program runs, or that would do nothing or hang: each is
// refused by the binary in one line, with the usage error's status, before any file is made.
TEST(OptionTable, RefusedWhereTheyCannotApplyInOneLineAndNothingWritten) {
    const Folder folder;
    const std::string kTooSmall =
        " is too small to move the clock: a step needs more than 2^-37 s (about 7.3e-12)";
    const std::string kStepNeeds = "--clock-step needs a number of seconds above 0 and below one day, not ";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        // The window's options do nothing without one.
        {{"--headless", "--scale", "2"}, "--scale goes with the window or the page, not --headless"},
        {{"--headless", "--scale", "fit"}, "--scale goes with the window or the page, not --headless"},
        {{"--headless", "--fullscreen"}, "--fullscreen goes with the window, not --headless"},
        {{"--aspect", "square", "--headless"}, "--aspect goes with the window or the page, not --headless"},
        {{"--headless", "--save-dir", folder.path}, "--save-dir goes with the window, not --headless"},
        // And the headless host's in a window.
        {{"--keys", "x"}, "--keys goes with --headless, not the window"},
        {{"--record", folder / "r.gif", "--record-every", "2"},
         "--record-every goes with --headless, not the window"},
        {{"--record", folder / "r.gif", "--record-delay", "2"},
         "--record-delay goes with --headless, not the window"},
        // A clock step that runs the clock back, stands it still, or cannot move it: the wait
        // of 1e-13 once never ended.
        {{"--headless", "--clock", "45000.5", "--clock-step", "-5"}, kStepNeeds + "'-5'"},
        {{"--headless", "--clock", "45000.5", "--clock-step", "0"}, kStepNeeds + "'0'"},
        {{"--headless", "--clock", "45000.5", "--clock-step", "-1e-13"}, kStepNeeds + "'-1e-13'"},
        {{"--headless", "--clock", "45000.5", "--clock-step", "1e-13", "--keys", "x0.5{Enter}{polls:3}x"},
         "--clock-step '1e-13'" + kTooSmall},
        {{"--headless", "--clock", "1", "--clock-step", "7.2759576141834259e-12"},
         "--clock-step '7.2759576141834259e-12'" + kTooSmall},
        // The step moves the simulated clock only.
        {{"--headless", "--clock-step", "0.01"}, "--clock-step goes with --clock"},
        {{"--clock-step", "1"}, "--clock-step goes with --clock"},
        // A repeated option would silently take its last value.
        {{"--headless", "--speed", "1k", "--speed", "2k"}, "--speed is given twice"},
        {{"--headless", "--headless"}, "--headless is given twice"},
        {{"--headless", "--keys", "x", "--keys=y"}, "--keys is given twice"},
        {{"--headless", "--clock", "1", "--clock=2"}, "--clock is given twice"},
        {{"--headless", "--snapshot", folder / "a.png", "--snapshot", folder / "b.png"},
         "--snapshot is given twice"},
        // Headless, the recording's options go with --record.
        {{"--headless", "--record-limit", "3"},
         "--record-every, --record-delay and --record-limit go with --record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--journal", folder / "run.journal"});
        if (c.message.find("--snapshot") == std::string::npos)
            args.insert(args.end(), {"--snapshot", folder / "run.png"});
        const auto run = suite_test::RunBinary("vortelis/vortelis", args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "vortelis: " + c.message + " (try --help)\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Listing(folder.path), std::set<std::string>{});
    }
}

// A --save-dir that names no folder to write into is refused when the window would open, before
// it does (and so with or without a display), in one line and before any file is made.
TEST(OptionTable, ASaveFolderMustBeThere) {
    if (!SUITE_WINDOW_HOST_BUILT)
        GTEST_SKIP() << "the window's folder is looked for by the window host, which this build has not";
    const Folder folder, saves;
    std::ofstream(saves / "a file") << "";
    const struct {
        std::string value, message;
    } cases[] = {
        {saves / "none", "--save-dir '" + (saves / "none") + "': No such file or directory"},
        {saves / "a file", "--save-dir '" + (saves / "a file") + "' is not a folder"},
    };
    for (const auto& c : cases) {
        const auto run = suite_test::RunBinary(
            "vortelis/vortelis",
            {"--save-dir", c.value, "--journal", folder / "run.journal", "--snapshot", folder / "run.png"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "vortelis: " + c.message + "\n");
        EXPECT_EQ(Listing(folder.path), std::set<std::string>{});
    }
}

// What the parser takes: each host takes the options the table gives it.
TEST(OptionTable, EachHostTakesItsOwnOptions) {
    struct Case {
        console::HostKind host;
        std::vector<std::string> args;
        console::OptionsResult result;
        std::string error;
    };
    using console::HostKind;
    using console::OptionsResult;
    const Case cases[] = {
        {HostKind::Window, {"--scale", "2", "--fullscreen", "--aspect", "square"}, OptionsResult::Run, ""},
        // A window and the page limit their own recordings (Alt+R, Record) with it.
        {HostKind::Window, {"--record-limit", "3"}, OptionsResult::Run, ""},
        {HostKind::Web, {"--record-limit", "3", "--aspect", "square"}, OptionsResult::Run, ""},
        {HostKind::Window, {"--clock", "86399", "--clock-step", "7.3e-12"}, OptionsResult::Run, ""},
        {HostKind::Window,
         {"--speed", "1.5M", "--journal", "a.journal", "--replay", "b.journal"},
         OptionsResult::Run,
         ""},
        // The page writes no files of its own, and has no window to scale or fill.
        {HostKind::Web,
         {"--snapshot", "s.png"},
         OptionsResult::Error,
         "--snapshot and --record write no files in the browser: the page's Snapshot and Record download "
         "them"},
        {HostKind::Web,
         {"--record", "r.gif"},
         OptionsResult::Error,
         "--snapshot and --record write no files in the browser: the page's Snapshot and Record download "
         "them"},
        {HostKind::Web,
         {"--scale", "2"},
         OptionsResult::Error,
         "--scale 2 sizes a window: the page takes --scale fit"},
        {HostKind::Web, {"--scale", "fit", "--aspect", "square"}, OptionsResult::Run, ""},
        {HostKind::Window, {"--scale", "fit"}, OptionsResult::Run, ""},
        {HostKind::Web,
         {"--fullscreen"},
         OptionsResult::Error,
         "--fullscreen goes with the window, not the page"},
        {HostKind::Web, {"--keys", "x"}, OptionsResult::Error, "--keys goes with --headless, not the page"},
        {HostKind::Web,
         {"--save-dir", "x"},
         OptionsResult::Error,
         "--save-dir goes with the window, not the page"},
        {HostKind::Window, {"--save-dir", ""}, OptionsResult::Error, "--save-dir needs a folder"},
        // --help ends the parsing where it stands, under either name.
        {HostKind::Window, {"--help", "--bogus"}, OptionsResult::Help, ""},
        {HostKind::Window, {"-h"}, OptionsResult::Help, ""},
        {HostKind::Window, {"--bogus", "--help"}, OptionsResult::Error, "unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"p"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args[1]);
        std::vector<char*> argv = suite_test::ArgvOf(args);
        console::HostOptions options;
        options.kind = c.host;
        std::string error;
        EXPECT_EQ(console::ParseHostOptions(static_cast<int>(args.size()), argv.data(), options, error),
                  c.result);
        EXPECT_EQ(error, c.error);
    }
}

// --help in at most 20 lines: what the program is, what it asks and what ends it, every option
// of the table by group, the window's keys, and the manual page for the rest.
TEST(OptionTable, HelpIsTwentyLinesAtMostAndNamesEveryOption) {
    for (const char* name : {"vortelis", "maredune", "talviren", "quensari", "pelloran"}) {
        SCOPED_TRACE(name);
        const auto help = suite_test::RunBinary(std::string(name) + "/" + name, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        const std::vector<std::string> lines = Lines(help.out);
        EXPECT_LE(lines.size(), 20u) << help.out;
        for (const std::string& line : lines)
            EXPECT_LE(line.size(), 79u) << line;
        EXPECT_TRUE(help.out.find("key ends it ") != std::string::npos ||
                    help.out.find("key ends it.") != std::string::npos)
            << help.out;
        for (const console::HostOption& option : console::HostOptionTable()) {
            std::string usage(option.name);
            if (!option.value.empty())
                usage.append(" ").append(option.value);
            EXPECT_NE(help.out.find(usage), std::string::npos) << usage;
        }
        for (const char* group : {"  input:", "  files:", "  window:", "  pace:"})
            EXPECT_NE(help.out.find(group), std::string::npos) << group;
        for (const char* key : {"Alt+Enter", "Alt+P", "Alt+S", "Alt+R", "Alt+Minus", "Alt+Plus", "Alt+0"})
            EXPECT_NE(help.out.find(key), std::string::npos) << key;
        EXPECT_NE(help.out.find("See man " + std::string(name) + " "), std::string::npos);
    }
}

}  // namespace
