#pragma once
// The pace of a host that shares the program's thread with a display (the window, the page):
// how large a service budget to arm so that the host gets its turn about once every service
// interval of the program's running time, when a frame is due, and when the screen has stood
// still long enough for a loop that only waits to be put to sleep.
//
// The host reads its own steady clock and passes the times in (nanoseconds); every decision
// here is arithmetic on those times and on the units the program spent, so tests need no clock.
// A speed limit would be one more decision of this kind, taken from the same units and times
// at the same service points: how long to hold the program there before it goes on.
#include <cstdint>

#include "console/export.h"

namespace console {

class CONSOLE_API ServicePacer {
public:
    // A single operation slow enough to need the smallest budget is far dearer than a service.
    static constexpr std::int64_t kMinBudget = 1;
    static constexpr std::int64_t kMaxBudget = std::int64_t{1} << 26;
    static constexpr std::int64_t kFirstBudget = 1024;
    // The screen must have stood still this long before a waiting loop is put to sleep.
    static constexpr std::int64_t kIdleAfterNs = 100'000'000;
    // How long a waiting loop runs between two sleeps, to see whether it changes the screen.
    static constexpr std::int64_t kIdleRunNs = 50'000;
    // Presenting may take at most one part in this many of the program's time.
    static constexpr std::int64_t kPresentShareInverse = 40;
    static constexpr int kDefaultRefreshHz = 60;

    explicit ServicePacer(std::int64_t service_interval_ns);

    // ---- The budget
    // The program goes on at `now` with `budget` service units before the host's next turn.
    void Resumed(std::int64_t now, std::int64_t budget);
    // The host's turn at `now`, with `left` units of the budget armed last (below zero once it
    // is spent): the budget for the next stretch, from the rate at which the program spent the
    // stretch since it resumed. A slower rate is taken at once, so that a turn to dearer
    // operations cannot starve the display; a faster one only gradually, over a few stretches.
    std::int64_t NextBudget(std::int64_t now, std::int64_t left);
    // The budget NextBudget returned last (kFirstBudget before the first).
    std::int64_t budget() const { return budget_; }
    // The budget of a waiting loop's short run between two sleeps: no more than `budget`.
    std::int64_t IdleRunBudget(std::int64_t budget) const;
    double rate() const { return rate_; }  // service units per nanosecond

    // ---- Frames
    // Frames come at the display's refresh rate, a little early rather than a whole service
    // interval late, or more slowly where presenting is so dear (a software renderer on a
    // large window) that it would take more than its share of the program's time.
    void SetRefreshRate(int hz);
    std::int64_t PresentInterval() const;
    // Whether a changed screen may be presented at `now`.
    bool FrameDue(std::int64_t now) const { return now - last_present_ >= PresentInterval(); }
    // A frame was presented at `now` and took cost_ns; returns the time since the frame before
    // (0 for the first).
    std::int64_t Presented(std::int64_t now, std::int64_t cost_ns);

    // ---- Idle
    void ScreenChanged(std::int64_t now) { last_change_ = now; }
    // Whether the screen has stood still long enough for a waiting loop to sleep.
    bool Idle(std::int64_t now) const { return now - last_change_ >= kIdleAfterNs; }

private:
    std::int64_t interval_;
    double rate_;
    std::int64_t armed_ = kFirstBudget;
    std::int64_t resumed_ = 0;
    std::int64_t budget_ = kFirstBudget;

    std::int64_t frame_interval_ = 0;
    std::int64_t present_cost_ = 0;  // recent time of one presentation
    std::int64_t last_present_ = 0;
    std::uint64_t frames_ = 0;

    std::int64_t last_change_ = 0;
};

}  // namespace console
