/*
 * Turns clock readings and operation counts passed in by the caller into pacing decisions.
 * ServicePacer learns a rate from the stretch between Resumed and NextBudget and derives the
 * budgets from it, while Presented feeds the frame interval. SpeedLimit compares the operations
 * done with a schedule counted from a reference point that Rebase moves. SpeedKeys asks
 * RateMeter's ring of readings for the full-speed rate and uses it to choose a step of the ladder.
 */
#include "run/service_pacer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string_view>

namespace console {

// The starting rate makes one interval worth kFirstBudget units. The interval must not be zero,
// and SetRefreshRate needs it already stored.
ServicePacer::ServicePacer(std::int64_t service_interval_ns)
    : interval_(service_interval_ns),
      rate_(static_cast<double>(kFirstBudget) / static_cast<double>(service_interval_ns)) {
    SetRefreshRate(kDefaultRefreshHz);
}

void ServicePacer::Resumed(std::int64_t now, std::int64_t budget) {
    resumed_ = now;
    armed_ = budget;
}

std::int64_t ServicePacer::NextBudget(std::int64_t now, std::int64_t left) {
    // The budget falls to -1 when it is spent, so this counts every unit.
    const std::int64_t spent = armed_ - left;
    const std::int64_t ran = now - resumed_;
    if (spent > 0 && ran > 0) {
        const double sample = static_cast<double>(spent) / static_cast<double>(ran);
        // A rate of 1 with samples of 9 climbs to 2, 4, then 6.5: at most doubling, and otherwise
        // halfway to the sample.
        rate_ = sample < rate_ ? sample : std::min(rate_ * 2, (rate_ + sample) / 2);
    }
    const double wanted = rate_ * static_cast<double>(interval_);
    // Clamped while still a double, since converting an out-of-range double to an integer is
    // undefined.
    budget_ = static_cast<std::int64_t>(
        std::clamp(wanted, static_cast<double>(kMinBudget), static_cast<double>(kMaxBudget)));
    return budget_;
}

std::int64_t ServicePacer::IdleRunBudget(std::int64_t budget) const {
    // The inner max keeps the upper bound at 1 or more, as std::clamp needs, even when budget is 0
    // or -1.
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(rate_ * kIdleRunNs), 1,
                                    std::max<std::int64_t>(budget, 1));
}

void ServicePacer::SetRefreshRate(int hz) {
    frame_interval_ = 1'000'000'000 / (hz > 0 ? hz : kDefaultRefreshHz) - interval_ / 2;
}

std::int64_t ServicePacer::PresentInterval() const {
    return std::max(frame_interval_, present_cost_ * kPresentShareInverse);
}

// Costs count from the third frame on: the first one counted is taken whole and later ones weigh a
// quarter, so 4 ms followed by 8 ms gives 5 ms.
std::int64_t ServicePacer::Presented(std::int64_t now, std::int64_t cost_ns) {
    // The first frames also pay for setting the renderer up.
    if (frames_ >= 2)
        present_cost_ = present_cost_ == 0 ? cost_ns : (present_cost_ * 3 + cost_ns) / 4;
    const std::int64_t since = frames_ == 0 ? 0 : now - last_present_;
    ++frames_;
    last_present_ = now;
    return since;
}

std::int64_t PaceHoldNs(std::uint64_t operations, std::int64_t elapsed_ns, std::uint64_t speed) {
    if (speed == kFullSpeed)
        return 0;
    // In double: the products leave 64 bits long before the times that matter here lose a
    // nanosecond.
    const double scheduled = static_cast<double>(operations) * 1e9 / static_cast<double>(speed);
    // 500 operations at 1,000 a second are scheduled to take 500 ms; with 300 ms elapsed the hold
    // is 200 ms.
    const double lead = scheduled - static_cast<double>(elapsed_ns);
    if (!(lead > 0))
        return 0;
    return static_cast<std::int64_t>(std::min(lead, static_cast<double>(kLongestHoldNs)));
}

void SpeedLimit::Set(std::uint64_t speed, std::int64_t now, std::uint64_t operations) {
    speed_ = speed;
    Rebase(now, operations);
}

void SpeedLimit::Rebase(std::int64_t now, std::uint64_t operations) {
    reference_ns_ = now;
    reference_operations_ = operations;
}

std::int64_t SpeedLimit::HoldNs(std::int64_t now, std::uint64_t operations) {
    if (!limited())
        return 0;
    const std::uint64_t done = operations - reference_operations_;
    const std::int64_t elapsed = now - reference_ns_;
    const std::int64_t hold = PaceHoldNs(done, elapsed, speed_);
    if (hold == 0) {
        // Behind: how far, in the schedule's time. Far behind, the schedule starts here.
        const double scheduled = static_cast<double>(done) * 1e9 / static_cast<double>(speed_);
        // At 1,000 a second, 5 operations in 20 ms are 15 ms behind, past kMaxLagNs, and move the
        // reference; a lag of 8 ms stays and is made up by running without holds.
        if (static_cast<double>(elapsed) - scheduled > static_cast<double>(kMaxLagNs))
            Rebase(now, operations);
    }
    return hold;
}

std::int64_t SpeedLimit::Budget() const {
    if (!limited())
        return std::numeric_limits<std::int64_t>::max();
    // A second has 1,000 stretches: a speed of 250,000 gives 250 units, while 900 divides to 0 and
    // is raised to 1.
    const std::uint64_t per_stretch = speed_ / static_cast<std::uint64_t>(1'000'000'000 / kStretchNs);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(per_stretch));
}

namespace {
// Must stay in descending order: the searches below take the first step under a speed, or the last
// one over it.
constexpr std::uint64_t kLadder[] = {4'000'000, 2'000'000, 1'000'000, 500'000, 250'000, 100'000,
                                     40'000,    25'000,    10'000,    4'000,   1'000};
}  // namespace

std::span<const std::uint64_t> SpeedLadder() {
    return kLadder;
}

std::uint64_t SlowerSpeed(std::uint64_t speed, double measured_rate) {
    if (speed == kFullSpeed) {
        if (!(measured_rate > 0))
            return kLadder[0];
        for (const std::uint64_t step : kLadder)
            if (static_cast<double>(step) < measured_rate)
                return step;
        return kLadder[std::size(kLadder) - 1];
    }
    for (const std::uint64_t step : kLadder)
        if (step < speed)
            return step;
    return speed;
}

std::uint64_t FasterSpeed(std::uint64_t speed, double full_rate) {
    if (speed == kFullSpeed)
        return kFullSpeed;
    // The ladder runs down: the step above is the last one that is faster.
    std::uint64_t faster = kFullSpeed;
    for (const std::uint64_t step : kLadder)
        if (step > speed)
            faster = step;
    // From 250,000 the next step is 500,000; with a full rate of 450,000 that limit would hold
    // nothing back.
    if (full_rate > 0 && static_cast<double>(faster) >= full_rate)
        return kFullSpeed;
    return faster;
}

std::string SpeedText(std::uint64_t speed) {
    if (speed == kFullSpeed)
        return "full";
    // The largest unit that keeps the whole part at 1 or more, and the decimals of what is
    // left of it, without trailing zeros: nothing is rounded away.
    static constexpr struct {
        std::uint64_t size;
        int decimals;
        const char* suffix;
    } kUnits[] = {{1'000'000, 6, "M"}, {1'000, 3, "k"}, {1, 0, ""}};
    for (const auto& unit : kUnits) {
        if (speed < unit.size)
            continue;
        std::string text = std::to_string(speed / unit.size);
        if (const std::uint64_t rest = speed % unit.size; rest != 0) {
            char decimals[8];
            // Padding keeps the leading zeros: 1,050,000 leaves 50,000, written 050000 and trimmed
            // to give 1.05M. The rest is not 0, so the trimming loop stops at a digit.
            std::snprintf(decimals, sizeof decimals, "%0*llu", unit.decimals,
                          static_cast<unsigned long long>(rest));
            std::string_view digits = decimals;
            while (digits.back() == '0')
                digits.remove_suffix(1);
            text += ".";
            text += digits;
        }
        return text + unit.suffix;
    }
    return std::to_string(speed);
}

void RateMeter::Add(std::int64_t running_ns, std::uint64_t operations) {
    latest_ = {running_ns, operations};
    constexpr int size = kSamples + 1;
    // Readings less than 62.5 ms after the newest kept one update only latest_. The count is
    // tested first because newest_ is still -1 before the first reading.
    if (count_ == 0 ||
        running_ns - kept_[static_cast<std::size_t>(newest_)].running_ns >= kSpanNs / kSamples) {
        newest_ = (newest_ + 1) % size;
        kept_[static_cast<std::size_t>(newest_)] = latest_;
        count_ = std::min(count_ + 1, size);
    }
}

double RateMeter::Rate() const {
    constexpr int size = kSamples + 1;
    // The oldest reading kept within the span before the latest; when every earlier one is
    // older than the span (readings came rarely), the newest of those.
    const Reading* from = nullptr;
    for (int age = count_ - 1; age >= 0; --age) {
        const Reading& r = kept_[static_cast<std::size_t>((newest_ - age + size) % size)];
        // A reading no older than the latest would give a zero span; with times fed in order,
        // those kept after it are no older either.
        if (r.running_ns >= latest_.running_ns)
            break;
        from = &r;
        if (latest_.running_ns - r.running_ns <= kSpanNs)
            break;
    }
    if (!from)
        return 0;
    const std::int64_t span = latest_.running_ns - from->running_ns;
    return static_cast<double>(latest_.operations - from->operations) * 1e9 / static_cast<double>(span);
}

std::uint64_t SpeedKeys::Slower(std::uint64_t speed) {
    if (speed != kFullSpeed)
        return SlowerSpeed(speed, 0);
    // Taken only when leaving full speed: under a limit the meter would show the limited rate.
    full_rate_ = meter_.Rate();
    return SlowerSpeed(kFullSpeed, full_rate_);
}

std::uint64_t SpeedKeys::Faster(std::uint64_t speed, double program_rate) const {
    return FasterSpeed(speed, full_rate_ > 0 ? full_rate_ : program_rate);
}

}  // namespace console
