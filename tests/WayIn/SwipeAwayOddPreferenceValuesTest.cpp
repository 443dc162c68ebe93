#include "WayIn/SwipeAway.h"

#include <gtest/gtest.h>

#include <limits>

#include "Foundation/UserDefaults.h"
#include "support/TempHome.h"

using namespace corvane;

// The trackpad's preferences come from outside the launcher: a real that is not a number, or
// one far beyond any integer, is no setting at all and reads like 0, while 1.0 still reads as 1.
TEST(SwipeAway, OddNumbersInTheTrackpadPreferencesReadAsNoSetting)
{
    struct Row {
        const char* name;
        double drag;
        bool threeFree;
    };
    const Row rows[] = {
        {"notANumber", std::numeric_limits<double>::quiet_NaN(), true},
        {"infinite", std::numeric_limits<double>::infinity(), true},
        {"huge", 1e300, true},
        {"hugeNegative", -1e300, true},
        {"oneAsAReal", 1.0, false},
        {"oneAndABit", 1.75, false},  // read as an integer, as the system does
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempHome home;
        auto prefs = ns::UserDefaults::suite("com.apple.AppleMultitouchTrackpad");
        ASSERT_TRUE(prefs);
        prefs->set("TrackpadThreeFingerDrag", row.drag);
        prefs->set("TrackpadThreeFingerHorizSwipeGesture", row.drag);
        const auto allowed = SwipeAway::Allowed::fromTrackpadDefaults(prefs);
        EXPECT_EQ(allowed.three.vertical, row.threeFree);
        // A horizontal three-finger value of 1 turns that way off; an odd one leaves it on.
        EXPECT_EQ(allowed.three.horizontal, row.threeFree);
        EXPECT_EQ(allowed.four, SwipeAway::Ways::both());
    }
}
