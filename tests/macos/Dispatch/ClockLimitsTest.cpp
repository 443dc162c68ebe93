// Where a delay in seconds stops converting to nanoseconds and saturates: from 9.2e18 ns (about
// 292 years) on, either way, so no reading wraps past the ends of 64 bits.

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

} // namespace
