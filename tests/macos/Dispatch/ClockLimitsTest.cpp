// Where a delay in seconds stops converting to nanoseconds and saturates: from 9.2e18 ns (about
// 292 years) on, either way, so no reading wraps past the ends of 64 bits; and how the test
// clock steps.

#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(ClockLimits, DelaysSaturateFromTheLimitOnAndConvertExactlyBelowIt)
{
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        double seconds;
        std::int64_t nanoseconds;
    };
    const std::vector<Case> cases = {
        {9.2e9, max},                          // the limit itself saturates
        {9.19e9, 9'190'000'000'000'000'000},   // below it the reading is exact
        {-9.2e9, min},
        {-9.19e9, -9'190'000'000'000'000'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatch::nanoseconds(c.seconds), c.nanoseconds) << c.seconds;
}

// The test clock moves by the nearest whole nanosecond and never back: a step of nothing or
// less leaves it where it is, so advance(0) only runs what is due now.
TEST(ClockLimits, TheTestClockStepsByWholeNanosecondsAndNeverBack)
{
    dispatch::TestClock clock(5);
    const std::int64_t start = dispatch::nowNanoseconds();
    EXPECT_EQ(start, 5'000'000'000);
    struct Step {
        double seconds;
        std::int64_t moved;
    };
    const std::vector<Step> steps = {{0, 0}, {-1, 0}, {0.4e-9, 0}, {1e-9, 1}, {0.6e-9, 1}, {0.25, 250'000'000}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.seconds);
        const std::int64_t before = dispatch::nowNanoseconds();
        clock.advance(step.seconds);
        EXPECT_EQ(dispatch::nowNanoseconds() - before, step.moved);
    }
}

} // namespace
