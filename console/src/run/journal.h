#pragma once
// The journal of a run: its inputs, so that a replay gives the program exactly the same ones.
//
// A run's inputs are the clock readings (each value the run's clock gave) and the keys
// as they entered the key queue. Each is placed by the count of operations the program had
// spent when it happened (OperationsDone() in core.h), which depends only on what the program
// did, never on when the run was called. A replay pushes each key at the same
// count and returns the same readings in order. A run with a display also notes its pace: the
// time it had run when it had done so many operations, from which a replay in a display goes
// at the pace of the original run. The text format is in docs/journal.md.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "run/block_list.h"

namespace console {

class OutputFile;

inline constexpr int kJournalVersion = 1;
// A longer file is refused unread: no run of the suite writes one.
inline constexpr std::size_t kMaxJournalBytes = std::size_t{64} << 20;

struct JournalEvent {
    // Time and Wait are no inputs: the pace of the run, which a replay in a display follows; a
    // Wait is the time at which the program began to wait for a key, and the keys of its count
    // that follow came into that wait.
    enum class Kind : std::uint8_t { Clock, Key, Time, Wait };
    bool pace() const { return kind == Kind::Time || kind == Kind::Wait; }
    Kind kind = Kind::Key;
    detail::KeyCode key = 0;  // Key: as the queue holds it, a character or kExtended | scan
    // The operations spent when it happened; for a run of readings, at the first of them.
    std::uint64_t ops = 0;
    // Clock: count readings that all returned clock, stride operations apart (a program that
    // waits on the clock reads the same value many times over).
    double clock = 0;
    std::uint64_t count = 1;
    std::uint64_t stride = 1;  // 1 when count is 1
    // Time, Wait: the milliseconds the run had run (its pauses left out) with ops operations
    // done.
    std::uint64_t ms = 0;

    std::uint64_t LastOps() const { return kind == Kind::Clock ? ops + (count - 1) * stride : ops; }
    // Readings compare by their bits: a replay must return the very same double.
    bool operator==(const JournalEvent& other) const {
        return kind == other.kind && key == other.key && ops == other.ops &&
               std::memcmp(&clock, &other.clock, sizeof clock) == 0 && count == other.count &&
               stride == other.stride && ms == other.ms;
    }
};

struct JournalEnd {
    // The operations the program completed: one that the end interrupted (a run stopped at
    // the service point of a unit just spent) does not count.
    std::uint64_t ops = 0;
    int status = 0;
    // The run was stopped from outside the program (a closed window, a signal, a key script run
    // out, a replay's end), written as a stop line; otherwise the program ended it itself.
    bool stopped = false;
    bool operator==(const JournalEnd&) const = default;
};

// The exit status of a replay that does not follow its journal.
inline constexpr int kExitReplayMismatch = 5;

struct Journal {
    std::string program;
    // In the order of the text: the counts of the inputs never decrease, nor those of the
    // times, which stand between the inputs wherever the run wrote them.
    std::vector<JournalEvent> events;
    std::optional<JournalEnd> end;  // none: the journal was cut short
    // Of a journal cut short while its run went on (a run killed outright after it last wrote
    // its journal): the operations the run had completed then, at or after the last input.
    std::optional<std::uint64_t> cut = {};
    bool operator==(const Journal&) const = default;

    // Where the replay ends: the end line's count; for a journal cut short, its cut, or the
    // count of its last input (times end nothing).
    std::uint64_t EndOps() const {
        if (end)
            return end->ops;
        if (cut)
            return *cut;
        for (auto event = events.rbegin(); event != events.rend(); ++event)
            if (!event->pace())
                return event->LastOps();
        return 0;
    }
};

// Where a parser puts a journal's events as it reads them, in order.
class JournalSink {
public:
    virtual void Event(const JournalEvent& event) = 0;
    virtual void End(const JournalEnd& end) = 0;
    virtual void Cut(std::uint64_t ops) = 0;

protected:
    ~JournalSink() = default;
};

// Parses a journal's text; false with error, one line "line N: why", when it is not one. The
// program's name is in out as soon as its line is read, so that a caller can name the program
// of a damaged journal.
bool ParseJournal(std::string_view text, Journal& out, std::string& error);

// Reads and parses the journal at path, which must be one of program; false with a one-line
// error naming the file otherwise. The file is parsed as it is read, so that only the events
// are kept: into out, or into a replay (JournalReplay is a sink).
bool ReadJournalFile(const std::string& path, const std::string& program, Journal& out, std::string& error);
bool ReadJournalFile(const std::string& path, const std::string& program, JournalSink& out,
                     std::string& error);

// The longest line the format has, line end included.
inline constexpr std::size_t kMaxJournalLine = 128;
// Writes the line of event into line (kMaxJournalLine bytes), returns its length.
std::size_t FormatJournalEvent(const JournalEvent& event, char* line);
// The whole text of a journal, line for line as it stands.
std::string FormatJournal(const Journal& journal);

// Writes a journal as the run goes: events are buffered and go to the file in large pieces,
// and at every checkpoint; readings of an unchanged value at a steady pace become one line. An
// event that no journal can hold (a count going back, a reading outside the day, a key beyond
// 511, anything after the end) is a fault of the caller: it is kept, and nothing more is
// written.
//
// A checkpoint writes, in one call, the lines not written yet, then the run of readings still
// going on as it stands and a `cut OPS` line: what a replay needs to go as far as the run had
// gone. The next write starts where those two lines did and replaces them. Every version of
// the text is at least as long as the one before (a line that replaces another holds the same
// fields or more, with counts at least as large), so the file never keeps bytes of an older
// one past its end, and a process killed outright leaves a whole journal of the run so far.
class JournalWriter {
public:
    // Writes to out, which must be open; out is committed by the caller once End (or Flush,
    // for a journal cut short) has returned true.
    JournalWriter(OutputFile& out, std::string_view program);
    // Keeps the text in memory, for text(), as the file would hold it.
    explicit JournalWriter(std::string_view program);
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // A clock reading at ops. A program waiting on the clock reads it millions of times a
    // second, so the reading that continues the current run is counted here and no more.
    void Clock(std::uint64_t ops, double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        if (bits == run_bits_ && ops > run_last_ && ops - run_last_ == run_stride_) [[likely]] {
            ++run_count_;
            run_last_ = ops;
            return;
        }
        NewReading(ops, value, bits);
    }
    void Key(std::uint64_t ops, detail::KeyCode key);
    // The run had run ms milliseconds with ops operations done (wait: and began to wait for a
    // key); the counts and the times of these never decrease. Written at once, between the
    // inputs.
    void Time(std::uint64_t ops, std::uint64_t ms, bool wait = false);
    // The lines of inputs written so far (the times not counted), where a replay's writer puts
    // the replayed journal's times (JournalReplay::TakeTimeDue).
    std::uint64_t inputs_written() const { return inputs_written_; }
    // Writes the end line (a stop line for a run stopped from outside the program, or one with a
    // status the program cannot end with itself) and everything still buffered; false with
    // fault() after a fault.
    bool End(std::uint64_t ops, int status, bool stopped = false);
    // Writes everything buffered, without an end line.
    bool Flush();
    // The run has completed ops operations and goes on: everything so far is written, with a
    // cut line for ops (the journal stays as it was when ops comes before its last event, or
    // nothing changed since the last checkpoint). False after a fault or the end.
    bool Checkpoint(std::uint64_t ops);

    const std::string& fault() const { return fault_; }
    // Everything written so far, when the writer keeps the text in memory: the file's bytes.
    const std::string& text() const { return text_; }
    // The count of the latest event (the last reading of a run), 0 before the first.
    std::uint64_t latest() const { return std::max(last_ops_, run_last_); }

private:
    void NewReading(std::uint64_t ops, double value, std::uint64_t bits);
    void CloseRun();
    JournalEvent CurrentRun() const;
    bool Placed(std::uint64_t ops);
    void Append(const JournalEvent& event);
    void Drain(bool all);
    // Writes the lines buffered and then tail, where the last write's tail began.
    void Store(std::string_view tail);
    void Seal();
    void Refuse(std::string why);

    OutputFile* out_ = nullptr;
    std::string buffer_;        // lines not written yet
    std::uint64_t stored_ = 0;  // bytes of lines written, where the next write begins
    std::string text_;          // without a file: its bytes
    std::string fault_;
    // The last checkpoint: its count, and the run of readings it wrote (its count of readings).
    std::uint64_t checkpoint_ops_ = 0, checkpoint_run_count_ = 0, checkpoint_run_first_ = 0;
    bool checkpointed_ = false;
    bool ended_ = false;
    std::uint64_t last_ops_ = 0;  // of the latest key
    std::uint64_t inputs_written_ = 0;
    bool any_time_ = false;
    std::uint64_t time_ops_ = 0, time_ms_ = 0;  // of the latest time
    // The current run of readings (run_count_ of them, none when 0); run_stride_ is 0 while it
    // holds fewer than two, since the second sets it. run_last_ and run_bits_ stay those of
    // the latest reading after the run is written.
    bool any_reading_ = false;
    double run_value_ = 0;
    std::uint64_t run_bits_ = 0, run_first_ = 0, run_last_ = 0, run_count_ = 0, run_stride_ = 0;
};

// Feeds a journal back to a run: which keys are due, when the run must be called next, the
// clock readings, and where the journal ends. Every answer takes the run's current count. It
// keeps the journal's events in a store of its own that grows without copying, 10 bytes a key,
// 16 a reading and 24 more for a line of several, filled from a Journal or, as a sink, straight
// from the parser.
class JournalReplay final : public JournalSink {
public:
    enum class Outcome {
        Go,           // go on
        JournalEnds,  // end the run: EndStatus(), EndMessage()
        Mismatch      // the journal does not belong to this run: the message says how
    };
    // A replay matches its journal when the run takes every reading and key of it at its count
    // and ends where the recorded run did: by itself with the recorded status, or, where that
    // run was stopped from outside, by reaching the journal's end (the replay then ends with
    // status 0). Anything else is a mismatch.

    // Empty, for a parser to fill (Event, End): then a journal cut short before its first event.
    JournalReplay() = default;
    explicit JournalReplay(const Journal& journal);
    JournalReplay(JournalReplay&&) = default;
    JournalReplay& operator=(JournalReplay&&) = default;

    void Event(const JournalEvent& event) override;
    void End(const JournalEnd& end) override;
    void Cut(std::uint64_t ops) override;

    // The keys due at now (recorded at a count up to now) that were not given yet, in order;
    // each is given once. A run that arms its budgets with Budget is called at every count a
    // key is due at, so none is ever given late. Keys that came into a wait for a key at now
    // (after a Wait line of their count) are given only at_wait, when the program waits there
    // again: the keys it took, and the screen it waited with, the recorded run's.
    std::span<const detail::KeyCode> TakeKeysDue(std::uint64_t now, bool at_wait = false);
    // The recorded time at which the next key came into a wait at now, in nanoseconds of the
    // run's time; none when the next key is no such key. A wait gives them one at a time, each
    // at its time, as they were typed.
    std::optional<std::int64_t> NextWaitKeyNs(std::uint64_t now) const;
    // The recorded time at which the next key due at now came (none: no key is due).
    std::optional<std::int64_t> NextKeyDueNs(std::uint64_t now) const;
    // The count of the next key not given yet.
    std::optional<std::uint64_t> NextKeyOps() const;

    // ---- The pace of the recorded run
    bool has_times() const { return !times_.empty(); }
    // The time at which the recorded run had done `ops` operations, in nanoseconds of its
    // running time: between two of its times in proportion to the operations, the latest of
    // those at `ops` (a wait for a key: when the key came), the last one beyond them. The
    // counts asked for must not decrease.
    std::int64_t ScheduledNs(std::uint64_t ops);
    // For a replay that writes a journal of its own: the next of the journal's times that is
    // due once `inputs_written` lines of inputs are written and the run has done `now`
    // operations, to be written there as it stood in the journal.
    std::optional<JournalEvent> TakeTimeDue(std::uint64_t inputs_written, std::uint64_t now);
    // Whether TakeTimeDue has one at now, asked at every reading.
    bool TimeDue(std::uint64_t now) const noexcept {
        return next_time_ < times_.size() && times_[next_time_].ops <= now;
    }
    // The budget to arm at now, at most most, so that the run is called again when the next
    // key is due or the run passes the journal's end (0: at the next unit).
    std::int64_t Budget(std::uint64_t now, std::int64_t most) const;
    // Whether the run has gone past the journal's end: the run ends there, before the operation
    // whose unit was just spent runs.
    bool Passed(std::uint64_t now) const { return now > end_ops_; }

    // The clock reading the program takes at now.
    Outcome TakeClock(std::uint64_t now, double& value, std::string& message);
    // The same in two parts: the reading, when the journal has it at now, and else the outcome
    // and why. The first is the path of a program that waits on the clock, millions of
    // readings a second: within a line of readings it is a few instructions, and on no part of
    // it is anything to clean up (in the browser build a call that may need that goes through
    // the page's script).
    bool TakeClock(std::uint64_t now, double& value) noexcept {
        if (line_left_ > 1 && now == line_next_) [[likely]] {
            --line_left_;
            line_next_ += line_stride_;
            ++taken_in_run_;
            ++readings_taken_;
            value = line_value_;
            return true;
        }
        return TakeClockFromLine(now, value);
    }
    Outcome RefuseClock(std::uint64_t now, std::string& message) const;
    // The program waits for a key at now and none is queued.
    Outcome Wait(std::uint64_t now, std::string& message) const;
    // The run has reached the journal's end and goes on (Passed, or a wait there) without
    // ending by itself: JournalEnds where the recorded run was stopped there or the journal was
    // cut short, a mismatch where a reading was never taken or the recorded program ended
    // itself.
    Outcome AtEnd(std::string& message) const;
    // The program has ended by itself at now with status.
    Outcome Ended(std::uint64_t now, int status, std::string& message) const;

    std::uint64_t end_ops() const { return end_ops_; }
    bool complete() const { return end_.has_value(); }
    // How a replay that reaches the journal's end ends, where the recorded run was stopped
    // there (a closed window, a signal, a key script run out): with status 0, the replay being
    // complete; for a journal cut short, with status 3 and "journal ends".
    int EndStatus() const;
    std::string EndMessage() const;

private:
    struct Reading {
        std::uint64_t ops;
        double value;
    };
    // A line of count readings of one value, stride operations apart, from the reading at index.
    struct Run {
        std::size_t index;
        std::uint64_t count, stride;
    };

    // A time, with the lines of inputs before it in the journal.
    struct Time {
        std::uint64_t ops, ms, after;
        bool wait;
    };
    // Keys that came into a wait carry this bit in keys_.
    static constexpr detail::KeyCode kIntoWait = 0x8000;
    std::optional<std::uint64_t> wait_ops_;  // the count of the last Wait line sunk
    std::uint64_t latest_ms_ = 0;            // of the last time sunk
    BlockList<std::uint64_t> key_ms_;        // the time before each key
    BlockList<Time> times_;
    std::size_t next_time_ = 0;   // to be written
    std::size_t pace_index_ = 0;  // the first time beyond the counts asked for so far
    std::uint64_t inputs_ = 0;    // lines of inputs sunk so far

    BlockList<std::uint64_t> key_ops_;
    BlockList<detail::KeyCode> keys_;
    std::size_t next_key_ = 0;
    std::vector<detail::KeyCode> due_;  // the keys TakeKeysDue gave last
    bool TakeClockFromLine(std::uint64_t now, double& value) noexcept;

    BlockList<Reading> readings_;
    BlockList<Run> runs_;
    std::size_t next_reading_ = 0, next_run_ = 0;
    std::uint64_t taken_in_run_ = 0;  // of the reading's line
    // The line being read: the count of its next reading, the readings left in it (the next
    // one included; 0: none cached), their stride and value.
    std::uint64_t line_next_ = 0, line_left_ = 0, line_stride_ = 1;
    double line_value_ = 0;
    std::uint64_t readings_taken_ = 0;
    std::uint64_t end_ops_ = 0;
    std::optional<JournalEnd> end_;
};

// Where a run ended other than by the program at a service point (a closed window, a signal) ends in a
// journal: the operations the program completed. The operation whose unit brought the run to where has not
// run, and a replay stops before it too. A poll that found a key waiting (called for its poll target) spent
// no unit and is under way, where no replay can stop: nullopt, and the run ends at the next unit instead.
// Asked before any key is queued at that service point.
inline std::optional<std::uint64_t> OperationsCompleted(detail::ServicePoint where) {
    if (where == detail::ServicePoint::Poll && detail::g_fast_path.keys_waiting != 0 &&
        detail::ServiceBudget() >= 0)
        return std::nullopt;
    return detail::OperationsDone() - 1;
}

}  // namespace console
