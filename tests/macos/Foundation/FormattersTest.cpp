/*
 * Checks the exact English text that the number and duration formatters produce, changing the
 * settings of one formatter step by step within each test, so later expectations depend on the
 * earlier setters.
 */
#include "Foundation/DateComponentsFormatter.h"
#include "Foundation/NumberFormatter.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Formatters, IntegersGroupByThousandsInEnUS)
{
    ns::NumberFormatter f;
    f.setNumberStyle(ns::NumberFormatter::Style::decimal);
    EXPECT_EQ(f.string(std::int64_t{1}), "1");
    EXPECT_EQ(f.string(std::int64_t{999}), "999");
    EXPECT_EQ(f.string(std::int64_t{1234}), "1,234");
    EXPECT_EQ(f.string(std::int64_t{-1234567}), "-1,234,567");
    // The smallest 64-bit integer has no positive counterpart, so negating it before taking its
    // digits would overflow.
    EXPECT_EQ(f.string(std::int64_t{INT64_MIN}), "-9,223,372,036,854,775,808");
    // A half rounds up here; rounding to the even neighbour would give 2.
    EXPECT_EQ(f.string(2.5), "3");
    f.setUsesGroupingSeparator(false);
    EXPECT_EQ(f.string(std::int64_t{1234}), "1234");
}

TEST(Formatters, DurationsInFullUnits)
{
    ns::DateComponentsFormatter f;
    f.setAllowedUnits(ns::DateComponentsFormatter::second);
    EXPECT_EQ(f.string(15), "15 seconds");
    EXPECT_EQ(f.string(1), "1 second");
    EXPECT_EQ(f.string(0), "0 seconds");
    f.setAllowedUnits(ns::DateComponentsFormatter::minute);
    EXPECT_EQ(f.string(60), "1 minute");
    EXPECT_EQ(f.string(120), "2 minutes");
    // 100 seconds are 1.67 minutes, rounded to 2 and not cut to 1.
    EXPECT_EQ(f.string(100), "2 minutes");
    f.setAllowedUnits(ns::DateComponentsFormatter::minute | ns::DateComponentsFormatter::second);
    EXPECT_EQ(f.string(75), "1 minute, 15 seconds");
    // Rounding comes before splitting: 59.6 becomes 60 seconds, which is one minute, and the zero
    // seconds are left out.
    EXPECT_EQ(f.string(59.6), "1 minute");
    f.setAllowedUnits(ns::DateComponentsFormatter::hour | ns::DateComponentsFormatter::minute);
    f.setMaximumUnitCount(1);
    // 3,900 seconds are 1 hour and 5 minutes; the limit of one unit drops the minutes.
    EXPECT_EQ(f.string(3900), "1 hour");
}
