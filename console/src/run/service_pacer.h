#pragma once
// The pace of a run that shares the program's thread with a display (the window, the page):
// how large a service budget to arm so that the run gets its turn about once every service
// interval of the program's running time, when a frame is due, and when the screen has stood
// still long enough for a loop that only waits to be put to sleep.
//
// The run's scheduler reads the back-end's steady clock and passes the times in (nanoseconds);
// every decision here is arithmetic on those times and on the units the program spent, so
// tests need no clock.
// The speed limit (--speed and the speed keys) is one more decision of this kind, taken from the
// operations done (OperationsDone) and the same times at the same service points: how long to
// hold the program there before it goes on.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace console {

class ServicePacer {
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

// ---- The speed limit
// A speed is a number of operations a second; kFullSpeed is no limit, the machine's own pace.
inline constexpr std::uint64_t kFullSpeed = 0;
inline constexpr std::uint64_t kMaxSpeed = 1'000'000'000'000;  // far beyond any machine

// How long to hold a program that has done `operations` in the `elapsed_ns` since the
// schedule's reference point, so that it keeps to `speed` operations a second: the time the
// schedule gives those operations less the time passed, or 0 when it is on time or behind
// (and at full speed). Never more than kLongestHoldNs, so that it can be added to a clock reading.
inline constexpr std::int64_t kLongestHoldNs = std::int64_t{1} << 62;
std::int64_t PaceHoldNs(std::uint64_t operations, std::int64_t elapsed_ns, std::uint64_t speed);

// A speed in force and the schedule it sets, counted from a reference point: the operations
// done and the time at that point.
class SpeedLimit {
public:
    // The budget the host arms under a limit gives a service point about this often in the
    // schedule, so that the program is never held for long at once.
    static constexpr std::int64_t kStretchNs = 1'000'000;
    // A program this far behind its schedule starts a new one where it is, rather than
    // catching up in a burst at full speed.
    static constexpr std::int64_t kMaxLagNs = 10'000'000;
    // A shorter lead is not worth a sleep: it is held at the next service point, which comes
    // within about kStretchNs of the schedule.
    static constexpr std::int64_t kShortestHoldNs = 1'000'000;

    explicit SpeedLimit(std::uint64_t speed = kFullSpeed) : speed_(speed) {}

    std::uint64_t speed() const { return speed_; }
    bool limited() const { return speed_ != kFullSpeed; }

    // A new speed from `now`, with `operations` done: the schedule starts there.
    void Set(std::uint64_t speed, std::int64_t now, std::uint64_t operations);
    // The schedule starts again at `now`: time the program was held for other reasons (a
    // pause, a wait for a key) is no lead to be caught up in a burst.
    void Rebase(std::int64_t now, std::uint64_t operations);
    // How long to hold the program at `now`, having done `operations`: PaceHoldNs from the
    // reference point. A program more than kMaxLagNs behind gets a new reference point here.
    std::int64_t HoldNs(std::int64_t now, std::uint64_t operations);
    // The budget to arm under the limit: kStretchNs of the schedule, at least one unit. At full
    // speed, no bound (the largest budget).
    std::int64_t Budget() const;

private:
    std::uint64_t speed_;
    std::uint64_t reference_operations_ = 0;
    std::int64_t reference_ns_ = 0;
};

// The speed keys walk a fixed ladder of speeds, fastest first: round paces a program can be
// watched at, the same wherever a speed is chosen (the window's keys, the page's keys and
// presets), each shown by SpeedText in a form --speed takes.
std::span<const std::uint64_t> SpeedLadder();
// Slower (Alt+Minus): the largest step of the ladder below the speed in force, which stays
// when it is the ladder's last step or slower. From full speed, the largest step below the
// rate measured over the last second (operations a second): the last step when the program
// runs slower than that, the first when nothing could be measured yet.
std::uint64_t SlowerSpeed(std::uint64_t speed, double measured_rate);
// Faster (Alt+Plus): the next step up, or full speed past the ladder's first step or at the
// full rate measured (full_rate; 0: not known), where a limit would hold nothing back.
std::uint64_t FasterSpeed(std::uint64_t speed, double full_rate);

// A speed as the window's title and the page show it, exactly and in a form ParseSpeed takes
// back: in millions (M) from a million, in thousands (k) from a thousand, with the decimals it
// needs ("250k", "1.5M", "37.456123M", "900"). "full" for full speed.
std::string SpeedText(std::uint64_t speed);

// The rate at which a program spends operations, over the last second of its running time
// (the host's clock less the time it held the program for input or a pause). Fed at service
// points; pure arithmetic on what it is given.
class RateMeter {
public:
    static constexpr std::int64_t kSpanNs = 1'000'000'000;
    static constexpr int kSamples = 16;  // readings kept, kSpanNs / kSamples apart

    // A reading: `operations` done at `running_ns` of running time.
    void Add(std::int64_t running_ns, std::uint64_t operations);
    // Operations a second over the last kSpanNs of running time, or over what there is of it;
    // 0 before any time has passed.
    double Rate() const;

private:
    struct Reading {
        std::int64_t running_ns = 0;
        std::uint64_t operations = 0;
    };
    std::array<Reading, kSamples + 1> kept_{};
    int count_ = 0, newest_ = -1;
    Reading latest_{};
};

// The speed keys of the window and the page: the speed each one sets, on the ladder. Slower
// from full speed goes below the rate measured over the last second, and keeps that rate as
// the full speed that Faster returns to.
class SpeedKeys {
public:
    // A reading for the measure, at `running_ns` of the program's running time.
    void Measure(std::int64_t running_ns, std::uint64_t operations) { meter_.Add(running_ns, operations); }
    std::uint64_t Slower(std::uint64_t speed);
    // program_rate: operations a second of the program's own running time, the measure of a
    // run that has not been at full speed since it was limited.
    std::uint64_t Faster(std::uint64_t speed, double program_rate) const;

private:
    RateMeter meter_;
    double full_rate_ = 0;  // operations a second at full speed, when it was left
};

}  // namespace console
