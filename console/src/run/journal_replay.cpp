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
    if (next_run_ == clock_.size()) {
        if (!complete() && now >= end_ops_)
            return Outcome::JournalEnds;
        message = std::string(kMismatch) + "it holds " + std::to_string(readings_taken_) +
                  " clock readings, the run takes a " + Ordinal(readings_taken_ + 1) + " at operation " +
                  std::to_string(now);
        return Outcome::Mismatch;
    }
    const Readings& run = clock_[next_run_];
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

int JournalReplay::EndStatus() const { return end_ ? kExitNormal : kExitScriptExhausted; }

std::string JournalReplay::EndMessage() const { return end_ ? "" : "journal ends"; }

}  // namespace console
