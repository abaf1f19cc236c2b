// Replaying a journal: the keys due at each operation count, the readings in order, the end.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "console/program.h"
#include "run/journal.h"

namespace console {

namespace {

using Count = unsigned long long;

// A mismatch's one line. Formatted in one call: a chain of strings is many times the code, and
// every program's module in the browser carries it.
__attribute__((format(printf, 1, 2))) std::string Mismatch(const char* format, ...) {
    // Longer text is cut to 255 characters, since vsnprintf keeps within the size it is given and
    // terminates the result. The numbers are passed as Count because %llu needs exactly unsigned
    // long long, which std::uint64_t is not on every platform.
    char line[256];
    std::va_list values;
    va_start(values, format);
    std::vsnprintf(line, sizeof line, format, values);
    va_end(values);
    return std::string("journal does not match this run: ") + line;
}

// The suffix of an ordinal number: 1st, 2nd, 3rd, 4th, 11th, 21st.
const char* Th(std::uint64_t n) {
    // The teens are tested before the last digit has its say: 112 leaves tens at 12 and gives
    // "th", where its ones digit 2 alone would give "nd".
    const std::uint64_t tens = n % 100, ones = n % 10;
    return (tens >= 11 && tens <= 13) ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
}

}  // namespace

// The events go in first because each key and reading moves end_ops_; an end or cut line must have
// the last word on it.
JournalReplay::JournalReplay(const Journal& journal) {
    for (const JournalEvent& event : journal.events)
        Event(event);
    if (journal.end)
        End(*journal.end);
    if (journal.cut)
        Cut(*journal.cut);
}

// Sorts the journal into separate queues for pace lines, keys and readings, each consumed later
// through its own index. The order between the queues survives only in the operation counts and in
// inputs_.
void JournalReplay::Event(const JournalEvent& event) {
    if (event.pace()) {
        const bool wait = event.kind == JournalEvent::Kind::Wait;
        // inputs_ is the number of key and clock lines before this one, which lets TakeTimeDue
        // hand the line back at the same place among them.
        times_.push_back(Time{event.ops, event.ms, inputs_, wait});
        latest_ms_ = event.ms;
        if (wait)
            wait_ops_ = event.ops;
        return;
    }
    ++inputs_;
    if (event.kind == JournalEvent::Kind::Key) {
        key_ops_.push_back(event.ops);
        key_ms_.push_back(latest_ms_);
        // A key at the same count as the latest wait line is marked as typed into that wait. The
        // mark travels inside the key code, so TakeKeysDue has to strip it again.
        keys_.push_back(wait_ops_ == event.ops ? static_cast<detail::KeyCode>(event.key | kIntoWait)
                                               : event.key);
    } else {
        // A run of equal readings is one entry in readings_, with its length and spacing in runs_
        // under that entry's index. Operation 100 with count 3 and stride 50 stands for readings
        // at 100, 150 and 200.
        if (event.count > 1)
            runs_.push_back(Run{readings_.size(), event.count, event.stride});
        readings_.push_back(Reading{event.ops, event.clock});
    }
    // Until an end line comes, the journal ends at its last event.
    end_ops_ = event.LastOps();
}

void JournalReplay::End(const JournalEnd& end) {
    end_ = end;
    end_ops_ = end.ops;
}

// The run had gone this far when its journal was last written: the replay goes as far.
void JournalReplay::Cut(std::uint64_t ops) {
    end_ops_ = ops;
}

// The result is a view of due_, so it holds only until the next call, which clears it.
std::span<const detail::KeyCode> JournalReplay::TakeKeysDue(std::uint64_t now, bool at_wait) {
    due_.clear();
    while (next_key_ < keys_.size() && key_ops_[next_key_] <= now) {
        const detail::KeyCode key = keys_[next_key_];
        // The mark holds a key back only at its own count. With two marked keys at 40, a call at
        // 40 outside a wait gets neither and one at a wait gets the first; a call at 41 gets
        // whatever is left as ordinary keys.
        const bool into_wait = (key & kIntoWait) && key_ops_[next_key_] == now;
        // A wait takes its keys one at a time.
        if (into_wait && (!at_wait || !due_.empty()))
            break;
        due_.push_back(static_cast<detail::KeyCode>(key & ~kIntoWait));
        ++next_key_;
    }
    return due_;
}

std::optional<std::int64_t> JournalReplay::NextKeyDueNs(std::uint64_t now) const {
    if (next_key_ == keys_.size() || key_ops_[next_key_] > now)
        return std::nullopt;
    // A key line has no time of its own: key_ms_ holds the milliseconds of the latest pace line
    // before it. The key is not consumed here.
    return static_cast<std::int64_t>(key_ms_[next_key_]) * 1'000'000;
}

std::optional<std::int64_t> JournalReplay::NextWaitKeyNs(std::uint64_t now) const {
    if (next_key_ == keys_.size() || key_ops_[next_key_] != now || !(keys_[next_key_] & kIntoWait))
        return std::nullopt;
    return static_cast<std::int64_t>(key_ms_[next_key_]) * 1'000'000;
}

std::optional<std::uint64_t> JournalReplay::NextKeyOps() const {
    if (next_key_ < keys_.size())
        return key_ops_[next_key_];
    return std::nullopt;
}

// pace_index_ only moves forward, so the counts passed in must never decrease: a smaller one would
// make the unsigned ops - before.ops wrap around.
std::int64_t JournalReplay::ScheduledNs(std::uint64_t ops) {
    while (pace_index_ < times_.size() && times_[pace_index_].ops <= ops)
        ++pace_index_;
    // The run starts at time 0 with no operations done.
    const Time before = pace_index_ > 0 ? times_[pace_index_ - 1] : Time{0, 0, 0, false};
    constexpr double kNsPerMs = 1e6;
    // After the last pace line the schedule stands still at that line's time; with no pace lines
    // at all it stays at 0.
    if (pace_index_ == times_.size())
        return static_cast<std::int64_t>(static_cast<double>(before.ms) * kNsPerMs);
    const Time& after = times_[pace_index_];
    // The loop stopped at a line beyond ops, so the divisor cannot be 0. Between 10 ms at
    // operation 100 and 50 ms at 300, operation 150 gives a share of 0.25 and thus 20 ms.
    const double share = static_cast<double>(ops - before.ops) / static_cast<double>(after.ops - before.ops);
    return static_cast<std::int64_t>(
        (static_cast<double>(before.ms) + share * static_cast<double>(after.ms - before.ms)) * kNsPerMs);
}

std::optional<JournalEvent> JournalReplay::TakeTimeDue(std::uint64_t inputs_written, std::uint64_t now) {
    if (next_time_ == times_.size())
        return std::nullopt;
    const Time& time = times_[next_time_];
    // Both must hold: the inputs that stood before the line are written again, and the run has
    // reached its count. One line is handed out per call.
    if (time.after > inputs_written || time.ops > now)
        return std::nullopt;
    ++next_time_;
    JournalEvent event;
    event.kind = time.wait ? JournalEvent::Kind::Wait : JournalEvent::Kind::Time;
    event.ops = time.ops;
    event.ms = time.ms;
    return event;
}

std::int64_t JournalReplay::Budget(std::uint64_t now, std::int64_t most) const {
    // The host is called at the unit that makes the count reach stop.
    std::uint64_t stop = end_ops_ == std::numeric_limits<std::uint64_t>::max() ? end_ops_ : end_ops_ + 1;
    if (next_key_ < keys_.size())
        stop = std::min(stop, key_ops_[next_key_]);
    if (stop <= now || most <= 0)
        return 0;
    // With now at 100 and a key at 150, the budget is 49 and the 50th unit reaches the key. With
    // no key left and the end at 150, stop is 151 and the budget 50, so the run can still reach
    // the end itself.
    return static_cast<std::int64_t>(std::min(stop - now - 1, static_cast<std::uint64_t>(most)));
}

bool JournalReplay::TakeClockFromLine(std::uint64_t now, double& value) noexcept {
    // Cleared first, so that a refused or finished line leaves nothing for the quick way to use.
    line_left_ = 0;
    if (next_reading_ == readings_.size())
        return false;
    const Reading& reading = readings_[next_reading_];
    // runs_ is in the order of readings_, so only the next run can belong to the next reading.
    const bool in_run = next_run_ < runs_.size() && runs_[next_run_].index == next_reading_;
    const std::uint64_t stride = in_run ? runs_[next_run_].stride : 1,
                        count = in_run ? runs_[next_run_].count : 1;
    // A refusal consumes nothing, which lets RefuseClock work out the expected operation from the
    // same state.
    if (now != reading.ops + taken_in_run_ * stride)
        return false;
    value = reading.value;
    ++readings_taken_;
    if (++taken_in_run_ == count) {
        ++next_reading_;
        next_run_ += in_run;
        taken_in_run_ = 0;
        return true;
    }
    // The rest of the line, for the quick way.
    line_next_ = reading.ops + taken_in_run_ * stride;
    line_left_ = count - taken_in_run_;
    line_stride_ = stride;
    line_value_ = reading.value;
    return true;
}

JournalReplay::Outcome JournalReplay::RefuseClock(std::uint64_t now, std::string& message) const {
    if (next_reading_ == readings_.size()) {
        // Running out of readings is no mismatch when the journal is incomplete and the run has
        // come to its last known operation.
        if (!complete() && now >= end_ops_)
            return Outcome::JournalEnds;
        message =
            Mismatch("it holds %llu clock readings, the run takes a %llu%s at operation %llu",
                     Count{readings_taken_}, Count{readings_taken_ + 1}, Th(readings_taken_ + 1), Count{now});
        return Outcome::Mismatch;
    }
    const std::uint64_t stride =
        next_run_ < runs_.size() && runs_[next_run_].index == next_reading_ ? runs_[next_run_].stride : 1;
    const std::uint64_t expected = readings_[next_reading_].ops + taken_in_run_ * stride;
    message = Mismatch("its %llu%s clock reading is at operation %llu, the run takes it at operation %llu",
                       Count{readings_taken_ + 1}, Th(readings_taken_ + 1), Count{expected}, Count{now});
    return Outcome::Mismatch;
}

JournalReplay::Outcome JournalReplay::TakeClock(std::uint64_t now, double& value, std::string& message) {
    // The message is formatted only after a refusal, so a reading that matches builds no string.
    return TakeClock(now, value) ? Outcome::Go : RefuseClock(now, message);
}

JournalReplay::Outcome JournalReplay::Wait(std::uint64_t now, std::string& message) const {
    // A key still queued here belongs to another operation than this wait, so the run has left the
    // journal's path.
    if (next_key_ < keys_.size()) {
        message = Mismatch(
            "the program waits for a key at operation %llu, the journal's next key comes at operation %llu",
            Count{now}, Count{key_ops_[next_key_]});
        return Outcome::Mismatch;
    }
    if (now >= end_ops_)
        return AtEnd(message);
    message = Mismatch(
        "the program waits for a key at operation %llu, the journal has no key left and goes on to operation "
        "%llu",
        Count{now}, Count{end_ops_});
    return Outcome::Mismatch;
}

JournalReplay::Outcome JournalReplay::AtEnd(std::string& message) const {
    if (next_reading_ < readings_.size()) {
        // runs_ is indexed only inside a started run, where next_run_ is sure to be valid.
        // Otherwise next_run_ may be past the end, and the stride is multiplied by 0 anyway.
        const std::uint64_t at =
            readings_[next_reading_].ops + taken_in_run_ * (taken_in_run_ ? runs_[next_run_].stride : 1);
        message = Mismatch("the run never took its %llu%s clock reading, at operation %llu",
                           Count{readings_taken_ + 1}, Th(readings_taken_ + 1), Count{at});
        return Outcome::Mismatch;
    }
    // Getting here means the program is still going, which contradicts an end line but agrees with
    // a stopped run or a journal without an end.
    if (end_ && !end_->stopped) {
        message = Mismatch("its run ended by itself at operation %llu with status %d, this one does not",
                           Count{end_->ops}, end_->status);
        return Outcome::Mismatch;
    }
    return Outcome::JournalEnds;
}

JournalReplay::Outcome JournalReplay::Ended(std::uint64_t now, int status, std::string& message) const {
    const bool readings_left = next_reading_ < readings_.size();
    // A run stopped from outside did not end by itself, where its replay stops; nor anywhere
    // before, or the journal would go on.
    const bool where = end_ ? !end_->stopped && now == end_->ops && status == end_->status : now == end_ops_;
    // Even at the right place and status, a reading left over means that the run went another way.
    if (where && !readings_left)
        return Outcome::Go;
    if (!where && end_)
        message = Mismatch(
            "the program ended at operation %llu with status %d, the journal's run %sat operation %llu "
            "with status %d",
            Count{now}, status, end_->stopped ? "was stopped " : "", Count{end_->ops}, end_->status);
    else if (!where)
        message = Mismatch(
            "the program ended at operation %llu with status %d, the journal goes on to operation %llu",
            Count{now}, status, Count{end_ops_});
    else
        message = Mismatch(
            "the program ended at operation %llu with status %d before the journal's last clock readings",
            Count{now}, status);
    return Outcome::Mismatch;
}

int JournalReplay::EndStatus() const {
    // A journal with an end line was replayed in full and counts as a normal exit; one that just
    // runs out gets its own status, and EndMessage then has text to go with it.
    return end_ ? kExitNormal : kExitScriptExhausted;
}

std::string JournalReplay::EndMessage() const {
    return end_ ? "" : "journal ends";
}

}  // namespace console
