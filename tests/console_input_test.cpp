// Key polling, the clock, the random generator, the numeric conventions, and how failures end
// a program.
#include <console/graphics.h>
#include <console/numeric.h>
#include <console/text.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "run/time_of_day.h"
#include "support/test_support.h"

namespace {

using namespace console;
using suite_test::FailureOf;

class Input : public ::testing::Test {
protected:
    void SetUp() override { detail::ResetConsole(); }
};

TEST_F(Input, PollKey) {
    EXPECT_EQ(PollKey(), "");
    EXPECT_EQ(PollKey(), "");
    detail::PushKey('a');
    detail::PushKey('b');
    detail::PushKey(0x100 | 59);  // F1
    detail::PushKey(0x100 | 72);  // Up
    detail::PushKey(0);           // a key whose character is code 0 stays one character
    EXPECT_EQ(PollKey(), "a");
    EXPECT_EQ(PollKey(), "b");
    EXPECT_EQ(PollKey(), std::string("\0\x3B", 2));
    EXPECT_EQ(PollKey(), std::string("\0\x48", 2));
    EXPECT_EQ(PollKey(), std::string(1, '\0'));
    EXPECT_EQ(PollKey(), "");  // each key is returned once
    EXPECT_EQ(console::detail::EmptyPolls(), 3u);
}

// The generator's rule, worked with 64-bit integers.
std::uint32_t NextState(std::uint32_t s) {
    return static_cast<std::uint32_t>((std::uint64_t{s} * 16598013 + 12820163) % 16777216);
}

TEST_F(Input, RandomSequence) {
    // Without Randomize the state starts at 327680 (50000h).
    const float first = Random();
    EXPECT_EQ(first, static_cast<float>((327680ULL * 16598013 + 12820163) % 16777216 / 16777216.0));
    std::uint32_t s = NextState(327680);
    for (int i = 0; i < 100000; ++i) {
        s = NextState(s);
        const float want = static_cast<float>(s / 16777216.0);
        const float got = Random();
        ASSERT_EQ(got, want) << i;
        ASSERT_GE(got, 0.0f);
        ASSERT_LT(got, 1.0f);
    }
}

TEST_F(Input, Randomize) {
    // The exclusive-or of the seed's two top 16-bit words goes to bits 8..23 of the state;
    // bits 0..7 stay. Worked by hand: 1.0 is 3FF0000000000000h, -0.0 is 8000000000000000h,
    // 45000.5 is 40E5F91000000000h.
    struct Case {
        double seed;
        std::uint32_t word;
    };
    const Case cases[] = {{0.0, 0x0000}, {1.0, 0x3FF0}, {-0.0, 0x8000}, {45000.5, 0x40E5 ^ 0xF910}};
    for (const Case& c : cases) {
        detail::ResetConsole();
        Randomize(c.seed);
        // 327680 has low byte 0.
        const std::uint32_t s = c.word << 8;
        EXPECT_EQ(Random(), static_cast<float>(NextState(s) / 16777216.0)) << c.seed;
    }
    // A seed whose low words matter not at all, and a state whose low byte is kept.
    detail::ResetConsole();
    Random();  // state becomes NextState(327680)
    const std::uint32_t before = NextState(327680);
    double seed;
    const std::uint64_t bits = 0x1234ABCD00000000ULL | 0xFFFFFFFFULL;
    std::memcpy(&seed, &bits, sizeof seed);
    Randomize(seed);
    const std::uint32_t s = (before & 0xFF) | ((0x1234u ^ 0xABCDu) << 8);
    EXPECT_EQ(Random(), static_cast<float>(NextState(s) / 16777216.0));
}

TEST_F(Input, NumericConventions) {
    struct Case {
        double value, rounded;
    };
    // clang-format off
    const Case cases[] = {{14.5, 14}, {15.5, 16}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4},
                          {0.5, 0},   {-0.5, 0},  {1.4999999, 1}, {2.5000001, 3}, {1e300, 1e300}, {-7, -7},
                          {2251799813685248.5, 2251799813685248}, {-2251799813685249.5, -2251799813685250},
                          {4503599627370495.5, 4503599627370496}};
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
    // Floor as the library's floor does it, the sign of a zero and the edges of the rounding
    // range included.
    // clang-format off
    const double floors[] = {-0.5, 2.999, -0.0, 0.0, 0.25, -0.25, 1.0, -1.0, 2.5, -2.5, 1e-300, -1e-300,
                             4503599627370495.5, -4503599627370495.5, 2251799813685247.5, -2251799813685247.5,
                             2251799813685248.0, 1e300, -1e300, HUGE_VAL, -HUGE_VAL};
    // clang-format on
    for (const double v : floors) {
        EXPECT_EQ(Floor(v), std::floor(v)) << v;
        EXPECT_EQ(std::signbit(Floor(v)), std::signbit(std::floor(v))) << v;
    }
    EXPECT_TRUE(std::isnan(Floor(NAN)));
    EXPECT_EQ(Abs(-3.25), 3.25);
    EXPECT_EQ(ToSingle(0.1), 0.1f);
    EXPECT_EQ(ToSingle(3.4028234e38), 3.4028234e38f);
    EXPECT_DOUBLE_EQ(Log(std::exp(2.0)), 2.0);
    EXPECT_DOUBLE_EQ(Pow(2, 10), 1024);
    EXPECT_DOUBLE_EQ(Pow(-2, 3), -8);
    EXPECT_DOUBLE_EQ(Sin(0), 0);
    EXPECT_DOUBLE_EQ(Cos(0), 1);
    EXPECT_DOUBLE_EQ(Exp(0), 1);
    EXPECT_DOUBLE_EQ(Sqrt(9), 3);

    const std::string illegal = "Illegal function call", overflow = "Overflow";
    struct Failure {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    const Failure failures[] = {
        {"log 0", [] { Log(0); }, illegal},
        {"log -1", [] { Log(-1); }, illegal},
        {"log NaN", [] { Log(NAN); }, illegal},
        {"single overflow", [] { ToSingle(1e39); }, overflow},
        {"negative single overflow", [] { ToSingle(-1e39); }, overflow},
        {"exp to a single", [] { ToSingle(Exp(100)); }, overflow},
        {"fractional power of a negative base", [] { Pow(-8, 1.0 / 3); }, illegal},
        {"square root of a negative value", [] { Sqrt(-1); }, illegal},
        {"print of infinity", [] { PrintNumber(INFINITY, LineEnd::Stay); }, overflow},
    };
    for (const Failure& f : failures)
        EXPECT_EQ(FailureOf(f.call), f.message) << f.what;
}

// The clock readings a run takes, through the headless host's options.
std::vector<float> g_readings;
int g_reading_count = 0;
void ReadClock() {
    g_readings.clear();
    for (int i = 0; i < g_reading_count; ++i)
        g_readings.push_back(SecondsSinceMidnight());
}

// A host that notes where it was called and re-arms a budget that never runs out.
class WhereHost final : public detail::Dispatcher {
public:
    std::vector<detail::ServicePoint> calls;
    void Service(detail::ServicePoint where) override {
        calls.push_back(where);
        detail::ArmService(1 << 30, detail::kNoPollTarget, false);
    }
    void WaitForKey() override {}
    double ReadClock() override { return 0; }
};

// A host that could not take its turn at a Work point gets it at the next library operation
// or clock reading, whatever the budget; the point operations and an empty poll are not
// slowed by it, and the operations are counted as ever.
TEST_F(Input, AWantedServiceComesAtTheNextLibraryOperationOrClockReading) {
    WhereHost host;
    const detail::DispatcherScope dispatching(host);
    SetScreenMode(12);
    detail::ArmService(1 << 30, detail::kNoPollTarget, false);
    const std::uint64_t before = detail::OperationsDone();
    detail::ArmService(1 << 30, detail::kNoPollTarget, true);
    SetColor(1);
    PlotPoint(1, 1);
    EXPECT_EQ(ReadPoint(1, 1), 1);
    EXPECT_EQ(PollKey(), "");
    EXPECT_TRUE(host.calls.empty());
    DrawLine(0, 0, 5, 5, 2);
    DrawLine(0, 5, 5, 0, 2);  // the host has had its turn
    detail::ArmService(1 << 30, detail::kNoPollTarget, true);
    SecondsSinceMidnight();
    EXPECT_EQ(host.calls, (std::vector{detail::ServicePoint::Library, detail::ServicePoint::Clock}));
    EXPECT_EQ(detail::OperationsDone() - before, 6u);
}

TEST(Clock, SimulatedClock) {
    struct Case {
        std::vector<std::string> options;
        std::vector<float> readings;
    };
    const Case cases[] = {
        {{"--clock", "45000.5"}, {45000.5f, 45000.5f, 45000.5f}},
        {{"--clock", "0"}, {0, 0}},
        {{"--clock", "100", "--clock-step", "0.25"}, {100, 100.25f, 100.5f, 100.75f}},
        {{"--clock", "86399.5", "--clock-step", "0.25"}, {86399.5f, 86399.75f, 0, 0.25f}},
        {{"--clock", "86000", "--clock-step", "300"}, {86000, 86300, 200, 500}},
        {{"--clock=10", "--clock-step=86399"}, {10, 9, 8}},
        // Within the last 1/256 s of the day: the largest single below 86400, never 86400.
        {{"--clock", "86399.996", "--clock-step", "0.001"}, {86399.9921875f, 86399.9921875f, 86399.9921875f}},
        {{"--clock", "86399.99"}, {86399.9921875f}},
    };
    for (const Case& c : cases) {
        g_reading_count = static_cast<int>(c.readings.size());
        const auto run = suite_test::RunHeadless("clock", ReadClock, c.options);
        EXPECT_EQ(run.status, 0) << run.error_output;
        EXPECT_EQ(g_readings, c.readings) << c.options[0] << " " << c.options[1];
    }
}

// The options take a clock step only above kLeastClockStep: such a step moves the clock at
// every reading even where its doubles are farthest apart (65536 s to the day's end), and a
// step of kLeastClockStep itself, half their spacing there, soon leaves the clock where it is.
TEST(Clock, TheLeastClockStepMovesTheClockEverywhere) {
    for (const double start : {100.0, 65536.0, 80000.0 + 1.0 / 3, 86399.999}) {
        SCOPED_TRACE(start);
        console::HostOptions options;
        options.clock = start;
        options.clock_step = std::nextafter(console::kLeastClockStep, 1.0);
        console::TimeOfDay moving(options);
        double last = moving.Read();
        for (int i = 0; i < 1000; ++i) {
            const double reading = moving.Read();
            ASSERT_GT(reading, last) << i;
            last = reading;
        }
        if (start < 65536)
            continue;
        options.clock_step = console::kLeastClockStep;
        console::TimeOfDay stuck(options);
        stuck.Read();
        const double settled = stuck.Read();  // a tie rounds to even: it moves once at most
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(stuck.Read(), settled);
    }
}

TEST(Clock, SystemClockIsLocalTimeOfDay) {
    // Without --clock the readings are the local time of day.
    g_reading_count = 2;
    const std::time_t before = std::time(nullptr);
    const auto run = suite_test::RunHeadless("clock", ReadClock, {});
    EXPECT_EQ(run.status, 0) << run.error_output;
    std::tm local{};
    localtime_r(&before, &local);
    const double expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    for (const float r : g_readings) {
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 86400);
        double difference = std::fabs(r - expected);
        difference = std::min(difference, 86400 - difference);  // across midnight
        EXPECT_LT(difference, 3) << r << " vs " << expected;
    }
}

// How a failure ends a run: the message alone on standard error, exit status 1.
void FailsWithBadColour() {
    SetScreenMode(13);
    SetColor(256);
}
void FailsWithOverflow() {
    ToSingle(1e300);
}
void Ends() {
    SetScreenMode(12);
    EndProgram();
}

TEST(Failure, RunProgramStatuses) {
    struct Case {
        console::ProgramBody body;
        int status;
        std::string error_output;
    };
    const Case cases[] = {
        {FailsWithBadColour, 1, "failing: Illegal function call\n"},
        {FailsWithOverflow, 1, "failing: Overflow\n"},
        {Ends, 0, ""},
    };
    for (const Case& c : cases) {
        const auto run = suite_test::RunHeadless("failing", c.body, {});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.error_output, c.error_output);
    }
}

// The same through a process of its own: this test binary runs itself with SUITE_FAIL_BODY
// set, and then acts as a program that fails.
const int g_failing_process = [] {
    const char* body = std::getenv("SUITE_FAIL_BODY");
    if (!body)
        return 0;
    char name[] = "failing";
    char headless[] = "--headless";
    char* argv[] = {name, headless, nullptr};
    const console::ProgramBody program =
        std::strcmp(body, "overflow") == 0 ? FailsWithOverflow : FailsWithBadColour;
    std::exit(console::RunProgram(2, argv, "failing", program));
}();

TEST(Failure, ProcessExitStatusAndMessage) {
    for (const auto& [body, message] :
         {std::pair{"colour", "failing: Illegal function call\n"}, {"overflow", "failing: Overflow\n"}}) {
        ::setenv("SUITE_FAIL_BODY", body, 1);
        const auto run = suite_test::RunBinary("tests/console_input_test", {});
        ::unsetenv("SUITE_FAIL_BODY");
        EXPECT_EQ(run.status, 1) << body;
        EXPECT_EQ(run.err, message) << body;
        EXPECT_EQ(run.out, "") << body;
    }
}

}  // namespace
