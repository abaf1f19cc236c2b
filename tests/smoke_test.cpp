/*
 * Hands vortelis a clock and a key script in-process; a nonzero status prints its error output.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "vortelis.h"

TEST(Smoke, VortelisRunsHeadless) {
    auto run = suite_test::RunHeadless("vortelis", vortelis::Run,
                                       {"--clock", "45000.5", "--keys", "x0{Enter}{polls:3}x"});
    EXPECT_EQ(run.status, 0) << run.error_output;
}
