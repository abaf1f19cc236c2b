// Replaying a journal: the keys due at each operation count, the readings in order, the end.
#include <string>

#include "console/program.h"
#include "run/journal.h"

namespace console {

namespace {

constexpr std::string_view kMismatch = "journal does not match this run: ";

std::string Ordinal(std::uint64_t n) {
    const std::uint64_t tens = n % 100, ones = n % 10;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

}  // namespace

JournalReplay::JournalReplay(const Journal& journal) {
    for (const JournalEvent& event : journal.events)
        Event(event);
    if (journal.end)
        End(*journal.end);
    if (journal.cut)
        Cut(*journal.cut);
}

void JournalReplay::Event(const JournalEvent& event) {
    if (event.kind == JournalEvent::Kind::Key) {
        key_ops_.push_back(event.ops);
        keys_.push_back(event.key);
    } else {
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
void JournalReplay::Cut(std::uint64_t ops) { end_ops_ = ops; }

std::span<const detail::KeyCode> JournalReplay::TakeKeysDue(std::uint64_t now) {
    due_.clear();
    while (next_key_ < keys_.size() && key_ops_[next_key_] <= now)
        due_.push_back(keys_[next_key_++]);
    return due_;
}

std::optional<std::uint64_t> JournalReplay::NextKeyOps() const {
    if (next_key_ < keys_.size())
        return key_ops_[next_key_];
    return std::nullopt;
}

std::int64_t JournalReplay::Budget(std::uint64_t now, std::int64_t most) const {
    // The host is called at the unit that makes the count reach stop.
    std::uint64_t stop = end_ops_ == std::numeric_limits<std::uint64_t>::max() ? end_ops_ : end_ops_ + 1;
    if (next_key_ < keys_.size())
        stop = std::min(stop, key_ops_[next_key_]);
    if (stop <= now || most <= 0)
        return 0;
    return static_cast<std::int64_t>(std::min(stop - now - 1, static_cast<std::uint64_t>(most)));
}

JournalReplay::Outcome JournalReplay::TakeClock(std::uint64_t now, double& value, std::string& message) {
    if (next_reading_ == readings_.size()) {
        if (!complete() && now >= end_ops_)
            return Outcome::JournalEnds;
        message = std::string(kMismatch) + "it holds " + std::to_string(readings_taken_) +
                  " clock readings, the run takes a " + Ordinal(readings_taken_ + 1) + " at operation " +
                  std::to_string(now);
        return Outcome::Mismatch;
    }
    const Reading& reading = readings_[next_reading_];
    const bool in_run = next_run_ < runs_.size() && runs_[next_run_].index == next_reading_;
    const std::uint64_t stride = in_run ? runs_[next_run_].stride : 1, count = in_run ? runs_[next_run_].count : 1;
    const std::uint64_t expected = reading.ops + taken_in_run_ * stride;
    if (now != expected) {
        message = std::string(kMismatch) + "its " + Ordinal(readings_taken_ + 1) + " clock reading is at operation " +
                  std::to_string(expected) + ", the run takes it at operation " + std::to_string(now);
        return Outcome::Mismatch;
    }
    value = reading.value;
    ++readings_taken_;
    if (++taken_in_run_ == count) {
        ++next_reading_;
        next_run_ += in_run;
        taken_in_run_ = 0;
    }
    return Outcome::Go;
}

JournalReplay::Outcome JournalReplay::Wait(std::uint64_t now, std::string& message) const {
    if (next_key_ < keys_.size()) {
        message = std::string(kMismatch) + "the program waits for a key at operation " + std::to_string(now) +
                  ", the journal's next key comes at operation " + std::to_string(key_ops_[next_key_]);
        return Outcome::Mismatch;
    }
    if (now >= end_ops_)
        return AtEnd(message);
    message = std::string(kMismatch) + "the program waits for a key at operation " + std::to_string(now) +
              ", the journal has no key left and goes on to operation " + std::to_string(end_ops_);
    return Outcome::Mismatch;
}

JournalReplay::Outcome JournalReplay::AtEnd(std::string& message) const {
    if (next_reading_ < readings_.size()) {
        const std::uint64_t at = readings_[next_reading_].ops +
                                 taken_in_run_ * (taken_in_run_ ? runs_[next_run_].stride : 1);
        message = std::string(kMismatch) + "the run never took its " + Ordinal(readings_taken_ + 1) +
                  " clock reading, at operation " + std::to_string(at);
        return Outcome::Mismatch;
    }
    if (end_ && !end_->stopped) {
        message = std::string(kMismatch) + "its run ended by itself at operation " + std::to_string(end_->ops) +
                  " with status " + std::to_string(end_->status) + ", this one does not";
        return Outcome::Mismatch;
    }
    return Outcome::JournalEnds;
}

JournalReplay::Outcome JournalReplay::Ended(std::uint64_t now, int status, std::string& message) const {
    const bool readings_left = next_reading_ < readings_.size();
    // A run stopped from outside did not end by itself, where its replay stops; nor anywhere
    // before, or the journal would go on.
    const bool where = end_ ? !end_->stopped && now == end_->ops && status == end_->status : now == end_ops_;
    if (where && !readings_left)
        return Outcome::Go;
    message = std::string(kMismatch) + "the program ended at operation " + std::to_string(now) + " with status " +
              std::to_string(status);
    if (!where && end_)
        message += std::string(", the journal's run ") + (end_->stopped ? "was stopped " : "") + "at operation " +
                   std::to_string(end_->ops) + " with status " + std::to_string(end_->status);
    else if (!where)
        message += ", the journal goes on to operation " + std::to_string(end_ops_);
    else
        message += " before the journal's last clock readings";
    return Outcome::Mismatch;
}

int JournalReplay::EndStatus() const { return end_ ? kExitNormal : kExitScriptExhausted; }

std::string JournalReplay::EndMessage() const { return end_ ? "" : "journal ends"; }

}  // namespace console
