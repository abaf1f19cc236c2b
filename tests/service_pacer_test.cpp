// The pacer of the window and web hosts, fed with made-up times: no clock, no host.
#include "run/service_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "run/options.h"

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
    Budgets(pacer, {{1024, 1 * kMs}});         // 1024 units a millisecond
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

// The speed keys walk the ladder: one step down or up from the speed in force; from full speed
// down to the largest step below the rate measured, and up past the top or to the full rate to
// full speed again.
TEST(SpeedLimit, TheSpeedKeysWalkTheLadder) {
    const std::vector<std::uint64_t> ladder(console::SpeedLadder().begin(), console::SpeedLadder().end());
    EXPECT_EQ(ladder, (std::vector<std::uint64_t>{4'000'000, 2'000'000, 1'000'000, 500'000, 250'000, 100'000,
                                                  40'000, 25'000, 10'000, 4'000, 1'000}));
    struct Case {
        const char* what;
        std::uint64_t speed;
        double rate;  // measured over the last second (slower), or the full rate (faster)
        std::uint64_t slower, faster;
    };
    constexpr double kUnknown = 0;
    const Case cases[] = {
        {"a step", 250'000, 30e6, 100'000, 500'000},
        {"the first step", 4'000'000, 30e6, 2'000'000, kFullSpeed},
        {"above the first step", 5'000'000, 30e6, 4'000'000, kFullSpeed},
        {"between two steps", 3'000'000, 30e6, 2'000'000, 4'000'000},
        {"the last step stays", 1'000, 30e6, 1'000, 4'000},
        {"below the last step stays", 900, 30e6, 900, 1'000},
        {"the slowest", 1, 30e6, 1, 1'000},
        {"up to the full rate is full speed", 1'000'000, 2e6, 500'000, kFullSpeed},
        {"up to just below the full rate", 1'000'000, 2'000'001, 500'000, 2'000'000},
        {"no full rate known: up the ladder", 40'000, kUnknown, 25'000, 100'000},
        {"beyond any machine", console::kMaxSpeed, kUnknown, 4'000'000, kFullSpeed},
        // From full speed: below the rate measured; up stays at full.
        {"full speed", kFullSpeed, 30e6, 4'000'000, kFullSpeed},
        {"full speed, a slower program", kFullSpeed, 300e3, 250'000, kFullSpeed},
        {"full speed, exactly a step", kFullSpeed, 1e6, 500'000, kFullSpeed},
        {"full speed, slower than the ladder", kFullSpeed, 500, 1'000, kFullSpeed},
        {"full speed, nothing measured yet", kFullSpeed, kUnknown, 4'000'000, kFullSpeed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::SlowerSpeed(c.speed, c.rate), c.slower) << c.what;
        EXPECT_EQ(console::FasterSpeed(c.speed, c.rate), c.faster) << c.what;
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

// From full speed, whatever a program's rate (the programs run at some ten thousand to a few
// hundred million operations a second, in a window or the page), Alt+Minus reaches 1M or less
// in three presses at most, each on a step of the ladder; Alt+Plus as often comes back to full
// speed, never past it.
TEST(SpeedLimit, FromFullSpeedTheLadderReachesAMillionInThreePresses) {
    std::vector<double> rates;
    for (double rate = 500; rate < 1e12; rate *= 1.37)
        rates.push_back(rate);
    for (const std::uint64_t step : console::SpeedLadder())
        for (const double near : {-1.0, 0.0, 1.0})
            rates.push_back(static_cast<double>(step) + near);
    for (const double rate : rates) {
        SCOPED_TRACE(rate);
        console::SpeedKeys keys;
        std::int64_t at = 0;
        for (int i = 0; i <= 100; ++i, at += 20 * kMs)
            keys.Measure(at, static_cast<std::uint64_t>(rate * static_cast<double>(at) / 1e9));
        std::uint64_t speed = kFullSpeed;
        int presses = 0;
        do {
            const std::uint64_t slower = keys.Slower(speed);
            if (slower == speed)
                break;
            speed = slower;
            ++presses;
            EXPECT_NE(std::find(console::SpeedLadder().begin(), console::SpeedLadder().end(), speed),
                      console::SpeedLadder().end());
        } while (speed > 1'000'000);
        EXPECT_LE(speed, 1'000'000u);
        EXPECT_LE(presses, 3);
        if (rate <= 1'000'001) {
            EXPECT_EQ(presses, 1) << "a program at 1M or less is limited at once";
        }
        for (int back = 1; back < presses; ++back) {
            speed = keys.Faster(speed, 0);
            EXPECT_NE(speed, kFullSpeed) << back;
        }
        EXPECT_EQ(keys.Faster(speed, 0), kFullSpeed);
    }
}

// What the title and the page show is exact, and typed back as --speed (the page's ?speed=
// becomes that option) it gives the same speed: every step of the ladder, the forms the issue
// of a rounded text came from, and speeds of every size.
TEST(SpeedLimit, SpeedTextIsExactAndReadsBack) {
    struct Case {
        std::uint64_t speed;
        const char* text;
    };
    const Case cases[] = {
        {kFullSpeed, "full"},
        {1, "1"},
        {900, "900"},
        {999, "999"},
        {1'000, "1k"},
        {1'500, "1.5k"},
        {12'345, "12.345k"},
        {40'000, "40k"},
        {99'999, "99.999k"},
        {250'000, "250k"},
        {999'500, "999.5k"},
        {1'000'000, "1M"},
        {1'500'000, "1.5M"},
        {2'000'000, "2M"},
        {3'522'525, "3.522525M"},
        {37'500'000, "37.5M"},
        {37'456'123, "37.456123M"},
        {93'800'000, "93.8M"},
        {1'234'567'890, "1234.56789M"},
        {console::kMaxSpeed, "1000000M"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console::SpeedText(c.speed), c.text) << c.speed;

    std::vector<std::uint64_t> speeds(console::SpeedLadder().begin(), console::SpeedLadder().end());
    for (const Case& c : cases)
        speeds.push_back(c.speed);
    // Speeds spread over every size, from a fixed generator.
    std::uint64_t state = 12345;
    for (int i = 0; i < 20'000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const int digits = static_cast<int>((state >> 59) % 13);  // 1 to 10^12
        std::uint64_t limit = 1;
        for (int d = 0; d < digits; ++d)
            limit *= 10;
        speeds.push_back(1 + (state >> 11) % limit);
    }
    for (const std::uint64_t speed : speeds) {
        const std::string text = console::SpeedText(speed);
        std::uint64_t parsed = 12345;
        ASSERT_TRUE(console::ParseSpeed(text, parsed)) << speed << " shown as " << text;
        ASSERT_EQ(parsed, speed) << text;
        // And through the command line, as --speed TEXT and --speed=TEXT.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"p", "--speed", text},
                                                     std::vector<std::string>{"p", "--speed=" + text}}) {
            std::vector<char*> argv;
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            console::HostOptions options;
            std::string error;
            ASSERT_EQ(console::ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error),
                      console::OptionsResult::Run)
                << error;
            ASSERT_EQ(options.speed, speed) << text;
        }
    }
}

}  // namespace

// The page's presets of the speed (web/run.html) are the ladder, fastest first after full, each
// written as SpeedText writes it: what the speed keys reach is always a preset.
TEST(SpeedLadder, ThePagesPresetsAreTheLadder) {
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/web/run.html");
    ASSERT_TRUE(in) << "web/run.html";
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t begin = page.find("<select id=\"speed\">");
    const std::size_t end = page.find("</select>", begin);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // Each <option value="V" data-ops="N">LABEL</option>, as "V N LABEL".
    const std::string select = page.substr(begin, end - begin);
    std::vector<std::string> presets;
    const auto cut = [&select](std::size_t& at, const std::string& open, const std::string& close) {
        const std::size_t from = select.find(open, at);
        const std::size_t to = from == std::string::npos ? from : select.find(close, from + open.size());
        if (to == std::string::npos) {
            at = std::string::npos;
            return std::string();
        }
        at = to + close.size();
        return select.substr(from + open.size(), to - from - open.size());
    };
    for (std::size_t at = 0;;) {
        const std::string value = cut(at, "<option value=\"", "\"");
        const std::string ops = cut(at, " data-ops=\"", "\">");
        const std::string label = cut(at, "", "</option>");
        if (at == std::string::npos)
            break;
        presets.push_back(value + " " + ops + " " + label);
    }
    std::vector<std::string> ladder{"full 0 full"};
    for (const std::uint64_t step : console::SpeedLadder())
        ladder.push_back(console::SpeedText(step) + " " + std::to_string(step) + " " +
                         console::SpeedText(step) + " ops/s");
    EXPECT_EQ(presets, ladder);
    // And each preset is a --speed, as the page passes it.
    for (const std::uint64_t step : console::SpeedLadder()) {
        std::uint64_t parsed = 0;
        EXPECT_TRUE(console::ParseSpeed(console::SpeedText(step), parsed));
        EXPECT_EQ(parsed, step);
    }
}
