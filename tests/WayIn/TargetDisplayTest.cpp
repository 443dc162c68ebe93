/*
 * Screens are plain values here, so a pick is checked without any display: a list of screens, a
 * rule, an optional display id and a pointer go in, and an id or nothing comes out. An id asked
 * for outright is answered before the rule is looked at; otherwise the rule chooses, falling back
 * to the pointer's screen and then to the nearest one. The fixture tests first replace the
 * process-wide screen list and check how it is turned into such values. The last test is separate
 * and checks the one-second window for tiles.
 */
#include "WayIn/TargetDisplay.h"
#include "WayIn/TileRule.h"

#include "AppKit/Displays.h"
#include "AppKit/Screen.h"
#include "Platform/ScreenIdentity.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace corvane::TargetDisplay;
using Id = std::optional<std::uint32_t>;

// The defaults describe a screen with no Dock, no uuid and no main mark, so a row spells out only
// what its case depends on.
Screen screen(std::uint32_t id, cg::Rect frame, bool hasDock = false, std::optional<std::string> uuid = std::nullopt,
              bool isMain = false) {
    // Values are matched by position, and swapping the two bools would still compile, so keep this
    // order in step with the fields of Screen.
    return {id, frame, hasDock, std::move(uuid), isMain};
}

// Two side-by-side 1000 x 800 screens; the second has the Dock.
const std::vector<Screen> pair = {
    screen(1, {0, 0, 1000, 800}, false, "UUID-A", true),
    screen(2, {1000, 0, 1000, 800}, true, "UUID-B"),
};

// A tall main screen and a short one to its right, top edges apart: between them (above the
// short one) is no screen at all.
const std::vector<Screen> staggered = {
    screen(1, {0, 0, 1000, 1000}, false, "UUID-A", true),
    screen(2, {1000, 0, 1000, 500}, false, std::nullopt),
};

// A frame owns its left and top edges but not its right and bottom ones, with y growing upwards.
// So x = 1000, the right edge of the first and the left edge of the second, belongs to the second
// alone. A point such as (500, 0) lies in no frame and is answered by the nearest-screen fallback,
// at distance 0 from the first.
TEST(TargetDisplay, PointerBelongsToTheScreenWhoseFrameHoldsIt) {
    struct Case {
        const char* what;
        cg::Point pointer;
        Id id;
    };
    const std::vector<Case> cases = {
        {"inside the first", {500, 400}, 1},
        {"left edge of the first", {0, 400}, 1},
        {"shared edge belongs to the second", {1000, 400}, 2},
        {"just left of the shared edge", {999.5, 400}, 1},
        {"top edge belongs to the screen", {500, 800}, 1},
        {"top-right corner of the second", {1999.9, 800}, 2},
        {"bottom edge does not: nearest is still the first", {500, 0}, 1},
        {"bottom-left corner", {0, 0}, 1},
        {"right edge of the second: nearest", {2000, 400}, 2},
    };
    // The empty third argument means that no particular display was asked for, which leaves the
    // choice to the rule.
    for (const auto& c : cases) EXPECT_EQ(pick(pair, Rule::pointer(), std::nullopt, c.pointer), c.id) << c.what;
}

TEST(TargetDisplay, TopAndBottomEdgesDecideBetweenStackedScreens) {
    // A second screen stacked above the first: y = 800 is the first's top and the second's
    // bottom, so it belongs to the first.
    const std::vector<Screen> stacked = {screen(1, {0, 0, 1000, 800}, false, {}, true),
                                         screen(2, {0, 800, 1000, 800})};
    EXPECT_EQ(pick(stacked, Rule::pointer(), std::nullopt, {10, 800}), Id(1));
    EXPECT_EQ(pick(stacked, Rule::pointer(), std::nullopt, {10, 800.5}), Id(2));
    // 1600 is the top edge of the upper screen (800 + 800), which still belongs to it.
    EXPECT_EQ(pick(stacked, Rule::pointer(), std::nullopt, {10, 1600}), Id(2));
}

// Each rule has its own order of fallbacks. The Dock rule tries the pointer's screen, then the
// first listed screen with a Dock, then the pointer rule. Main and display look for their one
// screen and otherwise act as the pointer rule does, down to the nearest screen.
TEST(TargetDisplay, EachRulePicksItsScreenOrFallsBack) {
    // With two Docks, the far point shows that list order decides and not distance: it is 3000 to
    // the right of the second screen and 4000 to the right of the first, yet the first is
    // expected.
    const cg::Point onFirst{100, 100}, onSecond{1500, 100}, nowhere{5000, 5000};
    const std::vector<Screen> noDock = {screen(1, {0, 0, 1000, 800}, false, "UUID-A", true),
                                        screen(2, {1000, 0, 1000, 800}, false, "UUID-B")};
    const std::vector<Screen> firstNotMain = {screen(1, {0, 0, 1000, 800}, false, "UUID-A", false),
                                              screen(2, {1000, 0, 1000, 800}, true, "UUID-B", false)};
    // Both screens report a Dock (as during a move between them): the pointer's screen wins.
    const std::vector<Screen> bothDocks = {screen(1, {0, 0, 1000, 800}, true, "UUID-A", true),
                                           screen(2, {1000, 0, 1000, 800}, true, "UUID-B")};
    // The screen without a uuid comes first and the pointer is on the other, so treating a missing
    // uuid as an empty name would answer 3 instead of 4.
    const std::vector<Screen> unnamedFirst = {screen(3, {0, 0, 1000, 800}, false, std::nullopt, true),
                                              screen(4, {1000, 0, 1000, 800}, false, "UUID-D")};
    struct Case {
        const char* what;
        // Points at a list declared above in this test, which must outlive the rows.
        const std::vector<Screen>* screens;
        Rule rule;
        cg::Point pointer;
        Id id;
    };
    // Where the nearest screen is expected, the distances are far apart: (-50, 10) is 50 from the
    // first and 1050 from the second, and (2100, 400) is 100 from the second and 1100 from the
    // first.
    const std::vector<Case> cases = {
        {"pointer", &pair, Rule::pointer(), onSecond, 2},
        {"dock: pointer screen has it", &pair, Rule::dock(), onSecond, 2},
        {"dock: pointer screen lacks it, first with it", &pair, Rule::dock(), onFirst, 2},
        {"dock: pointer off screen, first with it", &pair, Rule::dock(), nowhere, 2},
        {"dock: both have it, the pointer screen's first", &bothDocks, Rule::dock(), onSecond, 2},
        {"dock: both have it, pointer off screen, first with it", &bothDocks, Rule::dock(), nowhere, 1},
        {"dock: none has it, pointer screen", &noDock, Rule::dock(), onSecond, 2},
        {"dock: none has it, pointer off screen, nearest", &noDock, Rule::dock(), {-50, 10}, 1},
        {"main: always the first", &pair, Rule::main(), onSecond, 1},
        {"main: none marked, pointer screen", &firstNotMain, Rule::main(), onSecond, 2},
        {"display: named screen", &pair, Rule::display("UUID-B"), onFirst, 2},
        {"display: exact case only", &pair, Rule::display("uuid-b"), onFirst, 1},
        {"display: gone, pointer screen", &pair, Rule::display("UUID-GONE"), onSecond, 2},
        {"display: gone, pointer off screen, nearest", &pair, Rule::display("UUID-GONE"), {2100, 400}, 2},
        {"display: a screen without uuid never matches an empty name", &unnamedFirst, Rule::display(""), onSecond, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(pick(*c.screens, c.rule, std::nullopt, c.pointer), c.id) << c.what;
}

TEST(TargetDisplay, ExplicitDisplayIsAnsweredOnlyWhenConnected) {
    EXPECT_EQ(pick(pair, Rule::pointer(), Id(2), cg::Point{100, 100}), Id(2));
    EXPECT_EQ(pick(pair, Rule::main(), Id(2), cg::Point{100, 100}), Id(2));  // the rule is not asked
    // An id that is not connected gives nothing, and the rule is not used as a fallback even
    // though the pointer is on a screen.
    EXPECT_EQ(pick(pair, Rule::pointer(), Id(9), cg::Point{100, 100}), std::nullopt);
    EXPECT_EQ(pick(pair, Rule::dock(), Id(9), cg::Point{1500, 100}), std::nullopt);
    // The settings side's argument order.
    EXPECT_EQ(pick(pair, Rule::pointer(), cg::Point{100, 100}, Id(2)), Id(2));
    // With no id in the last place the rule decides again, as in the other argument order.
    EXPECT_EQ(pick(pair, Rule::pointer(), cg::Point{1500, 100}, std::nullopt), Id(2));
}

// Distance is measured to the closest point of a frame, not to its centre, and a later screen must
// be strictly nearer to replace an earlier one.
TEST(TargetDisplay, PointerOffEveryScreenPicksTheNearestEarliestOnTies) {
    struct Case {
        const char* what;
        std::vector<Screen> screens;
        cg::Point pointer;
        Id id;
    };
    // Worked distances: (1010, 900) is 10 from the tall screen and 400 from the short one, while
    // (1900, 600) is 900 and 100. The far corner is 300 across and 400 up from the first, so 500
    // away. In the ties x = 200 is 100 from both frames, and swapping the list swaps the answer.
    const std::vector<Case> cases = {
        {"above the short screen, nearer the tall one", staggered, {1010, 900}, 1},
        {"above the short screen, nearer its top", staggered, {1900, 600}, 2},
        {"below both, under the second", pair, {1500, -50}, 2},
        {"far corner", pair, {-300, 1200}, 1},
        {"equidistant from both: the first listed", {screen(5, {0, 0, 100, 100}), screen(6, {300, 0, 100, 100})},
         {200, 50}, 5},
        {"equidistant, order swapped", {screen(6, {300, 0, 100, 100}), screen(5, {0, 0, 100, 100})}, {200, 50}, 6},
    };
    for (const auto& c : cases) EXPECT_EQ(pick(c.screens, Rule::pointer(), std::nullopt, c.pointer), c.id) << c.what;
}

TEST(TargetDisplay, NoScreensGivesNoneForEveryRule) {
    for (const auto& rule : {Rule::pointer(), Rule::dock(), Rule::main(), Rule::display("UUID-A")}) {
        EXPECT_EQ(pick({}, rule, std::nullopt, cg::Point{0, 0}), std::nullopt);
        // Even an explicit id cannot be answered from an empty list.
        EXPECT_EQ(pick({}, rule, Id(1), cg::Point{0, 0}), std::nullopt);
    }
}

TEST(TargetDisplay, RulesAndScreensCompareByTheirFields) {
    EXPECT_EQ(Rule::display("A"), Rule::display("A"));
    EXPECT_NE(Rule::display("A"), Rule::display("B"));
    EXPECT_NE(Rule::dock(), Rule::main());
    EXPECT_EQ(Rule::pointer(), Rule::pointer());
    // The second rectangle starts at (10, 10) and runs back by 10 each way, so it covers the same
    // area as the first.
    EXPECT_EQ(screen(1, {0, 0, 10, 10}), screen(1, {10, 10, -10, -10}));  // same standardised frame
    EXPECT_NE(screen(1, {0, 0, 10, 10}, false, "A"), screen(1, {0, 0, 10, 10}, false, std::nullopt));
    EXPECT_NE(screen(1, {0, 0, 10, 10}, false, {}, true), screen(1, {0, 0, 10, 10}));
}

struct TargetDisplayScreens : ::testing::Test {
    // The screen list is shared by the whole process, so a test that replaces it must put the
    // default back for those that follow.
    void TearDown() override { ns::Screen::resetToDefault(); }
};

TEST_F(TargetDisplayScreens, DescribeTheConnectedScreensInOrder) {
    ns::Screen::Description main;
    main.displayID = 7;
    ns::Screen::Description side;
    side.displayID = 9;
    side.frame = {1512, 0, 1920, 1080};
    side.builtIn = false;
    ns::Screen::Description unnumbered;
    unnumbered.displayID = 11;
    unnumbered.frame = {-1000, 0, 1000, 800};
    unnumbered.hasScreenNumber = false;  // reads as the main display
    ns::Screen::setScreens({main, side, unnumbered});

    std::vector<cg::Rect> asked;
    // The callback's answer becomes the Dock flag of each screen, and the frames it was given are
    // kept to check that it is asked once per screen, in list order.
    const auto list = screens(ns::Screen::screens(), [&](const ns::Screen& s, const cg::Rect& frame) {
        asked.push_back(frame);
        return s.displayID() == 9;
    });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(asked, (std::vector<cg::Rect>{main.frame, side.frame, unnumbered.frame}));
    EXPECT_EQ(list[0], screen(7, main.frame, false, cf::UUIDCreateString(*cg::displayCreateUUIDFromDisplayID(7)), true));
    EXPECT_EQ(list[1], screen(9, side.frame, true, cf::UUIDCreateString(*cg::displayCreateUUIDFromDisplayID(9)), false));
    // Id 7 now appears twice, but only the first entry is main, so the main flag cannot be worked
    // out from the id alone.
    EXPECT_EQ(list[2].id, 7u);
    EXPECT_FALSE(list[2].isMain);
    EXPECT_NE(list[0].uuid, list[1].uuid);

    // The settings application's question: the Dock's screen under rule `dock`.
    EXPECT_EQ(pick(list, Rule::dock(), std::nullopt, cg::Point{100, 100}), Id(9));
    EXPECT_EQ(pick(list, Rule::display(*list[1].uuid), std::nullopt, cg::Point{100, 100}), Id(9));
}

TEST_F(TargetDisplayScreens, NoScreensGiveNoValues) {
    ns::Screen::setScreens({});
    EXPECT_TRUE(screens(ns::Screen::screens(), [](const ns::Screen&, const cg::Rect&) { return true; }).empty());
}

TEST_F(TargetDisplayScreens, ScreenIdentityFollowsTheScreenNumber) {
    ns::Screen::Description builtIn;
    builtIn.displayID = 3;
    ns::Screen::Description external;
    external.displayID = 4;
    external.frame = {1512, 0, 1920, 1080};
    external.builtIn = false;
    // Copied from the external screen, so its own description says it is not built in. The answers
    // below still say it is, because they are read through the main display.
    ns::Screen::Description unnumbered = external;
    unnumbered.displayID = 5;
    unnumbered.hasScreenNumber = false;
    ns::Screen::setScreens({builtIn, external, unnumbered});
    const auto list = ns::Screen::screens();

    EXPECT_EQ(corvane::displayID(*list[0]), 3u);
    EXPECT_EQ(corvane::displayID(*list[1]), 4u);
    EXPECT_TRUE(corvane::isBuiltIn(*list[0]));
    EXPECT_FALSE(corvane::isBuiltIn(*list[1]));
    // Without "NSScreenNumber" a screen speaks for the main display.
    EXPECT_EQ(corvane::displayID(*list[2]), 3u);
    EXPECT_TRUE(corvane::isBuiltIn(*list[2]));
    EXPECT_EQ(corvane::displayUUID(*list[2]), corvane::displayUUID(*list[0]));

    const auto uuid = corvane::displayUUID(*list[1]);
    ASSERT_TRUE(uuid);
    // A uuid in text form has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(uuid->size(), 36u);
    EXPECT_EQ(*uuid, cf::UUIDCreateString(*cg::displayCreateUUIDFromDisplayID(4)));
    EXPECT_EQ(corvane::displayUUID(*list[1]), uuid);  // stable
}

// The window includes its start and excludes its end: from 10.0 it holds at 10.999 and is over at
// 11.0. A time before the start, such as 9.9, is outside, and without a start there is no window.
TEST(TileRule, HoldsForOneSecondFromTheStart) {
    struct Case {
        std::optional<double> start;
        double now;
        bool within;
    };
    const std::vector<Case> cases = {
        {10.0, 10.0, true}, {10.0, 10.999, true}, {10.0, 11.0, false}, {10.0, 9.9, false},
        {std::nullopt, 10.0, false}, {10.0, 25.0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(corvane::TileRule::isWithinWindow(c.start, c.now), c.within) << c.now;
    EXPECT_EQ(corvane::TileRule::window, 1.0);
}

} // namespace
