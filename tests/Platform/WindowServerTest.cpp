/*
 * Checks the helpers that bring a process forward, give up key focus, set the pointer shape and
 * identify screens, by looking at the calls that reach a model of the window server. System
 * functions can be hidden by name, and the model can be told to return an error, so missing and
 * failing calls are both covered. The hidden names, the model and the screen list are shared
 * state, which the fixture puts back around every test. The helpers look functions up while they
 * run, so hiding a name takes effect on the next call.
 */
#include "Platform/BringForward.h"
#include "Platform/KeyFocus.h"
#include "Platform/MenuSymbols.h"
#include "Platform/PointerShape.h"
#include "Platform/ScreenIdentity.h"

#include "InChild.h"

#include "Private/Resolver/Resolver.h"
#include "Private/SkyLight/SkyLightModel.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace corvane {
namespace {

// Clears hidden names and the model on both sides of a test, so neither leftovers from elsewhere
// nor an early exit through a failed ASSERT can change the next result.
class WindowServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        priv::unhideAll();
        skylight::reset();
    }
    void TearDown() override
    {
        priv::unhideAll();
        skylight::reset();
        ns::Screen::resetToDefault();
    }
};

const ProcessSerialNumber someoneElse{0, 4711};

TEST_F(WindowServer, BringForwardNowPutsTheOwnProcessInFront)
{
    skylight::addProcess(4711, someoneElse);
    // Another process must be in front first, or the own process could already be there and the
    // test would prove nothing. This direct call is recorded too, which is why two calls are
    // expected and calls[1] is the one made by now().
    ASSERT_EQ(_SLPSSetFrontProcessWithOptions(&someoneElse, 0, 0), 0);
    BringForward::now();
    EXPECT_EQ(skylight::frontProcess(), skylight::ownProcess());
    const auto calls = skylight::frontCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].function, "_SLPSSetFrontProcessWithOptions");
    EXPECT_EQ(calls[1].window, 0u);
    EXPECT_EQ(calls[1].options, 0x200u);
}

TEST_F(WindowServer, FrontProcessFallsBackToTheOlderNameAndLooksUpOnEveryCall)
{
    priv::hideSymbol("_SLPSSetFrontProcessWithOptions");
    // Compared with a starting count, so the test does not depend on the counter being zero here.
    const auto before = priv::lookupCount("_CPSSetFrontProcessWithOptions");
    BringForward::now();
    BringForward::now();
    const auto calls = skylight::frontCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].function, "_CPSSetFrontProcessWithOptions");
    // Two calls cost two lookups: a missing newer name is not remembered, and neither is the
    // address of the older one.
    EXPECT_EQ(priv::lookupCount("_CPSSetFrontProcessWithOptions"), before + 2);

    // Both back: the newer name is used again at once.
    priv::unhideAll();
    BringForward::now();
    EXPECT_EQ(skylight::frontCalls().back().function, "_SLPSSetFrontProcessWithOptions");
}

TEST_F(WindowServer, BringForwardNowDoesNothingWhenAPieceIsMissingOrFails)
{
    for (const char* hidden : {"SLSMainConnectionID", "SLSGetConnectionPSN"}) {
        // Brings back the name hidden in the previous round, so that exactly one is missing each
        // time.
        priv::unhideAll();
        priv::hideSymbol(hidden);
        BringForward::now();
    }
    priv::unhideAll();
    priv::hideSymbol("_SLPSSetFrontProcessWithOptions");
    priv::hideSymbol("_CPSSetFrontProcessWithOptions");
    BringForward::now();
    priv::unhideAll();
    // Here every function is present but the process number cannot be read. The empty list below
    // covers all four attempts: two in the loop, one without either front call and this one.
    skylight::setConnectionPSNError(skylight::errorFailure);
    BringForward::now();
    EXPECT_TRUE(skylight::frontCalls().empty());
}

TEST_F(WindowServer, BringForwardProcessTellsWhetherItWorked)
{
    const auto lookupsBefore = priv::lookupCount("GetProcessForPID");
    EXPECT_FALSE(BringForward::process(0));
    EXPECT_FALSE(BringForward::process(-5));
    // Zero and negative process ids are turned away before any system function is looked up.
    EXPECT_EQ(priv::lookupCount("GetProcessForPID"), lookupsBefore);

    skylight::addProcess(4711, someoneElse);
    EXPECT_TRUE(BringForward::process(4711));
    EXPECT_EQ(skylight::frontProcess(), someoneElse);
    EXPECT_EQ(skylight::frontCalls().back().options, 0x200u);

    EXPECT_FALSE(BringForward::process(4712));  // no such process
    // The process is found but the front call reports failure, and that must reach the caller as
    // false.
    skylight::setFrontProcessError(skylight::errorFailure);
    EXPECT_FALSE(BringForward::process(4711));
    // The error has to go first, otherwise the next false could come from it and not from the
    // hidden lookup.
    skylight::setFrontProcessError(0);
    priv::hideSymbol("GetProcessForPID");
    EXPECT_FALSE(BringForward::process(4711));
    priv::unhideAll();
    priv::hideSymbol("_SLPSSetFrontProcessWithOptions");
    EXPECT_TRUE(BringForward::process(getpid()));
    EXPECT_EQ(skylight::frontCalls().back().function, "_CPSSetFrontProcessWithOptions");
}

TEST_F(WindowServer, KeyFocusIsReleasedForTheOwnProcess)
{
    KeyFocus::release();
    priv::hideSymbol("SLPSReleaseKeyFocus");
    KeyFocus::release();
    priv::hideSymbol("CPSReleaseKeyFocus");
    KeyFocus::release();
    priv::unhideAll();
    priv::hideSymbol("SLSGetConnectionPSN");
    KeyFocus::release();
    // Four releases were asked for and two arrive: one through the newer name and one through the
    // older. With both names hidden, or without the own process number, nothing is sent.
    const auto released = skylight::keyFocusReleases();
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0], skylight::ownProcess());
    EXPECT_EQ(released[1], skylight::ownProcess());
}

TEST_F(WindowServer, WearingAShapeTurnsBackgroundShapesOnOnceAndNoShapeTurnsThemOff)
{
    // The shape code remembers what it last sent, so this body runs in a child where that memory
    // starts fresh and is not passed on to other tests.
    testing::inChild([] {
        const auto cid = skylight::mainConnection();
        PointerShape::wear(ns::Cursor::pointingHand());
        PointerShape::wear(ns::Cursor::pointingHand());
        EXPECT_EQ(ns::Cursor::current()->name(), ns::Cursor::pointingHand()->name());
        auto sets = skylight::propertySets();
        // Two wears, one property call: the second finds the setting already on.
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].connection, cid);
        EXPECT_EQ(sets[0].target, cid);
        EXPECT_EQ(sets[0].key, "SetsCursorInBackground");
        EXPECT_EQ(sets[0].value, ns::Value(true));
        EXPECT_EQ(PointerShape::allowedInBackground(), true);

        // No shape means the arrow, and the background permission is withdrawn along with it.
        PointerShape::wear(nullptr);
        EXPECT_EQ(ns::Cursor::current()->name(), ns::Cursor::arrow()->name());
        sets = skylight::propertySets();
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(sets[1].value, ns::Value(false));
        EXPECT_EQ(PointerShape::allowedInBackground(), false);

        // Already off: nothing more to say.
        PointerShape::allowInBackground(false);
        EXPECT_EQ(skylight::propertySets().size(), 2u);
    });
}

TEST_F(WindowServer, AFailedPropertyIsTriedAgainAndMissingCallsStillSetTheShape)
{
    testing::inChild([] {
        skylight::setConnectionPropertyError(skylight::errorFailure);
        PointerShape::wear(ns::Cursor::openHand());
        EXPECT_EQ(ns::Cursor::current()->name(), ns::Cursor::openHand()->name());
        skylight::setConnectionPropertyError(0);
        PointerShape::wear(ns::Cursor::openHand());
        // The model records the refused attempt as well, so two entries mean the failure was not
        // remembered as success and the second wear tried again.
        EXPECT_EQ(skylight::propertySets().size(), 2u);
        EXPECT_EQ(skylight::connectionProperty(skylight::mainConnection(), "SetsCursorInBackground"), ns::Value(true));
    });
    // A second child begins with an empty record, although the first one made two property calls.
    testing::inChild([] {
        priv::hideSymbol("SLSSetConnectionProperty");
        priv::hideSymbol("SLSCopyConnectionProperty");
        PointerShape::wear(ns::Cursor::closedHand());
        EXPECT_EQ(ns::Cursor::current()->name(), ns::Cursor::closedHand()->name());
        PointerShape::allowInBackground(true);
        EXPECT_TRUE(skylight::propertySets().empty());
        // Without the reading function the answer is unknown, which is kept apart from false.
        EXPECT_EQ(PointerShape::allowedInBackground(), std::nullopt);
    });
}

TEST_F(WindowServer, AllowedInBackgroundReadsTheWindowServerNotTheMemory)
{
    EXPECT_EQ(PointerShape::allowedInBackground(), std::nullopt);  // never set
    const auto cid = skylight::mainConnection();
    const ns::Value word("yes");
    // Written straight to the window server, past PointerShape, so the values read back below
    // cannot come from anything PointerShape remembers.
    SLSSetConnectionProperty(cid, cid, "SetsCursorInBackground", &word);
    EXPECT_EQ(PointerShape::allowedInBackground(), std::nullopt);  // not a number
    const ns::Value one(1);
    SLSSetConnectionProperty(cid, cid, "SetsCursorInBackground", &one);
    // A plain number 1 counts as true; the value need not be stored as a boolean.
    EXPECT_EQ(PointerShape::allowedInBackground(), true);
}

TEST_F(WindowServer, ScreensAreIdentifiedByTheirDisplayNumber)
{
    // The third screen has number 9 but does not publish it, so 9 must not turn up in the results:
    // it is reported as 3, like the main display.
    ns::Screen::setScreens({{.displayID = 3},
                            {.displayID = 8, .frame = {1512, 0, 800, 600}, .builtIn = false},
                            {.displayID = 9, .frame = {2312, 0, 800, 600}, .builtIn = false, .hasScreenNumber = false}});
    const auto screens = ns::Screen::screens();
    EXPECT_EQ(displayID(*screens[0]), 3u);
    EXPECT_EQ(displayID(*screens[1]), 8u);
    // Without "NSScreenNumber": the main display's number.
    EXPECT_EQ(displayID(*screens[2]), cg::mainDisplayID());
    EXPECT_EQ(displayID(*screens[2]), 3u);

    EXPECT_TRUE(isBuiltIn(*screens[0]));
    EXPECT_FALSE(isBuiltIn(*screens[1]));

    const auto uuid = displayUUID(*screens[1]);
    ASSERT_TRUE(uuid);
    // The usual text form of a UUID: 32 hex digits and 4 dashes, the first dash after eight
    // digits.
    EXPECT_EQ(uuid->size(), 36u);
    EXPECT_EQ((*uuid)[8], '-');
    EXPECT_NE(uuid, displayUUID(*screens[0]));
    EXPECT_EQ(uuid, displayUUID(*ns::Screen::screens()[1]));  // stable
    // Display 55 is not among the screens set above, so it has no UUID.
    EXPECT_EQ(displayUUID(ns::Screen(ns::Screen::Description{.displayID = 55})), std::nullopt);
}

TEST_F(WindowServer, EditPagesSymbolHasNoDescription)
{
    EXPECT_STREQ(MenuSymbols::editPagesName, "rectangle.on.rectangle");
    const auto image = MenuSymbols::editPages();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->symbolName(), "rectangle.on.rectangle");
    // A description filled in by default would show up here as text.
    EXPECT_TRUE(image->accessibilityDescription().empty());
}

} // namespace
} // namespace corvane
