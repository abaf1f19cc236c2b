/*
 * Reads, writes and replays a text record of a run: clock readings, key presses and the end, each
 * stamped with an operation count that may not decrease. The parser fills a Journal line by line
 * and stops at the first error. The writer goes the other way: it holds back readings of one value
 * as an open run until another event or a flush closes it, then gathers lines in a buffer for the
 * file. The replay splits a parsed Journal into a key queue and a clock queue, and compares what
 * the program does at each count with what was recorded.
 */
#include "journal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "../decimal.h"
#include "console/program.h"
#include "input_file.h"
#include "output_file.h"

namespace console {

namespace {

constexpr std::string_view kVersionLine = "vga-journal 1";
constexpr std::size_t kMaxProgramName = 64;
constexpr unsigned kMaxKey = 511;
constexpr int kMaxStatus = 255;
constexpr double kDay = 86400;
// The writer hands the file its text in pieces of about this size.
constexpr std::size_t kDrainBytes = 64 * 1024;

bool IsProgramName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxProgramName &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// NaN fails both comparisons and so is refused along with 86400 itself.
bool InDay(double value) { return value >= 0 && value < kDay; }

std::string Decimal(double value) {
    char buffer[64];
    return std::string(detail::RoundTrip(value, buffer));
}

char* Put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// The largest 64-bit number has 20 digits, so to_chars cannot run out of room here.
char* Put(char* at, std::uint64_t number) {
    return std::to_chars(at, at + 20, number).ptr;
}

// ----- Parsing -----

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
        // Tests before multiplying, since the product could wrap. With n = 1844674407370955161 a
        // last digit of 5 still fits and gives the maximum; for 6 the quotient drops by one and
        // the number is refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return false;
        n = n * 10 + digit;
    }
    value = n;
    return true;
}

// Walks the text once, line by line. The tokens are views into the caller's text, and the position
// and counters carry over from line to line, so one object serves for one Run.
class Parser {
public:
    Parser(std::string_view text, Journal& out, std::string& error) : text_(text), out_(out), error_(error) {}

    bool Run() {
        // Starts from an empty journal. After a failure it keeps what was read before the bad
        // line, and ReadJournalFile needs that to name the program of a damaged file.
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
            // Names the version only when the rest is a plain number without leading zeros:
            // 'vga-journal 2' is reported as version 2, 'vga-journal 02' as not a journal. Nine
            // digits are the most it will take.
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

    // The long form packs evenly spaced readings of one value: 'clock 100 5.5 4 10' stands for
    // readings at 100, 110, 120 and 130. A single reading has to use the short form, as a count
    // below 2 is refused.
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
            // The last reading is at ops + (count - 1) * stride, which must fit 64 bits. Dividing
            // avoids the wrap that the product could cause: if the limit were 100, ops 40 and
            // stride 25 would leave 60 / 25 = 2, so at most 3 readings, at 40, 65 and 90.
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
        // Moves on to the run's last reading, not its first, so an event placed inside the run is
        // refused: after readings from 100 to 130 a key at 115 is an error.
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
        // Stops after six fields, one more than the longest form has, so an overlong line matches
        // no expected count. Entries from count_ on may be left over from earlier lines, so count_
        // must be checked before a token is read.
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

// ----- Writing -----

std::size_t FormatJournalEvent(const JournalEvent& event, char* line) {
    char* at = line;
    if (event.kind == JournalEvent::Kind::Key) {
        at = Put(at, "key ");
        at = Put(at, event.ops);
        *at++ = ' ';
        at = Put(at, std::uint64_t{event.key});
    } else {
        at = Put(at, "clock ");
        at = Put(at, event.ops);
        *at++ = ' ';
        char buffer[64];
        at = Put(at, detail::RoundTrip(event.clock, buffer));
        if (event.count > 1) {
            *at++ = ' ';
            at = Put(at, event.count);
            *at++ = ' ';
            at = Put(at, event.stride);
        }
    }
    *at++ = '\n';
    return static_cast<std::size_t>(at - line);
}

namespace {

std::string FormatEnd(const JournalEnd& end) {
    return "end " + std::to_string(end.ops) + " " + std::to_string(end.status) + "\n";
}

std::string Header(std::string_view program) {
    return std::string(kVersionLine) + "\nprogram " + std::string(program) + "\n";
}

}  // namespace

std::string FormatJournal(const Journal& journal) {
    std::string text = Header(journal.program);
    char line[kMaxJournalLine];
    for (const JournalEvent& event : journal.events)
        text.append(line, FormatJournalEvent(event, line));
    if (journal.end)
        text += FormatEnd(*journal.end);
    return text;
}

// The header waits in the buffer until the first Drain that writes. Without a file Drain does
// nothing and the whole text gathers in buffer_.
JournalWriter::JournalWriter(OutputFile& out, std::string_view program) : JournalWriter(program) { out_ = &out; }

JournalWriter::JournalWriter(std::string_view program) {
    buffer_.reserve(kDrainBytes + kMaxJournalLine);
    if (!IsProgramName(program)) {
        Refuse("the program's name is not one lower-case word");
        return;
    }
    buffer_ = Header(program);
}

// The first reason is kept and later ones are dropped. An open run is given up with its unwritten
// readings.
void JournalWriter::Refuse(std::string why) {
    if (fault_.empty())
        fault_ = std::move(why);
    // Nothing continues a run any more.
    run_count_ = 0;
    run_stride_ = 0;
}

bool JournalWriter::Placed(std::uint64_t ops) {
    if (!fault_.empty())
        return false;
    if (ended_) {
        Refuse("an event after the end line");
        return false;
    }
    // NewReading moves run_last_ but not last_ops_, and Key does the reverse, so the latest count
    // is the larger of the two: with an open run up to 130, a key at 120 is refused even though
    // last_ops_ is still lower.
    const std::uint64_t latest = std::max(last_ops_, run_last_);
    if (ops < latest) {
        Refuse("operation count " + std::to_string(ops) + " comes after " + std::to_string(latest) +
               " (the counts never decrease)");
        return false;
    }
    return true;
}

void JournalWriter::NewReading(std::uint64_t ops, double value, std::uint64_t bits) {
    if (!Placed(ops))
        return;
    if (!InDay(value)) {
        Refuse("clock reading " + Decimal(value) + " is not from 0 to below 86400");
        return;
    }
    // CloseRun leaves run_last_ alone, so this also catches a repeat after the run was written.
    // any_reading_ covers the start, when run_last_ says nothing yet.
    if (any_reading_ && ops == run_last_) {
        Refuse("a second clock reading at operation " + std::to_string(ops));
        return;
    }
    any_reading_ = true;
    // A second reading with the same bits turns the single one into a run, and their distance sets
    // the stride: 100 and 110 give count 2, stride 10. The distance is at least 1, because lower
    // and equal counts were refused above.
    if (run_count_ == 1 && bits == run_bits_) {
        run_count_ = 2;
        run_stride_ = ops - run_last_;
        run_last_ = ops;
        return;
    }
    CloseRun();
    run_count_ = 1;
    run_first_ = run_last_ = ops;
    run_bits_ = bits;
    run_value_ = value;
}

// Writes the open run as one line, if there is one. Key, End and Flush call it before their own
// output so that lines come out in the order of their counts.
void JournalWriter::CloseRun() {
    if (run_count_ == 0)
        return;
    JournalEvent event;
    event.kind = JournalEvent::Kind::Clock;
    event.ops = run_first_;
    event.clock = run_value_;
    event.count = run_count_;
    event.stride = run_count_ > 1 ? run_stride_ : 1;
    run_count_ = 0;
    run_stride_ = 0;
    Append(event);
}

void JournalWriter::Key(std::uint64_t ops, detail::KeyCode key) {
    if (!Placed(ops))
        return;
    if (key > kMaxKey) {
        Refuse("key code " + std::to_string(key) + " is not a key");
        return;
    }
    CloseRun();
    JournalEvent event;
    event.kind = JournalEvent::Kind::Key;
    event.ops = last_ops_ = ops;
    event.key = key;
    Append(event);
}

bool JournalWriter::End(std::uint64_t ops, int status) {
    if (!Placed(ops))
        return false;
    if (status < 0 || status > kMaxStatus) {
        Refuse("exit status " + std::to_string(status) + " is not from 0 to 255");
        return false;
    }
    CloseRun();
    buffer_ += FormatEnd(JournalEnd{ops, status});
    last_ops_ = ops;
    ended_ = true;
    Drain(true);
    return true;
}

// Closing the run splits it: a later reading of the same value starts a new line.
bool JournalWriter::Flush() {
    if (!fault_.empty())
        return false;
    CloseRun();
    Drain(true);
    return true;
}

void JournalWriter::Append(const JournalEvent& event) {
    char line[kMaxJournalLine];
    buffer_.append(line, FormatJournalEvent(event, line));
    Drain(false);
}

void JournalWriter::Drain(bool all) {
    if (!out_ || buffer_.empty() || (!all && buffer_.size() < kDrainBytes))
        return;
    // A failed write is kept by the file, and reported when it is committed.
    out_->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

// ----- Replaying -----

namespace {

constexpr std::string_view kMismatch = "journal does not match this run: ";

std::string Ordinal(std::uint64_t n) {
    // Numbers ending in 11 to 13 take 'th' despite their last digit: 21st, but 111th.
    const std::uint64_t tens = n % 100, ones = n % 10;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

}  // namespace

// Splits the events into two queues that advance separately. Keys and their counts sit in parallel
// arrays so that TakeKeysDue can hand out consecutive keys as one span.
JournalReplay::JournalReplay(const Journal& journal) : end_ops_(journal.EndOps()), end_(journal.end) {
    for (const JournalEvent& event : journal.events) {
        if (event.kind == JournalEvent::Kind::Key) {
            key_ops_.push_back(event.ops);
            keys_.push_back(event.key);
        } else {
            clock_.push_back(Readings{event.ops, event.count, event.stride, event.clock});
        }
    }
}

// Hands out each key once: next_key_ moves past every key whose count has been reached, including
// several at the same count. The span points into keys_ and is empty when nothing is due.
std::span<const detail::KeyCode> JournalReplay::TakeKeysDue(std::uint64_t now) {
    const std::size_t first = next_key_;
    while (next_key_ < keys_.size() && key_ops_[next_key_] <= now)
        ++next_key_;
    return std::span<const detail::KeyCode>(keys_).subspan(first, next_key_ - first);
}

std::optional<std::uint64_t> JournalReplay::NextKeyOps() const {
    if (next_key_ < keys_.size())
        return key_ops_[next_key_];
    return std::nullopt;
}

// Tells how many units may pass before the host has to be called again. The stop is the next key's
// count or one past the journal's end, whichever is earlier; an end at the 64-bit maximum is used
// as it is, since adding one would wrap.
std::int64_t JournalReplay::Budget(std::uint64_t now, std::int64_t most) const {
    // The host is called at the unit that makes the count reach stop.
    std::uint64_t stop = end_ops_ == std::numeric_limits<std::uint64_t>::max() ? end_ops_ : end_ops_ + 1;
    if (next_key_ < keys_.size())
        stop = std::min(stop, key_ops_[next_key_]);
    if (stop <= now || most <= 0)
        return 0;
    // The unit that reaches stop is left out: at 100 with a key at 110 the budget is 9, and the
    // tenth unit calls the host. Bounding by most also keeps the result within the signed type.
    return static_cast<std::int64_t>(std::min(stop - now - 1, static_cast<std::uint64_t>(most)));
}

JournalReplay::Outcome JournalReplay::TakeClock(std::uint64_t now, double& value, std::string& message) {
    if (next_run_ == clock_.size()) {
        if (!complete() && now >= end_ops_)
            return Outcome::JournalEnds;
        message = std::string(kMismatch) + "it holds " + std::to_string(readings_taken_) +
                  " clock readings, the run takes a " + Ordinal(readings_taken_ + 1) + " at operation " +
                  std::to_string(now);
        return Outcome::Mismatch;
    }
    const Readings& run = clock_[next_run_];
    // In a run from 100 with stride 10, two readings taken put the third at 100 + 2 * 10 = 120.
    // The program's count must match exactly.
    const std::uint64_t expected = run.ops + taken_in_run_ * run.stride;
    if (now != expected) {
        message = std::string(kMismatch) + "its " + Ordinal(readings_taken_ + 1) + " clock reading is at operation " +
                  std::to_string(expected) + ", the run takes it at operation " + std::to_string(now);
        return Outcome::Mismatch;
    }
    value = run.value;
    ++readings_taken_;
    if (++taken_in_run_ == run.count) {
        ++next_run_;
        taken_in_run_ = 0;
    }
    return Outcome::Go;
}

// Expects the keys due at now to have been taken, because any key still queued counts as a
// mismatch. With no key left, the wait ends the journal only at or past its last count.
JournalReplay::Outcome JournalReplay::Wait(std::uint64_t now, std::string& message) const {
    if (next_key_ < keys_.size()) {
        message = std::string(kMismatch) + "the program waits for a key at operation " + std::to_string(now) +
                  ", the journal's next key comes at operation " + std::to_string(key_ops_[next_key_]);
        return Outcome::Mismatch;
    }
    if (now >= end_ops_)
        return Outcome::JournalEnds;
    message = std::string(kMismatch) + "the program waits for a key at operation " + std::to_string(now) +
              ", the journal has no key left and goes on to operation " + std::to_string(end_ops_);
    return Outcome::Mismatch;
}

JournalReplay::Outcome JournalReplay::Ended(std::uint64_t now, int status, std::string& message) const {
    const bool readings_left = next_run_ < clock_.size();
    // With an end line both count and status have to agree; without one the run must stop exactly
    // at the journal's last count. Clock readings left over are a mismatch even then.
    const bool where = end_ ? now == end_->ops && status == end_->status : now == end_ops_;
    if (where && !readings_left)
        return Outcome::Go;
    message = std::string(kMismatch) + "the program ended at operation " + std::to_string(now) + " with status " +
              std::to_string(status);
    if (!where && end_)
        message += ", the journal's run at operation " + std::to_string(end_->ops) + " with status " +
                   std::to_string(end_->status);
    else if (!where)
        message += ", the journal goes on to operation " + std::to_string(end_ops_);
    else
        message += " before the journal's last clock readings";
    return Outcome::Mismatch;
}

// A journal with an end line gives the normal exit status whatever status that line holds; one
// without an end line counts as a script that ran out.
int JournalReplay::EndStatus() const { return end_ ? kExitNormal : kExitScriptExhausted; }

std::string JournalReplay::EndMessage() const { return end_ ? "" : "journal ends"; }

}  // namespace console
