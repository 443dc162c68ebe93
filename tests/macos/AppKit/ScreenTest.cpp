// The configurable screen set and the display functions over it.

#include "AppKitFixture.h"

#include "Foundation/NotificationCenter.h"

using namespace appkittest;

namespace {

// Reads the simulated screen set through both ns::Screen and the cg display functions, checking
// that the two agree on IDs, geometry and the built-in flag. Screen frames measure y upward while
// display bounds measure it downward, and replacing the set changes what both report.
TEST_F(AppKitTest, TheDefaultScreenIsTheBuiltInNotchedDisplay) {
    auto screens = ns::Screen::screens();
    ASSERT_EQ(screens.size(), 1u);
    auto s = screens[0];
    EXPECT_EQ(s->frame(), cg::Rect(0, 0, 1512, 982));
    EXPECT_DOUBLE_EQ(s->backingScaleFactor(), 2);
    // With y pointing up, the 24-point menu bar comes off the high end, leaving a top edge at 958.
    EXPECT_EQ(s->visibleFrame().maxY(), 982 - 24);
    EXPECT_GT(s->visibleFrame().minY(), 0);
    EXPECT_GT(s->safeAreaInsets().top, 0);
    EXPECT_EQ(s->deviceDescription().at("NSScreenNumber"), ns::Value(std::int64_t{s->displayID()}));
    EXPECT_EQ(ns::StatusBar::systemStatusBar()->thickness(), 24);
    EXPECT_EQ(cg::mainDisplayID(), s->displayID());
    EXPECT_TRUE(cg::displayIsBuiltin(s->displayID()));
}

TEST_F(AppKitTest, ChangingTheScreenSetPostsScreenParametersAndDisplaysFollow) {
    int posts = 0;
    auto token = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string(ns::appnotification::didChangeScreenParameters), nullptr, std::nullopt,
        [&](const ns::Notification&) { ++posts; });
    // Left at its defaults, a description is the built-in display: ID 1, 1512 by 982 at the
    // origin.
    ns::Screen::Description main;
    ns::Screen::Description above;
    above.displayID = 7;
    above.frame = {0, 982, 1920, 1080};
    above.backingScaleFactor = 1;
    above.builtIn = false;
    above.hasScreenNumber = false;
    // Both screens arrive in one call, so one notification is expected, not one per screen.
    ns::Screen::setScreens({main, above});
    EXPECT_EQ(posts, 1);
    auto s = ns::Screen::screens();
    ASSERT_EQ(s.size(), 2u);
    // Without a screen number the key is absent altogether, though the cg functions still find the
    // display by its ID, 7.
    EXPECT_EQ(s[1]->deviceDescription().count("NSScreenNumber"), 0u);
    // Display bounds count y down from the main display's top edge.
    EXPECT_EQ(cg::displayBounds(7), cg::Rect(0, -1080, 1920, 1080));
    EXPECT_EQ(cg::displayBounds(1), cg::Rect(0, 0, 1512, 982));
    EXPECT_FALSE(cg::displayIsBuiltin(7));
    // An ID outside the set gives a zero rectangle.
    EXPECT_EQ(cg::displayBounds(99), cg::Rect::zero());
    // A point on the shared edge belongs to the lower screen (its top edge is inclusive).
    EXPECT_EQ(ns::Screen::containing({10, 982})->displayID(), 1u);
    EXPECT_EQ(ns::Screen::containing({10, 983})->displayID(), 7u);
    // The block holds a reference to the local counter, so it must not outlive this test.
    ns::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(AppKitTest, DisplayUUIDsAreStablePerDisplayNumber) {
    auto a = cg::displayCreateUUIDFromDisplayID(1);
    auto b = cg::displayCreateUUIDFromDisplayID(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*a, *b);
    const std::string text = cf::UUIDCreateString(*a);
    EXPECT_EQ(text.size(), 36u);
    // Index 14 follows eight digits, a hyphen, four digits and a hyphen: the UUID's version digit.
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(cg::displayCreateUUIDFromDisplayID(42), nullptr);
    ns::Screen::Description other;
    other.displayID = 2;
    // Display 2 must join the set first, since an unknown ID yields null and the next line
    // dereferences the result.
    ns::Screen::setScreens({other});
    EXPECT_NE(cf::UUIDCreateString(*cg::displayCreateUUIDFromDisplayID(2)), text);
}

TEST_F(AppKitTest, WindowLevelsHaveThePlatformValues) {
    EXPECT_EQ(cg::windowLevelForKey(cg::WindowLevelKey::normal), 0);
    EXPECT_EQ(cg::windowLevelForKey(cg::WindowLevelKey::dock), 20);
    EXPECT_EQ(cg::windowLevelForKey(cg::WindowLevelKey::mainMenu), 24);
    EXPECT_EQ(cg::windowLevelForKey(cg::WindowLevelKey::status), 25);
    // Only the order of these two levels is checked, not their values.
    EXPECT_LT(cg::windowLevelForKey(cg::WindowLevelKey::desktop), cg::windowLevelForKey(cg::WindowLevelKey::desktopIcon));
}

} // namespace
