// The pacer of the window and web hosts, fed with made-up times: no clock, no host.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/service_pacer.h"

namespace {

using console::ServicePacer;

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

}  // namespace
