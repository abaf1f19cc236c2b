/*
 * Turns measured running time into service budgets and frame spacing. Resumed records the start of
 * a stretch, and NextBudget divides the units spent since then by the elapsed time to update the
 * rate that sizes the next budget. Presented feeds presentation costs into PresentInterval, which
 * can stretch the frame spacing.
 */
#include "service_pacer.h"

#include <algorithm>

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
    // A stretch without spent units or elapsed time says nothing about speed, so the rate stands.
    if (spent > 0 && ran > 0) {
        const double sample = static_cast<double>(spent) / static_cast<double>(ran);
        // From rate 1, a sample of 9 gives min(2, 5) = 2, while 0.5 applies immediately.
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
    // Half a service interval is taken off because frames can only go out at the host's turns.
    frame_interval_ = 1'000'000'000 / (hz > 0 ? hz : kDefaultRefreshHz) - interval_ / 2;
}

std::int64_t ServicePacer::PresentInterval() const {
    // A 1 ms presentation cost spaces frames at least 40 ms apart.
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

}  // namespace console
