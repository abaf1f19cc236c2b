// Reading a journal: its text parsed strictly, line by line, and a journal file read whole.
#include "run/journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "console/program.h"
#include "core/decimal.h"
#include "files/input_file.h"
#include "run/journal_rules.h"

namespace console {

using namespace journal_rules;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A token as an error message shows it: only printable bytes reach here, and a long one is cut.
std::string Quoted(std::string_view token) {
    constexpr std::size_t kShown = 24;
    std::string quoted(1, '\'');
    quoted.append(token.substr(0, kShown));
    quoted.append(token.size() > kShown ? "...'" : "'");
    return quoted;
}

// A whole decimal number of at most 20 digits that fits 64 bits: no sign, no point.
bool ParseCount(std::string_view token, std::uint64_t& value) {
    if (token.empty() || token.size() > 20)
        return false;
    std::uint64_t n = 0;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return false;
        n = n * 10 + digit;
    }
    value = n;
    return true;
}

// Reads a journal line by line, whole or in the pieces a file comes in, and hands its events to
// the sink as it goes.
class Parser {
public:
    Parser(JournalSink& out, std::string& error) : out_(out), error_(error) {}

    // The next piece of the text; false once the text is refused (the rest is then not read).
    bool Piece(std::string_view piece) {
        while (!failed_ && !piece.empty()) {
            const std::size_t newline = piece.find('\n');
            if (newline == std::string_view::npos) {
                pending_.append(piece);
                return true;
            }
            if (pending_.empty()) {
                failed_ = !NextLine(piece.substr(0, newline), true);
            } else {
                pending_.append(piece.substr(0, newline));
                failed_ = !NextLine(pending_, true);
                pending_.clear();
            }
            piece.remove_prefix(newline + 1);
        }
        return !failed_;
    }

    // The end of the text: a last line without its line end, and a journal too short.
    bool Finish() {
        if (failed_)
            return false;
        if (!pending_.empty() && !NextLine(pending_, false))
            return false;
        if (line_number_ == 0)
            return Fail(1, "empty, not a journal (its first line is 'vga-journal 1')");
        if (line_number_ == 1)
            return Fail(2, "the journal ends before its 'program NAME' line");
        return true;
    }

    const std::string& program() const { return program_; }

private:
    bool NextLine(std::string_view line, bool ended) {
        ++line_number_;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return Line(line, ended);
    }

    bool Fail(std::uint64_t line, const std::string& why) {
        error_ = "line " + std::to_string(line) + ": " + why;
        return false;
    }
    bool Fail(const std::string& why) { return Fail(line_number_, why); }

    bool Line(std::string_view line, bool ended) {
        if (line_number_ == 1)
            return VersionLine(line);
        // Comments and blank lines hold anything: they are never shown.
        const std::size_t first = line.find_first_not_of(" \t");
        const bool comment = first != std::string_view::npos && line[first] == '#';
        if (line_number_ > 2 && (comment || first == std::string_view::npos))
            return true;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            if ((byte < 32 && byte != '\t') || byte > 126)
                return Fail("column " + std::to_string(i + 1) + " holds a byte that is not printable ASCII");
        }
        // Every line the writer writes ends with a line end; one without it was cut off, and
        // its last number may be short of digits.
        if (!ended)
            return Fail("cut off: the line has no line end");
        Split(line);
        if (line_number_ == 2)
            return ProgramLine();
        return EventLine();
    }

    bool VersionLine(std::string_view line) {
        if (line == kVersionLine)
            return true;
        constexpr std::string_view kPrefix = "vga-journal ";
        if (line.substr(0, kPrefix.size()) == kPrefix) {
            const std::string_view number = line.substr(kPrefix.size());
            std::uint64_t version = 0;
            if (number.size() <= 9 && ParseCount(number, version) && (number.size() == 1 || number[0] != '0'))
                return Fail("journal version " + std::string(number) + ", this build reads version " +
                            std::to_string(kJournalVersion));
        }
        return Fail("not a journal: its first line must be 'vga-journal 1'");
    }

    bool ProgramLine() {
        if (count_ != 2 || tokens_[0] != "program" || !IsProgramName(tokens_[1]))
            return Fail("expected 'program NAME', the program's name in lower-case letters");
        program_ = std::string(tokens_[1]);
        return true;
    }

    bool EventLine() {
        if (count_ == 0)
            return true;
        const std::string_view what = tokens_[0];
        if (what != "clock" && what != "key" && what != "time" && what != "wait" && what != "end" &&
            what != "stop" && what != "cut")
            return Fail("unknown line " + Quoted(what) +
                        " (clock, key, time, wait, end, stop, cut or a '#' comment)");
        if (ended_)
            return Fail(Quoted(what) + " after the end line (only comments may follow it)");
        if (cut_)
            return Fail(Quoted(what) + " after the cut line (only comments may follow it)");
        std::uint64_t ops = 0;
        if (count_ >= 2 && !ParseCount(tokens_[1], ops))
            return Fail("operation count " + Quoted(tokens_[1]) + " is not a whole number from 0 to " +
                        std::to_string(std::numeric_limits<std::uint64_t>::max()));
        if (what == "clock")
            return ClockLine(ops);
        if (what == "key")
            return KeyLine(ops);
        if (what == "time" || what == "wait")
            return TimeLine(ops, what == "wait");
        if (what == "cut")
            return CutLine(ops);
        return EndLine(ops, what == "stop");
    }

    // The pace, no input: its counts and times keep an order of their own.
    bool TimeLine(std::uint64_t ops, bool wait) {
        if (count_ != 3)
            return Fail(wait ? "expected 'wait OPS MS'" : "expected 'time OPS MS'");
        JournalEvent event;
        event.kind = wait ? JournalEvent::Kind::Wait : JournalEvent::Kind::Time;
        event.ops = ops;
        char why[160];
        if (!ParseCount(tokens_[2], event.ms)) {
            // As Quoted shows a token; formatted in one call (see below).
            const std::string_view token = tokens_[2];
            std::snprintf(why, sizeof why, "time '%.*s%s is not a whole number of milliseconds",
                          static_cast<int>(std::min<std::size_t>(token.size(), 24)), token.data(),
                          token.size() > 24 ? "...'" : "'");
            return Fail(why);
        }
        if (any_time_ && (ops < time_ops_ || event.ms < time_ms_)) {
            // One formatted line: this is code every program carries, the browser's included.
            std::snprintf(
                why, sizeof why,
                "time %llu ms at operation %llu comes before %llu ms at operation %llu, the time before "
                "(times never go back)",
                static_cast<unsigned long long>(event.ms), static_cast<unsigned long long>(ops),
                static_cast<unsigned long long>(time_ms_), static_cast<unsigned long long>(time_ops_));
            return Fail(why);
        }
        any_time_ = true;
        time_ops_ = ops;
        time_ms_ = event.ms;
        out_.Event(event);
        return true;
    }

    // An event's count may not go below the last one's (the last reading of a run).
    bool InOrder(std::uint64_t ops) {
        if (ops >= latest_)
            return true;
        return Fail("operation count " + std::to_string(ops) + " comes before " + std::to_string(latest_) +
                    ", that of the event before (the counts never decrease)");
    }

    bool ClockLine(std::uint64_t ops) {
        if (count_ != 3 && count_ != 5)
            return Fail("expected 'clock OPS VALUE' or 'clock OPS VALUE COUNT STRIDE'");
        JournalEvent event;
        event.kind = JournalEvent::Kind::Clock;
        event.ops = ops;
        if (detail::ParseReal(tokens_[2], event.clock) != detail::Parsed::Ok || !InDay(event.clock))
            return Fail("clock reading " + Quoted(tokens_[2]) + " is not a number from 0 to below 86400");
        if (count_ == 5) {
            if (!ParseCount(tokens_[3], event.count) || event.count < 2)
                return Fail("the count of readings " + Quoted(tokens_[3]) +
                            " is not a whole number of at least 2");
            if (!ParseCount(tokens_[4], event.stride) || event.stride < 1)
                return Fail("the stride " + Quoted(tokens_[4]) + " is not a whole number of at least 1");
            if ((std::numeric_limits<std::uint64_t>::max() - ops) / event.stride < event.count - 1)
                return Fail("the readings go on beyond operation " +
                            std::to_string(std::numeric_limits<std::uint64_t>::max()));
        }
        if (!InOrder(ops))
            return false;
        // Every reading spends an operation, so no two share a count.
        if (any_reading_ && ops == last_reading_)
            return Fail("a second clock reading at operation " + std::to_string(ops) +
                        " (each reading spends an operation)");
        any_reading_ = true;
        last_reading_ = latest_ = event.LastOps();
        out_.Event(event);
        return true;
    }

    bool KeyLine(std::uint64_t ops) {
        if (count_ != 3)
            return Fail("expected 'key OPS CODE'");
        std::uint64_t code = 0;
        if (!ParseCount(tokens_[2], code) || code > kMaxKey)
            return Fail("key code " + Quoted(tokens_[2]) +
                        " is not a key (0 to 255 for a character, 256 to 511 for a key without one)");
        if (!InOrder(ops))
            return false;
        JournalEvent event;
        event.kind = JournalEvent::Kind::Key;
        event.ops = latest_ = ops;
        event.key = static_cast<detail::KeyCode>(code);
        out_.Event(event);
        return true;
    }

    bool EndLine(std::uint64_t ops, bool stopped) {
        if (count_ != 3)
            return Fail(stopped ? "expected 'stop OPS STATUS'" : "expected 'end OPS STATUS'");
        std::uint64_t status = 0;
        if (!ParseCount(tokens_[2], status) || status > kMaxStatus)
            return Fail("exit status " + Quoted(tokens_[2]) + " is not a whole number from 0 to 255");
        if (!InOrder(ops))
            return false;
        // An end line with a status no program ends with itself was a stop: so journals wrote
        // stops before they had a line of their own.
        stopped = stopped || !ProgramsOwnStatus(static_cast<int>(status));
        out_.End(JournalEnd{ops, static_cast<int>(status), stopped});
        ended_ = true;
        return true;
    }

    bool CutLine(std::uint64_t ops) {
        if (count_ != 2)
            return Fail("expected 'cut OPS'");
        if (!InOrder(ops))
            return false;
        out_.Cut(ops);
        cut_ = true;
        return true;
    }

    // The line's fields, separated by blanks; a sixth field stands for "too many".
    void Split(std::string_view line) {
        count_ = 0;
        std::size_t i = 0;
        while (count_ < std::size(tokens_)) {
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            if (i == line.size())
                break;
            const std::size_t start = i;
            while (i < line.size() && !IsBlank(line[i]))
                ++i;
            tokens_[count_++] = line.substr(start, i - start);
        }
    }

    JournalSink& out_;
    std::string& error_;
    std::string pending_;  // a line begun in an earlier piece
    bool failed_ = false;
    std::string program_;
    bool ended_ = false;  // the end line has been read
    bool cut_ = false;    // the cut line has been read
    std::uint64_t line_number_ = 0;
    std::string_view tokens_[6];
    std::size_t count_ = 0;
    std::uint64_t latest_ = 0;  // the count of the last event, or of a run's last reading
    bool any_reading_ = false;
    std::uint64_t last_reading_ = 0;
    bool any_time_ = false;
    std::uint64_t time_ops_ = 0, time_ms_ = 0;  // of the last time line
};

// Collects the events into a Journal.
class Collector final : public JournalSink {
public:
    explicit Collector(Journal& out) : out_(out) {}
    void Event(const JournalEvent& event) override { out_.events.push_back(event); }
    void End(const JournalEnd& end) override { out_.end = end; }
    void Cut(std::uint64_t ops) override { out_.cut = ops; }

private:
    Journal& out_;
};

}  // namespace

bool ParseJournal(std::string_view text, Journal& out, std::string& error) {
    out = Journal{};
    Collector collector(out);
    Parser parser(collector, error);
    const bool parsed = parser.Piece(text) && parser.Finish();
    out.program = parser.program();
    return parsed;
}

bool ReadJournalFile(const std::string& path, const std::string& program, JournalSink& out,
                     std::string& error) {
    std::string why;
    Parser parser(out, why);
    int why_not = 0;
    // The file is read to its end (or its limit) even once refused, so that a file too large is
    // named as such, as when it was read whole first.
    switch (ReadInputFile(
        path, kMaxJournalBytes, [&](std::string_view piece) { parser.Piece(piece); }, why_not)) {
    case InputRead::CannotRead:
        error = "cannot read journal '" + path + "': " + std::strerror(why_not);
        return false;
    case InputRead::TooLarge:
        error = "journal '" + path + "' is larger than " + std::to_string(kMaxJournalBytes >> 20) + " MiB";
        return false;
    case InputRead::Ok: break;
    }
    const bool parsed = parser.Finish();
    // Another program's journal is named as such even when it is damaged too.
    if (!parser.program().empty() && parser.program() != program) {
        error = "journal '" + path + "': journal of " + parser.program() + ", not " + program;
        return false;
    }
    if (!parsed) {
        error = "journal '" + path + "', " + why;
        return false;
    }
    return true;
}

bool ReadJournalFile(const std::string& path, const std::string& program, Journal& out, std::string& error) {
    out = Journal{};
    Collector collector(out);
    if (!ReadJournalFile(path, program, collector, error))
        return false;
    out.program = program;
    return true;
}

}  // namespace console
