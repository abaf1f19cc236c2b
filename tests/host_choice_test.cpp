// Which host runs a program: --headless, or else the build's own, through one factory.
#include <console/program.h>
#include <gtest/gtest.h>

namespace {

// The window host's own tests cover a build that has it.
TEST(HostChoice, ABuildWithoutTheWindowHostSaysSoAndSuggestsHeadless) {
    if (SUITE_WINDOW_HOST_BUILT)
        GTEST_SKIP() << "this build has the window host";
    char name[] = "windowless";
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStderr();
    const int status = console::RunProgram(1, argv, "windowless", [] {});
    EXPECT_EQ(status, console::kExitUsage);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "windowless: this build has no window host; run with --headless\n");
}

}  // namespace
