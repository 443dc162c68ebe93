/*
 * Fires an action when the pointer enters a chosen screen corner, using a 2 by 2 panel on screens
 * where no neighbour continues that corner. An entry first passes the holds (button down,
 * presentation options, too soon after the last firing) and, fired or held, leaves that display
 * disarmed. A timer then polls the pointer until it has left the surrounding area, which arms the
 * corner again. The fixture supplies pointer, buttons and idle time through closures and moves
 * time by hand, so tests control both entry and leaving.
 */
#include "WayIn/HotCorner.h"

#include <gtest/gtest.h>

#include "AppKit/Application.h"
#include "AppKit/Event.h"
#include "AppKit/Screen.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/TestClock.h"

using namespace corvane;
using Corner = ScreenCorner;

namespace {

// The origin is at the bottom left, so top corners lie at y = 982. The two screens share the edge
// x = 1512.
const cg::Rect leftScreen(0, 0, 1512, 982);
const cg::Rect rightScreen(1512, 0, 1512, 982);
// Below and to the left, touching the left screen only at its bottom-left point.
const cg::Rect belowLeft(-1000, -800, 1000, 800);

ns::Screen::Description screen(std::uint32_t id, cg::Rect frame)
{
    ns::Screen::Description d;
    d.displayID = id;
    d.frame = frame;
    return d;
}

// A hot corner over two screens side by side, with a pointer, buttons and idle time the test
// holds, on the test clock.
struct HotCornerOnScreens : ::testing::Test {
    // Declared before the corner so that it exists when the corner is made and is destroyed after
    // it.
    dispatch::TestClock clock;
    std::shared_ptr<HotCorner> corner = HotCorner::make();
    cg::Point pointer{700, 500};
    std::uint64_t buttons = 0;
    double idle = 0;
    int triggered = 0;

    HotCornerOnScreens()
    {
        ns::Screen::setScreens({screen(1, leftScreen), screen(2, rightScreen)});
        // The closures read the fixture's fields at the moment of the call, so a test steers the
        // corner by assigning to them.
        corner->hand = {[this] { return pointer; }, [this] { return buttons; }, [this] { return idle; }};
        corner->onTrigger = [this] { ++triggered; };
    }
    ~HotCornerOnScreens() override
    {
        // Switched off first, while the screens and fields it uses are still in place.
        corner->set(std::nullopt);
        ns::Screen::resetToDefault();
        ns::Application::shared()->setCurrentSystemPresentationOptions(0);
    }
    std::vector<std::uint32_t> displays() const
    {
        std::vector<std::uint32_t> out;
        for (const auto& [display, frame] : corner->panelFrames())
            out.push_back(display);
        return out;
    }
};

} // namespace

TEST(HotCornerRules, CornersContinuedByAnotherScreenGetNoSquare)
{
    struct Row {
        const char* name;
        Corner corner;
        cg::Rect frame;
        std::vector<cg::Rect> screens;
        std::optional<cg::Rect> square;
    };
    const std::vector<cg::Rect> pair = {leftScreen, rightScreen};
    // Squares lie inside the screen: the top right one starts at 1512 - 2 = 1510 and 982 - 2 =
    // 980, and on the right screen at 3024 - 2 = 3022. Sharing a single point with another screen
    // is enough to lose the square, as at (0, 0) with the screen below, but it costs that corner
    // only.
    const std::vector<Row> rows = {
        {"aloneTopLeft", Corner::topLeft, leftScreen, {leftScreen}, cg::Rect(0, 980, 2, 2)},
        {"aloneTopRight", Corner::topRight, leftScreen, {leftScreen}, cg::Rect(1510, 980, 2, 2)},
        {"aloneBottomLeft", Corner::bottomLeft, leftScreen, {leftScreen}, cg::Rect(0, 0, 2, 2)},
        {"aloneBottomRight", Corner::bottomRight, leftScreen, {leftScreen}, cg::Rect(1510, 0, 2, 2)},
        {"leftOuter", Corner::topLeft, leftScreen, pair, cg::Rect(0, 980, 2, 2)},
        {"leftInner", Corner::topRight, leftScreen, pair, std::nullopt},
        {"rightInner", Corner::topLeft, rightScreen, pair, std::nullopt},
        {"rightOuter", Corner::topRight, rightScreen, pair, cg::Rect(3022, 980, 2, 2)},
        {"innerBottom", Corner::bottomRight, leftScreen, pair, std::nullopt},
        {"touchingAtOnePoint", Corner::bottomLeft, leftScreen, {leftScreen, belowLeft}, std::nullopt},
        {"touchingPointLeavesTheOtherCorners", Corner::topLeft, leftScreen, {leftScreen, belowLeft},
         cg::Rect(0, 980, 2, 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HotCorner::square(row.corner, row.frame, row.screens), row.square);
    }
}

TEST(HotCornerRules, HoldsAndPollIntervalsAsWritten)
{
    // The holds are tested in a fixed order: here button and presentation options both apply and
    // the button is named. The last argument is the time since the last firing, and 0.3 is already
    // long enough.
    EXPECT_EQ(HotCorner::hold(1, true, 10), HotCornerHold::buttonDown);
    EXPECT_EQ(HotCorner::hold(0, true, 10), HotCornerHold::presentationOptions);
    EXPECT_EQ(HotCorner::hold(0, false, 0.29), HotCornerHold::refractory);
    EXPECT_EQ(HotCorner::hold(0, false, 0.3), std::nullopt);
    EXPECT_EQ(rawValue(HotCornerHold::buttonDown), "button_down");
    EXPECT_EQ(rawValue(HotCornerHold::presentationOptions), "presentation_options");

    // Idle time wins: from 5 seconds on the interval is 5 even when the first argument is still 1.
    // With no idle time, 1 gives 0.1 and 2 gives 0.5.
    EXPECT_EQ(HotCorner::pollInterval(1, 6), 5);
    EXPECT_EQ(HotCorner::pollInterval(1, 0), 0.1);
    EXPECT_EQ(HotCorner::pollInterval(2, 0), 0.5);
    EXPECT_EQ(HotCorner::pollInterval(3, 5), 5);

    // The top edge counts, the bottom edge does not.
    const cg::Rect r(10, 10, 2, 2);
    EXPECT_TRUE(HotCorner::isNear({10, 12}, r));
    EXPECT_FALSE(HotCorner::isNear({10, 10}, r));
    // Sideways it is the left edge that counts (x = 10 above) and the right edge, 10 + 2 = 12,
    // that does not.
    EXPECT_FALSE(HotCorner::isNear({12, 11}, r));
    // Grown by 4 on each side: 10 - 4 = 6 and 2 + 8 = 10.
    EXPECT_EQ(HotCorner::grown(r), cg::Rect(6, 6, 10, 10));

    for (Corner c : allScreenCorners)
        EXPECT_EQ(screenCorner(rawValue(c)), c);
    EXPECT_EQ(screenCorner("TopLeft"), std::nullopt);
}

TEST_F(HotCornerOnScreens, SideBySideScreensGetPanelsOnlyOnTheirOuterCorners)
{
    corner->set(Corner::topRight);
    EXPECT_EQ(corner->panelFrames(),
              (std::vector<std::pair<std::uint32_t, cg::Rect>>{{2, cg::Rect(3022, 980, 2, 2)}}));
    corner->set(Corner::topLeft);
    EXPECT_EQ(displays(), std::vector<std::uint32_t>{1});

    const auto panel = corner->panels().front();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->level(), cg::windowLevelForKey(cg::WindowLevelKey::mainMenu) + 4);
    EXPECT_EQ(panel->collectionBehavior(), 0x151u);
    EXPECT_FALSE(panel->canBecomeKeyWindow());

    // A change of screens rebuilds: the left screen alone has both top corners.
    ns::Screen::setScreens({screen(1, leftScreen)});
    // The rebuild waits for a turn of the main loop.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(displays(), std::vector<std::uint32_t>{1});
    // The test still holds the old panel, which shows that a rebuild takes it off the screen.
    EXPECT_FALSE(panel->isVisible());
    corner->set(Corner::topRight);
    EXPECT_EQ(displays(), std::vector<std::uint32_t>{1});

    corner->set(std::nullopt);
    EXPECT_TRUE(corner->panelFrames().empty());
}

TEST_F(HotCornerOnScreens, OnlyLimitsThePanelsToOneDisplay)
{
    // The limit to one display does not hide its neighbours: the left screen still continues this
    // corner.
    corner->set(Corner::bottomLeft, 2u);
    EXPECT_TRUE(corner->panelFrames().empty());  // its bottom-left is the inner corner
    corner->set(Corner::bottomRight, 2u);
    EXPECT_EQ(displays(), std::vector<std::uint32_t>{2});
    corner->set(Corner::topLeft, 9u);
    EXPECT_TRUE(corner->panelFrames().empty());
    // With no panel for the display, enter refuses and returns false.
    EXPECT_FALSE(corner->enter(1));
}

TEST_F(HotCornerOnScreens, AnEntryWithAButtonHeldDoesNotFire)
{
    corner->set(Corner::topLeft);
    buttons = 1;
    pointer = {1, 981};
    // True although nothing fires: the result says that the display has a panel, not that the
    // action ran.
    ASSERT_TRUE(corner->enter(1));
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(corner->lastHold(), HotCornerHold::buttonDown);
    EXPECT_EQ(corner->holds(), 1);

    // Leave, release, come back.
    pointer = {700, 500};
    buttons = 0;
    // One poll at the 0.1 interval sees the pointer outside and arms the corner again; until then
    // a new entry would be ignored.
    clock.advance(0.1);
    EXPECT_EQ(corner->disarmedDisplay(), std::nullopt);
    corner->enter(1);
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(corner->fires(), 1);
}

TEST_F(HotCornerOnScreens, ProcessSwitchingSwitchedOffHoldsTheEntry)
{
    corner->set(Corner::topLeft);
    ns::Application::shared()->setCurrentSystemPresentationOptions(0x20);
    // The pointer is still mid-screen: enter takes the caller's word and does not check the
    // position.
    corner->enter(1);
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(corner->lastHold(), HotCornerHold::presentationOptions);
}

TEST_F(HotCornerOnScreens, EntriesOnTwoScreensWithinTheRefractoryTime)
{
    // The gap from 1512 to 2000 leaves both top right corners free.
    ns::Screen::setScreens({screen(1, leftScreen), screen(2, cg::Rect(2000, 0, 1512, 982))});  // apart
    corner->set(Corner::topRight);
    ASSERT_EQ(displays(), (std::vector<std::uint32_t>{1, 2}));
    corner->enter(1);
    clock.advance(0.2);
    // Entering the other screen's corner re-arms the first at once.
    corner->enter(2);
    // Only 0.2 s have passed since the firing, so the second entry is held, but it still moves the
    // disarmed state to display 2.
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(corner->lastHold(), HotCornerHold::refractory);
    EXPECT_EQ(corner->disarmedDisplay(), 2u);
    clock.advance(0.1);  // 0.3 s after the firing
    // Fires at 0.3 s, because a held entry does not restart the refractory time.
    corner->enter(1);
    EXPECT_EQ(triggered, 2);
}

TEST_F(HotCornerOnScreens, SettingTheCornerUnderThePointerStartsDisarmed)
{
    pointer = {1, 981};  // in the top-left square
    // Starting armed here would fire as soon as the user picks the corner the pointer already
    // rests in.
    corner->set(Corner::topLeft);
    EXPECT_EQ(corner->disarmedDisplay(), 1u);
    EXPECT_TRUE(corner->panels().front()->ignoresMouseEvents());
    EXPECT_FALSE(corner->enter(2));
    corner->enter(1);
    EXPECT_EQ(triggered, 0);

    // Still inside the 10 x 10 neighbourhood (the square grown by 4): stays disarmed.
    pointer = {5, 977};
    // Five polls at 0.1; the extra 0.05 stops between two polls, so rounding cannot change the
    // count.
    clock.advance(0.55);
    EXPECT_EQ(corner->polls(), 5);
    EXPECT_EQ(corner->disarmedDisplay(), 1u);
    corner->enter(1);
    EXPECT_EQ(triggered, 0);

    pointer = {6, 977};  // the right edge is out
    clock.advance(0.1);
    EXPECT_EQ(corner->disarmedDisplay(), std::nullopt);
    EXPECT_FALSE(corner->panels().front()->ignoresMouseEvents());
    // Once armed there is nothing to watch for, and polling stops.
    EXPECT_EQ(corner->currentPollInterval(), std::nullopt);
    corner->enter(1);
    EXPECT_EQ(triggered, 1);
}

TEST_F(HotCornerOnScreens, TheLeaveCheckSlowsDownAfterTwoSecondsAndWhileIdle)
{
    corner->set(Corner::topLeft);
    pointer = {1, 981};
    idle = 6;
    corner->enter(1);
    EXPECT_EQ(corner->currentPollInterval(), 0.1);
    clock.advance(1.05);
    // pollInterval(1, 6) alone would give 5, so the running check leaves idle time out during this
    // first stretch.
    EXPECT_EQ(corner->currentPollInterval(), 0.1);  // within the first 2 s, idle or not
    clock.advance(1.1);
    EXPECT_EQ(corner->currentPollInterval(), 5);
    const long polls = corner->polls();
    clock.advance(4.8);
    EXPECT_EQ(corner->polls(), polls);
    // Activity does not shorten the 5-second wait already running. It began shortly after 2 s, so
    // at 6.95 s there is no poll yet and at 7.15 s there has been one, which then picks 0.5.
    idle = 0;
    clock.advance(0.2);
    EXPECT_EQ(corner->polls(), polls + 1);
    EXPECT_EQ(corner->currentPollInterval(), 0.5);
}

TEST_F(HotCornerOnScreens, ARealPointerEntryReachesThePanel)
{
    corner->set(Corner::topLeft);
    auto panel = corner->panels().front();
    ns::Event::Fields f;
    f.type = ns::EventType::mouseMoved;
    // In the panel's own coordinates, the middle of its 2 by 2 square.
    f.locationInWindow = {1, 1};
    f.window = panel;
    // Goes through the panel instead of calling enter, proving that the two are connected.
    panel->sendEvent(*ns::Event::make(f));
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(corner->disarmedDisplay(), 1u);
}
