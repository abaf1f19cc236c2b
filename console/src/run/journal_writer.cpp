// The journal's text: events as lines, and the writer that appends them to a file as a run goes.
#include <charconv>
#include <cstring>

#include "core/decimal.h"
#include "files/output_file.h"
#include "run/journal.h"
#include "run/journal_rules.h"

namespace console {

using namespace journal_rules;

namespace {

// The writer hands the file its text in pieces of about this size.
constexpr std::size_t kDrainBytes = 64 * 1024;

std::string Decimal(double value) {
    char buffer[64];
    return std::string(detail::RoundTrip(value, buffer));
}

// Writes no terminator and checks no bound: the caller's buffer must have room. The returned
// position is where the next piece goes.
char* Put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char* Put(char* at, std::uint64_t number) {
    // 20 characters hold the largest 64-bit number, 18446744073709551615, so the conversion cannot
    // run out of room.
    return std::to_chars(at, at + 20, number).ptr;
}

}  // namespace

// The line buffer needs kMaxJournalLine bytes and gets no terminating zero, so callers must use
// the returned length. Key 13 at operation 1200 becomes "key 1200 13" and a newline, length 12.
std::size_t FormatJournalEvent(const JournalEvent& event, char* line) {
    char* at = line;
    if (event.pace()) {
        at = Put(at, event.kind == JournalEvent::Kind::Wait ? "wait " : "time ");
        at = Put(at, event.ops);
        *at++ = ' ';
        at = Put(at, event.ms);
    } else if (event.kind == JournalEvent::Kind::Key) {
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
        // A single reading leaves out count and stride; a run of 3 spaced 50 apart ends its line
        // with " 3 50".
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
    // A status that a program cannot give itself makes it a stop line even when stopped is false:
    // status 3 at operation 500 gives "stop 500 3", status 1 gives "end 500 1".
    const bool stop = end.stopped || !ProgramsOwnStatus(end.status);
    return (stop ? "stop " : "end ") + std::to_string(end.ops) + " " + std::to_string(end.status) + "\n";
}

std::string FormatCut(std::uint64_t ops) {
    return "cut " + std::to_string(ops) + "\n";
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
    // An end line wins over a cut: at most one of the two closes the text.
    if (journal.end)
        text += FormatEnd(*journal.end);
    else if (journal.cut)
        text += FormatCut(*journal.cut);
    return text;
}

// Only the pointer is kept, so the file must outlive the writer. Without a file the text collects
// in text_.
JournalWriter::JournalWriter(OutputFile& out, std::string_view program) : JournalWriter(program) {
    out_ = &out;
}

JournalWriter::JournalWriter(std::string_view program) {
    buffer_.reserve(kDrainBytes + kMaxJournalLine);
    if (!IsProgramName(program)) {
        Refuse("the program's name is not one lower-case word");
        return;
    }
    buffer_ = Header(program);
}

void JournalWriter::Refuse(std::string why) {
    // The first fault is kept, as later ones may only follow from it. Once it is set, the methods
    // that record or store do nothing more.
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
    // An open run is not yet in last_ops_, so its latest reading has to be considered too. Equal
    // counts pass: a key may share its operation with a reading.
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
    // A NaN fails both comparisons in InDay and is refused here as well.
    if (!InDay(value)) {
        Refuse("clock reading " + Decimal(value) + " is not from 0 to below 86400");
        return;
    }
    // Placed has already ruled out smaller counts, so equality is the one case left; it would give
    // a run a stride of 0. any_reading_ keeps the very first reading from being compared with a
    // run_last_ that no reading has set.
    if (any_reading_ && ops == run_last_) {
        Refuse("a second clock reading at operation " + std::to_string(ops));
        return;
    }
    any_reading_ = true;
    // The second equal reading fixes the stride: 100 followed by 150 gives 50. Anything else that
    // arrives here closes the open run and starts a new one.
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

// Describes the open run without closing it, so Checkpoint can write it out while it goes on
// growing.
JournalEvent JournalWriter::CurrentRun() const {
    JournalEvent event;
    event.kind = JournalEvent::Kind::Clock;
    event.ops = run_first_;
    event.clock = run_value_;
    event.count = run_count_;
    event.stride = run_count_ > 1 ? run_stride_ : 1;
    return event;
}

void JournalWriter::CloseRun() {
    if (run_count_ == 0)
        return;
    const JournalEvent event = CurrentRun();
    // run_last_ stays as it is, because Placed and the test for a second reading at one operation
    // still need it after the run is closed.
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
    // The open run happened before this key, so its line must come first.
    CloseRun();
    JournalEvent event;
    event.kind = JournalEvent::Kind::Key;
    event.ops = last_ops_ = ops;
    event.key = key;
    Append(event);
}

// Pace lines keep an order of their own and leave the open run, last_ops_ and inputs_written_
// alone. Otherwise each time line would break a run of equal readings in two. Equal counts and
// times are accepted, only a step back is refused.
void JournalWriter::Time(std::uint64_t ops, std::uint64_t ms, bool wait) {
    if (!fault_.empty())
        return;
    if (ended_) {
        Refuse("a time after the end line");
        return;
    }
    if (any_time_ && (ops < time_ops_ || ms < time_ms_)) {
        Refuse("a time that goes back");
        return;
    }
    any_time_ = true;
    time_ops_ = ops;
    time_ms_ = ms;
    JournalEvent event;
    event.kind = wait ? JournalEvent::Kind::Wait : JournalEvent::Kind::Time;
    event.ops = ops;
    event.ms = ms;
    char line[kMaxJournalLine];
    buffer_.append(line, FormatJournalEvent(event, line));
    Drain(false);
}

bool JournalWriter::End(std::uint64_t ops, int status, bool stopped) {
    if (!Placed(ops))
        return false;
    if (status < 0 || status > kMaxStatus) {
        Refuse("exit status " + std::to_string(status) + " is not from 0 to 255");
        return false;
    }
    CloseRun();
    buffer_ += FormatEnd(JournalEnd{ops, status, stopped});
    last_ops_ = ops;
    ended_ = true;
    Drain(true);
    Seal();
    return true;
}

bool JournalWriter::Flush() {
    if (!fault_.empty())
        return false;
    // The run is closed for good, so an equal reading after a flush starts a new line.
    CloseRun();
    Drain(true);
    Seal();
    return true;
}

bool JournalWriter::Checkpoint(std::uint64_t ops) {
    if (!fault_.empty() || ended_)
        return false;
    // No cut can come before the last event; and an unchanged journal is not written again.
    if (ops < latest() || (checkpointed_ && ops == checkpoint_ops_ && buffer_.empty() &&
                           run_count_ == checkpoint_run_count_ && run_first_ == checkpoint_run_first_))
        return true;
    std::string tail;
    // The open run goes only into the tail. It stays open, and the next Store overwrites this
    // provisional line with the longer run.
    if (run_count_ > 0) {
        char line[kMaxJournalLine];
        tail.append(line, FormatJournalEvent(CurrentRun(), line));
    }
    tail += FormatCut(ops);
    Store(tail);
    checkpointed_ = true;
    checkpoint_ops_ = ops;
    checkpoint_run_count_ = run_count_;
    checkpoint_run_first_ = run_first_;
    return true;
}

void JournalWriter::Append(const JournalEvent& event) {
    char line[kMaxJournalLine];
    buffer_.append(line, FormatJournalEvent(event, line));
    // Counts lines, not readings: a whole run is one, just as JournalReplay::Event counts it.
    ++inputs_written_;
    Drain(false);
}

void JournalWriter::Drain(bool all) {
    // An unforced piece of 64 KiB also covers the short tail of an earlier checkpoint. The callers
    // that force a smaller one out call Seal afterwards.
    if (buffer_.empty() || (!all && buffer_.size() < kDrainBytes))
        return;
    // Without a tail: the file then ends with the last whole line, a journal cut short.
    Store({});
}

void JournalWriter::Store(std::string_view tail) {
    // Only the lines count as stored, not the tail. With stored_ at 1000, 200 bytes of lines and a
    // tail of 30, bytes 1000 to 1229 are written and stored_ becomes 1200, where the next write
    // replaces the tail.
    const std::size_t lines = buffer_.size();
    buffer_.append(tail);
    if (out_) {
        // A failed write is kept by the file, and reported when it is committed.
        out_->WriteAt(stored_, buffer_.data(), buffer_.size());
    } else if (stored_ + buffer_.size() >= text_.size()) {
        // Drops the old tail before the new text is appended in its place.
        text_.resize(stored_);
        text_ += buffer_;
    } else {
        // As a file is written: over what is there, never shorter.
        text_.replace(stored_, buffer_.size(), buffer_);
    }
    stored_ += lines;
    buffer_.clear();
}

// The text is complete: nothing of a tail may stay after it.
void JournalWriter::Seal() {
    if (out_)
        out_->Truncate(stored_);
    else
        text_.resize(stored_);
}

}  // namespace console
