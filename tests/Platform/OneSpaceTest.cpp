/*
 * Checks that windows can be held on just the space their screen currently shows, and that
 * questions about what is shown are answered from the same display list. The fixture sets up a
 * model of displays and spaces; a test then puts windows on spaces there, calls OneSpace and reads
 * back the queries, adds and removes the model recorded. The system calls are looked up once per
 * process, so what happens when one is absent can't be tried in a process that has already used
 * OneSpace. Those cases are named scenarios, each started in a fresh process.
 */
#include "Platform/OneSpace.h"
#include "Platform/ScreenIdentity.h"

#include "InChild.h"

#include "Private/Resolver/Resolver.h"
#include "Private/SkyLight/SkyLightModel.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace corvane {
namespace {

using Spaces = std::vector<std::uint64_t>;
using Windows = std::vector<std::int64_t>;

// The hidden names, the model and the screen list are shared by the whole process, so they are put
// back to a known state before a test, and the model and screens again after it.
class OneSpaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        priv::unhideAll();
        skylight::reset();
        ns::Screen::resetToDefault();
        // Taken after the reset, so it belongs to the default screens and its UUID matches the
        // display entry made next.
        screen = ns::Screen::screens().front();
        // One display with spaces 4, 5 and 9, of which 5 is current. Tests that need another
        // layout replace this list.
        skylight::setDisplays({{displayUUID(*screen), {4, 5, 9}, current}});
    }
    void TearDown() override
    {
        skylight::reset();
        ns::Screen::resetToDefault();
    }

    static constexpr std::uint64_t current = 5;
    std::shared_ptr<ns::Screen> screen;
};

TEST_F(OneSpaceTest, NoWindowsOrWindowsNotOnScreenChangeNothingAndAskNothing)
{
    EXPECT_EQ(OneSpace::hold(Windows{}, *screen), 0);
    // Numbers of zero or below are not windows on screen. They are dropped before anything is
    // asked, which is why the query list stays empty too.
    EXPECT_EQ(OneSpace::hold(Windows{0, -3}, *screen), 0);
    // The typed empty list picks the overload that takes window objects, not numbers.
    EXPECT_EQ(OneSpace::hold(std::vector<std::shared_ptr<ns::Window>>{}, *screen), 0);
    EXPECT_TRUE(skylight::spacesQueries().empty());
    EXPECT_TRUE(skylight::addCalls().empty());
    EXPECT_TRUE(skylight::removeCalls().empty());
}

TEST_F(OneSpaceTest, EachWindowEndsOnTheCurrentSpaceOnlyAndCountsOnce)
{
    // `changed` is the count hold should return, `added` whether one add call is expected, and
    // `removedFrom` the spaces of the one remove call, where empty means no remove call at all.
    struct Case {
        const char* what;
        Spaces before;
        int changed;
        bool added;
        Spaces removedFrom;
    };
    // With 5 current, a window on {5, 9} is there already, so it is only removed from 9; one on
    // {4} is added to 5 and then removed from 4. A window on no space is left alone and not
    // counted, and a space listed twice is named once in the remove.
    const std::vector<Case> cases = {
        {"on the current space only", {current}, 0, false, {}},
        {"on the current space and one other", {current, 9}, 1, false, {9}},
        {"on another space only", {4}, 1, true, {4}},
        {"on no space", {}, 0, false, {}},
        {"listed twice on the same other space", {9, current, 9}, 1, false, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each row with no recorded calls, so the sizes below count this row alone. The
        // displays are set again after it, as in SetUp.
        skylight::reset();
        skylight::setDisplays({{displayUUID(*screen), {4, 5, 9}, current}});
        skylight::setWindowSpaces(21, c.before);
        EXPECT_EQ(OneSpace::hold(Windows{21}, *screen), c.changed);
        const auto adds = skylight::addCalls();
        const auto removes = skylight::removeCalls();
        // An assertion that stops the test, since the first element is read straight after.
        ASSERT_EQ(adds.size(), c.added ? 1u : 0u);
        if (c.added) {
            EXPECT_EQ(adds[0].windows, Windows{21});
            EXPECT_EQ(adds[0].spaces, Spaces{current});
        }
        ASSERT_EQ(removes.size(), c.removedFrom.empty() ? 0u : 1u);
        if (!c.removedFrom.empty()) {
            EXPECT_EQ(removes[0].windows, Windows{21});
            EXPECT_EQ(removes[0].spaces, c.removedFrom);
        }
        // The window without spaces was not added anywhere, so it has no final space to compare.
        if (!c.before.empty()) {
            EXPECT_EQ(skylight::windowSpaces(21), Spaces{current});
        }
        for (const auto& q : skylight::spacesQueries())
            EXPECT_EQ(q.mask, 7);
    }
}

TEST_F(OneSpaceTest, WindowsOnOtherSpacesMoveInOneAddAndOneSortedRemove)
{
    // Window 31 is on 7, window 32 on 3 and 7, and window 33 already where it should be. 31 is
    // passed twice but counts once, so the answer is 2.
    skylight::setWindowSpaces(31, {7});
    skylight::setWindowSpaces(32, {3, 7});
    skylight::setWindowSpaces(33, {current});
    EXPECT_EQ(OneSpace::hold(Windows{31, 32, 33, 31}, *screen), 2);

    const auto adds = skylight::addCalls();
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].windows, (Windows{31, 32}));
    EXPECT_EQ(adds[0].spaces, Spaces{current});
    const auto removes = skylight::removeCalls();
    ASSERT_EQ(removes.size(), 1u);
    EXPECT_EQ(removes[0].windows, (Windows{31, 32}));
    // The remove names the spaces of both windows together: {7} and {3, 7} give {3, 7}, sorted and
    // without repeats. Neither is in the display's own list of 4, 5 and 9, so windows are taken
    // off spaces outside it as well.
    EXPECT_EQ(removes[0].spaces, (Spaces{3, 7}));
    // Added before removed, so a window is never left on no space at all.
    EXPECT_EQ(skylight::windowSpaces(32), Spaces{current});
}

TEST_F(OneSpaceTest, RealWindowsAreHeldByTheirNumbers)
{
    // The model knows windows by number, so the real window's own number ties it to space 9. Held
    // from there, it counts as one change.
    auto window = ns::Window::make(cg::Rect{0, 0, 100, 100}, ns::windowstyle::borderless);
    skylight::setWindowSpaces(window->windowNumber(), {9});
    EXPECT_EQ(OneSpace::isShown(*window, *screen), false);
    EXPECT_EQ(OneSpace::hold({window}, *screen), 1);
    EXPECT_EQ(OneSpace::isShown(*window, *screen), true);
}

TEST_F(OneSpaceTest, ScreensFindTheirDisplayByUUID)
{
    ns::Screen::setScreens({ns::Screen::defaultBuiltIn(), {.displayID = 2, .frame = {1512, 0, 1920, 1080}, .builtIn = false}});
    const auto screens = ns::Screen::screens();
    ASSERT_EQ(screens.size(), 2u);
    // The two displays have different current spaces, 2 and 6, so taking the first entry for both
    // screens would fail the second check.
    skylight::setDisplays({{displayUUID(*screens[0]), {1, 2}, 2}, {displayUUID(*screens[1]), {8, 6}, 6}});
    EXPECT_EQ(OneSpace::shown(*screens[0]), 2u);
    EXPECT_EQ(OneSpace::shown(*screens[1]), 6u);

    // No UUID (an unknown display): only an entry without an identifier would do.
    const ns::Screen stranger(ns::Screen::Description{.displayID = 77});
    ASSERT_FALSE(displayUUID(stranger));
    EXPECT_EQ(OneSpace::shown(stranger), std::nullopt);
    // Without a current space to move to, hold changes nothing and returns 0.
    EXPECT_EQ(OneSpace::hold(Windows{5}, stranger), 0);
    // The second entry has no identifier and the stranger has no UUID, so the two match and the
    // answer is 8.
    skylight::setDisplays({{displayUUID(*screens[0]), {1, 2}, 2}, {std::nullopt, {8, 6}, 8}});
    EXPECT_EQ(OneSpace::shown(stranger), 8u);

    // A single display entry serves any screen.
    skylight::setDisplays({{"SOMEONE-ELSE", {3}, 3}});
    // The identifier fits neither screen, yet 3 is the answer for both, because there is no other
    // entry to choose.
    EXPECT_EQ(OneSpace::shown(stranger), 3u);
    EXPECT_EQ(OneSpace::shown(*screens[1]), 3u);
}

TEST_F(OneSpaceTest, EntriesWithoutAUsableCurrentSpaceOrSpacesCountAsNone)
{
    const auto uuid = *displayUUID(*screen);
    const auto space = [](ns::Value::Dictionary d) { return ns::Value(std::move(d)); };
    struct Case {
        const char* what;
        std::optional<ns::Value> answer;
        std::optional<std::uint64_t> shown;
    };
    // These answers are given raw, in place of the list setDisplays would build. A current space
    // of 0 counts as none, and so does a current space of 4 when no listed space has a number. In
    // the last row the space with only a name is passed over, and the 12 under the second key is
    // enough.
    const std::vector<Case> cases = {
        {"no answer", std::nullopt, std::nullopt},
        {"not an array", ns::Value("displays"), std::nullopt},
        {"not all dictionaries", ns::Value(ns::Value::Array{ns::Value(ns::Value::Dictionary{}), ns::Value(3)}), std::nullopt},
        {"current space 0",
         ns::Value(ns::Value::Array{space({{"Display Identifier", uuid},
                                           {"Spaces", ns::Value::Array{space({{"id64", 4}})}},
                                           {"Current Space", space({{"id64", 0}})}})}),
         std::nullopt},
        {"no spaces with numbers",
         ns::Value(ns::Value::Array{space({{"Display Identifier", uuid},
                                           {"Spaces", ns::Value::Array{space({{"name", "x"}})}},
                                           {"Current Space", space({{"id64", 4}})}})}),
         std::nullopt},
        {"ManagedSpaceID when id64 is missing",
         ns::Value(ns::Value::Array{space({{"Display Identifier", uuid},
                                           {"Spaces", ns::Value::Array{space({{"name", "x"}}), space({{"ManagedSpaceID", 12}})}},
                                           {"Current Space", space({{"ManagedSpaceID", 12}})}})}),
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        skylight::setManagedDisplaySpaces(c.answer);
        EXPECT_EQ(OneSpace::shown(*screen), c.shown);
    }
}

TEST_F(OneSpaceTest, IsShownNeedsAWindowWithSpaces)
{
    // Being on a further space does not matter: 41 is on 4 and 5 and counts as shown. 43 was given
    // no spaces and 0 is no window number, so for both the answer is nothing, not false.
    skylight::setWindowSpaces(41, {4, current});
    skylight::setWindowSpaces(42, {4});
    EXPECT_EQ(OneSpace::isShown(41, *screen), true);
    EXPECT_EQ(OneSpace::isShown(42, *screen), false);
    EXPECT_EQ(OneSpace::isShown(43, *screen), std::nullopt);
    EXPECT_EQ(OneSpace::isShown(0, *screen), std::nullopt);
    EXPECT_EQ(OneSpace::shown(*screen), current);
}

// Scenarios run in a process of their own, before anything has used OneSpace there.
int check(bool ok, const char* what)
{
    // Gives 0 or 1 so that a scenario can add its checks up into a failure count; the message says
    // which one failed.
    if (!ok)
        std::fprintf(stderr, "fresh OneSpace scenario: %s\n", what);
    return ok ? 0 : 1;
}

// Touches only the model, never OneSpace, so the caller can still hide names before the first
// lookup. Window 51 starts on 9, away from the current space 5.
std::shared_ptr<ns::Screen> freshWorld()
{
    auto screen = ns::Screen::screens().front();
    skylight::setDisplays({{displayUUID(*screen), {4, 5, 9}, 5}});
    skylight::setWindowSpaces(51, {9});
    return screen;
}

int lookedUpOnce()
{
    auto screen = freshWorld();
    // Uses all three services, which together need the five calls, so a lookup made per service
    // would push a count above 1.
    OneSpace::shown(*screen);
    OneSpace::hold(Windows{51}, *screen);
    OneSpace::isShown(51, *screen);
    int failures = 0;
    for (const char* name : {"SLSMainConnectionID", "SLSCopyManagedDisplaySpaces", "SLSCopySpacesForWindows",
                             "SLSAddWindowsToSpaces", "SLSRemoveWindowsFromSpaces"})
        failures += check(priv::lookupCount(name) == 1, name);
    failures += check(skylight::windowSpaces(51) == Spaces{5}, "the window was held");
    return failures;
}

// Every service answers 0 or nothing, changes nothing, and stays so after the name returns.
int goesQuietWithout(std::vector<const char*> hidden)
{
    // The names must be hidden before OneSpace is first used here, because what that first use
    // finds holds for the rest of the process.
    auto screen = freshWorld();
    for (auto name : hidden)
        priv::hideSymbol(name);
    int failures = 0;
    // The first round runs with the names hidden, the second with them visible again. Both must
    // stay quiet, which shows that the failed lookup is kept and not tried again.
    for (int round = 0; round < 2; ++round) {
        failures += check(OneSpace::hold(Windows{51}, *screen) == 0, "hold answers 0");
        failures += check(!OneSpace::isShown(51, *screen), "isShown answers nothing");
        failures += check(!OneSpace::shown(*screen), "shown answers nothing");
        priv::unhideAll();
    }
    failures += check(skylight::addCalls().empty() && skylight::removeCalls().empty(), "nothing changed");
    // Holds even when only the remove call is absent: the calls that were found are not used by
    // themselves, so no window can be added to a space and then not taken off its old one.
    failures += check(skylight::spacesQueries().empty(), "nothing asked");
    failures += check(skylight::windowSpaces(51) == Spaces{9}, "the window stayed");
    return failures;
}

// Filling this array sets the scenarios up under their names; the values are not read. The names
// must match those passed to inFreshProcess below.
const bool scenarios[] = {
    testing::freshScenario("onespace.once", lookedUpOnce),
    testing::freshScenario("onespace.noRemove", [] { return goesQuietWithout({"SLSRemoveWindowsFromSpaces"}); }),
    testing::freshScenario("onespace.noConnection", [] { return goesQuietWithout({"SLSMainConnectionID"}); }),
    testing::freshScenario("onespace.noSpaces", [] { return goesQuietWithout({"SLSCopySpacesForWindows"}); }),
    testing::freshScenario("onespace.noLibrary", [] {
        return goesQuietWithout({"SLSMainConnectionID", "SLSCopyManagedDisplaySpaces", "SLSCopySpacesForWindows",
                                 "SLSAddWindowsToSpaces", "SLSRemoveWindowsFromSpaces"});
    }),
};

TEST_F(OneSpaceTest, CallsAreLookedUpOncePerProcess) { testing::inFreshProcess("onespace.once"); }

TEST_F(OneSpaceTest, OneMissingCallSwitchesEverythingOffForTheProcess)
{
    for (const char* scenario : {"onespace.noRemove", "onespace.noConnection", "onespace.noSpaces", "onespace.noLibrary"})
        testing::inFreshProcess(scenario);
}

TEST_F(OneSpaceTest, BehaviourIsTheLauncherPanelsCollectionBehaviour)
{
    // Four separate bits, so the sum 338 equals combining them with a bitwise or.
    EXPECT_EQ(OneSpace::behaviour, 2u + 16u + 64u + 256u);
}

} // namespace
} // namespace corvane
