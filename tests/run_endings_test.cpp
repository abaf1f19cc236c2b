// Every way a run can end, through the binaries, in one table: its own end, a console failure,
// the key script's end, each signal that ends a process (sent by another process), SIGKILL,
// standard output, error or all three closed, standard error a broken pipe, a file size limit
// with SIGXFSZ caught or ignored, the ends before the run (a path that cannot be written, an
// unknown option, one file named twice, no display), and in a window under Xvfb: its own end,
// signals, SIGKILL, the X server killed, the window's connection killed, the window destroyed
// by another client.
//
// Each run finds an old snapshot, recording and journal at its targets. Afterwards each is
// byte for byte the old file or a whole new one, nothing else is in the folder but the journal
// a run killed outright leaves (FILE.journal.partial, which replays to its cut), and the
// status and the lines on standard error are the documented ones.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run/journal.h"
#include "support/gif_reader.h"
#include "support/test_support.h"
#include "support/x_server.h"

namespace {

using namespace std::chrono_literals;
using suite_test::ProcessRun;
using suite_test::RunningBinary;
using suite_test::ScratchFolder;
using suite_test::SlurpFile;

// Where a case runs: with or without an X server of its own.
enum class Where { Plain, Xvfb };
enum class End {
    Itself,            // the key script, a key typed into the window, or a refusal before the run
    Signal,            // the case's signal, from another process while the run goes on
    XServerKilled,     // the X server ended under the window
    ConnectionKilled,  // xdotool windowkill: the X server closes the window's connection
    WindowDestroyed,   // another client destroys the window (XDestroyWindow)
};
enum class After { Old, New };  // what a target holds once the run is over

struct Case {
    const char* name;
    Where where;
    End end;
    int signal;
    int status;  // the exit status; 1000 + N for a process killed by signal N
    // Standard error: the whole of it, or its beginning where it ends in '*'; "-" where it is
    // a broken pipe.
    std::string errors;
    After snapshot, recording, journal;
    // The arguments (SNAPSHOT, RECORDING, JOURNAL and ALIAS, a link to the snapshot, stand for
    // the targets); empty: the run of vortelis with all three outputs, until the end.
    std::vector<std::string> args = {};
    suite_test::StartOptions start = {};
    const char* program = "vortelis";
    const char* keys = "x0{Enter}{polls:99999999999}x";  // headless, without args of its own
};

// vortelis's key scripts: 40 frames and its own end (a recording of some 50 KB, a snapshot of
// a few KB, a journal of a few hundred bytes); 200 frames and the script's end.
constexpr const char* kOwnEnd = "x0{Enter}{polls:40}x";
constexpr const char* kScriptEnd = "x0{Enter}{polls:200}";

// clang-format off
std::vector<Case> Cases() {
    const std::vector<std::string> window_run = {"--snapshot", "SNAPSHOT", "--record", "RECORDING", "--journal",
                                                 "JOURNAL"};
    std::vector<Case> cases = {
        {"its own end", Where::Plain, End::Itself, 0, 0, "", After::New, After::New, After::New, {}, {}, "vortelis",
         kOwnEnd},
        {"the end of the key script", Where::Plain, End::Itself, 0, 3, "vortelis: key script exhausted\n", After::New,
         After::New, After::New, {}, {}, "vortelis", kScriptEnd},
        {"a console failure", Where::Plain, End::Itself, 0, 1, "talviren: Overflow\n", After::New, After::New,
         After::New,
         {"--headless", "--clock", "3600", "--keys", "1e30{Enter}1e30{Enter}", "--snapshot", "SNAPSHOT", "--record",
          "RECORDING", "--journal", "JOURNAL"},
         {}, "talviren"},
    };
    struct Named {
        const char* name;
        int number;
    };
    const Named signals[] = {
        {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},   {"SIGPIPE", SIGPIPE},
        {"SIGXFSZ", SIGXFSZ},     {"SIGXCPU", SIGXCPU},     {"SIGUSR1", SIGUSR1},   {"SIGUSR2", SIGUSR2},
        {"SIGALRM", SIGALRM},     {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},   {"SIGTERM", SIGTERM},
        {"SIGIO", SIGIO},         {"SIGPWR", SIGPWR},       {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", SIGRTMIN},
        {"SIGRTMAX", SIGRTMAX},
    };
    for (const Named& s : signals)
        cases.push_back({s.name, Where::Plain, End::Signal, s.number, 128 + s.number, "", After::New, After::New,
                         After::New});
    // At the notices, which write text again and again until a key: each unit costs microseconds
    // there, and the signal once waited for seconds of them.
    for (const char* program : {"vortelis", "maredune"})
        cases.push_back({program == std::string("vortelis") ? "SIGTERM at vortelis's notice" : "SIGTERM at maredune's notice",
                         Where::Plain, End::Signal, SIGTERM, 143, "", After::New, After::New, After::New, {}, {},
                         program, "{polls:99999999999}x"});
    const std::vector<Case> more = {
        // Killed outright: no file is touched, and the journal so far is left beside its target.
        {"SIGKILL", Where::Plain, End::Signal, SIGKILL, 1000 + SIGKILL, "", After::Old, After::Old, After::Old},
        {"standard output closed", Where::Plain, End::Itself, 0, 3, "vortelis: key script exhausted\n", After::New,
         After::New, After::New, {}, {{}, -1, false, {1}}, "vortelis", kScriptEnd},
        {"standard error closed", Where::Plain, End::Itself, 0, 3, "", After::New, After::New, After::New, {},
         {{}, -1, false, {2}}, "vortelis", kScriptEnd},
        {"standard input, output and error closed", Where::Plain, End::Itself, 0, 3, "", After::New, After::New,
         After::New, {}, {{}, -1, false, {0, 1, 2}}, "vortelis", kScriptEnd},
        // Only the message that cannot reach the pipe is lost.
        {"standard error a broken pipe", Where::Plain, End::Itself, 0, 3, "-", After::New, After::New, After::New, {},
         {{}, -1, false, {}, true}, "vortelis", kScriptEnd},
        {"SIGPIPE from another process, standard error a broken pipe", Where::Plain, End::Signal, SIGPIPE,
         128 + SIGPIPE, "-", After::New, After::New, After::New, {}, {{}, -1, false, {}, true}},
        // The recording grows past the limit; the kernel's SIGXFSZ for the write, caught by the
        // run or ignored, ends nothing: the write fails, in one line.
        {"a file size limit, SIGXFSZ ignored", Where::Plain, End::Itself, 0, 2,
         "vortelis: cannot write recording 'RECORDING': File too large\n", After::New, After::Old, After::New, {},
         {{}, 20000, false}, "vortelis", kOwnEnd},
        {"a file size limit, SIGXFSZ caught", Where::Plain, End::Itself, 0, 2,
         "vortelis: cannot write recording 'RECORDING': File too large\n", After::New, After::Old, After::New, {},
         {{}, 20000, true}, "vortelis", kOwnEnd},
        // Ends before the run: nothing is written.
        {"a recording that cannot be written", Where::Plain, End::Itself, 0, 2,
         "quensari: cannot write recording '/nonexistent/x.gif': No such file or directory\n", After::Old, After::Old,
         After::Old,
         {"--headless", "--snapshot", "SNAPSHOT", "--record", "/nonexistent/x.gif", "--journal", "JOURNAL", "--keys",
          "50{Enter}x"},
         {}, "quensari"},
        {"an unknown option", Where::Plain, End::Itself, 0, 2, "vortelis: unknown option '--bogus' (try --help)\n",
         After::Old, After::Old, After::Old,
         {"--headless", "--snapshot", "SNAPSHOT", "--record", "RECORDING", "--journal", "JOURNAL", "--bogus"}},
        {"one file named twice", Where::Plain, End::Itself, 0, 2,
         "vortelis: --snapshot and --record name the same file 'SNAPSHOT'\n", After::Old, After::Old, After::Old,
         {"--headless", "--snapshot", "SNAPSHOT", "--record", "ALIAS", "--journal", "JOURNAL", "--keys", kOwnEnd}},
        {"no display", Where::Plain, End::Itself, 0, 2,
         SUITE_WINDOW_HOST_BUILT ? "vortelis: cannot open a window: no display is available*"
                                 : "vortelis: this build has no window host; run with --headless\n",
         After::Old, After::Old, After::Old, window_run, {{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}}},
        // In a window on the X server; vortelis draws its frames when the ending comes.
        {"window: its own end (a key)", Where::Xvfb, End::Itself, 0, 0, "", After::New, After::New, After::New,
         window_run},
        {"window: SIGINT", Where::Xvfb, End::Signal, SIGINT, 130, "", After::New, After::New, After::New, window_run},
        {"window: SIGHUP", Where::Xvfb, End::Signal, SIGHUP, 129, "", After::New, After::New, After::New, window_run},
        {"window: SIGTERM", Where::Xvfb, End::Signal, SIGTERM, 143, "", After::New, After::New, After::New,
         window_run},
        {"window: SIGKILL", Where::Xvfb, End::Signal, SIGKILL, 1000 + SIGKILL, "", After::Old, After::Old, After::Old,
         window_run},
        {"window: the X server killed", Where::Xvfb, End::XServerKilled, 0, 2, "vortelis: the display closed\n",
         After::New, After::New, After::New, window_run},
        {"window: its connection killed (xdotool windowkill)", Where::Xvfb, End::ConnectionKilled, 0, 2,
         "vortelis: the display closed\n", After::New, After::New, After::New, window_run},
        {"window: destroyed by another client", Where::Xvfb, End::WindowDestroyed, 0, 2,
         "vortelis: the window was destroyed\n", After::New, After::New, After::New, window_run},
        {"window: standard error closed, its own end", Where::Xvfb, End::Itself, 0, 0, "", After::New, After::New,
         After::New, window_run, {{}, -1, false, {2}}},
        {"window: standard input, output and error closed, the X server killed", Where::Xvfb, End::XServerKilled, 0,
         2, "", After::New, After::New, After::New, window_run, {{}, -1, false, {0, 1, 2}}},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}
// clang-format on

class RunEndings : public testing::TestWithParam<Case> {};

// The user's old files at the three targets, and a link to the snapshot.
struct Targets {
    ScratchFolder folder;
    const std::string old_png = "old snapshot, not a PNG at all", old_gif = "old recording",
                      old_journal = "old journal, not one at all\n";
    std::string snapshot = folder.path + "/keep.png", recording = folder.path + "/old.gif",
                journal = folder.path + "/run.journal", alias = folder.path + "/alias.gif";
    Targets() {
        Spit(snapshot, old_png);
        Spit(recording, old_gif);
        Spit(journal, old_journal);
        symlink("keep.png", alias.c_str());
    }
    static void Spit(const std::string& path, const std::string& bytes) {
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    std::string Fill(std::string text) const {
        const std::pair<const char*, const std::string*> names[] = {
            {"SNAPSHOT", &snapshot}, {"RECORDING", &recording}, {"JOURNAL", &journal}, {"ALIAS", &alias}};
        for (const auto& [name, path] : names)
            for (std::size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, std::string(name).size(), *path);
        return text;
    }
};

// The process's end within the time given, or a kill and a failure: no ending may hang.
ProcessRun EndOf(RunningBinary& program, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (program.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (program.Running()) {
        ADD_FAILURE() << "the run did not end within " << within.count() << " s";
        program.Signal(SIGKILL);
    }
    return program.Wait();
}

// Another client of the X server destroys the window: XDestroyWindow through the X library,
// as any program may.
bool DestroyWindow(const std::string& display, const std::string& window) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib)
        return false;
    using Open = void* (*)(const char*);
    using Destroy = int (*)(void*, unsigned long);
    using Sync = int (*)(void*, int);
    using Close = int (*)(void*);
    const auto open = reinterpret_cast<Open>(dlsym(xlib, "XOpenDisplay"));
    const auto destroy = reinterpret_cast<Destroy>(dlsym(xlib, "XDestroyWindow"));
    const auto sync = reinterpret_cast<Sync>(dlsym(xlib, "XSync"));
    const auto close = reinterpret_cast<Close>(dlsym(xlib, "XCloseDisplay"));
    void* connection = open && destroy && sync && close ? open(display.c_str()) : nullptr;
    if (connection) {
        destroy(connection, std::stoul(window));
        sync(connection, 0);
        close(connection);
    }
    dlclose(xlib);
    return connection != nullptr;
}

bool IsCompletePng(const std::string& path) {
    suite_test::IndexedImage image;
    return suite_test::ReadIndexedPng(path, image) && image.width > 0;
}

bool IsCompleteGif(const std::string& path) {
    const std::string bytes = SlurpFile(path);
    return bytes.size() > 6 && bytes.substr(0, 6) == "GIF89a" && bytes.back() == ';' &&
           suite_test::Decode(path).ok;
}

// A whole journal of program, ended with status.
bool IsWholeJournal(const std::string& path, const char* program, int status) {
    console::Journal journal;
    std::string error;
    return console::ReadJournalFile(path, program, journal, error) && journal.end &&
           journal.end->status == status;
}

TEST_P(RunEndings, EveryOldFileIsKeptOrReplacedWholeAndNothingElseIsLeft) {
    const Case& c = GetParam();
    const Targets targets;
    std::vector<std::string> args = c.args;
    if (args.empty())
        args = {"--headless", "--clock",  "45000.5",   "--keys",    c.keys,   "--snapshot",
                "SNAPSHOT",   "--record", "RECORDING", "--journal", "JOURNAL"};
    for (std::string& arg : args)
        arg = targets.Fill(arg);
    // A run killed outright has written its journal so far: twice a second, at least.
    const auto before_signal = c.signal == SIGKILL ? 1300ms : 200ms;

    ProcessRun run;
    // From the ending's cause (the signal, the server's end) to the end of the process.
    auto caused = std::chrono::steady_clock::now();
    if (c.where == Where::Plain) {
        RunningBinary program(std::string(c.program) + "/" + c.program, args, c.start);
        if (c.end == End::Signal) {
            ASSERT_TRUE(program.WaitUntilCatching(SIGTERM));
            std::this_thread::sleep_for(before_signal);
            caused = std::chrono::steady_clock::now();
            program.Signal(c.signal);
        }
        run = EndOf(program, 30s);
    } else {
        if (!SUITE_WINDOW_HOST_BUILT)
            GTEST_SKIP() << "a build without the window host";
        REQUIRE_XVFB(server);
        suite_test::WindowProgram program(server, targets.folder, c.program, args, {}, c.start);
        ASSERT_TRUE(program.has_window()) << program.missing();
        program.Type("x");  // the notice's key
        std::this_thread::sleep_for(300ms);
        program.Type("0");
        program.Keys("Return");
        std::this_thread::sleep_for(500ms);  // frames
        if (c.end == End::Signal)
            std::this_thread::sleep_for(before_signal);
        caused = std::chrono::steady_clock::now();
        switch (c.end) {
        case End::Itself: program.Type("x"); break;
        case End::Signal: program.run().Signal(c.signal); break;
        case End::XServerKilled: server.Kill(); break;
        case End::ConnectionKilled: ASSERT_TRUE(server.XdoDid("windowkill " + program.window())); break;
        case End::WindowDestroyed: ASSERT_TRUE(DestroyWindow(server.display(), program.window())); break;
        }
        run = EndOf(program.run(), 30s);
    }

    EXPECT_EQ(run.status, c.status) << run.err;
    // Taken at once: well within 100 ms as measured (tools/signal-latency); the bound here
    // leaves room for a loaded machine and the final writing of the files.
    if (c.end != End::Itself) {
        EXPECT_LT(std::chrono::steady_clock::now() - caused, 2s) << "the run took long to end";
    }
    const std::string errors = targets.Fill(c.errors);
    if (c.errors == "-") {
    } else if (!errors.empty() && errors.back() == '*') {
        EXPECT_EQ(run.err.substr(0, errors.size() - 1), errors.substr(0, errors.size() - 1)) << run.err;
    } else {
        EXPECT_EQ(run.err, errors);
    }
    const int journal_status = c.status;
    if (c.snapshot == After::Old)
        EXPECT_EQ(SlurpFile(targets.snapshot), targets.old_png);
    else
        EXPECT_TRUE(IsCompletePng(targets.snapshot)) << "the snapshot";
    if (c.recording == After::Old)
        EXPECT_EQ(SlurpFile(targets.recording), targets.old_gif);
    else
        EXPECT_TRUE(IsCompleteGif(targets.recording)) << "the recording";
    if (c.journal == After::Old)
        EXPECT_EQ(SlurpFile(targets.journal), targets.old_journal);
    else
        EXPECT_TRUE(IsWholeJournal(targets.journal, c.program,
                                   journal_status == 2 && c.end == End::Itself
                                       ? 0  // a file's failure after a normal end
                                       : journal_status))
            << SlurpFile(targets.journal);

    std::set<std::string> expected = {"alias.gif", "keep.png", "old.gif", "run.journal"};
    const bool killed = c.signal == SIGKILL;
    if (killed)
        expected.insert("run.journal.partial");
    EXPECT_EQ(targets.folder.Files(), expected) << "a temporary file was left behind, or a file is missing";
    if (killed) {
        // The journal so far replays to where the run had got at its last write.
        const std::string partial = targets.folder.path + "/run.journal.partial";
        console::Journal journal;
        std::string error;
        ASSERT_TRUE(console::ReadJournalFile(partial, c.program, journal, error)) << error;
        EXPECT_FALSE(journal.end.has_value());
        EXPECT_TRUE(journal.cut.has_value());
        const ProcessRun replay = suite_test::RunBinary(std::string(c.program) + "/" + c.program,
                                                        {"--headless", "--replay", partial});
        EXPECT_EQ(replay.status, 3);
        EXPECT_EQ(replay.err, std::string(c.program) + ": journal ends\n");
    }
}

// A window run killed outright, as it stood at the journal's last write: paused in the middle
// of vortelis's frames, or at talviren's prompt with a number typed. The journal it leaves
// replays headless to the very picture Alt+S saved just before the kill.
TEST(RunEndingsInAWindow, KilledOutrightItsJournalReplaysToTheWindowsPicture) {
    if (!SUITE_WINDOW_HOST_BUILT)
        GTEST_SKIP() << "a build without the window host";
    REQUIRE_XVFB(server);
    // "type:TEXT", "key:KEYS" (xdotool's names), "sleep:MS".
    struct Scene {
        const char* program;
        std::vector<std::string> steps;
    };
    const Scene scenes[] = {
        {"vortelis",
         {"type:x", "sleep:300", "type:0.05", "key:Return", "sleep:1500", "key:alt+p", "sleep:300"}},
        {"talviren", {"sleep:300", "type:1", "key:Return", "sleep:300", "type:-1", "sleep:300"}},
    };
    for (const Scene& c : scenes) {
        SCOPED_TRACE(c.program);
        const ScratchFolder folder;
        const std::string journal = folder.path + "/run.journal";
        suite_test::WindowProgram program(server, folder, c.program, {"--journal", journal});
        ASSERT_TRUE(program.has_window()) << program.missing();
        for (const std::string& step : c.steps) {
            const std::string what = step.substr(step.find(':') + 1);
            if (step.rfind("type:", 0) == 0)
                program.Type(what);
            else if (step.rfind("key:", 0) == 0)
                program.Keys(what);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(what)));
        }
        const std::string picture = program.Snapshot();
        ASSERT_FALSE(picture.empty());
        // The journal has been written since: at the pause, at the prompt's last key.
        std::this_thread::sleep_for(700ms);
        program.run().Signal(SIGKILL);
        EXPECT_EQ(EndOf(program.run(), 10s).status, 1000 + SIGKILL);
        EXPECT_EQ(folder.Files(), (std::set<std::string>{picture, "run.journal.partial"}));
        const std::string replay_png = folder.path + "/replay.png";
        const ProcessRun replay =
            suite_test::RunBinary(std::string(c.program) + "/" + c.program,
                                  {"--headless", "--replay", journal + ".partial", "--snapshot", replay_png});
        EXPECT_EQ(replay.status, 3) << replay.err;
        EXPECT_EQ(replay.err, std::string(c.program) + ": journal ends\n");
        EXPECT_TRUE(SlurpFile(folder.path + "/" + picture) == SlurpFile(replay_png))
            << "the replay's picture differs from the window's";
    }
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    bool upper = true;
    for (const char c : std::string(info.param.name)) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, RunEndings, testing::ValuesIn(Cases()), CaseName);

}  // namespace
