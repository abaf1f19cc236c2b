// Journals written and replayed by the programs themselves (--journal, --replay): a replay gives
// the same pictures, recordings and journal; how it ends; and the journals, options and files it
// refuses before the run, with nothing written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/text.h"
#include "maredune.h"
#include "pelloran.h"
#include "quensari.h"
#include "run/journal.h"
#include "support/test_support.h"
#include "talviren.h"
#include "vortelis.h"

namespace {

using suite_test::Listing;
using suite_test::ProcessRun;
using suite_test::RunHeadless;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

using Folder = suite_test::ScratchFolder;

bool IsCompletePng(const std::string& path) {
    suite_test::IndexedImage image;
    return suite_test::ReadIndexedPng(path, image) && image.width > 0;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A journal's text with its end line's status replaced.
std::string WithEndStatus(const std::string& text, int status) {
    const std::size_t end = text.rfind("\nend ") + 1;
    const std::size_t blank = text.rfind(' ');
    EXPECT_GT(blank, end);
    return text.substr(0, blank + 1) + std::to_string(status) + "\n";
}

// A vortelis run on the real clock, its journal at path; its snapshot at png when given.
void RecordVortelis(const std::string& path, const std::string& png = "") {
    std::vector<std::string> options{"--keys", "x.01{Enter}{polls:8}x", "--journal", path};
    if (!png.empty())
        options.insert(options.end(), {"--snapshot", png});
    const auto run = RunHeadless("vortelis", vortelis::Run, options);
    ASSERT_EQ(run.status, 0) << run.error_output;
}

// Every program on the real clock, recorded and replayed: the replay's snapshot, recording and
// journal are the recorded run's. A run whose key script ran out ends where its host ended it
// (status 3); its replay reaches that end, a complete replay (status 0).
TEST(JournalRuns, EveryProgramReplaysToTheSameSnapshotRecordingAndJournal) {
    struct Case {
        const char* name;
        console::ProgramBody body;
        std::string keys;
        int status;
    };
    const Case cases[] = {
        {"vortelis", vortelis::Run, "x.01{Enter}{polls:12}x", 0},
        {"maredune", maredune::Run, "x{polls:3000}x", 0},
        {"talviren", talviren::Run, "1{Enter}-1{Enter}{polls:2000}x", 0},
        {"quensari", quensari::Run, "3{Enter}x", 0},
        {"pelloran", pelloran::Run, "{polls:300}x", 0},
        {"maredune", maredune::Run, "x{polls:3000}", 3},  // runs out at a poll
        {"talviren", talviren::Run, "1{Enter}-", 3},      // runs out at the prompt
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.keys);
        const Folder folder;
        const auto recorded =
            RunHeadless(c.name, c.body,
                        {"--keys", c.keys, "--journal", folder / "run.journal", "--snapshot",
                         folder / "run.png", "--record", folder / "run.gif", "--record-every", "40"});
        ASSERT_EQ(recorded.status, c.status) << recorded.error_output;
        const auto replayed = RunHeadless(
            c.name, c.body,
            {"--replay", folder / "run.journal", "--journal", folder / "again.journal", "--snapshot",
             folder / "again.png", "--record", folder / "again.gif", "--record-every", "40"});
        EXPECT_EQ(replayed.status, 0) << replayed.error_output;
        EXPECT_EQ(replayed.error_output, "");
        const std::string journal = Slurp(folder / "run.journal");
        EXPECT_GE(Lines(journal).size(), 4u) << journal;
        EXPECT_TRUE(IsCompletePng(folder / "run.png"));
        EXPECT_EQ(Slurp(folder / "again.png"), Slurp(folder / "run.png"));
        EXPECT_EQ(Slurp(folder / "again.gif"), Slurp(folder / "run.gif"));
        // The replay met the same inputs at the same counts and ended at the same one.
        EXPECT_EQ(Slurp(folder / "again.journal"), c.status == 0 ? journal : WithEndStatus(journal, 0));
    }
}

// --pause-at N headless: the run ends in its Nth key poll that finds no key, with the screen of
// that moment, as the key script that runs out there gives it (a key script that runs out before
// then does not end the run; a prompt that waits for more does); in a replay the same, and the
// replay says where it stopped.
TEST(JournalRuns, PauseAtEndsAHeadlessRunAtItsPoll) {
    struct Case {
        const char* name;
        console::ProgramBody body;
        std::string keys;  // up to the frames, steps, passes or columns
        int at;
    };
    const Case cases[] = {
        {"vortelis", vortelis::Run, "x0{Enter}", 120},
        {"maredune", maredune::Run, "x", 40000},
        {"talviren", talviren::Run, "1{Enter}-1{Enter}", 3000},
        {"pelloran", pelloran::Run, "", 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        const std::string at = std::to_string(c.at);
        const auto paused =
            RunHeadless(c.name, c.body,
                        {"--clock", "45000.5", "--keys", c.keys, "--pause-at", at, "--snapshot",
                         folder / "paused.png", "--journal", folder / "run.journal"});
        EXPECT_EQ(paused.status, 0) << paused.error_output;
        EXPECT_EQ(paused.error_output, "");
        const auto scripted =
            RunHeadless(c.name, c.body,
                        {"--clock", "45000.5", "--keys", c.keys + "{polls:" + std::to_string(c.at - 1) + "}x",
                         "--snapshot", folder / "scripted.png"});
        EXPECT_EQ(scripted.status, 0) << scripted.error_output;
        EXPECT_TRUE(IsCompletePng(folder / "paused.png"));
        EXPECT_EQ(Slurp(folder / "paused.png"), Slurp(folder / "scripted.png"));
        // The journal's run was stopped there, at the pause's poll; replayed to a moment of its
        // own, it stops again.
        const std::string journal = Slurp(folder / "run.journal");
        EXPECT_NE(journal.find("\nstop "), std::string::npos) << journal;
        const auto earlier = RunHeadless(c.name, c.body,
                                         {"--replay", folder / "run.journal", "--pause-at",
                                          std::to_string(c.at / 2), "--snapshot", folder / "replayed.png"});
        EXPECT_EQ(earlier.status, 0);
        EXPECT_EQ(earlier.error_output.rfind(std::string(c.name) + ": replay stopped at operation ", 0), 0u)
            << earlier.error_output;
        const auto half = RunHeadless(c.name, c.body,
                                      {"--clock", "45000.5", "--keys", c.keys, "--pause-at",
                                       std::to_string(c.at / 2), "--snapshot", folder / "half.png"});
        EXPECT_EQ(half.status, 0);
        EXPECT_EQ(Slurp(folder / "replayed.png"), Slurp(folder / "half.png"));
    }
    // A prompt that waits for a key no script gives still ends the run.
    const auto waiting = RunHeadless("talviren", talviren::Run, {"--keys", "1{Enter}", "--pause-at", "5"});
    EXPECT_EQ(waiting.status, 3);
    EXPECT_EQ(waiting.error_output, "talviren: key script exhausted\n");
}

// A journal written in a window, with its times and waits (two runs recorded under Xvfb, in
// tests/fixtures/journals), replays headless as fast as the machine, and the replay's own
// journal is the same text, the times and waits where they stood.
TEST(JournalRuns, AWindowsJournalReplaysWithItsTimesWhereTheyStood) {
    struct Case {
        const char* name;
        console::ProgramBody body;
        const char* file;
    };
    const Case cases[] = {
        {"talviren", talviren::Run, "talviren-wait-window.journal"},
        {"vortelis", vortelis::Run, "vortelis-t005-window.journal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Folder folder;
        const std::string fixture = std::string(SUITE_SOURCE_DIR) + "/tests/fixtures/journals/" + c.file;
        const auto replayed =
            RunHeadless(c.name, c.body, {"--replay", fixture, "--journal", folder / "again.journal"});
        EXPECT_EQ(replayed.status, 0) << replayed.error_output;
        std::string recorded;
        for (const std::string& line : Lines(Slurp(fixture)))
            if (line.rfind("#", 0) != 0)
                recorded += line + "\n";
        EXPECT_NE(recorded.find("\nwait "), std::string::npos);
        EXPECT_NE(recorded.find("\ntime "), std::string::npos);
        EXPECT_EQ(Slurp(folder / "again.journal"), recorded);
    }
}

// A run ended by a signal is journalled up to the end it came to, as a stop with the shell's
// status (130, 143); its replay stops there, a complete replay (status 0), with the same
// snapshot.
TEST(JournalRuns, ASignalEndsTheJournalAndItsReplayStopsThere) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        const Folder folder;
        suite_test::RunningBinary program(
            "vortelis/vortelis", {"--headless", "--keys", "x0{Enter}{polls:99999999999}x", "--journal",
                                  folder / "run.journal", "--snapshot", folder / "run.png"});
        ASSERT_TRUE(program.WaitUntilCatching(signal_number));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        program.Signal(signal_number);
        const ProcessRun run = program.Wait();
        ASSERT_EQ(run.status, 128 + signal_number) << run.err;
        const std::vector<std::string> lines = Lines(Slurp(folder / "run.journal"));
        ASSERT_GE(lines.size(), 4u);
        // A stop line: the program did not end the run itself.
        EXPECT_EQ(lines.back().rfind("stop ", 0), 0u) << lines.back();
        EXPECT_EQ(lines.back().substr(lines.back().rfind(' ') + 1), std::to_string(128 + signal_number));
        const ProcessRun replay = suite_test::RunBinary(
            "vortelis/vortelis",
            {"--headless", "--replay", folder / "run.journal", "--snapshot", folder / "again.png"});
        EXPECT_EQ(replay.status, 0) << replay.err;
        EXPECT_EQ(replay.err, "");
        EXPECT_TRUE(IsCompletePng(folder / "run.png"));
        EXPECT_EQ(Slurp(folder / "again.png"), Slurp(folder / "run.png"));
    }
}

// The headless host ends a run that waits on a simulated clock standing still; in a replay the
// journal gives the readings, and the replay runs to that recorded end without the watch.
TEST(JournalRuns, AStillClockInAJournalIsNoStandingClock) {
    const Folder folder;
    const auto recorded = RunHeadless("vortelis", vortelis::Run,
                                      {"--clock", "100", "--keys", "x1{Enter}", "--journal",
                                       folder / "run.journal", "--snapshot", folder / "run.png"});
    ASSERT_EQ(recorded.status, 3);
    ASSERT_NE(recorded.error_output.find("stands still"), std::string::npos) << recorded.error_output;
    const auto replayed = RunHeadless(
        "vortelis", vortelis::Run, {"--replay", folder / "run.journal", "--snapshot", folder / "again.png"});
    EXPECT_EQ(replayed.status, 0) << replayed.error_output;
    EXPECT_EQ(replayed.error_output, "");
    EXPECT_EQ(Slurp(folder / "again.png"), Slurp(folder / "run.png"));
}

// A simulated clock that wraps at midnight reads midnight, 0, never the day's end 86400, which
// no journal can hold.
void ReadTheClockThrice() {
    for (int i = 0; i < 3; ++i)
        console::SecondsSinceMidnight();
}

TEST(JournalRuns, ASimulatedClockAtMidnightIsWrittenDown) {
    const Folder folder;
    const auto run =
        RunHeadless("clocktest", ReadTheClockThrice,
                    {"--clock", "86399.5", "--clock-step", "0.25", "--journal", folder / "run.journal"});
    ASSERT_EQ(run.status, 0) << run.error_output;
    console::Journal journal;
    std::string error;
    ASSERT_TRUE(console::ReadJournalFile(folder / "run.journal", "clocktest", journal, error)) << error;
    ASSERT_EQ(journal.events.size(), 3u);
    EXPECT_EQ(journal.events[2].clock, 0);
    EXPECT_EQ(journal.events[2].ops, 3u);
}

// A journal cut short (no end line: a file cut after the fact) replays its events and ends
// after the last with status 3 and "journal ends"; the snapshot is still written.
TEST(JournalRuns, AJournalCutShortEndsAfterItsLastEvent) {
    const Folder folder;
    RecordVortelis(folder / "run.journal");
    std::vector<std::string> lines = Lines(Slurp(folder / "run.journal"));
    ASSERT_GT(lines.size(), 8u);
    lines.resize(lines.size() / 2);
    std::string cut;
    for (const std::string& line : lines)
        cut += line + "\n";
    Spit(folder / "cut.journal", cut);
    const ProcessRun run = suite_test::RunBinary(
        "vortelis/vortelis",
        {"--headless", "--replay", folder / "cut.journal", "--snapshot", folder / "cut.png"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "vortelis: journal ends\n");
    EXPECT_TRUE(IsCompletePng(folder / "cut.png"));
}

// A journal that parses but belongs to another run ends the replay where the run leaves it, in
// one line, with the mismatch's status; the files are still written whole.
TEST(JournalRuns, AnotherRunsJournalDoesNotMatch) {
    const Folder folder;
    RecordVortelis(folder / "run.journal");
    const std::string text = Slurp(folder / "run.journal");
    // The seed's reading one operation earlier; the end line 100 operations on.
    const std::size_t clock = text.find("\nclock ") + 7;
    const std::size_t blank = text.find(' ', clock);
    const std::uint64_t seed_ops = std::stoull(text.substr(clock, blank - clock));
    Spit(folder / "earlier.journal",
         text.substr(0, clock) + std::to_string(seed_ops - 1) + text.substr(blank));
    const std::size_t end = text.rfind("\nend ") + 5;
    const std::size_t end_blank = text.find(' ', end);
    const std::uint64_t end_ops = std::stoull(text.substr(end, end_blank - end));
    Spit(folder / "longer.journal",
         text.substr(0, end) + std::to_string(end_ops + 100) + text.substr(end_blank));
    struct Case {
        std::string journal, message;
    };
    const Case cases[] = {
        {"earlier.journal",
         "vortelis: journal does not match this run: its 1st clock reading is at operation " +
             std::to_string(seed_ops - 1) + ", the run takes it at operation " + std::to_string(seed_ops) +
             "\n"},
        {"longer.journal", "vortelis: journal does not match this run: the program ended at operation " +
                               std::to_string(end_ops) + " with status 0, the journal's run at operation " +
                               std::to_string(end_ops + 100) + " with status 0\n"},
    };
    for (const Case& c : cases) {
        const ProcessRun run = suite_test::RunBinary(
            "vortelis/vortelis", {"--headless", "--replay", folder / c.journal, "--snapshot",
                                  folder / "out.png", "--record", folder / "out.gif"});
        EXPECT_EQ(run.status, console::kExitReplayMismatch) << c.journal;
        EXPECT_EQ(run.err, c.message);
        EXPECT_TRUE(IsCompletePng(folder / "out.png"));
        EXPECT_GT(Slurp(folder / "out.gif").size(), 6u);
    }
}

// A replay matches only when its run takes every reading and key of the journal at its count
// and ends where and as the recorded run did: a reading never taken, a last key removed (the
// program goes on where the recorded one ended itself), another status, or an end of the
// program's own where the recorded run was stopped, is a mismatch, in one line with its own
// status. The snapshot is written whole all the same.
TEST(JournalRuns, AReplayMatchesOnlyTheRunItsJournalRecorded) {
    const Folder folder;
    RecordVortelis(folder / "run.journal");
    const std::string text = Slurp(folder / "run.journal");
    const std::size_t end_line = text.rfind("\nend ") + 1;
    const std::string end = text.substr(end_line);
    const std::string end_ops = end.substr(4, end.rfind(' ') - 4);
    ASSERT_EQ(end, "end " + end_ops + " 0\n");
    // The recorded run ended by its last key, at the end's count.
    const std::size_t last_key = text.rfind("\nkey ", end_line - 2) + 1;
    ASSERT_EQ(text.substr(last_key, 5 + end_ops.size()), "key " + end_ops + " ");
    const std::string mismatch = "vortelis: journal does not match this run: ";
    struct Case {
        const char* what;
        std::string journal, message;
        int status;
    };
    const Case cases[] = {
        {"as recorded", text, "", 0},
        {"a reading never taken", "vga-journal 1\nprogram vortelis\nclock 100 45000.5\nend 1000 1\n",
         mismatch + "the run never took its 1st clock reading, at operation 100\n",
         console::kExitReplayMismatch},
        {"the last key removed", text.substr(0, last_key) + end,
         mismatch + "its run ended by itself at operation " + end_ops + " with status 0, this one does not\n",
         console::kExitReplayMismatch},
        {"another status", text.substr(0, end_line) + "end " + end_ops + " 1\n",
         mismatch + "the program ended at operation " + end_ops +
             " with status 0, the journal's run at operation " + end_ops + " with status 1\n",
         console::kExitReplayMismatch},
        {"a stop where the program ended itself", text.substr(0, end_line) + "stop " + end_ops + " 130\n",
         mismatch + "the program ended at operation " + end_ops +
             " with status 0, the journal's run was stopped at "
             "operation " +
             end_ops + " with status 130\n",
         console::kExitReplayMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spit(folder / "case.journal", c.journal);
        std::remove((folder / "out.png").c_str());
        const ProcessRun run = suite_test::RunBinary(
            "vortelis/vortelis",
            {"--headless", "--replay", folder / "case.journal", "--snapshot", folder / "out.png"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.message);
        EXPECT_TRUE(IsCompletePng(folder / "out.png"));
    }
}

// A replay stopped by a signal before its journal's end says so in one line, with the signal's
// status, and never passes for a complete one; its own journal ends with a stop. A journal whose
// end is at the largest count, which no run reaches, is such a replay: it is stopped like any
// other.
TEST(JournalRuns, AReplayStoppedBySignalSaysStopped) {
    const Folder folder;
    const auto recorded = RunHeadless("pelloran", pelloran::Run,
                                      {"--keys", "{polls:300}x", "--journal", folder / "run.journal"});
    ASSERT_EQ(recorded.status, 0) << recorded.error_output;
    const std::string text = Slurp(folder / "run.journal");
    // Without its last key, pelloran polls on for ever after its picture.
    const std::size_t last_key = text.rfind("\nkey ") + 1;
    for (const char* end : {"end 18446744073709551615 0\n", "stop 18446744073709551615 143\n"}) {
        SCOPED_TRACE(end);
        Spit(folder / "endless.journal", text.substr(0, last_key) + end);
        suite_test::RunningBinary program("pelloran/pelloran",
                                          {"--headless", "--replay", folder / "endless.journal", "--journal",
                                           folder / "again.journal", "--snapshot", folder / "again.png"});
        ASSERT_TRUE(program.WaitUntilCatching(SIGINT));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        program.Signal(SIGINT);
        const ProcessRun run = program.Wait();
        EXPECT_EQ(run.status, 130);
        const std::string said = "pelloran: replay stopped at operation ";
        ASSERT_EQ(run.err.rfind(said, 0), 0u) << run.err;
        const std::string stopped_at =
            run.err.substr(said.size(), run.err.find(' ', said.size()) - said.size());
        EXPECT_EQ(run.err, said + stopped_at + " of 18446744073709551615\n");
        EXPECT_GT(std::stoull(stopped_at), 0u);
        EXPECT_TRUE(IsCompletePng(folder / "again.png"));
        const std::vector<std::string> lines = Lines(Slurp(folder / "again.journal"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "stop " + stopped_at + " 130");
    }
}

// Journals refused before the run, in one line with status 2: nothing is written, not even a
// temporary file, and the journal being written is not begun.
TEST(JournalFiles, RefusedBeforeTheRunWithNothingWritten) {
    const Folder sources;
    RecordVortelis(sources / "good.journal");
    const std::string good = Slurp(sources / "good.journal");
    const std::vector<std::string> lines = Lines(good);
    ASSERT_GT(lines.size(), 6u);
    const std::string head = lines[0] + "\n" + lines[1] + "\n";
    Spit(sources / "cut.journal", good.substr(0, good.size() - 3));
    Spit(sources / "back.journal",
         good.substr(0, good.rfind("\nend ") + 1) + "key 1 65\n" + lines.back() + "\n");
    Spit(sources / "newer.journal", "vga-journal 2\n" + good.substr(good.find('\n') + 1));
    Spit(sources / "talviren.journal", "vga-journal 1\nprogram talviren\n" + good.substr(head.size()));
    Spit(sources / "empty.journal", "");
    Spit(sources / "picture.journal", "\x89PNG\r\n\x1a\n");
    struct Case {
        std::string path, message;
    };
    const auto at = [&](const std::string& name) { return sources / name; };
    const Case cases[] = {
        {at("cut.journal"), "journal '" + at("cut.journal") + "', line " + std::to_string(lines.size()) +
                                ": cut off: the line has no line end"},
        {at("back.journal"), "journal '" + at("back.journal") + "', line " + std::to_string(lines.size()) +
                                 ": operation count 1 comes before "},
        {at("newer.journal"),
         "journal '" + at("newer.journal") + "', line 1: journal version 2, this build reads version 1"},
        {at("talviren.journal"),
         "journal '" + at("talviren.journal") + "': journal of talviren, not vortelis"},
        {at("empty.journal"), "journal '" + at("empty.journal") +
                                  "', line 1: empty, not a journal (its first line is 'vga-journal 1')"},
        {at("picture.journal"), "journal '" + at("picture.journal") +
                                    "', line 1: not a journal: its first line must be 'vga-journal 1'"},
        {at("missing.journal"),
         "cannot read journal '" + at("missing.journal") + "': No such file or directory"},
        {sources.path, "cannot read journal '" + sources.path + "': Is a directory"},
        {"/dev/zero", "journal '/dev/zero' is larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Folder outputs;
        const ProcessRun run = suite_test::RunBinary(
            "vortelis/vortelis", {"--headless", "--replay", c.path, "--snapshot", outputs / "s.png",
                                  "--record", outputs / "r.gif", "--journal", outputs / "j.journal"});
        EXPECT_EQ(run.status, 2);
        // One line, naming the fault.
        EXPECT_EQ(run.err.rfind("vortelis: " + c.message, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(Listing(outputs.path), std::set<std::string>{});
    }
}

// A journal may come through a pipe (a FIFO, or a shell's <(...)): it is read to its end.
TEST(JournalFiles, AJournalThroughAPipeIsReadToItsEnd) {
    const Folder folder;
    RecordVortelis(folder / "run.journal", folder / "run.png");
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::thread writer([&] {
        const std::string text = Slurp(folder / "run.journal");
        const int fd = open(fifo.c_str(), O_WRONLY);
        // In small pieces, as a pipe delivers them.
        for (std::size_t at = 0; fd >= 0 && at < text.size(); at += 100) {
            const std::size_t size = std::min<std::size_t>(100, text.size() - at);
            if (write(fd, text.data() + at, size) != static_cast<ssize_t>(size))
                break;
        }
        if (fd >= 0)
            close(fd);
    });
    const ProcessRun run = suite_test::RunBinary(
        "vortelis/vortelis", {"--headless", "--replay", fifo, "--snapshot", folder / "again.png"});
    writer.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Slurp(folder / "again.png"), Slurp(folder / "run.png"));
}

// Options that cannot go together, refused in one line before the run.
TEST(JournalOptions, RefusedInOneLine) {
    const Folder folder;
    RecordVortelis(folder / "run.journal");
    const std::string journal = folder / "run.journal";
    Spit(folder / "a.png", "old");
    Spit(folder / "keys.txt", "x");
    ASSERT_EQ(symlink("a.png", (folder / "alias.journal").c_str()), 0);
    // Key scripts under the names of outputs, one of them through a link.
    Spit(folder / "k.png", "x0{Enter}x");
    Spit(folder / "k.journal", "x0{Enter}x");
    ASSERT_EQ(symlink("k.png", (folder / "k.gif").c_str()), 0);
    const std::string without =
        "--replay takes the keys and the clock from the journal: it goes without --keys, --keys-file, "
        "--clock and "
        "--clock-step (try --help)";
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        {{"--replay", journal, "--keys", "x"}, without},
        {{"--replay", journal, "--keys-file", folder / "keys.txt"}, without},
        {{"--replay", journal, "--clock", "100"}, without},
        {{"--replay", journal, "--clock-step", "1"}, without},
        {{"--journal", folder / "run.txt"},
         "--journal writes a journal: give a name ending in .journal, not '" + folder / "run.txt" +
             "' (try --help)"},
        {{"--journal", ".journal"},
         "--journal writes a journal: give a name ending in .journal, not '.journal' (try --help)"},
        {{"--journal="}, "--journal needs a file name (try --help)"},
        {{"--replay", ""}, "--replay needs a file name (try --help)"},
        {{"--replay", journal, "--journal", journal},
         "--journal and --replay name the same file '" + journal + "'"},
        {{"--snapshot", folder / "a.png", "--journal", folder / "alias.journal"},
         "--snapshot and --journal name the same file '" + folder / "a.png" + "'"},
        // No output replaces a file the run reads.
        {{"--keys-file", folder / "k.png", "--snapshot", folder / "k.png"},
         "--snapshot and --keys-file name the same file '" + folder / "k.png" + "'"},
        {{"--keys-file", folder / "k.png", "--record", folder / "k.gif"},
         "--record and --keys-file name the same file '" + folder / "k.gif" + "'"},
        {{"--keys-file", folder / "k.journal", "--journal", folder / "k.journal"},
         "--journal and --keys-file name the same file '" + folder / "k.journal" + "'"},
        {{"--journal", "/nonexistent/run.journal"},
         "cannot write journal '/nonexistent/run.journal': No such file or directory"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--headless"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessRun run = suite_test::RunBinary("vortelis/vortelis", args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.err, "vortelis: " + c.message + "\n");
    }
    EXPECT_EQ(Slurp(folder / "a.png"), "old");
    EXPECT_EQ(Slurp(folder / "k.png"), "x0{Enter}x");
    EXPECT_EQ(Slurp(folder / "k.journal"), "x0{Enter}x");
    EXPECT_EQ(Listing(folder.path), (std::set<std::string>{"a.png", "alias.journal", "k.gif", "k.journal",
                                                           "k.png", "keys.txt", "run.journal"}));
}

}  // namespace
