// Reading a journal: its text parsed strictly, line by line, and a journal file read whole.
#include "run/journal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "core/decimal.h"
#include "console/program.h"
#include "run/input_file.h"
#include "run/journal_rules.h"

namespace console {

using namespace journal_rules;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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

class Parser {
public:
    Parser(std::string_view text, Journal& out, std::string& error) : text_(text), out_(out), error_(error) {}

    bool Run() {
        out_ = Journal{};
        while (pos_ < text_.size()) {
            ++line_number_;
            const std::size_t newline = text_.find('\n', pos_);
            const bool ended = newline != std::string_view::npos;
            std::string_view line = text_.substr(pos_, (ended ? newline : text_.size()) - pos_);
            pos_ = ended ? newline + 1 : text_.size();
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (!Line(line, ended))
                return false;
        }
        if (line_number_ == 0)
            return Fail(1, "empty, not a journal (its first line is 'vga-journal 1')");
        if (line_number_ == 1)
            return Fail(2, "the journal ends before its 'program NAME' line");
        return true;
    }

private:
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
        out_.program = std::string(tokens_[1]);
        return true;
    }

    bool EventLine() {
        if (count_ == 0)
            return true;
        const std::string_view what = tokens_[0];
        if (what != "clock" && what != "key" && what != "end")
            return Fail("unknown line " + Quoted(what) + " (clock, key, end or a '#' comment)");
        if (out_.end)
            return Fail(Quoted(what) + " after the end line (only comments may follow it)");
        std::uint64_t ops = 0;
        if (count_ >= 2 && !ParseCount(tokens_[1], ops))
            return Fail("operation count " + Quoted(tokens_[1]) + " is not a whole number from 0 to " +
                        std::to_string(std::numeric_limits<std::uint64_t>::max()));
        if (what == "clock")
            return ClockLine(ops);
        if (what == "key")
            return KeyLine(ops);
        return EndLine(ops);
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
                return Fail("the count of readings " + Quoted(tokens_[3]) + " is not a whole number of at least 2");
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
        out_.events.push_back(event);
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
        out_.events.push_back(event);
        return true;
    }

    bool EndLine(std::uint64_t ops) {
        if (count_ != 3)
            return Fail("expected 'end OPS STATUS'");
        std::uint64_t status = 0;
        if (!ParseCount(tokens_[2], status) || status > kMaxStatus)
            return Fail("exit status " + Quoted(tokens_[2]) + " is not a whole number from 0 to 255");
        if (!InOrder(ops))
            return false;
        out_.end = JournalEnd{ops, static_cast<int>(status)};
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

    std::string_view text_;
    Journal& out_;
    std::string& error_;
    std::size_t pos_ = 0;
    std::uint64_t line_number_ = 0;
    std::string_view tokens_[6];
    std::size_t count_ = 0;
    std::uint64_t latest_ = 0;  // the count of the last event, or of a run's last reading
    bool any_reading_ = false;
    std::uint64_t last_reading_ = 0;
};

}  // namespace

bool ParseJournal(std::string_view text, Journal& out, std::string& error) {
    return Parser(text, out, error).Run();
}

bool ReadJournalFile(const std::string& path, const std::string& program, Journal& out, std::string& error) {
    std::string text;
    int why_not = 0;
    switch (ReadInputFile(path, kMaxJournalBytes, text, why_not)) {
    case InputRead::CannotRead:
        error = "cannot read journal '" + path + "': " + std::strerror(why_not);
        return false;
    case InputRead::TooLarge:
        error = "journal '" + path + "' is larger than " + std::to_string(kMaxJournalBytes >> 20) + " MiB";
        return false;
    case InputRead::Ok:
        break;
    }
    std::string why;
    const bool parsed = ParseJournal(text, out, why);
    // Another program's journal is named as such even when it is damaged too.
    if (!out.program.empty() && out.program != program) {
        error = "journal '" + path + "': journal of " + out.program + ", not " + program;
        return false;
    }
    if (!parsed) {
        error = "journal '" + path + "', " + why;
        return false;
    }
    return true;
}

}  // namespace console
