// Journals of a run's inputs: the format, its writer and parser, the replay cursor, and the
// count of operations that places every input, which must not depend on the host.
#include "run/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/graphics.h"
#include "console/numeric.h"
#include "console/text.h"
#include "files/output_file.h"
#include "run/run_journal.h"
#include "support/test_support.h"

namespace {

using console::Journal;
using console::JournalEnd;
using console::JournalEvent;
using console::JournalReplay;
using console::JournalWriter;
using Outcome = console::JournalReplay::Outcome;
using console::detail::KeyCode;

// The largest operation count a journal can hold, so counts next to it show that additions near
// the top are checked and do not wrap round to small numbers.
constexpr std::uint64_t kMaxOps = std::numeric_limits<std::uint64_t>::max();

// Sets only what a key line holds, KIND, OPS and CODE; the fields of a reading keep the values
// JournalEvent starts with.
JournalEvent Key(std::uint64_t ops, KeyCode key) {
    JournalEvent event;
    event.kind = JournalEvent::Kind::Key;
    event.ops = ops;
    event.key = key;
    return event;
}

// One event can stand for a run of equal readings: the first at ops, the last at ops + (count - 1)
// * stride. Clock(7, 1, 3, 4) is the value 1 read at operations 7, 11 and 15. With the defaults it
// is a single reading, which the text gives without COUNT and STRIDE; the parser refuses a written
// count of 1.
JournalEvent Clock(std::uint64_t ops, double value, std::uint64_t count = 1, std::uint64_t stride = 1) {
    JournalEvent event;
    event.kind = JournalEvent::Kind::Clock;
    event.ops = ops;
    event.clock = value;
    event.count = count;
    event.stride = stride;
    return event;
}

// A time (wait: where a wait for a key began) of the run's pace.
JournalEvent Time(std::uint64_t ops, std::uint64_t ms, bool wait = false) {
    JournalEvent event;
    event.kind = wait ? JournalEvent::Kind::Wait : JournalEvent::Kind::Time;
    event.ops = ops;
    event.ms = ms;
    return event;
}

std::string Describe(const Journal& journal) {
    return console::FormatJournal(journal);
}

// Gives back the path it wrote, which the caller removes. The stream is a temporary, closed at the
// end of its statement, so the bytes are in the file before the path is returned. Binary mode
// keeps line ends as given.
std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = suite_test::TempPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Comparing bit patterns is stricter than comparing doubles: 0.0 == -0.0 holds, but their bits
// differ in the sign. memcpy reads the representation without breaking the aliasing rules.
std::uint64_t Bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

const std::string kHead = "vga-journal 1\nprogram vortelis\n";

TEST(JournalFormat, ValidJournals) {
    struct Case {
        const char* what;
        std::string text;
        Journal journal;
    };
    const Case cases[] = {
        {"the header alone: cut short before any input", kHead, {"vortelis", {}, std::nullopt}},
        {"keys, readings and the end",
         kHead +
             "clock 1 45000.5\nkey 1523 120\nkey 1523 48\nkey 1601 13\nclock 1602 45001.25\nend 99000 0\n",
         {"vortelis",
          {Clock(1, 45000.5), Key(1523, 120), Key(1523, 48), Key(1601, 13), Clock(1602, 45001.25)},
          JournalEnd{99000, 0}}},
        {"comments, blank lines, CRLF, tabs and spare blanks",
         "vga-journal 1\r\nprogram talviren\r\n# typed at the prompt\n\n   \n\t# indented\nkey 0 49\r\n"
         "  key\t0   13  \nend 7 3\r\n# after the end\n\n",
         {"talviren", {Key(0, 49), Key(0, 13)}, JournalEnd{7, 3, true}}},
        {"a last comment without a line end",
         kHead + "key 5 1\n# note",
         {"vortelis", {Key(5, 1)}, std::nullopt}},
        {"runs of readings",
         kHead + "clock 10 0.25 4000 1\nclock 4010 0.26 3 2\nkey 4014 27\n",
         {"vortelis", {Clock(10, 0.25, 4000, 1), Clock(4010, 0.26, 3, 2), Key(4014, 27)}, std::nullopt}},
        {"the key codes' and the counts' limits",
         kHead +
             "key 0 0\nkey 0 255\nkey 0 256\nkey 18446744073709551615 511\nend 18446744073709551615 255\n",
         {"vortelis",
          {Key(0, 0), Key(0, 255), Key(0, 256), Key(kMaxOps, 511)},
          JournalEnd{kMaxOps, 255, true}}},
        {"a reading at the largest count",
         kHead + "clock 18446744073709551615 7\nstop 18446744073709551615 130\n",
         {"vortelis", {Clock(kMaxOps, 7)}, JournalEnd{kMaxOps, 130, true}}},
        // A run stopped from outside the program, with any status; an end line with a status no
        // program ends with itself is read as a stop, as journals wrote stops before.
        {"stops", kHead + "key 4 1\nstop 9 0\n", {"vortelis", {Key(4, 1)}, JournalEnd{9, 0, true}}},
        {"a failure's own end", kHead + "end 9 1\n", {"vortelis", {}, JournalEnd{9, 1, false}}},
        {"a stop with a failure's status", kHead + "stop 9 1\n", {"vortelis", {}, JournalEnd{9, 1, true}}},
        {"an old signal's end", kHead + "end 9 130\n", {"vortelis", {}, JournalEnd{9, 130, true}}},
        {"a run that ends at the largest count",
         kHead + "clock 18446744073709551611 1 3 2\n",
         {"vortelis", {Clock(kMaxOps - 4, 1, 3, 2)}, std::nullopt}},
        {"readings at the day's edges",
         kHead + "clock 1 0\nclock 2 -0\nclock 3 86399.999999999985\nclock 4 5e-324\n",
         {"vortelis",
          {Clock(1, 0), Clock(2, -0.0), Clock(3, std::nextafter(86400.0, 0.0)), Clock(4, 5e-324)},
          std::nullopt}},
        {"a key and a reading at one count, either way",
         kHead + "key 9 1\nclock 9 2\nkey 9 3\nend 9 0\n",
         {"vortelis", {Key(9, 1), Clock(9, 2), Key(9, 3)}, JournalEnd{9, 0}}},
        // A journal written as its run went on, cut off by a run killed outright: the count the
        // run had reached when it was last written.
        {"cut at a count",
         kHead + "key 4 1\nclock 9 2 3 1\ncut 500\n# note\n",
         {"vortelis", {Key(4, 1), Clock(9, 2, 3, 1)}, std::nullopt, 500}},
        {"cut at its last event",
         kHead + "clock 9 2 3 1\ncut 11\n",
         {"vortelis", {Clock(9, 2, 3, 1)}, std::nullopt, 11}},
        {"cut before any input", kHead + "cut 0\n", {"vortelis", {}, std::nullopt, 0}},
        // The pace: times and waits in an order of their own, between the inputs wherever the
        // run wrote them, a reading's line closed after a later time included.
        {"times and waits",
         kHead + "wait 6 2\ntime 6 9946\nkey 6 49\ntime 900 10020\nclock 7 1 2 3\nend 900 0\n",
         {"vortelis",
          {Time(6, 2, true), Time(6, 9946), Key(6, 49), Time(900, 10020), Clock(7, 1, 2, 3)},
          JournalEnd{900, 0}}},
        {"a time at the largest count and time",
         kHead + "time 18446744073709551615 18446744073709551615\n",
         {"vortelis", {Time(kMaxOps, kMaxOps)}, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journal journal;
        std::string error;
        ASSERT_TRUE(console::ParseJournal(c.text, journal, error)) << error;
        EXPECT_EQ(journal, c.journal) << Describe(journal);
        // Written out again, it reads back the same.
        Journal again;
        ASSERT_TRUE(console::ParseJournal(console::FormatJournal(journal), again, error)) << error;
        EXPECT_EQ(again, journal);
    }
}

TEST(JournalFormat, EndOfAJournal) {
    const std::vector<JournalEvent> events = {Key(5, 1), Clock(7, 1, 3, 4)};
    EXPECT_EQ((Journal{"vortelis", {}, std::nullopt}).EndOps(), 0u);
    // A journal cut short ends at its last reading; a time is no input, and ends nothing.
    EXPECT_EQ((Journal{"vortelis", events, std::nullopt}).EndOps(), 15u);
    EXPECT_EQ((Journal{"vortelis", {Key(5, 1), Clock(7, 1, 3, 4), Time(40, 9)}, std::nullopt}).EndOps(), 15u);
    EXPECT_EQ((Journal{"vortelis", events, JournalEnd{20, 0}}).EndOps(), 20u);
    // One cut while its run went on ends where the run had got to.
    EXPECT_EQ((Journal{"vortelis", events, std::nullopt, 90}).EndOps(), 90u);
}

TEST(JournalFormat, DamagedJournalsAreRefusedNamingTheLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string ops_range = "is not a whole number from 0 to 18446744073709551615";
    const Case cases[] = {
        {"", "line 1: empty, not a journal (its first line is 'vga-journal 1')"},
        {"vga-journal 2\nprogram vortelis\n", "line 1: journal version 2, this build reads version 1"},
        {"vga-journal 10\n", "line 1: journal version 10, this build reads version 1"},
        {"vga-journal 01\n", "line 1: not a journal: its first line must be 'vga-journal 1'"},
        {"vga-journal \n", "line 1: not a journal: its first line must be 'vga-journal 1'"},
        {"vga-journal 1234567890\n", "line 1: not a journal: its first line must be 'vga-journal 1'"},
        {"vga-journal 1 \n", "line 1: not a journal: its first line must be 'vga-journal 1'"},
        {"\xEF\xBB\xBFvga-journal 1\n", "line 1: not a journal: its first line must be 'vga-journal 1'"},
        {"\x89PNG\r\n\x1a\n", "line 1: not a journal: its first line must be 'vga-journal 1'"},
        {"vga-journal 1\n", "line 2: the journal ends before its 'program NAME' line"},
        {"vga-journal 1\n# note\nprogram vortelis\n",
         "line 2: expected 'program NAME', the program's name in lower-case letters"},
        {"vga-journal 1\nprogram Vortelis\n",
         "line 2: expected 'program NAME', the program's name in lower-case letters"},
        {"vga-journal 1\nprogram vortelis talviren\n",
         "line 2: expected 'program NAME', the program's name in lower-case letters"},
        {"vga-journal 1\nprogram " + std::string(65, 'a') + "\n",
         "line 2: expected 'program NAME', the program's name in lower-case letters"},
        {"vga-journal 1\nprogram vort", "line 2: cut off: the line has no line end"},
        {kHead + "key 1523 12", "line 3: cut off: the line has no line end"},
        {kHead + "end 5 0", "line 3: cut off: the line has no line end"},
        {kHead + "kee 1 2\n",
         "line 3: unknown line 'kee' (clock, key, time, wait, end, stop, cut or a '#' comment)"},
        {kHead + std::string(40, 'x') + "\n",
         "line 3: unknown line 'xxxxxxxxxxxxxxxxxxxxxxxx...' (clock, key, time, wait, end, stop, cut or a "
         "'#' comment)"},
        {kHead + "key 1\x01 2\n", "line 3: column 6 holds a byte that is not printable ASCII"},
        {kHead + "key 1 2\r\r\n", "line 3: column 8 holds a byte that is not printable ASCII"},
        {kHead + std::string("key 1 \0", 7) + "\n",
         "line 3: column 7 holds a byte that is not printable ASCII"},
        {kHead + "key 1 \xC3\xA9\n", "line 3: column 7 holds a byte that is not printable ASCII"},
        {kHead + "key 1\n", "line 3: expected 'key OPS CODE'"},
        {kHead + "key 1 2 3\n", "line 3: expected 'key OPS CODE'"},
        {kHead + "key -1 2\n", "line 3: operation count '-1' " + ops_range},
        {kHead + "key 1.5 2\n", "line 3: operation count '1.5' " + ops_range},
        {kHead + "key 18446744073709551616 2\n",
         "line 3: operation count '18446744073709551616' " + ops_range},
        {kHead + "key 1 512\n",
         "line 3: key code '512' is not a key (0 to 255 for a character, 256 to 511 for a key without one)"},
        {kHead + "key 1 0x41\n",
         "line 3: key code '0x41' is not a key (0 to 255 for a character, 256 to 511 for a key without one)"},
        {kHead + "clock 1\n", "line 3: expected 'clock OPS VALUE' or 'clock OPS VALUE COUNT STRIDE'"},
        {kHead + "clock 1 2 3\n", "line 3: expected 'clock OPS VALUE' or 'clock OPS VALUE COUNT STRIDE'"},
        {kHead + "clock 1 86400\n", "line 3: clock reading '86400' is not a number from 0 to below 86400"},
        {kHead + "clock 1 -1\n", "line 3: clock reading '-1' is not a number from 0 to below 86400"},
        {kHead + "clock 1 nan\n", "line 3: clock reading 'nan' is not a number from 0 to below 86400"},
        {kHead + "clock 1 inf\n", "line 3: clock reading 'inf' is not a number from 0 to below 86400"},
        {kHead + "clock 1 1e-400\n", "line 3: clock reading '1e-400' is not a number from 0 to below 86400"},
        {kHead + "clock 1 +5\n", "line 3: clock reading '+5' is not a number from 0 to below 86400"},
        {kHead + "clock 1 0x10\n", "line 3: clock reading '0x10' is not a number from 0 to below 86400"},
        {kHead + "clock 1 5 1 1\n", "line 3: the count of readings '1' is not a whole number of at least 2"},
        {kHead + "clock 1 5 2 0\n", "line 3: the stride '0' is not a whole number of at least 1"},
        {kHead + "clock 18446744073709551610 5 4 2\n",
         "line 3: the readings go on beyond operation 18446744073709551615"},
        {kHead + "key 10 65\nkey 9 66\n",
         "line 4: operation count 9 comes before 10, that of the event before (the counts never decrease)"},
        {kHead + "clock 10 1 3 5\nkey 19 66\n",
         "line 4: operation count 19 comes before 20, that of the event before (the counts never decrease)"},
        {kHead + "key 10 65\nend 9 0\n",
         "line 4: operation count 9 comes before 10, that of the event before (the counts never decrease)"},
        {kHead + "clock 10 1\nclock 10 2\n",
         "line 4: a second clock reading at operation 10 (each reading spends an operation)"},
        {kHead + "clock 10 1 2 5\nkey 15 1\nclock 15 2\n",
         "line 5: a second clock reading at operation 15 (each reading spends an operation)"},
        {kHead + "end 10 0\nkey 11 1\n", "line 4: 'key' after the end line (only comments may follow it)"},
        {kHead + "end 10 0\nend 10 0\n", "line 4: 'end' after the end line (only comments may follow it)"},
        {kHead + "stop 10 0\nstop 10 0\n", "line 4: 'stop' after the end line (only comments may follow it)"},
        {kHead + "end 10 0\nstop 10 0\n", "line 4: 'stop' after the end line (only comments may follow it)"},
        {kHead + "end 10\n", "line 3: expected 'end OPS STATUS'"},
        {kHead + "stop 10 0 1\n", "line 3: expected 'stop OPS STATUS'"},
        {kHead + "key 10 1\nstop 9 0\n",
         "line 4: operation count 9 comes before 10, that of the event before (the counts never decrease)"},
        {kHead + "stop 10 300\n", "line 3: exit status '300' is not a whole number from 0 to 255"},
        {kHead + "end 10 256\n", "line 3: exit status '256' is not a whole number from 0 to 255"},
        {kHead + "time 10\n", "line 3: expected 'time OPS MS'"},
        {kHead + "wait 10 1 2\n", "line 3: expected 'wait OPS MS'"},
        {kHead + "time 10 -1\n", "line 3: time '-1' is not a whole number of milliseconds"},
        {kHead + "time 10 1.5\n", "line 3: time '1.5' is not a whole number of milliseconds"},
        {kHead + "time 10 5\nwait 9 6\n",
         "line 4: time 6 ms at operation 9 comes before 5 ms at operation 10, the time before (times never "
         "go back)"},
        {kHead + "wait 10 5\nkey 20 1\ntime 30 4\n",
         "line 5: time 4 ms at operation 30 comes before 5 ms at operation 10, the time before (times never "
         "go back)"},
        {kHead + "end 10 0\ntime 11 1\n", "line 4: 'time' after the end line (only comments may follow it)"},
        {kHead + "cut\n", "line 3: expected 'cut OPS'"},
        {kHead + "cut 5 0\n", "line 3: expected 'cut OPS'"},
        {kHead + "cut x\n", "line 3: operation count 'x' " + ops_range},
        {kHead + "clock 10 1 3 5\ncut 19\n",
         "line 4: operation count 19 comes before 20, that of the event before (the counts never decrease)"},
        {kHead + "cut 10\nkey 11 1\n", "line 4: 'key' after the cut line (only comments may follow it)"},
        {kHead + "cut 10\nend 10 0\n", "line 4: 'end' after the cut line (only comments may follow it)"},
        {kHead + "cut 10\ncut 10\n", "line 4: 'cut' after the cut line (only comments may follow it)"},
        {kHead + "end 10 0\ncut 10\n", "line 4: 'cut' after the end line (only comments may follow it)"},
        {kHead + "cut 10", "line 3: cut off: the line has no line end"},
    };
    for (const Case& c : cases) {
        Journal journal;
        std::string error;
        EXPECT_FALSE(console::ParseJournal(c.text, journal, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(JournalFile, RefusedInOneLine) {
    const std::string good = WriteFile("good.journal", kHead + "key 3 65\nend 9 0\n");
    const std::string foreign = WriteFile("foreign.journal", "vga-journal 1\nprogram talviren\nend 9 0\n");
    const std::string foreign_damaged =
        WriteFile("foreign-damaged.journal", "vga-journal 1\nprogram talviren\nkey x\n");
    const std::string newer = WriteFile("newer.journal", "vga-journal 2\nprogram vortelis\n");
    const std::string damaged = WriteFile("damaged.journal", kHead + "key 3 65\nkey 2 66\n");
    const std::string missing = suite_test::TempPath("missing.journal");
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {missing, "cannot read journal '" + missing + "': No such file or directory"},
        {SUITE_BINARY_DIR, std::string("cannot read journal '") + SUITE_BINARY_DIR + "': Is a directory"},
        {"/dev/zero", "journal '/dev/zero' is larger than 64 MiB"},
        {foreign, "journal '" + foreign + "': journal of talviren, not vortelis"},
        {foreign_damaged, "journal '" + foreign_damaged + "': journal of talviren, not vortelis"},
        {newer, "journal '" + newer + "', line 1: journal version 2, this build reads version 1"},
        {damaged, "journal '" + damaged +
                      "', line 4: operation count 2 comes before 3, that of the event before (the counts "
                      "never decrease)"},
    };
    for (const Case& c : cases) {
        Journal journal;
        std::string error;
        EXPECT_FALSE(console::ReadJournalFile(c.path, "vortelis", journal, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
    Journal journal;
    std::string error;
    ASSERT_TRUE(console::ReadJournalFile(good, "vortelis", journal, error)) << error;
    EXPECT_EQ(journal, (Journal{"vortelis", {Key(3, 65)}, JournalEnd{9, 0}}));
    for (const std::string& path : {good, foreign, foreign_damaged, newer, damaged})
        std::remove(path.c_str());
}

// A file is parsed in the pieces it is read in: lines that straddle two pieces, a comment longer
// than a piece, line ends of either kind, and a refusal or a cut-off line in a later piece read
// as they do in the whole text; a replay filled from the file holds the same inputs.
TEST(JournalFile, ReadInPiecesAsTheWholeTextParses) {
    std::string text = kHead;
    std::mt19937 random(3);
    std::uint64_t ops = 0;
    while (text.size() < 300'000) {
        ops += random() % 1000;
        text += random() % 2 ? "key " + std::to_string(ops) + " " + std::to_string(random() % 512) + "\n"
                             : "clock " + std::to_string(++ops) + " 4500.25 3 7\r\n";
        ops += 14;
        if (text.size() > 100'000 && text.size() < 100'040)
            text += "# " + std::string(70'000, 'c') + "\n";
    }
    const std::string whole = text + "end " + std::to_string(ops + 5) + " 0\n";
    const std::string refused = text + "key 1 1\n" + std::string(70'000, '#') + "\n";
    const std::string cut = text + "key " + std::to_string(ops) + " 1";
    for (const std::string* variant : {&whole, &refused, &cut}) {
        const std::string path = WriteFile("pieces.journal", *variant);
        Journal from_text, from_file;
        std::string text_error, file_error;
        const bool parsed = console::ParseJournal(*variant, from_text, text_error);
        EXPECT_EQ(console::ReadJournalFile(path, "vortelis", from_file, file_error), parsed);
        if (parsed) {
            EXPECT_GT(from_text.events.size(), 10'000u);
            EXPECT_EQ(from_file, from_text);
            JournalReplay replay;
            ASSERT_TRUE(console::ReadJournalFile(path, "vortelis", replay, file_error)) << file_error;
            EXPECT_EQ(replay.end_ops(), from_text.EndOps());
            EXPECT_EQ(replay.complete(), from_text.end.has_value());
            // Every key and reading, in order, at its count.
            std::vector<KeyCode> due;
            std::size_t next_due = 0;
            for (const JournalEvent& event : from_text.events) {
                if (event.kind == JournalEvent::Kind::Key) {
                    if (next_due == due.size()) {
                        const auto keys = replay.TakeKeysDue(event.ops);
                        due.assign(keys.begin(), keys.end());
                        next_due = 0;
                    }
                    ASSERT_LT(next_due, due.size());
                    EXPECT_EQ(due[next_due++], event.key);
                    continue;
                }
                for (std::uint64_t n = 0; n < event.count; ++n) {
                    double value = -1;
                    std::string message;
                    ASSERT_EQ(replay.TakeClock(event.ops + n * event.stride, value, message), Outcome::Go)
                        << message;
                    EXPECT_EQ(value, event.clock);
                }
            }
            EXPECT_EQ(replay.NextKeyOps(), std::nullopt);
        } else {
            EXPECT_EQ(file_error, "journal '" + path + "', " + text_error);
        }
        std::remove(path.c_str());
    }
}

// The writer on a whole-or-nothing file: what it was given is what the file reads back, with
// readings of one value at a steady pace joined into runs.
TEST(JournalWriter, RoundTripThroughAFile) {
    const std::string path = suite_test::TempPath("written.journal");
    console::OutputFile file;
    std::string why;
    ASSERT_TRUE(file.Open(path, why)) << why;
    JournalWriter writer(file, "maredune");
    writer.Key(0, 'x');
    writer.Key(0, 13);
    for (std::uint64_t ops = 10; ops <= 14; ++ops)  // a wait on a still clock
        writer.Clock(ops, 100.5);
    writer.Clock(20, 100.5);  // another pace: a new run
    writer.Clock(25, 100.5);
    writer.Clock(30, 100.5);
    writer.Clock(31, 100.51);  // another value
    writer.Clock(33, 100.51);
    writer.Key(34, 0x100 | 59);  // a key ends the run
    writer.Clock(35, 100.51);
    // Many events, so that the writer hands the file its text in several pieces.
    for (std::uint64_t i = 0; i < 20000; ++i) {
        writer.Key(100 + 2 * i, static_cast<KeyCode>(i % 512));
        writer.Clock(101 + 2 * i, static_cast<double>(i) / 100);
    }
    ASSERT_TRUE(writer.End(50000, 0)) << writer.fault();
    ASSERT_TRUE(file.Commit(why)) << why;

    Journal expected{"maredune",
                     {Key(0, 'x'), Key(0, 13), Clock(10, 100.5, 5, 1), Clock(20, 100.5, 3, 5),
                      Clock(31, 100.51, 2, 2), Key(34, 0x100 | 59), Clock(35, 100.51)},
                     JournalEnd{50000, 0}};
    for (std::uint64_t i = 0; i < 20000; ++i) {
        expected.events.push_back(Key(100 + 2 * i, static_cast<KeyCode>(i % 512)));
        expected.events.push_back(Clock(101 + 2 * i, static_cast<double>(i) / 100));
    }
    Journal journal;
    std::string error;
    ASSERT_TRUE(console::ReadJournalFile(path, "maredune", journal, error)) << error;
    EXPECT_EQ(journal, expected);
    std::remove(path.c_str());
}

// Checkpoints as the run goes: after each, the file holds the journal so far, with the run of
// readings still going on as it stands and a cut line for the count the run had reached; the
// finished journal is the very text of one written without checkpoints. Also in memory, where
// the text is held as the file would hold it.
TEST(JournalWriter, CheckpointsLeaveTheJournalSoFarAndChangeNothingAtTheEnd) {
    struct Step {
        bool key;
        std::uint64_t ops;
        double value;
    };
    std::vector<Step> steps;
    std::mt19937_64 random(11);
    std::uint64_t ops = 1;
    for (int i = 0; i < 1000; ++i) {
        ops += random() % 40;
        const int kind = static_cast<int>(random() % 4);
        if (kind == 0) {
            steps.push_back({true, ops, static_cast<double>(random() % 512)});
            continue;
        }
        // Runs of one value at a steady pace, some long enough to span several checkpoints.
        const std::uint64_t count = kind == 1 ? 1 : 1 + random() % (kind == 2 ? 5 : 300);
        const std::uint64_t stride = 1 + random() % 3;
        for (std::uint64_t n = 0; n < count; ++n, ops += stride)
            steps.push_back({false, ops, 45000.0 + static_cast<double>(i) / 64});
    }
    const auto give = [](JournalWriter& writer, const Step& step) {
        if (step.key)
            writer.Key(step.ops, static_cast<KeyCode>(step.value));
        else
            writer.Clock(step.ops, step.value);
    };
    JournalWriter plain("vortelis");
    for (const Step& step : steps)
        give(plain, step);
    ASSERT_TRUE(plain.End(ops + 10, 130, true));

    const std::string path = suite_test::TempPath("checkpoints.journal");
    console::OutputFile file;
    std::string why;
    ASSERT_TRUE(file.Open(path, why, console::OutputFile::Staging::Named)) << why;
    JournalWriter on_file(file, "vortelis"), in_memory("vortelis");
    int checkpoints = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        give(on_file, steps[i]);
        give(in_memory, steps[i]);
        if (random() % 50 != 0)
            continue;
        const std::uint64_t reached = steps[i].ops + random() % 3;
        ASSERT_TRUE(on_file.Checkpoint(reached));
        ASSERT_TRUE(in_memory.Checkpoint(reached));
        ++checkpoints;
        // What the file holds: the events given so far, cut where the run had got to.
        JournalWriter so_far("vortelis");
        for (std::size_t j = 0; j <= i; ++j)
            give(so_far, steps[j]);
        ASSERT_TRUE(so_far.Flush());
        Journal expected, read, held;
        std::string error;
        ASSERT_TRUE(console::ParseJournal(so_far.text(), expected, error)) << error;
        expected.cut = reached;
        ASSERT_TRUE(console::ReadJournalFile(file.temporary_name(), "vortelis", read, error)) << error;
        ASSERT_EQ(read, expected) << "checkpoint " << checkpoints;
        ASSERT_TRUE(console::ParseJournal(in_memory.text(), held, error)) << error;
        ASSERT_EQ(held, expected) << "checkpoint " << checkpoints;
    }
    EXPECT_GT(checkpoints, 100);
    // A count before the last event cannot be a cut: the journal stays as it was.
    const std::string before = in_memory.text();
    ASSERT_TRUE(in_memory.Checkpoint(steps.back().ops - 1));
    EXPECT_EQ(in_memory.text(), before);

    ASSERT_TRUE(on_file.End(ops + 10, 130, true));
    ASSERT_TRUE(in_memory.End(ops + 10, 130, true));
    EXPECT_FALSE(in_memory.Checkpoint(ops + 20));
    EXPECT_TRUE(in_memory.text() == plain.text());
    ASSERT_TRUE(file.Commit(why)) << why;
    std::ifstream in(path, std::ios::binary);
    const std::string committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(committed == plain.text())
        << "the committed journal differs from one written without checkpoints";
    std::remove(path.c_str());
}

// Every reading reads back as the very same double, the last before midnight and the smallest
// denormal among them.
TEST(JournalWriter, ReadingsReadBackExactly) {
    // clang-format off
    std::vector<double> values = {0.0, -0.0, 0.1 + 0.2, 1.0 / 3, 45000.5, 45000.123, 86399.99, 5e-324, 1e-300,
                                  std::nextafter(86400.0, 0.0), std::nextafter(0.0, 1.0) * 3, 2.2250738585072014e-308};
    // clang-format on
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> day(0, 86400);
    for (int i = 0; i < 2000; ++i)
        values.push_back(day(random));
    for (int i = 0; i < 2000; ++i) {  // any bit pattern of a double in the day
        double value;
        // The shift clears the sign and the top bit of the exponent, so the value is from 0 to
        // below 2 and never negative, infinite or nan. The rest of the exponent is left to chance,
        // which gives very small numbers the uniform draws hardly ever reach.
        const std::uint64_t bits = random() >> 2;
        std::memcpy(&value, &bits, sizeof value);
        if (value < 86400)
            values.push_back(value);
    }
    // Without a file the writer keeps its text, which text() gives.
    JournalWriter writer("vortelis");
    // One operation apart, equal neighbours may be joined into a run. 0.0 and -0.0 stand next to
    // each other at the head of the list: a writer that joined them as equal would lose the sign,
    // and the comparison of bits below would show it.
    for (std::size_t i = 0; i < values.size(); ++i)
        writer.Clock(1 + i, values[i]);
    // Flush brings out a run still open without writing an end line; a journal without one parses.
    ASSERT_TRUE(writer.Flush()) << writer.fault();
    Journal journal;
    std::string error;
    ASSERT_TRUE(console::ParseJournal(writer.text(), journal, error)) << error;
    std::size_t next = 0;
    // Runs are unrolled, so next counts readings and not events: an event with count 3 is held
    // against three values in a row. at() throws if more readings come back than were written.
    for (const JournalEvent& event : journal.events)
        for (std::uint64_t n = 0; n < event.count; ++n, ++next)
            ASSERT_EQ(Bits(event.clock), Bits(values.at(next))) << next;
    // Without this, readings missing at the tail would go unnoticed.
    EXPECT_EQ(next, values.size());
}

TEST(JournalWriter, EventsNoJournalCanHoldAreFaults) {
    struct Case {
        const char* fault;
        void (*events)(JournalWriter&);
    };
    const Case cases[] = {
        {"operation count 4 comes after 5 (the counts never decrease)",
         [](JournalWriter& w) { w.Key(5, 1), w.Key(4, 1); }},
        {"operation count 4 comes after 5 (the counts never decrease)",
         [](JournalWriter& w) { w.Clock(5, 1), w.Key(4, 1); }},
        {"operation count 8 comes after 9 (the counts never decrease)",
         [](JournalWriter& w) { w.Clock(5, 1), w.Clock(7, 1), w.Clock(9, 1), w.Clock(8, 1); }},
        {"a second clock reading at operation 5", [](JournalWriter& w) { w.Clock(5, 1), w.Clock(5, 1); }},
        {"a second clock reading at operation 5",
         [](JournalWriter& w) { w.Clock(5, 1), w.Key(5, 1), w.Clock(5, 2); }},
        {"clock reading 86400 is not from 0 to below 86400", [](JournalWriter& w) { w.Clock(5, 86400); }},
        {"clock reading -1 is not from 0 to below 86400", [](JournalWriter& w) { w.Clock(5, -1); }},
        {"clock reading nan is not from 0 to below 86400",
         [](JournalWriter& w) { w.Clock(5, std::nan("")); }},
        {"key code 512 is not a key", [](JournalWriter& w) { w.Key(5, 512); }},
        {"exit status 256 is not from 0 to 255", [](JournalWriter& w) { w.End(5, 256); }},
        {"exit status -1 is not from 0 to 255", [](JournalWriter& w) { w.End(5, -1); }},
        {"an event after the end line", [](JournalWriter& w) { w.End(5, 0), w.Key(6, 1); }},
        {"an event after the end line", [](JournalWriter& w) { w.End(5, 0), w.End(6, 0); }},
        {"a time that goes back", [](JournalWriter& w) { w.Time(5, 10), w.Time(4, 9); }},
        {"a time that goes back", [](JournalWriter& w) { w.Time(5, 10), w.Time(6, 9, true); }},
        {"a time after the end line", [](JournalWriter& w) { w.End(5, 0), w.Time(6, 1); }},
    };
    for (const Case& c : cases) {
        JournalWriter writer("vortelis");
        writer.Clock(1, 2);
        c.events(writer);
        EXPECT_EQ(writer.fault(), c.fault);
        // The first fault stays, and nothing more is written.
        const std::string text = writer.text();
        writer.Key(kMaxOps, 1);
        EXPECT_FALSE(writer.End(kMaxOps, 0));
        EXPECT_EQ(writer.fault(), c.fault);
        EXPECT_EQ(writer.text(), text);
    }
    JournalWriter unnamed("Vortelis 2");
    EXPECT_FALSE(unnamed.Flush());
    EXPECT_EQ(unnamed.fault(), "the program's name is not one lower-case word");
}

TEST(JournalReplay, KeysComeAtTheirCountsAndTheBudgetReachesThem) {
    const Journal journal{
        "vortelis", {Key(0, 'a'), Key(10, 'b'), Key(10, 'c'), Key(25, 'd')}, JournalEnd{40, 0}};
    JournalReplay replay(journal);
    const auto keys = [&](std::uint64_t now) {
        const auto due = replay.TakeKeysDue(now);
        return std::string(due.begin(), due.end());
    };
    EXPECT_EQ(keys(0), "a");
    EXPECT_EQ(keys(0), "");  // each key once
    EXPECT_EQ(replay.NextKeyOps(), 10u);
    // Armed at 0 with 9 units, the host is called again at the unit that makes the count 10.
    EXPECT_EQ(replay.Budget(0, 1 << 20), 9);
    EXPECT_EQ(replay.Budget(0, 4), 4);
    EXPECT_EQ(replay.Budget(9, 1 << 20), 0);
    EXPECT_EQ(keys(9), "");
    EXPECT_EQ(keys(10), "bc");
    EXPECT_EQ(replay.Budget(10, 1 << 20), 14);
    EXPECT_EQ(keys(30), "d");  // a key found late still comes, once
    EXPECT_EQ(replay.NextKeyOps(), std::nullopt);
    // After the last key the host is next called as the run passes the end.
    EXPECT_EQ(replay.Budget(30, 1 << 20), 10);
    EXPECT_FALSE(replay.Passed(40));
    EXPECT_TRUE(replay.Passed(41));
    EXPECT_EQ(replay.Budget(41, 1 << 20), 0);
    EXPECT_EQ(replay.EndStatus(), 0);
    EXPECT_EQ(replay.EndMessage(), "");

    // A journal that ends at the largest count is never passed. A run its host ended (here by
    // a signal) replays to that end as a complete replay, with status 0.
    JournalReplay endless(Journal{"vortelis", {}, JournalEnd{kMaxOps, 130}});
    EXPECT_EQ(endless.Budget(kMaxOps - 1, std::numeric_limits<std::int64_t>::max()), 0);
    EXPECT_FALSE(endless.Passed(kMaxOps));
    EXPECT_EQ(endless.EndStatus(), 0);
}

// The recorded run's time at a count: in proportion between two times, from 0 at the start; at
// a count with several (a wait for a key), the latest; beyond the last, the last.
TEST(JournalReplay, TheRecordedRunsTimeAtACount) {
    const Journal journal{
        "vortelis",
        {Time(100, 10), Key(100, 'a'), Time(300, 30, true), Time(300, 1030), Key(300, 'b'), Time(500, 1040)},
        JournalEnd{600, 0}};
    JournalReplay replay(journal);
    ASSERT_TRUE(replay.has_times());
    struct Case {
        std::uint64_t ops;
        std::int64_t ms;
    };
    const Case cases[] = {{0, 0},      {50, 5},     {100, 10},   {200, 20},   {299, 30},
                          {300, 1030}, {400, 1035}, {500, 1040}, {600, 1040}, {kMaxOps, 1040}};
    for (const Case& c : cases)
        EXPECT_NEAR(static_cast<double>(replay.ScheduledNs(c.ops)), c.ms * 1e6, 2e5) << c.ops;
    EXPECT_FALSE(JournalReplay(Journal{"vortelis", {Key(1, 'a')}, std::nullopt}).has_times());
}

// Keys that came into a wait (after a wait line of their count) are given when the program
// waits there again, one at a time, each with the time it came; others at the turn of their
// count, as ever.
TEST(JournalReplay, KeysTypedIntoAWaitComeAtTheWait) {
    const Journal journal{"talviren",
                          {Key(0, 'x'), Time(6, 2, true), Time(6, 9946), Key(6, '1'), Time(6, 9946, true),
                           Time(6, 9980), Key(6, '\r'), Key(9, 'q')},
                          JournalEnd{20, 0}};
    JournalReplay replay(journal);
    const auto keys = [&](std::uint64_t now, bool at_wait) {
        const auto due = replay.TakeKeysDue(now, at_wait);
        return std::string(due.begin(), due.end());
    };
    EXPECT_EQ(replay.NextWaitKeyNs(0), std::nullopt);
    EXPECT_EQ(keys(0, false), "x");
    // The turn at the unit that reaches 6 gives nothing; the wait there gives '1', then Enter.
    EXPECT_EQ(keys(6, false), "");
    EXPECT_EQ(replay.NextKeyOps(), 6u);
    EXPECT_EQ(replay.NextWaitKeyNs(6), std::int64_t{9946} * 1'000'000);
    EXPECT_EQ(keys(6, true), "1");
    EXPECT_EQ(replay.NextWaitKeyNs(6), std::int64_t{9980} * 1'000'000);
    EXPECT_EQ(keys(6, true), "\r");
    EXPECT_EQ(replay.NextWaitKeyNs(6), std::nullopt);
    EXPECT_EQ(keys(9, false), "q");
    // A program that does not wait there (another run) gets them a unit late, never lost.
    JournalReplay late(journal);
    const auto first = late.TakeKeysDue(6);
    EXPECT_EQ(std::string(first.begin(), first.end()), "x");
    const auto due = late.TakeKeysDue(7);
    EXPECT_EQ(std::string(due.begin(), due.end()), "1\r");
}

TEST(JournalReplay, ClockReadingsInOrderAtTheirCounts) {
    const Journal journal{"vortelis", {Clock(3, 10.5), Clock(5, 10.75, 3, 2), Key(12, 'q')}, std::nullopt};
    JournalReplay replay(journal);
    double value = -1;
    std::string message;
    EXPECT_EQ(replay.TakeClock(3, value, message), Outcome::Go);
    EXPECT_EQ(value, 10.5);
    for (const std::uint64_t ops : {5, 7, 9}) {
        value = -1;
        EXPECT_EQ(replay.TakeClock(ops, value, message), Outcome::Go) << ops;
        EXPECT_EQ(value, 10.75);
    }
    // The journal was cut short at its last event: a reading there is where it ends.
    EXPECT_EQ(replay.end_ops(), 12u);
    EXPECT_FALSE(replay.complete());
    EXPECT_EQ(replay.TakeClock(12, value, message), Outcome::JournalEnds);
    EXPECT_EQ(replay.EndStatus(), 3);
    EXPECT_EQ(replay.EndMessage(), "journal ends");
    // A reading before the end that the journal does not hold: another run's journal.
    EXPECT_EQ(replay.TakeClock(11, value, message), Outcome::Mismatch);
    EXPECT_EQ(
        message,
        "journal does not match this run: it holds 4 clock readings, the run takes a 5th at operation 11");
}

TEST(JournalReplay, MismatchesAreNamed) {
    const Journal journal{"vortelis", {Clock(3, 10.5), Key(8, 'x'), Clock(12, 11)}, JournalEnd{20, 1}};
    struct Case {
        const char* what;
        Outcome (*ask)(JournalReplay&, std::string&);
        Outcome outcome;
        const char* message;
    };
    const Case cases[] = {
        {"a reading at another count",
         [](JournalReplay& r, std::string& m) {
             double v;
             return r.TakeClock(4, v, m);
         },
         Outcome::Mismatch,
         "journal does not match this run: its 1st clock reading is at operation 3, the run takes it at "
         "operation 4"},
        {"more readings than the journal holds",
         [](JournalReplay& r, std::string& m) {
             double v;
             r.TakeClock(3, v, m), r.TakeClock(12, v, m);
             return r.TakeClock(15, v, m);
         },
         Outcome::Mismatch,
         "journal does not match this run: it holds 2 clock readings, the run takes a 3rd at operation 15"},
        {"a wait for a key the journal gives later",
         [](JournalReplay& r, std::string& m) { return r.Wait(5, m); }, Outcome::Mismatch,
         "journal does not match this run: the program waits for a key at operation 5, the journal's next "
         "key comes at "
         "operation 8"},
        {"a wait after the last key, before the end",
         [](JournalReplay& r, std::string& m) {
             r.TakeKeysDue(8);
             return r.Wait(15, m);
         },
         Outcome::Mismatch,
         "journal does not match this run: the program waits for a key at operation 15, the journal has no "
         "key left and "
         "goes on to operation 20"},
        {"a wait at the end, where the recorded program ended itself",
         [](JournalReplay& r, std::string& m) {
             double v;
             r.TakeClock(3, v, m), r.TakeKeysDue(8), r.TakeClock(12, v, m);
             return r.Wait(20, m);
         },
         Outcome::Mismatch,
         "journal does not match this run: its run ended by itself at operation 20 with status 1, "
         "this one does not"},
        {"past the end, where the recorded program ended itself (a last key removed)",
         [](JournalReplay& r, std::string& m) {
             double v;
             r.TakeClock(3, v, m), r.TakeKeysDue(8), r.TakeClock(12, v, m);
             return r.AtEnd(m);
         },
         Outcome::Mismatch,
         "journal does not match this run: its run ended by itself at operation 20 with status 1, "
         "this one does not"},
        {"at the end, a reading never taken",
         [](JournalReplay& r, std::string& m) {
             double v;
             r.TakeClock(3, v, m), r.TakeKeysDue(8);
             return r.Wait(20, m);
         },
         Outcome::Mismatch,
         "journal does not match this run: the run never took its 2nd clock reading, at operation 12"},
        {"an end before the journal's", [](JournalReplay& r, std::string& m) { return r.Ended(12, 1, m); },
         Outcome::Mismatch,
         "journal does not match this run: the program ended at operation 12 with status 1, the journal's "
         "run at "
         "operation 20 with status 1"},
        {"an end with another status",
         [](JournalReplay& r, std::string& m) {
             double v;
             r.TakeClock(3, v, m), r.TakeClock(12, v, m);
             return r.Ended(20, 0, m);
         },
         Outcome::Mismatch,
         "journal does not match this run: the program ended at operation 20 with status 0, the journal's "
         "run at "
         "operation 20 with status 1"},
        {"an end with readings left",
         [](JournalReplay& r, std::string& m) {
             double v;
             r.TakeClock(3, v, m);
             return r.Ended(20, 1, m);
         },
         Outcome::Mismatch,
         "journal does not match this run: the program ended at operation 20 with status 1 before the "
         "journal's last "
         "clock readings"},
        {"the recorded end",
         [](JournalReplay& r, std::string& m) {
             double v;
             r.TakeClock(3, v, m), r.TakeClock(12, v, m);
             return r.Ended(20, 1, m);
         },
         Outcome::Go, ""},
    };
    for (const Case& c : cases) {
        JournalReplay replay(journal);
        std::string message;
        EXPECT_EQ(c.ask(replay, message), c.outcome) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
    // A run stopped from outside: reaching its end, with everything taken, is the replay's
    // complete end (status 0); the program ending itself there or before is a mismatch; so is a
    // reading of a line of several never taken.
    const Journal stopped{"vortelis", {Clock(3, 10.5, 3, 2), Key(8, 'x')}, JournalEnd{20, 130, true}};
    {
        JournalReplay replay(stopped);
        std::string message;
        double value;
        replay.TakeClock(3, value, message);
        EXPECT_EQ(replay.AtEnd(message), Outcome::Mismatch);
        EXPECT_EQ(
            message,
            "journal does not match this run: the run never took its 2nd clock reading, at operation 5");
        replay.TakeClock(5, value, message), replay.TakeClock(7, value, message), replay.TakeKeysDue(8);
        EXPECT_EQ(replay.Wait(20, message), Outcome::JournalEnds);
        EXPECT_EQ(replay.AtEnd(message), Outcome::JournalEnds);
        EXPECT_EQ(replay.EndStatus(), 0);
        EXPECT_EQ(replay.EndMessage(), "");
        for (const int status : {0, 1, 130}) {
            EXPECT_EQ(replay.Ended(20, status, message), Outcome::Mismatch);
            EXPECT_EQ(message,
                      "journal does not match this run: the program ended at operation 20 with status " +
                          std::to_string(status) +
                          ", the journal's run was stopped at operation 20 with status 130");
        }
    }
    // A journal cut short: an end at its last event is the program's own.
    JournalReplay cut(Journal{"vortelis", {Key(8, 'x')}, std::nullopt});
    std::string message;
    EXPECT_EQ(cut.Ended(8, 0, message), Outcome::Go);
    EXPECT_EQ(cut.Ended(7, 0, message), Outcome::Mismatch);
    EXPECT_EQ(message,
              "journal does not match this run: the program ended at operation 7 with status 0, the journal "
              "goes on to operation 8");
}

// ----- Runs of a small program on test hosts -----

// What the program met at its polls and readings, with the count of operations at each.
struct Seen {
    // Read after the input was taken, so a reading's own operation is included.
    std::uint64_t ops;
    std::string what;
    // Count and text must both agree: the same key one operation later is a difference.
    bool operator==(const Seen&) const = default;
};
// A global because Program takes no arguments and ends by an exception; RunOn empties it before a
// run and copies it after.
std::vector<Seen> g_seen;
bool g_extra_operation = false;  // changes the program: one more point at the start

void See(std::string what) {
    g_seen.push_back({console::detail::OperationsDone(), std::move(what)});
}

// Every kind of operation, keys and readings deciding what comes next: a prompt, a clock seed,
// frames of random points read back, lines, sums, text, a pause on the clock, a poll per frame.
void Program() {
    using namespace console;
    // The prompt takes its answer from the host's WaitForKey, or in a replay from the journal: the
    // first place where input decides what follows.
    const float number = InputNumber("n?");
    See("number " + std::to_string(number));
    SetScreenMode(13);
    SetViewport(10, 10, 300, 180, 0, 14);
    if (g_extra_operation)
        PlotPoint(0, 0);
    // Everything random below hangs on this one reading; a slightly different seed gives another
    // picture and another count of operations.
    const float seed = SecondsSinceMidnight();
    See("seed " + std::to_string(Bits(seed)));
    Randomize(seed);
    for (int frame = 0;; ++frame) {
        // The number of points is random as well, so a wrong seed shifts the counts of all later
        // inputs, not just the colours.
        const int points = 1 + static_cast<int>(Random() * 60);
        for (int i = 0; i < points; ++i) {
            SetColor(static_cast<int>(Random() * 255));
            const float x = Random() * 300, y = Random() * 180;
            // Whether one more point is drawn depends on what the screen already holds. A
            // difference in a single pixel can thus grow into a difference in the count, which
            // makes the run a sharp test.
            if (ReadPoint(x, y) != 0)
                PlotPoint(y, x);
            PlotPoint(x, y);
        }
        DrawLine(0, 0, Random() * 290, Random() * 170, 1 + frame % 200);
        const double wave = Sin(frame) + Cos(number) + Sqrt(frame);
        LocateCursor(2, 2);
        PrintNumber(static_cast<float>(wave), LineEnd::Stay);
        // Every fourth frame waits until the clock moves. Its repeated equal readings, evenly
        // spaced, are what the journal joins into runs.
        if (frame % 4 == 0) {
            const float start = SecondsSinceMidnight();
            while (SecondsSinceMidnight() == start) {
            }
            See("clock " + std::to_string(Bits(SecondsSinceMidnight())));
        }
        const std::string key = PollKey();
        // Noted even when no key was there, so an input that comes one poll too early or too late
        // shows.
        See("poll " + key);
        // The only way out of the loop from within the program; otherwise the host ends the run.
        if (key == "q")
            EndProgram();
        // The key shapes the picture too, so the final screen tells which keys came: for "k", code
        // 107, the box reaches to 40 + 107 % 50 = 47 in colour 5.
        if (!key.empty())
            FillBox(20, 20, 40 + static_cast<float>(key[key.size() - 1] % 50), 60, key.size() == 2 ? 3 : 5);
    }
}

// Everything two runs are compared by. The status starts at -1, which no run gives.
struct Result {
    int status = -1;
    std::string message;
    std::vector<Seen> seen;
    std::vector<std::uint8_t> screen;
    std::uint64_t ops = 0;  // at the end
};

// Runs the program on a new Host made from args, kept in host, from a console reset, so that
// the count of operations starts with the run; the host stands in for the run's scheduler as
// the core's dispatcher, its journal is active during the run and finished after it, as the run
// does.
template <class Host, class... Args>
Result RunOn(std::unique_ptr<Host>& host, Args&&... args) {
    console::detail::ResetConsole();
    g_seen.clear();
    host = std::make_unique<Host>(std::forward<Args>(args)...);
    const console::detail::DispatcherScope dispatching(*host);
    host->journal.Activate();
    console::ProgramEnd end(console::kExitNormal, "");
    try {
        host->Start();
        Program();
    } catch (const console::ProgramEnd& ended) {
        end = ended;
    }
    Result result;
    result.ops = console::detail::OperationsDone();
    end = host->journal.Finish(end);
    result.status = end.status();
    result.message = end.message();
    result.seen = g_seen;
    console::detail::RenderIndices(result.screen);
    return result;
}

// A clock that moves on every fifth reading, in hundredths.
double ScriptedClock(std::uint64_t reading) {
    return 30000 + static_cast<double>(reading / 5) * 0.01;
}

// Keys that come with the program's progress, whatever the host's budgets: the prompt's at the
// wait, others at given readings.
class BudgetHost : public console::detail::Dispatcher {
public:
    // The journal sees every key, as the run's scheduler has it do.
    bool AdmitKey(KeyCode key) override { return journal.Admit(key); }
    BudgetHost(std::vector<std::int64_t> budgets, bool poll_every_time)
        : budgets_(std::move(budgets)), poll_every_time_(poll_every_time) {}

    std::uint64_t services = 0;

    void Start() { Arm(); }
    void Service(console::detail::ServicePoint) override {
        ++services;
        Arm();
    }
    void WaitForKey() override {
        console::detail::PushKey('4');
        console::detail::PushKey(13);
    }
    double ReadClock() override {
        const std::uint64_t reading = readings_++;
        if (reading == 7 || reading == 30)
            console::detail::PushKey(reading == 7 ? 'k' : 0x100 | 72);
        if (reading == 400)
            console::detail::PushKey('q');
        return ScriptedClock(reading);
    }
    console::RunJournal journal;  // none

private:
    void Arm() {
        console::detail::ArmService(budgets_[next_++ % budgets_.size()],
                                    poll_every_time_ ? console::detail::EmptyPolls() : ~std::uint64_t{0},
                                    false);
    }
    std::vector<std::int64_t> budgets_;
    std::size_t next_ = 0;
    bool poll_every_time_;
    std::uint64_t readings_ = 0;
};

// The foundation of replaying: the count at every poll and reading is the same however often
// the host is called, by its budgets or at every poll.
TEST(OperationCount, SameWhateverTheHostsBudgetsAndPollTargets) {
    std::unique_ptr<BudgetHost> busy, idle;
    const Result often = RunOn(busy, std::vector<std::int64_t>{0, 1, 2, 0, 5, 8, 13, 0, 3}, true);
    // 2^40 units are far more than the run takes, and no poll target is set, so Service is never
    // called.
    const Result rarely = RunOn(idle, std::vector<std::int64_t>{std::int64_t{1} << 40}, false);
    ASSERT_EQ(often.status, 0) << often.message;
    ASSERT_EQ(rarely.status, 0) << rarely.message;
    // One host was called every few operations, the other never.
    EXPECT_GT(busy->services, often.ops / 16);
    EXPECT_EQ(idle->services, 0u);
    // Two nearly empty lists would be equal as well; this makes sure that there is something to
    // compare.
    ASSERT_GT(often.seen.size(), 20u);
    EXPECT_EQ(often.seen, rarely.seen);
    EXPECT_EQ(often.ops, rarely.ops);
    EXPECT_EQ(often.screen, rarely.screen);
}

// Records a run in a journal, through the journal part as the run's scheduler does: random budgets and
// poll targets, keys at random service points, the scripted clock; optionally ends the run
// itself with a status, as a closed window (0) or a signal (130) does.
class RecordingHost : public console::detail::Dispatcher {
public:
    // The journal sees every key, as the run's scheduler has it do.
    bool AdmitKey(KeyCode key) override { return journal.Admit(key); }
    RecordingHost(unsigned seed, std::int64_t most, std::uint64_t stop_at_service, int stop_status,
                  std::uint64_t checkpoint_at_service = 0)
        : random_(seed),
          most_(most),
          stop_at_(stop_at_service ? stop_at_service : ~std::uint64_t{0}),
          stop_status_(stop_status),
          checkpoint_at_(checkpoint_at_service) {
        journal.Record("testprog");
    }

    console::RunJournal journal;
    bool deferred = false;  // the end came at a poll taking a key, and waited a unit
    // The journal's text and the screen just after a checkpoint, as a run killed then leaves them.
    std::string checkpoint_text;
    std::vector<std::uint8_t> checkpoint_screen;

    void Start() { Arm(); }
    void Service(console::detail::ServicePoint where) override {
        // At the service point, before any key is queued there, as the run's scheduler does.
        if (++services_ >= checkpoint_at_ && checkpoint_text.empty()) {
            if (const std::optional<std::uint64_t> completed = console::OperationsCompleted(where)) {
                journal.Checkpoint(*completed);
                checkpoint_text = journal.text();
                console::detail::RenderIndices(checkpoint_screen);
            }
        }
        if (services_ >= stop_at_) {
            // Returns at a poll that is taking a key, having armed the next unit.
            if (!journal.EndAt(where, stop_status_, ""))
                console::detail::ArmService(0, console::detail::g_fast_path.service.poll_target, false);
            deferred = true;
            return;
        }
        if (random_() % 8 == 0) {
            static const KeyCode keys[] = {'a', 'b', 0x100 | 59, 0x100 | 80};
            console::detail::PushKey(keys[random_() % 4]);
        }
        if (services_ == 3000)
            console::detail::PushKey('q');
        Arm();
    }
    void WaitForKey() override {
        console::detail::PushKey('1');
        console::detail::PushKey('2');
        console::detail::PushKey(13);
    }
    double ReadClock() override {
        const double value = ScriptedClock(readings_++);
        journal.RecordReading(value);
        return value;
    }

private:
    void Arm() {
        const auto budget = static_cast<std::int64_t>(random_() % static_cast<std::uint64_t>(most_ + 1));
        const std::uint64_t polls = random_() % 6;
        console::detail::ArmService(
            budget, polls < 4 ? console::detail::EmptyPolls() + polls : ~std::uint64_t{0}, false);
    }
    std::mt19937_64 random_;
    std::int64_t most_;
    std::uint64_t stop_at_;
    int stop_status_;
    std::uint64_t checkpoint_at_;
    std::uint64_t services_ = 0, readings_ = 0;
};

// Replays a journal through the journal part as the run's scheduler does, with budgets of at most most
// and keys of its own that the replay keeps out.
class ReplayHost : public console::detail::Dispatcher {
public:
    // The journal sees every key, as the run's scheduler has it do.
    bool AdmitKey(KeyCode key) override { return journal.Admit(key); }
    ReplayHost(const Journal& journal_to_replay, std::int64_t most) : most_(most) {
        journal.Replay(journal_to_replay);
    }

    console::RunJournal journal;

    void Start() { Turn(); }
    void Service(console::detail::ServicePoint) override {
        console::detail::PushKey('z');
        Turn();
    }
    void WaitForKey() override { journal.Wait(); }
    double ReadClock() override { return journal.ReplayReading(); }

private:
    void Turn() {
        journal.Turn();
        console::detail::ArmService(journal.Budget(most_), ~std::uint64_t{0}, false);
    }
    std::int64_t most_;
};

// Goes through the journal's text, so what is replayed has been written and parsed like a file and
// not passed on in memory. EXPECT and not ASSERT, as ASSERT can only stand in a function returning
// void.
Journal Record(unsigned seed, std::int64_t most, std::uint64_t stop_at, Result& recorded, int stop_status = 0,
               bool* deferred = nullptr) {
    std::unique_ptr<RecordingHost> host;
    recorded = RunOn(host, seed, most, stop_at, stop_status);
    if (deferred)
        *deferred = host->deferred;
    Journal journal;
    std::string error;
    EXPECT_TRUE(console::ParseJournal(host->journal.text(), journal, error)) << error;
    return journal;
}

Result Replay(const Journal& journal, std::int64_t most) {
    std::unique_ptr<ReplayHost> host;
    return RunOn(host, journal, most);
}

TEST(JournalReplay, ARecordedRunReplaysWithTheSameInputsAndPicture) {
    struct Case {
        unsigned seed;
        std::int64_t record_most, replay_most;
        std::uint64_t stop_at;  // the recording host stops the run at this service point (0: never)
        int stop_status;
    };
    const Case cases[] = {
        {1, 40, 1 << 20, 0, 0},     {2, 3, 1, 0, 0},   {3, 500, 7, 0, 0},    {4, 40, 1 << 20, 1500, 0},
        {5, 2, 1 << 20, 2200, 130}, {6, 1, 3, 700, 0}, {7, 6, 1, 1234, 143}, {8, 0, 1 << 20, 999, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        Result recorded;
        const Journal journal = Record(c.seed, c.record_most, c.stop_at, recorded, c.stop_status);
        ASSERT_TRUE(journal.end.has_value());
        ASSERT_EQ(recorded.status, c.stop_status) << recorded.message;
        // The recording met keys at random points and waited on the clock in runs of readings.
        std::size_t keys = 0, runs = 0;
        for (const JournalEvent& event : journal.events) {
            keys += event.kind == JournalEvent::Kind::Key;
            runs += event.count > 1;
        }
        EXPECT_GT(keys, 10u);
        EXPECT_GT(runs, 3u);

        const Result replayed = Replay(journal, c.replay_most);
        // The replay reaches the recorded end, the program's own or where the host stopped the
        // recorded run: a complete replay, status 0.
        EXPECT_EQ(replayed.status, 0) << replayed.message;
        EXPECT_EQ(replayed.ops, recorded.ops);
        EXPECT_EQ(replayed.seen, recorded.seen);
        EXPECT_EQ(suite_test::ScreenDifference(recorded.screen, replayed.screen), "");
    }
}

// A host's end that comes at a poll taking a key waits for the next unit: the poll gives its
// key, and the replay, which can stop only at units, stops at that same next one.
TEST(JournalReplay, AnEndAtAPollTakingAKeyComesOneUnitLater) {
    int deferred_ends = 0;
    // Which call falls on a poll taking a key depends on the random draws, so the stop moves on
    // one call at a time, with the same seed, until five such ends are found.
    for (std::uint64_t stop_at = 50; stop_at < 2000 && deferred_ends < 5; ++stop_at) {
        Result recorded;
        bool deferred = false;
        const Journal journal = Record(11, 2, stop_at, recorded, 143, &deferred);
        if (!deferred)
            continue;
        ++deferred_ends;
        SCOPED_TRACE("stopped at service " + std::to_string(stop_at));
        ASSERT_EQ(recorded.status, 143);
        ASSERT_TRUE(journal.end.has_value());
        // The journal's end carries the count at the poll, and the program went one unit further
        // before it stopped. The replay passes an end at E when the count is E + 1, which is the
        // same place.
        EXPECT_EQ(journal.end->ops, recorded.ops - 1);
        const Result replayed = Replay(journal, 1 << 20);
        EXPECT_EQ(replayed.status, 0) << replayed.message;
        EXPECT_EQ(replayed.ops, recorded.ops);
        EXPECT_EQ(replayed.seen, recorded.seen);
        EXPECT_EQ(suite_test::ScreenDifference(recorded.screen, replayed.screen), "");
    }
    // If the search found fewer, the checks in the loop would have run less often than meant, or
    // not at all.
    EXPECT_EQ(deferred_ends, 5);
}

TEST(JournalReplay, AJournalCutShortEndsWithTheRunSoFar) {
    Result recorded;
    const Journal journal = Record(6, 20, 0, recorded);
    ASSERT_GT(journal.events.size(), 40u);
    // Cut in the parsed journal, not in the text: no end line, and only the first half of the
    // events.
    Journal cut = journal;
    cut.end.reset();
    cut.events.resize(journal.events.size() / 2);
    const Result replayed = Replay(cut, 1 << 20);
    EXPECT_EQ(replayed.status, 3);
    EXPECT_EQ(replayed.message, "journal ends");
    // The run stops as it passes the last event, at the latest one unit on; a reading or a wait
    // met right at that event ends it there.
    EXPECT_LE(replayed.ops, cut.EndOps() + 1);
    // What the replay met is what the recorded run met up to there.
    ASSERT_GT(replayed.seen.size(), 5u);
    // There must be fewer entries than in the recording, as the cut lost half the inputs. The
    // comparison below also needs this, since it walks the recorded list for as long as the
    // replayed one.
    ASSERT_LT(replayed.seen.size(), recorded.seen.size());
    EXPECT_TRUE(std::equal(replayed.seen.begin(), replayed.seen.end(), recorded.seen.begin()));
}

// A run killed after a checkpoint leaves the journal of the run so far, cut where it had got to:
// its replay meets the same inputs, stops there with "journal ends" and shows the same screen,
// whatever the service point of the checkpoint.
TEST(JournalReplay, AJournalCutAtACheckpointReplaysToTheScreenThere) {
    for (const std::uint64_t at : {1u, 7u, 150u, 800u, 2500u}) {
        SCOPED_TRACE(at);
        std::unique_ptr<RecordingHost> host;
        const Result recorded = RunOn(host, 8u, std::int64_t{20}, std::uint64_t{0}, 0, at);
        ASSERT_FALSE(host->checkpoint_text.empty());
        Journal cut;
        std::string error;
        ASSERT_TRUE(console::ParseJournal(host->checkpoint_text, cut, error)) << error;
        ASSERT_TRUE(cut.cut.has_value());
        EXPECT_FALSE(cut.end.has_value());
        const Result replayed = Replay(cut, 1 << 20);
        EXPECT_EQ(replayed.status, 3);
        EXPECT_EQ(replayed.message, "journal ends");
        EXPECT_EQ(suite_test::ScreenDifference(host->checkpoint_screen, replayed.screen), "");
        ASSERT_LE(replayed.seen.size(), recorded.seen.size());
        EXPECT_TRUE(std::equal(replayed.seen.begin(), replayed.seen.end(), recorded.seen.begin()));
    }
}

TEST(JournalReplay, AnotherRunsJournalIsAMismatch) {
    Result recorded;
    const Journal journal = Record(7, 20, 0, recorded);
    g_extra_operation = true;
    const Result replayed = Replay(journal, 1 << 20);
    g_extra_operation = false;
    EXPECT_EQ(replayed.status, console::kExitReplayMismatch);
    // The seed reading comes one operation later, after the point more.
    const auto seed = std::find_if(journal.events.begin(), journal.events.end(),
                                   [](const JournalEvent& e) { return e.kind == JournalEvent::Kind::Clock; });
    ASSERT_NE(seed, journal.events.end());
    const std::uint64_t at = seed->ops;
    EXPECT_EQ(replayed.message, "journal does not match this run: its 1st clock reading is at operation " +
                                    std::to_string(at) + ", the run takes it at operation " +
                                    std::to_string(at + 1));
}

}  // namespace
