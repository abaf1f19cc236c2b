// The --keys script of the headless host, the host options and the exit statuses of a run.
#include <console/text.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run/options.h"
#include "support/test_support.h"

namespace {

using namespace console;

// Every PollKey result of a run that polls until the script is exhausted.
std::vector<std::string> g_polls;
void PollForever() {
    g_polls.clear();
    for (;;)
        g_polls.push_back(PollKey());
}
// The same after one number at the prompt.
float g_number = -1;
void PromptThenPoll() {
    g_number = InputNumber("?");
    PollForever();
}

std::string Ext(int scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

TEST(KeyScript, KeysAndBarriers) {
    struct Case {
        const char* script;
        std::vector<std::string> polls;
    };
    const Case cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"a b~", {"a", " ", "b", "~"}},
        {"{Enter}{Esc}{Backspace}{Tab}{Space}", {"\r", "\x1b", "\b", "\t", " "}},
        {"{F1}{F2}{F10}{F11}{F12}", {Ext(59), Ext(60), Ext(68), Ext(133), Ext(134)}},
        {"{Up}{Down}{Left}{Right}", {Ext(72), Ext(80), Ext(75), Ext(77)}},
        {"{{}}{{{{", {"{", "}", "{", "{"}},
        {"a{polls:3}b", {"a", "", "", "", "b"}},
        {"{polls:2}a", {"", "", "a"}},
        {"a{polls:0}b", {"a", "b"}},
        {"ab{polls:1}c{polls:2}", {"a", "b", "", "c", "", ""}},
        {"a{polls:2}{polls:1}b", {"a", "", "", "", "b"}},
    };
    for (const Case& c : cases) {
        const auto run = suite_test::RunHeadless("keys", PollForever, {"--keys", c.script});
        EXPECT_EQ(run.status, 3) << c.script;
        EXPECT_EQ(run.error_output, "keys: key script exhausted\n") << c.script;
        EXPECT_EQ(g_polls, c.polls) << c.script;
    }
}

TEST(KeyScript, BarrierCountsFromWhenItIsReached) {
    // The prompt consumes the keys before the barrier; only then do empty polls count.
    auto run = suite_test::RunHeadless("keys", PromptThenPoll, {"--keys", "25{Enter}{polls:2}x"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(g_number, 25);
    EXPECT_EQ(g_polls, (std::vector<std::string>{"", "", "x"}));
    // A prompt waiting behind a barrier can never see its keys: no poll happens while it waits.
    run = suite_test::RunHeadless("keys", PromptThenPoll, {"--keys", "{polls:1}5{Enter}"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.error_output, "keys: key script exhausted\n");
    // A prompt with no key at all.
    run = suite_test::RunHeadless("keys", PromptThenPoll, {});
    EXPECT_EQ(run.status, 3);
}

TEST(KeyScript, ErrorsNameTheColumn) {
    struct Case {
        const char* script;
        const char* column;
    };
    const Case cases[] = {
        {"{Foo}", "column 1:"},
        {"ab{", "column 3:"},
        {"a}b", "column 2:"},
        {"xy{polls:x}", "column 10:"},
        {"{polls:}", "column 8:"},
        {"{polls:-1}", "column 8:"},
        {"{polls:1234567890123456}", "column 8:"},
        {"a\tb", "column 2:"},
        {"\xC3\xA9", "column 1:"},
        {"{Enter}{F13}", "column 8:"},
        {"{}", "column 1:"},
    };
    for (const Case& c : cases) {
        const auto run = suite_test::RunHeadless("keys", PollForever, {"--keys", c.script});
        EXPECT_EQ(run.status, 2) << c.script;
        const std::string first_line = run.error_output.substr(0, run.error_output.find('\n'));
        EXPECT_EQ(first_line.rfind("keys: bad --keys script, ", 0), 0u) << first_line;
        EXPECT_NE(first_line.find(c.column), std::string::npos) << c.script << ": " << first_line;
        EXPECT_EQ(run.error_output, first_line + "\n") << c.script;
        EXPECT_EQ(first_line.substr(first_line.size() - 13), " (try --help)") << first_line;
    }
}

TEST(Options, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--headless", "--clock", "86400"},
        {"--headless", "--clock", "-1"},
        {"--headless", "--clock", "noon"},
        {"--headless", "--clock", ""},
        {"--headless", "--clock"},
        {"--headless", "--clock-step", "86400"},
        {"--headless", "--clock-step", "x"},
        {"--headless", "--snapshot", ""},
        {"--keys", "x"},  // keys only go with --headless
        {"--headless=1"},
        {"--headless", "stray"},
        // A name must carry its format's extension.
        {"--headless", "--snapshot", "p.jpg"},
        {"--headless", "--snapshot", "png"},
        {"--headless", "--snapshot", "dir/.png/"},
        {"--headless", "--record", "r.png"},
        // A pace needs real time.
        {"--headless", "--clock", "100", "--speed", "250k"},
        {"--aspect", "16:9"},
    };
    for (const auto& args : cases) {
        const auto run = suite_test::RunBinary("vortelis/vortelis", args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.err.rfind("vortelis: ", 0), 0u) << run.err;
        // One line of error that points to --help; the usage only with --help.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_NE(run.err.find(" (try --help)\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("usage: "), std::string::npos) << run.err;
    }
    const auto help = suite_test::RunBinary("vortelis/vortelis", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* option : {"--headless", "--keys", "--clock", "--clock-step", "--snapshot", "--help"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(Options, ExitStatusesOfTheBinary) {
    // Normal end: status 0, nothing on standard error.
    auto run =
        suite_test::RunBinary("vortelis/vortelis", {"--headless", "--clock", "10", "--keys", "x0{Enter}x"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The script runs out at the notice: status 3, and the snapshot of the mode 12 notice
    // screen is still written.
    const std::string png = suite_test::TempPath("notice.png");
    run = suite_test::RunBinary("vortelis/vortelis", {"--headless", "--snapshot", png});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "vortelis: key script exhausted\n");
    suite_test::IndexedImage image;
    ASSERT_TRUE(suite_test::ReadIndexedPng(png, image));
    std::remove(png.c_str());
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    EXPECT_EQ(image.palette.size(), 16u * 3);
    long cyan = 0;
    for (const std::uint8_t p : image.pixels)
        cyan += p == 11;
    EXPECT_GT(cyan, 0) << "the notice in light cyan";
    // A snapshot that cannot be written is a usage error before the run.
    run = suite_test::RunBinary("vortelis/vortelis", {"--headless", "--snapshot", "/nonexistent-dir/v.png"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot write snapshot"), std::string::npos);
}

TEST(Options, SpeedValues) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t speed;
    };
    const Case cases[] = {
        {"1", true, 1},
        {"250k", true, 250'000},
        {"2M", true, 2'000'000},
        {"007", true, 7},
        {"full", true, 0},
        {"1000000M", true, 1'000'000'000'000},
        {"1000000000000", true, 1'000'000'000'000},
        // Decimals, as the title and the page show speeds: in the unit's own digits, with any
        // further ones 0.
        {"1.5M", true, 1'500'000},
        {"37.5M", true, 37'500'000},
        {"37.456123M", true, 37'456'123},
        {"1234.56789M", true, 1'234'567'890},
        {"12.345k", true, 12'345},
        {"0.5k", true, 500},
        {"2.50k", true, 2'500},
        {"1.0", true, 1},
        {"1.5000000M", true, 1'500'000},
        {"0.000001M", true, 1},
        {"999999.999999M", true, 999'999'999'999},
        // Nothing, nothing but a unit, zero, signs, fractions, other units and spellings.
        {"", false, 0},
        {"k", false, 0},
        {"0", false, 0},
        {"0k", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        // A fraction of an operation, a point without digits on both sides.
        {"1.5", false, 0},
        {"1.2345k", false, 0},
        {"1.0000001M", false, 0},
        {"0.0000001M", false, 0},
        {".5M", false, 0},
        {"1.M", false, 0},
        {"1.5.5M", false, 0},
        {"1,5M", false, 0},
        {"0.0k", false, 0},
        {"250K", false, 0},
        {"2m", false, 0},
        {"3G", false, 0},
        {"250 k", false, 0},
        {"Full", false, 0},
        {"fast", false, 0},
        // Beyond the largest, and beyond 64 bits.
        {"1000000.000001M", false, 0},
        {"1000001M", false, 0},
        {"1000000000001", false, 0},
        {"18446744073709551617", false, 0},
        {"99999999999999999999999M", false, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t speed = 12345;
        EXPECT_EQ(console::ParseSpeed(c.text, speed), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(speed, c.speed) << c.text;
        }
    }
}

// --help begins with what the program is and what it asks; a program that gives only its
// name starts with the usage.
TEST(Options, HelpStartsWithTheSummaryAndWhatTheProgramAsks) {
    const std::pair<const char*, const char*> programs[] = {
        {"vortelis", "Asks for the pause before each frame"},
        {"maredune", "Asks nothing"},
        {"talviren", "Asks for the sign of each particle's charge"},
        {"quensari", "Asks for the number of cosine"},
        {"pelloran", "Asks nothing"},
    };
    for (const auto& [name, asks] : programs) {
        const auto help = suite_test::RunBinary(std::string(name) + "/" + name, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string(name) + " - ", 0), 0u) << help.out;
        // After the summary, which may take two lines.
        const std::size_t at = help.out.find(std::string("\n").append(asks));
        EXPECT_NE(at, std::string::npos) << help.out;
        EXPECT_LT(at, help.out.find("\nusage: ")) << help.out;
        EXPECT_NE(help.out.find("\n\nusage: " + std::string(name) + " [options]\n"), std::string::npos);
    }
    testing::internal::CaptureStdout();
    std::vector<std::string> args{"plain", "--help"};
    std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
    EXPECT_EQ(console::RunProgram(2, argv.data(), "plain", [] {}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("usage: plain [options]\n", 0), 0u);
}

}  // namespace
