// The order of builds that decides what is newer: digit runs by value at any length, text
// against numbers one way, so that any set of builds sorts and its newest is well defined.

#include <gtest/gtest.h>

#include "Updater/Feed.h"

#include <string>
#include <vector>

namespace {

using upd::Feed::compareVersions;

TEST(VersionOrder, NumbersCompareByValueAtAnyLengthAndTextOneWayAgainstThem)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const std::vector<Case> cases{
        {"18446744073709551616", "200", 1},
        {"18446744073709551616", "18446744073709551615", 1},
        {"1.99999999999999999999999", "1.100000000000000000000000", -1},
        {"000018446744073709551616", "18446744073709551616", 0},
        {"1.010", "1.10", 0},
        {"9", "10", -1},
        {"1a", "9", -1},
        {"10", "1a", 1},
        {"1a", "1", 1},
        {"1a", "1b", -1},
        {"1a2", "1a10", -1},
        {"1.a", "1.1", 1},
        {"1.a", "1", 1},
        {"1..2", "1.0.2", 0},
        {"2.0.0", "2", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

// Every pair answers opposite ways round, and over every triple the order and its ties are
// transitive: a strict weak order, as sorting and picking the newest need.
TEST(VersionOrder, IsAStrictWeakOrderOverMixedBuilds)
{
    const std::vector<std::string> builds{
        "",     "0",     "0.0",  "1",    "01",    "1.0",   "1.0.1", "1.1",  "1.9",   "1.10", "1.1a", "1.a",
        "1.b",  "1a",    "1b",   "9",    "10",    "10a",   "a",     "a1",   "1.0a",  "1.0b1", "2",   "200",
        "1.2.3", "1.2.3.4", "1..2", "1.",  "18446744073709551615", "18446744073709551616", "99999999999999999999999",
        "1-beta", "1.beta", "1.0-rc.1",
    };
    for (const auto& a : builds)
        for (const auto& b : builds) {
            const int ab = compareVersions(a, b);
            ASSERT_EQ(ab, -compareVersions(b, a)) << a << " vs " << b;
            for (const auto& c : builds) {
                const int bc = compareVersions(b, c), ac = compareVersions(a, c);
                if (ab < 0 && bc < 0) {
                    EXPECT_LT(ac, 0) << a << " < " << b << " < " << c;
                }
                if (ab == 0 && bc == 0) {
                    EXPECT_EQ(ac, 0) << a << " ~ " << b << " ~ " << c;
                }
                if (ab == 0 && bc < 0) {
                    EXPECT_LT(ac, 0) << a << " ~ " << b << " < " << c;
                }
                if (ab < 0 && bc == 0) {
                    EXPECT_LT(ac, 0) << a << " < " << b << " ~ " << c;
                }
            }
        }
}

} // namespace
