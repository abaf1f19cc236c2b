// Bad input and host faults through the real program binaries: key scripts and key files,
// snapshot paths that cannot be written, console failures, and signals on a headless run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/graphics.h"
#include "support/test_support.h"

namespace {

using suite_test::RunBinary;
using suite_test::TempPath;

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A control byte between braces once went into the error text as it stood, newline included.
TEST(KeyScriptFaults, ControlByteInAKeyNameGivesAOneLineError) {
    const std::pair<std::string, std::string> cases[] = {
        {"ab{x\ny}", "column 5"},
        {std::string("{\x07", 2) + "}", "column 2"},
        {"1{\x1b[A}", "column 3"},
    };
    for (const auto& [script, column] : cases) {
        const auto run = RunBinary("vortelis/vortelis", {"--headless", "--keys", script});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "vortelis: bad --keys script, " + column +
                               ": only printable ASCII characters may stand in a key name (try --help)\n");
    }
}

// A pause on a simulated clock that stands still can never end: the run stops with a headless
// end instead of spinning for ever, the screen of the frame before the pause kept; with a step
// the clock moves and the same script runs its frames.
TEST(KeyScriptFaults, PauseOnAStillClockEnds) {
    const std::string snapshot = TempPath("still-clock.png");
    auto run = RunBinary("vortelis/vortelis", {"--headless", "--clock", "45000.5", "--keys",
                                               "x1{Enter}{polls:3}x", "--snapshot", snapshot});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(
        run.err,
        "vortelis: the simulated clock stands still while the program waits on it (give --clock-step)\n");
    suite_test::IndexedImage image;
    ASSERT_TRUE(suite_test::ReadIndexedPng(snapshot, image));
    EXPECT_EQ(image.width, 320);
    std::remove(snapshot.c_str());
    run = RunBinary("vortelis/vortelis", {"--headless", "--clock", "45000.5", "--clock-step", "0.25",
                                          "--keys", "x1{Enter}{polls:3}x"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// --keys-file: the script from a file, a final line end dropped.
TEST(KeyScriptFaults, KeysFile) {
    // A script that ends the notice, answers the prompt and ends after the first frame.
    const std::string good = WriteFile("good.keys", "x0{Enter}x\n");
    auto run = RunBinary("vortelis/vortelis", {"--headless", "--clock", "10", "--keys-file", good});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string crlf = WriteFile("crlf.keys", "x0{Enter}x\r\n");
    run = RunBinary("vortelis/vortelis", {"--headless", "--clock", "10", "--keys-file", crlf});
    EXPECT_EQ(run.status, 0) << run.err;
    // Without the final x the script runs out at the first poll after the prompt.
    const std::string short_script = WriteFile("short.keys", "x0{Enter}");
    run = RunBinary("vortelis/vortelis", {"--headless", "--clock", "10", "--keys-file", short_script});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "vortelis: key script exhausted\n");

    const std::string two_lines = WriteFile("two-lines.keys", "x0\n{Enter}x\n");
    const std::string bad_name = WriteFile("bad-name.keys", "x{Entr}");
    const std::string missing = TempPath("missing.keys");
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    };
    const Case cases[] = {
        {{"--headless", "--keys-file", two_lines},
         "vortelis: bad --keys-file script '" + two_lines +
             "', column 3: only printable ASCII characters and {Name} keys may stand in a key script"},
        {{"--headless", "--keys-file", bad_name},
         "vortelis: bad --keys-file script '" + bad_name + "', column 2: unknown key name '{Entr}'"},
        {{"--headless", "--keys-file", missing},
         "vortelis: cannot read --keys-file '" + missing + "': No such file or directory"},
        {{"--headless", "--keys-file", SUITE_BINARY_DIR},
         std::string("vortelis: cannot read --keys-file '") + SUITE_BINARY_DIR + "': Is a directory"},
        {{"--headless", "--keys-file", "/dev/zero"},
         "vortelis: --keys-file '/dev/zero' is larger than 1 MiB"},
        {{"--headless", "--keys-file"}, "vortelis: option --keys-file needs a value"},
        {{"--headless", "--keys", "x", "--keys-file", good},
         "vortelis: give the key script once, with --keys or --keys-file"},
        {{"--keys-file", good}, "vortelis: --keys-file goes with --headless, not the window"},
    };
    for (const Case& c : cases) {
        run = RunBinary("vortelis/vortelis", c.args);
        EXPECT_EQ(run.status, 2) << c.first_line;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.first_line + " (try --help)\n");
    }
    const auto help = RunBinary("vortelis/vortelis", {"--help"});
    EXPECT_NE(help.out.find("--keys-file FILE"), std::string::npos);
    for (const std::string& path : {good, crlf, short_script, two_lines, bad_name})
        std::remove(path.c_str());
}

// Option values out of range, not numbers at all, or not finite: one line, and the usage only
// with --help.
TEST(OptionFaults, ValuesOutOfRange) {
    const std::string kSpeedNeeds =
        "--speed needs a whole number of operations a second from 1 to 1000000M, such as 900, 250k or 1.5M "
        "(k thousands, M millions), or full; not ";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--headless", "--clock", "nan"},
         "--clock needs seconds since midnight from 0 to below 86400, not 'nan'"},
        {{"--headless", "--clock", "inf"},
         "--clock needs seconds since midnight from 0 to below 86400, not 'inf'"},
        {{"--headless", "--clock", "0", "--clock-step", "nan"},
         "--clock-step needs a number of seconds above 0 and below one day, not 'nan'"},
        {{"--scale", "0"}, "--scale needs a whole number from 1 to 16, or fit, not '0'"},
        {{"--scale", "17"}, "--scale needs a whole number from 1 to 16, or fit, not '17'"},
        {{"--scale", "1.5"}, "--scale needs a whole number from 1 to 16, or fit, not '1.5'"},
        {{"--headless", "--record", "r.gif", "--record-every", "0"},
         "--record-every needs a whole number of polls of at least 1, not '0'"},
        {{"--headless", "--record", "r.gif", "--record-delay", "65536"},
         "--record-delay needs a whole number of hundredths from 1 to 65535, not '65536'"},
        {{"--headless", "--record", "r.gif", "--record-limit", "0"},
         "--record-limit needs seconds from 0.01 to 10000000, not '0'"},
        {{"--speed", "0"}, kSpeedNeeds + "'0'"},
        {{"--speed", "-250k"}, kSpeedNeeds + "'-250k'"},
        {{"--speed", "fast"}, kSpeedNeeds + "'fast'"},
        {{"--speed=99999999999999999999"}, kSpeedNeeds + "'99999999999999999999'"},
        {{"--headless", "--speed", "1000001M"}, kSpeedNeeds + "'1000001M'"},
        {{"--speed", "1.2345k"}, kSpeedNeeds + "'1.2345k'"},
        {{"--aspect", "wide"}, "--aspect needs 4:3 or square, not 'wide'"},
        {{"--pause-at", "0"}, "--pause-at needs a whole number of key polls of at least 1, not '0'"},
        {{"--headless", "--pause-at", "-3"},
         "--pause-at needs a whole number of key polls of at least 1, not '-3'"},
        {{"--pause-at", "12.5"}, "--pause-at needs a whole number of key polls of at least 1, not '12.5'"},
        {{"--pause-at=frame"}, "--pause-at needs a whole number of key polls of at least 1, not 'frame'"},
        {{"--headless", "--clock", "100", "--speed", "2M"},
         "--speed paces a run in real time and does not go with --clock"},
    };
    for (const auto& [args, message] : cases) {
        const auto run = RunBinary("vortelis/vortelis", args);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_EQ(run.err, "vortelis: " + message + " (try --help)\n");
    }
}

bool g_body_ran = false;
void MarkRun() {
    g_body_ran = true;
}

// A snapshot path that cannot be opened: one line naming the path, status 2, and the program's
// steps never start.
TEST(SnapshotFaults, PathThatCannotBeOpened) {
    const std::string no_dir = TempPath("no-such-dir") + "/v.png";
    const std::string folder = TempPath("folder.png");
    mkdir(folder.c_str(), 0755);
    const std::pair<std::string, std::string> cases[] = {
        {no_dir, "No such file or directory"},
        {folder, "Is a directory"},
    };
    for (const auto& [path, why] : cases) {
        const std::string expected = "vortelis: cannot write snapshot '" + path + "': " + why + "\n";
        const auto run =
            RunBinary("vortelis/vortelis", {"--headless", "--keys", "x0{Enter}x", "--snapshot", path});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, expected);
        EXPECT_EQ(run.out, "");

        g_body_ran = false;
        const auto in_process = suite_test::RunHeadless("vortelis", MarkRun, {"--snapshot", path});
        EXPECT_EQ(in_process.status, 2);
        EXPECT_FALSE(g_body_ran) << path;
    }
    rmdir(folder.c_str());
}

// When the run cannot start after the snapshot file was opened (here the recording's path is
// bad), no empty snapshot file is left behind.
TEST(SnapshotFaults, NoEmptyFileWhenTheRunCannotStart) {
    const std::string png = TempPath("never.png");
    const std::string gif = TempPath("no-such-dir") + "/r.gif";
    const auto run =
        RunBinary("vortelis/vortelis", {"--headless", "--keys", "x", "--snapshot", png, "--record", gif});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(FirstLine(run.err),
              "vortelis: cannot write recording '" + gif + "': No such file or directory");
    EXPECT_FALSE(Exists(png));
    std::remove(png.c_str());
}

// The one console failure a program can reach: charges whose product leaves the single range.
// The message alone on standard error, status 1, and the snapshot shows the screen as the
// failure left it: the text mode with the second prompt and its answer on row 8.
TEST(ConsoleFailures, OverflowInTheBinaryStillWritesTheSnapshot) {
    const std::string png = TempPath("overflow.png");
    const auto run = RunBinary("talviren/talviren", {"--headless", "--clock", "3600", "--keys",
                                                     "1e30{Enter}1e30{Enter}", "--snapshot", png});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "talviren: Overflow\n");
    EXPECT_EQ(run.out, "");
    suite_test::IndexedImage image;
    ASSERT_TRUE(suite_test::ReadIndexedPng(png, image));
    std::remove(png.c_str());
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    auto lit_in_row = [&](int row) {
        int lit = 0;
        for (int y = (row - 1) * 16; y < row * 16; ++y)
            for (int x = 0; x < 640; ++x)
                lit += image.at(x, y) != 0;
        return lit;
    };
    EXPECT_GT(lit_in_row(3), 0);  // the title
    EXPECT_GT(lit_in_row(6), 0);  // first prompt and answer
    EXPECT_GT(lit_in_row(8), 0);  // second prompt and answer
    for (int row = 9; row <= 25; ++row)
        EXPECT_EQ(lit_in_row(row), 0) << row;
}

// Lines whose ends map some 1e37 pixels away (a window a few 1e-35 units wide): the cut
// points at the viewport's edges lose all pixel precision, and once came back some 1e21
// pixels off, beyond the range of a long (found by the console_ops fuzz target). The line must
// be drawn from the viewport's own pixels, in bounded time, and nothing outside it touched.
TEST(ConsoleFaults, LineWithEndsFarBeyondTheScreen) {
    struct Case {
        bool viewport;
        float wx1, wy1, wx2, wy2;
        float x1, y1, x2, y2;
    };
    const Case cases[] = {
        {false, -3.7649741e-35f, 14045, 0, -700.25f, 5, 262, -4394, -4394},
        {true, -3.7649741e-35f, 14045, 0, -700.25f, 5, 262, -4394, -4394},
        {true, 0, 0, 1e-30f, 1, 1, 0.25f, -1, 0.75f},
        {true, 0, 0, 1e-30f, 1e-30f, 3e38f, -3e38f, -3e38f, 3e38f},
    };
    for (const Case& c : cases) {
        console::detail::ResetConsole();
        console::SetScreenMode(12);
        if (c.viewport)
            console::SetViewport(100, 100, 300, 200, 0, 14);
        console::SetWorldWindow(c.wx1, c.wy1, c.wx2, c.wy2);
        const std::vector<std::uint8_t> before = suite_test::ScreenPixels();
        EXPECT_EQ(suite_test::FailureOf([&] { console::DrawLine(c.x1, c.y1, c.x2, c.y2, 4); }), "");
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (!console::detail::ViewRect().Contains(x, y)) {
                    ASSERT_EQ(suite_test::Pixel(x, y), before[static_cast<std::size_t>(y * 640 + x)])
                        << x << ", " << y;
                }
            }
        }
    }
}

struct SignalledRun {
    int status = -1;
    std::string err;
};

// Starts a long headless vortelis run, sends the signal once the run has begun, waits.
SignalledRun RunAndSignal(int signal_number, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--headless", "--clock", "100", "--keys", "x0{Enter}{polls:99999999999}x"};
    args.insert(args.end(), extra.begin(), extra.end());
    suite_test::RunningBinary program("vortelis/vortelis", args);
    SignalledRun run;
    if (!program.started())
        return run;
    program.WaitUntilCatching(signal_number);
    // Let it get into its frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    program.Signal(signal_number);
    const suite_test::ProcessRun ended = program.Wait();
    run.status = ended.status;
    run.err = ended.err;
    return run;
}

// SIGINT and SIGTERM end a headless run at its next service point: exit status 128 + signal
// (as a shell reports a process killed by it), nothing on standard error, and the snapshot of
// the screen at that moment and the recording written whole.
TEST(Signals, EndAHeadlessRunWithItsSnapshot) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        const std::string png = TempPath("signal.png");
        const SignalledRun run = RunAndSignal(signal_number, {"--snapshot", png});
        EXPECT_EQ(run.status, 128 + signal_number);
        EXPECT_EQ(run.err, "");
        suite_test::IndexedImage image;
        ASSERT_TRUE(suite_test::ReadIndexedPng(png, image)) << signal_number;
        std::remove(png.c_str());
        EXPECT_EQ(image.width, 320);
        EXPECT_EQ(image.height, 200);
        int border = 0;  // vortelis's yellow viewport border
        for (const std::uint8_t p : image.pixels)
            border += p == 14;
        EXPECT_GT(border, 0);
    }
    EXPECT_EQ(RunAndSignal(SIGTERM, {}).status, 128 + SIGTERM);

    // A recording is finished too: it ends with the GIF trailer.
    const std::string gif = TempPath("signal.gif");
    EXPECT_EQ(RunAndSignal(SIGTERM, {"--record", gif}).status, 128 + SIGTERM);
    std::ifstream in(gif, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(gif.c_str());
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(bytes.back(), ';');
}

}  // namespace
