/*
 * Follows the glass settings of the system through an environment object that holds two display
 * options and a diffusion value. A test changes a setting, lets a notification arrive and moves a
 * test clock, so no real time passes. The first notification of a burst starts a delay of 0.15 s,
 * after which the values are read once and onChange is called if they differ. The main loop has to
 * run before the clock is moved, since the delay starts when the notification is handled. The
 * fixture puts the settings shared by the process back after each test.
 */
#include "Icons/IconGlassEnvironment.h"

#include "AppKit/Application.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Dispatch.h"
#include "Dispatch/TestClock.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/Preferences.h"
#include "Platform/DisplayOptions.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace corvane;
using Values = IconGlassEnvironment::Values;

namespace {

constexpr const char* diffusionKey = "NSGlassTintAmount";

void deliver(const char* name)
{
    // Running the loop until it is idle means the observer has been called on return, so the delay
    // is already counting when the test next advances the clock.
    ns::DistributedNotificationCenter::defaultCenter()->deliverAsFromAnotherProcess({name, std::nullopt, std::nullopt});
    dispatch::mainLoop().runUntilIdle();
}

class IconGlassEnvironmentTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        DisplayOptions::standIn(std::nullopt);
        ns::Workspace::shared()->resetForTesting();
        DisplayOptions::rereadSystemForTesting();
    }

    // Both members are built before the test body runs, so an environment made there finds the
    // temporary home and the test clock in place.
    test::TempHome home;
    dispatch::TestClock clock;
};

} // namespace

TEST_F(IconGlassEnvironmentTest, DiffusionIsTheAnyApplicationPreferenceClampedOrAHalf)
{
    struct Case {
        std::optional<ns::Value> stored;
        double diffusion;
    };
    // Numbers are clamped to 0 to 1, so -3 gives 0 and 7 gives 1. The text "0.8" and the flag true
    // are not accepted as numbers and give 0.5, just like an absent value.
    const std::vector<Case> cases = {
        {std::nullopt, 0.5},         {ns::Value("0.8"), 0.5}, {ns::Value(std::int64_t{-3}), 0},
        {ns::Value(std::int64_t{7}), 1}, {ns::Value(0.3), 0.3},  {ns::Value(true), 0.5},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(cf::Preferences::setAppValue(diffusionKey, c.stored, cf::PreferencesAnyApplication));
        EXPECT_EQ(IconGlassEnvironment::read().diffusion, c.diffusion) << (c.stored ? c.stored->description() : "absent");
    }
}

TEST_F(IconGlassEnvironmentTest, ReadsTheEffectiveDisplayOptions)
{
    DisplayOptions options;
    options.increaseContrast = true;
    DisplayOptions::standIn(options);
    const auto values = IconGlassEnvironment::read();
    EXPECT_TRUE(values.increaseContrast);
    // Only contrast was switched on; this would fail if the two options were mixed up.
    EXPECT_FALSE(values.reduceTransparency);
}

TEST_F(IconGlassEnvironmentTest, ABurstGivesOneReReadAfterTheFirstAndAfterSynchronising)
{
    auto environment = IconGlassEnvironment::make();
    int changes = 0;
    environment->onChange = [&] { ++changes; };
    EXPECT_EQ(environment->values().diffusion, 0.5);

    // Written by another process: the environment's values move only with the refresh.
    cf::Preferences::writeAsAnotherProcess(diffusionKey, ns::Value(0.8), cf::PreferencesAnyApplication);

    // The three notifications come at 0, 0.05 and 0.10 s, and the last check before the refresh is
    // at 0.149 s. If each one restarted the delay, the refresh would be due at 0.25 s and the
    // check at 0.151 s would fail.
    deliver("kSLSCoordinatedGlassAppearanceSettingsChangeNotificationName");
    clock.advance(0.05);
    deliver("AXInterfaceReduceTransparencyStatusDidChange");
    clock.advance(0.05);
    deliver("AXInterfaceIncreaseContrastStatusDidChange");
    clock.advance(0.049);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(environment->values().diffusion, 0.5);

    clock.advance(0.002); // 0.151 s after the first
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(environment->values().diffusion, 0.8);

    // The burst was answered once: a later write is not picked up by a stray second re-read.
    cf::Preferences::writeAsAnotherProcess(diffusionKey, ns::Value(0.2), cf::PreferencesAnyApplication);
    clock.advance(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(environment->values().diffusion, 0.8);

    // The next notification starts a new refresh.
    deliver("AXInterfaceIncreaseContrastStatusDidChange");
    clock.advance(0.16);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(environment->values().diffusion, 0.2);
}

// Glass settings change in System Settings, with the launcher inactive: its suspended centre
// still hands every glass notification over at once.
TEST_F(IconGlassEnvironmentTest, GlassNotificationsReachAnInactiveApplicationAtOnce)
{
    auto environment = IconGlassEnvironment::make();
    int changes = 0;
    environment->onChange = [&] { ++changes; };
    auto app = ns::Application::shared();
    // Activated first, so that deactivate is a real change of state; the assertion that follows
    // confirms it left the centre suspended.
    app->activate(true);
    app->deactivate();
    ASSERT_TRUE(ns::DistributedNotificationCenter::defaultCenter()->suspended());
    for (const char* name : {"kSLSCoordinatedGlassAppearanceSettingsChangeNotificationName",
                             "AXInterfaceReduceTransparencyStatusDidChange", "AXInterfaceIncreaseContrastStatusDidChange"}) {
        // Each round needs a value that differs from the current one, because a refresh that finds
        // nothing new is not reported. The diffusion goes from 0.5 to 0.8, then 0.2, then 0.6.
        const double diffusion = changes == 0 ? 0.8 : changes == 1 ? 0.2 : 0.6;
        ASSERT_TRUE(cf::Preferences::writeAsAnotherProcess(diffusionKey, ns::Value(diffusion), cf::PreferencesAnyApplication));
        const int before = changes;
        deliver(name);
        clock.advance(0.16);
        EXPECT_EQ(changes, before + 1) << name;
        EXPECT_EQ(environment->values().diffusion, diffusion) << name;
    }
    app->resetForTesting();
}

TEST_F(IconGlassEnvironmentTest, NotificationsWithoutAChangeReportNothing)
{
    auto environment = IconGlassEnvironment::make();
    int changes = 0;
    environment->onChange = [&] { ++changes; };
    for (int i = 0; i < 3; ++i)
        deliver("kSLSCoordinatedGlassAppearanceSettingsChangeNotificationName");
    // Long enough for the refresh to have run: it finds the values it already has and stays
    // silent.
    clock.advance(1);
    EXPECT_EQ(changes, 0);
}

TEST_F(IconGlassEnvironmentTest, DisplayOptionChangesAreWatchedInProcessAndOnTheWorkspace)
{
    auto environment = IconGlassEnvironment::make();
    int changes = 0;
    environment->onChange = [&] { ++changes; };

    DisplayOptions options;
    options.reduceTransparency = true;
    // No distributed notification is sent in this test; the change reaches the environment through
    // the display options themselves, yet still waits out the same delay.
    DisplayOptions::standIn(options);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(environment->values().reduceTransparency);
    clock.advance(0.15);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(environment->values().reduceTransparency);

    // Both changes fall within one delay, so a single report covers them: transparency is back to
    // normal and contrast is on.
    DisplayOptions::standIn(std::nullopt);
    ns::Workspace::shared()->setAccessibilityDisplayShouldIncreaseContrast(true);
    dispatch::mainLoop().runUntilIdle();
    clock.advance(0.15);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(environment->values().reduceTransparency);
    EXPECT_TRUE(environment->values().increaseContrast);
}

TEST_F(IconGlassEnvironmentTest, AnOverrideLastsUntilARefreshFindsOtherSystemValues)
{
    auto environment = IconGlassEnvironment::make();
    int changes = 0;
    environment->onChange = [&] { ++changes; };

    // An override equal to the current values is no change and is not reported. One that differs
    // takes effect at once, without the clock moving.
    environment->override(environment->values());
    EXPECT_EQ(changes, 0);
    const Values forced{true, true, 0.9};
    environment->override(forced);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(environment->values(), forced);

    // Nothing in the system has changed, but the refresh compares what it reads with the forced
    // values, finds a difference and replaces them.
    deliver("AXInterfaceReduceTransparencyStatusDidChange");
    clock.advance(0.15);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(environment->values(), (Values{false, false, 0.5}));
}

TEST_F(IconGlassEnvironmentTest, AReleasedEnvironmentHearsNothingMore)
{
    auto environment = IconGlassEnvironment::make();
    int changes = 0;
    environment->onChange = [&] { ++changes; };
    deliver("AXInterfaceReduceTransparencyStatusDidChange");
    cf::Preferences::setAppValue(diffusionKey, ns::Value(0.9), cf::PreferencesAnyApplication);
    // Released with a refresh pending and a new value stored. The first advance shows that the
    // pending refresh is dead, the notification after it that the subscription is gone too.
    environment.reset();
    clock.advance(1);
    deliver("AXInterfaceReduceTransparencyStatusDidChange");
    clock.advance(1);
    EXPECT_EQ(changes, 0);
}
