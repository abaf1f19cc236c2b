// The pacer of the window and web hosts, fed with made-up times: no clock, no host.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "run/service_pacer.h"

namespace {

using console::kFullSpeed;
using console::RateMeter;
using console::ServicePacer;
using console::SpeedLimit;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kInterval = 1 * kMs;

// A stretch of the program's running time: ran_ns in which it spent `spent` units.
struct Stretch {
    std::int64_t spent, ran_ns;
};

// Runs the stretches one after another, each armed with the budget the one before asked for,
// and returns the budget after each.
std::vector<std::int64_t> Budgets(ServicePacer& pacer, const std::vector<Stretch>& stretches) {
    std::vector<std::int64_t> budgets;
    std::int64_t now = 5 * kMs;  // the steady clock need not start at 0
    std::int64_t armed = ServicePacer::kFirstBudget;
    pacer.Resumed(now, armed);
    for (const Stretch& s : stretches) {
        now += s.ran_ns;
        armed = pacer.NextBudget(now, armed - s.spent);
        budgets.push_back(armed);
        pacer.Resumed(now, armed);
    }
    return budgets;
}

TEST(ServicePacer, TheBudgetCoversOneIntervalAtTheMeasuredRate) {
    struct Case {
        const char* what;
        std::vector<Stretch> stretches;
        std::vector<std::int64_t> budgets;
    };
    const Case cases[] = {
        // 1024 units took 2 ms: 512 a millisecond.
        {"a slower program", {{1024, 2 * kMs}}, {512}},
        // The budget is spent down to -1, and that last unit counts too.
        {"the whole budget spent", {{1025, 1'001'000}}, {1023}},
        // Four times as fast: the rate at most doubles in a stretch, then halves the distance.
        {"a faster program", {{1024, kMs / 4}, {2048, kMs / 2}, {3072, kMs * 3 / 4}}, {2048, 3072, 3584}},
        // Faster, then a sudden turn to dearer operations: the rate drops at once.
        {"slower at once", {{1024, kMs / 4}, {2048, kMs / 4}, {100, 10 * kMs}}, {2048, 4096, 10}},
        // A host that ran again before the program spent anything learns nothing.
        {"nothing spent", {{0, 3 * kMs}, {1024, 2 * kMs}}, {1024, 512}},
        {"no time passed", {{1000, 0}}, {1024}},
    };
    for (const Case& c : cases) {
        ServicePacer pacer(kInterval);
        EXPECT_EQ(Budgets(pacer, c.stretches), c.budgets) << c.what;
    }
}

TEST(ServicePacer, TheBudgetStaysWithinItsBounds) {
    ServicePacer slow(kInterval);
    // One unit took a second: a service point after every operation, never none.
    EXPECT_EQ(Budgets(slow, {{1, 1000 * kMs}}), std::vector<std::int64_t>{ServicePacer::kMinBudget});

    ServicePacer fast(kInterval);
    std::vector<Stretch> stretches;
    for (std::int64_t budget = ServicePacer::kFirstBudget; budget <= ServicePacer::kMaxBudget; budget *= 2)
        stretches.push_back({budget, 1});  // a whole budget in a nanosecond
    stretches.push_back({ServicePacer::kMaxBudget, 1});
    EXPECT_EQ(Budgets(fast, stretches).back(), ServicePacer::kMaxBudget);
}

TEST(ServicePacer, TheIntervalScalesTheBudget) {
    // The page's half millisecond: half the window's budget at the same rate.
    ServicePacer page(kMs / 2);
    EXPECT_EQ(Budgets(page, {{1024, 2 * kMs}, {256, kMs / 2}}), (std::vector<std::int64_t>{256, 256}));
}

TEST(ServicePacer, AWaitingLoopRunsBrieflyBetweenSleeps) {
    ServicePacer pacer(kInterval);
    Budgets(pacer, {{1024, 1 * kMs}});  // 1024 units a millisecond
    EXPECT_EQ(pacer.IdleRunBudget(1024), 51);  // 50 microseconds' worth
    EXPECT_EQ(pacer.IdleRunBudget(20), 20);    // never beyond the budget
    ServicePacer slow(kInterval);
    Budgets(slow, {{1, 1000 * kMs}});
    EXPECT_EQ(slow.IdleRunBudget(1), 1);  // never nothing
}

TEST(ServicePacer, FramesComeAtTheRefreshRateUnlessPresentingIsDear) {
    ServicePacer pacer(kInterval);
    pacer.SetRefreshRate(60);
    // 1/60 s, half a service interval early.
    const std::int64_t interval = 1'000'000'000 / 60 - kInterval / 2;
    EXPECT_EQ(pacer.PresentInterval(), interval);

    std::int64_t now = 7000 * kMs;
    EXPECT_TRUE(pacer.FrameDue(now)) << "the first frame";
    EXPECT_EQ(pacer.Presented(now, 50 * kMs), 0) << "no delay before the first frame";
    // The first two frames pay for setting the renderer up: their cost is not counted.
    EXPECT_FALSE(pacer.FrameDue(now + interval - 1));
    EXPECT_TRUE(pacer.FrameDue(now + interval));
    EXPECT_EQ(pacer.Presented(now + interval, 50 * kMs), interval);
    now += interval;
    EXPECT_EQ(pacer.PresentInterval(), interval);

    // A cheap frame leaves the interval alone; a dear one stretches it to 40 times its cost.
    pacer.Presented(now += interval, 100'000);
    EXPECT_EQ(pacer.PresentInterval(), interval);
    pacer.Presented(now += interval, 4 * kMs);  // the average: (0.1 * 3 + 4) / 4 ms
    EXPECT_EQ(pacer.PresentInterval(), 40 * ((100'000 * 3 + 4 * kMs) / 4));
    EXPECT_FALSE(pacer.FrameDue(now + interval));
    EXPECT_TRUE(pacer.FrameDue(now + pacer.PresentInterval()));

    // A display that reports no rate is taken as 60 Hz; a faster one shortens the interval.
    ServicePacer other(kInterval);
    other.SetRefreshRate(0);
    EXPECT_EQ(other.PresentInterval(), interval);
    other.SetRefreshRate(144);
    EXPECT_EQ(other.PresentInterval(), 1'000'000'000 / 144 - kInterval / 2);
}

TEST(ServicePacer, IdleOnlyOnceTheScreenHasStoodStill) {
    ServicePacer pacer(kInterval);
    const std::int64_t start = 3 * kMs;
    pacer.ScreenChanged(start);
    EXPECT_FALSE(pacer.Idle(start));
    EXPECT_FALSE(pacer.Idle(start + ServicePacer::kIdleAfterNs - 1));
    EXPECT_TRUE(pacer.Idle(start + ServicePacer::kIdleAfterNs));
    // A change starts the wait again.
    pacer.ScreenChanged(start + 150 * kMs);
    EXPECT_FALSE(pacer.Idle(start + 200 * kMs));
    EXPECT_TRUE(pacer.Idle(start + 250 * kMs));
}

// ---- The speed limit

TEST(SpeedLimit, TheHoldIsTheLeadOverTheSchedule) {
    struct Case {
        const char* what;
        std::uint64_t operations;
        std::int64_t elapsed_ns, hold_ns;
        std::uint64_t speed;
    };
    const Case cases[] = {
        {"a second's operations in no time", 250'000, 0, 1000 * kMs, 250'000},
        {"a millisecond's operations in half of one", 250, kMs / 2, kMs / 2, 250'000},
        {"on time", 250, kMs, 0, 250'000},
        {"behind: no hold, never a negative one", 250, 3 * kMs, 0, 250'000},
        {"one operation a second", 1, 0, 1000 * kMs, 1},
        {"a schedule that does not fall on a nanosecond", 3, 0, 428'571'428, 7},
        {"nothing done", 0, 0, 0, 1},
        {"full speed never holds", 1'000'000, 0, 0, kFullSpeed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console::PaceHoldNs(c.operations, c.elapsed_ns, c.speed), c.hold_ns) << c.what;
    // Whatever the count, the hold is a time that can be added to a clock reading.
    const std::int64_t longest = console::PaceHoldNs(std::numeric_limits<std::uint64_t>::max(), 0, 1);
    EXPECT_GT(longest, 0);
    EXPECT_EQ(longest, console::kLongestHoldNs);
}

TEST(SpeedLimit, TheScheduleCountsFromItsReferencePoint) {
    constexpr std::int64_t start = 42 * kMs;  // the steady clock need not start at 0
    SpeedLimit limit;
    limit.Set(250'000, start, 7'000);
    EXPECT_TRUE(limit.limited());
    EXPECT_EQ(limit.HoldNs(start, 7'000), 0);
    EXPECT_EQ(limit.HoldNs(start + kMs / 4, 7'500), kMs * 7 / 4) << "500 operations are 2 ms";

    // A little behind, the program catches up: the lag is taken off the next hold.
    EXPECT_EQ(limit.HoldNs(start + 10 * kMs, 9'000), 0) << "2,000 operations are 8 ms";
    EXPECT_EQ(limit.HoldNs(start + 10 * kMs, 10'000), 2 * kMs);

    // Far behind (the host held it, or the operations were dear), the schedule starts afresh
    // where the program is: no burst at full speed to catch up.
    EXPECT_EQ(limit.HoldNs(start + 500 * kMs, 10'000), 0);
    EXPECT_EQ(limit.HoldNs(start + 500 * kMs, 10'250), kMs);

    // After a pause the host starts the schedule again itself.
    limit.Rebase(start + 5000 * kMs, 10'250);
    EXPECT_EQ(limit.HoldNs(start + 5000 * kMs, 10'500), kMs);

    // A new speed counts from the moment it is set.
    limit.Set(1'000, start + 6000 * kMs, 20'000);
    EXPECT_EQ(limit.HoldNs(start + 6000 * kMs, 20'002), 2 * kMs);

    // Full speed: never held.
    limit.Set(kFullSpeed, start + 7000 * kMs, 30'000);
    EXPECT_FALSE(limit.limited());
    EXPECT_EQ(limit.HoldNs(start + 7000 * kMs, 1'000'000'000), 0);
}

TEST(SpeedLimit, TheBudgetGivesAServicePointEveryMillisecondOfTheSchedule) {
    struct Case {
        std::uint64_t speed;
        std::int64_t budget;
    };
    const Case cases[] = {{250'000, 250}, {2'000'000, 2'000}, {1'000, 1}, {999, 1}, {1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(SpeedLimit(c.speed).Budget(), c.budget) << c.speed;
    EXPECT_EQ(SpeedLimit(kFullSpeed).Budget(), std::numeric_limits<std::int64_t>::max());
}

TEST(SpeedLimit, HalvingAndDoubling) {
    struct Case {
        const char* what;
        std::uint64_t speed;
        double rate;  // measured over the last second (halving), or the full rate (doubling)
        std::uint64_t halved, doubled;
    };
    constexpr double kUnknown = 0;
    const Case cases[] = {
        {"a limit", 250'000, 30e6, 125'000, 500'000},
        {"an odd limit", 3, 30e6, 2, 6},
        {"the slowest", 1, 30e6, 1, 2},
        {"doubling to just below the full rate", 14'000'000, 30e6, 7'000'000, 28'000'000},
        {"doubling to the full rate is full speed", 15'000'000, 30e6, 7'500'000, kFullSpeed},
        {"doubling beyond it is full speed", 16'000'000, 30e6, 8'000'000, kFullSpeed},
        {"no full rate known: doubling goes on", 1'000, kUnknown, 500, 2'000},
        {"doubling beyond any machine", console::kMaxSpeed, kUnknown, console::kMaxSpeed / 2, kFullSpeed},
        // From full speed, halving takes half the rate measured; doubling stays at full.
        {"full speed", kFullSpeed, 30e6, 15'000'000, kFullSpeed},
        {"full speed, a slow program", kFullSpeed, 3, 2, kFullSpeed},
        {"full speed, nothing measured yet", kFullSpeed, kUnknown, kFullSpeed, kFullSpeed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::HalvedSpeed(c.speed, c.rate), c.halved) << c.what;
        EXPECT_EQ(console::DoubledSpeed(c.speed, c.rate), c.doubled) << c.what;
    }
}

// Readings every `step_ns` for `for_ns`, at `rate` operations a second, after `at`.
void Feed(RateMeter& meter, std::int64_t& at, std::uint64_t& done, std::int64_t for_ns, std::int64_t step_ns,
          double rate) {
    for (std::int64_t t = 0; t < for_ns; t += step_ns) {
        at += step_ns;
        done += static_cast<std::uint64_t>(rate * static_cast<double>(step_ns) / 1e9);
        meter.Add(at, done);
    }
}

TEST(RateMeter, MeasuresTheLastSecond) {
    constexpr std::int64_t kSpacing = RateMeter::kSpanNs / RateMeter::kSamples;
    RateMeter meter;
    EXPECT_EQ(meter.Rate(), 0) << "nothing read yet";
    std::int64_t at = 123 * kMs;
    std::uint64_t done = 5'000;
    meter.Add(at, done);
    EXPECT_EQ(meter.Rate(), 0) << "one reading, no time";

    // Half a second at 10 million a second: the rate over what there is.
    Feed(meter, at, done, 500 * kMs, kSpacing, 10e6);
    EXPECT_DOUBLE_EQ(meter.Rate(), 10e6);
    // Then a second and a half at 30 million: only the last second counts.
    Feed(meter, at, done, 1500 * kMs, kSpacing, 30e6);
    EXPECT_DOUBLE_EQ(meter.Rate(), 30e6);
    // Readings far more often than kept ones change nothing.
    Feed(meter, at, done, 1000 * kMs, kMs, 20e6);
    EXPECT_NEAR(meter.Rate(), 20e6, 20e6 * 0.07);

    // Readings seconds apart: the rate since the one before.
    RateMeter rare;
    std::int64_t t = 0;
    std::uint64_t n = 0;
    Feed(rare, t, n, 9000 * kMs, 3000 * kMs, 1'000);
    EXPECT_DOUBLE_EQ(rare.Rate(), 1'000);
}

TEST(SpeedLimit, HalvingFromAMeasuredFullSpeedAndDoublingBack) {
    // A program running at about 30 million operations a second at full speed: Alt+Minus takes
    // half of that; Alt+Equals as often brings it back to full, never beyond, whatever the rate
    // measured (an odd one loses nothing in the halvings).
    for (const double rate : {30e6, 30'000'001.7, 12'345'677.0}) {
        SCOPED_TRACE(rate);
        RateMeter meter;
        std::int64_t at = 0;
        std::uint64_t done = 0;
        Feed(meter, at, done, 2000 * kMs, kMs, rate);
        const double full_rate = meter.Rate();
        const std::uint64_t half = console::HalvedSpeed(kFullSpeed, full_rate);
        EXPECT_NEAR(static_cast<double>(half), rate / 2, rate / 2 * 0.01);
        std::uint64_t speed = half;
        for (int halvings = 1; halvings < 12; ++halvings)
            speed = console::HalvedSpeed(speed, full_rate);
        for (int doublings = 1; doublings < 12; ++doublings) {
            speed = console::DoubledSpeed(speed, full_rate);
            EXPECT_NE(speed, kFullSpeed) << doublings;
        }
        EXPECT_EQ(console::DoubledSpeed(speed, full_rate), kFullSpeed);
    }
}

TEST(SpeedLimit, SpeedTextIsCompact) {
    struct Case {
        std::uint64_t speed;
        const char* text;
    };
    const Case cases[] = {
        {kFullSpeed, "full"}, {1, "1"},         {999, "999"},          {1'000, "1k"},
        {1'500, "1.5k"},      {12'345, "12.3k"}, {99'999, "100k"},      {250'000, "250k"},
        {999'499, "999k"},    {999'500, "1M"},   {1'500'000, "1.5M"},   {2'000'000, "2M"},
        {37'456'123, "37.5M"}, {1'234'567'890, "1235M"}, {console::kMaxSpeed, "1000000M"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console::SpeedText(c.speed), c.text) << c.speed;
}

}  // namespace
