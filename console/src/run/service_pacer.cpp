#include "run/service_pacer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

namespace console {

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
        rate_ = sample < rate_ ? sample : std::min(rate_ * 2, (rate_ + sample) / 2);
    }
    const double wanted = rate_ * static_cast<double>(interval_);
    budget_ = static_cast<std::int64_t>(
        std::clamp(wanted, static_cast<double>(kMinBudget), static_cast<double>(kMaxBudget)));
    return budget_;
}

std::int64_t ServicePacer::IdleRunBudget(std::int64_t budget) const {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(rate_ * kIdleRunNs), 1, std::max<std::int64_t>(budget, 1));
}

void ServicePacer::SetRefreshRate(int hz) {
    frame_interval_ = 1'000'000'000 / (hz > 0 ? hz : kDefaultRefreshHz) - interval_ / 2;
}

std::int64_t ServicePacer::PresentInterval() const {
    return std::max(frame_interval_, present_cost_ * kPresentShareInverse);
}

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
        if (static_cast<double>(elapsed) - scheduled > static_cast<double>(kMaxLagNs))
            Rebase(now, operations);
    }
    return hold;
}

std::int64_t SpeedLimit::Budget() const {
    if (!limited())
        return std::numeric_limits<std::int64_t>::max();
    const std::uint64_t per_stretch = speed_ / static_cast<std::uint64_t>(1'000'000'000 / kStretchNs);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(per_stretch));
}

// Halves round up, so that as many doublings as there were halvings come back to at least the
// rate they started from: from full speed, to full speed again.
std::uint64_t HalvedSpeed(std::uint64_t speed, double measured_rate) {
    if (speed != kFullSpeed)
        return speed - speed / 2;
    if (!(measured_rate >= 2))
        return kFullSpeed;
    return static_cast<std::uint64_t>(std::ceil(std::min(measured_rate / 2, static_cast<double>(kMaxSpeed))));
}

std::uint64_t DoubledSpeed(std::uint64_t speed, double full_rate) {
    if (speed == kFullSpeed || speed > kMaxSpeed / 2)
        return kFullSpeed;
    const std::uint64_t doubled = speed * 2;
    if (full_rate > 0 && static_cast<double>(doubled) >= full_rate)
        return kFullSpeed;
    return doubled;
}

std::string SpeedText(std::uint64_t speed) {
    if (speed == kFullSpeed)
        return "full";
    // Three significant digits, in the largest unit that keeps the value at 1 or more; a
    // value that rounds up to 1000 of a unit moves on to the next one.
    static constexpr struct {
        double size;
        const char* suffix;
    } kUnits[] = {{1, ""}, {1e3, "k"}, {1e6, "M"}};
    const double value = static_cast<double>(speed);
    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && value >= kUnits[unit + 1].size)
        ++unit;
    double shown = value / kUnits[unit].size;
    const auto rounded = [](double v) {
        const double scale = v >= 100 ? 1 : v >= 10 ? 10 : 100;
        return std::round(v * scale) / scale;
    };
    shown = rounded(shown);
    if (shown >= 1000 && unit + 1 < std::size(kUnits)) {
        ++unit;
        shown = rounded(value / kUnits[unit].size);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", shown >= 100 ? 0 : shown >= 10 ? 1 : 2, shown);
    std::string out = text;
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    return out + kUnits[unit].suffix;
}

void RateMeter::Add(std::int64_t running_ns, std::uint64_t operations) {
    latest_ = {running_ns, operations};
    constexpr int size = kSamples + 1;
    if (count_ == 0 || running_ns - kept_[static_cast<std::size_t>(newest_)].running_ns >= kSpanNs / kSamples) {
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
        return HalvedSpeed(speed, 0);
    full_rate_ = meter_.Rate();
    return HalvedSpeed(kFullSpeed, full_rate_);
}

std::uint64_t SpeedKeys::Faster(std::uint64_t speed, double program_rate) const {
    return DoubledSpeed(speed, full_rate_ > 0 ? full_rate_ : program_rate);
}

}  // namespace console
