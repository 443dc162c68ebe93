#include "WayIn/SystemPinch.h"

#include <gtest/gtest.h>

#include "Dispatch/MainLoop.h"
#include "Dispatch/TestClock.h"
#include "Foundation/Preferences.h"
#include "Foundation/ProcessInfo.h"
#include "Foundation/UserDefaults.h"
#include "support/TempHome.h"

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;

namespace {

const SystemPinch::Key dockKey = SystemPinch::Key::forRelease(GlassRelease::macOS26);

// A system pinch over a temporary home whose gesture preference the test holds.
struct Fixture {
    test::TempHome home;
    dispatch::TestClock clock;
    std::optional<ns::Value> gesture = ns::Value(std::int64_t(2));
    std::shared_ptr<SystemPinch> pinch = SystemPinch::make(dockKey, [this] { return gesture; });
    int changes = 0;

    Fixture() { pinch->onChange = [this] { ++changes; }; }
    void setDomain(std::optional<ns::Value> value)
    {
        auto dock = ns::UserDefaults::suite(dockKey.domain);
        if (value)
            dock->set(dockKey.name, *value);
        else
            dock->removeObject(dockKey.name);
    }
};

} // namespace

TEST(SystemPinch, ReadsTheDomainSwitchOverTheGesturePreference)
{
    struct Row {
        const char* name;
        std::optional<ns::Value> domain;
        std::optional<ns::Value> gesture;
        bool on;
    };
    const std::vector<Row> rows = {
        {"absentWithTwo", std::nullopt, ns::Value(std::int64_t(2)), true},
        {"trueWithTwo", ns::Value(true), ns::Value(std::int64_t(2)), true},
        {"falseWithTwo", ns::Value(false), ns::Value(std::int64_t(2)), false},
        {"trueWithOne", ns::Value(true), ns::Value(std::int64_t(1)), false},
        // Exactly 2: the other gesture values mean other swipes, not the pinch.
        {"trueWithThree", ns::Value(true), ns::Value(std::int64_t(3)), false},
        {"absentWithThree", std::nullopt, ns::Value(std::int64_t(3)), false},
        {"absentWithZero", std::nullopt, ns::Value(std::int64_t(0)), false},
        {"trueWithoutGesture", ns::Value(true), std::nullopt, false},
        {"absentWithoutGesture", std::nullopt, std::nullopt, false},
        // Only a real Boolean switches it off; the gesture must be the integer 2.
        {"stringDomainIgnored", ns::Value("NO"), ns::Value(std::int64_t(2)), true},
        {"gestureAsString", std::nullopt, ns::Value("2"), false},
        {"gestureAsBoolean", std::nullopt, ns::Value(true), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.setDomain(row.domain);
        f.gesture = row.gesture;
        EXPECT_EQ(f.pinch->read(), row.on);
        EXPECT_EQ(f.pinch->isOn(), row.on);
    }
}

TEST(SystemPinch, ReadsTheTrackpadGesturePreferenceOfTheCurrentHost)
{
    test::TempHome home;
    auto pinch = SystemPinch::make();
    EXPECT_FALSE(pinch->read());
    cf::Preferences::setValue("com.apple.trackpad.fiveFingerPinchSwipeGesture", ns::Value(std::int64_t(2)),
                              cf::PreferencesAnyApplication, cf::PreferencesCurrentUser, cf::PreferencesCurrentHost);
    EXPECT_TRUE(pinch->read());
}

// System Settings writes the switch and the gesture from a process of its own: the next read
// here sees both, with no synchronising.
TEST(SystemPinch, SeesWhatAnotherProcessWroteOnTheNextRead)
{
    test::TempHome home;
    // The system's own key and gesture reader, without fixing the process's system key.
    const char* gestureKey = "com.apple.trackpad.fiveFingerPinchSwipeGesture";
    auto pinch = SystemPinch::make(dockKey, [gestureKey] {
        return cf::Preferences::copyValue(gestureKey, cf::PreferencesAnyApplication, cf::PreferencesCurrentUser,
                                          cf::PreferencesCurrentHost);
    });
    EXPECT_FALSE(pinch->read());
    const auto inAnotherProcess = [](const std::function<bool()>& write) {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(write() ? 0 : 1);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    const auto key = dockKey;
    ASSERT_TRUE(inAnotherProcess([gestureKey] {
        return cf::Preferences::setValue(gestureKey, ns::Value(std::int64_t(2)), cf::PreferencesAnyApplication,
                                         cf::PreferencesCurrentUser, cf::PreferencesCurrentHost);
    }));
    EXPECT_TRUE(pinch->read());
    ASSERT_TRUE(inAnotherProcess([&] { return ns::UserDefaults::suite(key.domain)->set(key.name, ns::Value(false)); }));
    EXPECT_FALSE(pinch->read());
    ASSERT_TRUE(inAnotherProcess([&] { return ns::UserDefaults::suite(key.domain)->set(key.name, ns::Value(true)); }));
    EXPECT_TRUE(pinch->isOn());
}

TEST(SystemPinch, StandInOverridesTheSystemAndAnnouncesEachChangeOnce)
{
    Fixture f;
    f.setDomain(ns::Value(false));
    EXPECT_FALSE(f.pinch->isOn());

    f.pinch->setStandIn(true);
    EXPECT_TRUE(f.pinch->isOn());
    EXPECT_EQ(f.changes, 1);
    f.pinch->setStandIn(true);
    EXPECT_EQ(f.changes, 1);

    // From true to false to none: each is a change of the stood-in value, even where isOn
    // stays false.
    f.pinch->setStandIn(false);
    f.pinch->setStandIn(std::nullopt);
    EXPECT_EQ(f.changes, 3);
    EXPECT_FALSE(f.pinch->isOn());
}

TEST(SystemPinch, OneFlipWhileWatchingCallsOnChangeOnce)
{
    Fixture f;
    f.pinch->watch(true);
    EXPECT_TRUE(f.pinch->isOn());

    f.setDomain(ns::Value(false));
    f.clock.advance(1);
    EXPECT_EQ(f.changes, 1);
    EXPECT_FALSE(f.pinch->isOn());

    // A flip there and back before the re-checks run is no change.
    f.setDomain(ns::Value(true));
    f.setDomain(ns::Value(false));
    f.clock.advance(1);
    EXPECT_EQ(f.changes, 1);

    // A change of the gesture alone is seen only at the next look the domain causes; the
    // stored reading holds until then.
    f.setDomain(ns::Value(true));
    f.clock.advance(1);
    EXPECT_EQ(f.changes, 2);
    f.gesture = ns::Value(std::int64_t(1));
    EXPECT_TRUE(f.pinch->isOn());
}

TEST(SystemPinch, TheLateRecheckCatchesAGestureWrittenAfterTheDomain)
{
    Fixture f;
    f.gesture = std::nullopt;
    f.pinch->watch(true);
    EXPECT_FALSE(f.pinch->isOn());

    f.setDomain(ns::Value(true));
    f.clock.advance(0.1);  // the early look: the gesture is not there yet
    EXPECT_EQ(f.changes, 0);
    f.gesture = ns::Value(std::int64_t(2));
    f.clock.advance(0.5);
    EXPECT_EQ(f.changes, 1);
    EXPECT_TRUE(f.pinch->isOn());
}

TEST(SystemPinch, WatchingTwiceThenStoppingLeavesNoWatch)
{
    Fixture f;
    f.pinch->watch(true);
    f.pinch->watch(true);
    f.setDomain(ns::Value(false));
    f.clock.advance(1);
    EXPECT_EQ(f.changes, 1);

    f.pinch->watch(false);
    EXPECT_FALSE(f.pinch->isWatching());
    f.setDomain(ns::Value(true));
    f.clock.advance(1);
    EXPECT_EQ(f.changes, 1);
    // Not watching: every isOn reads afresh.
    EXPECT_TRUE(f.pinch->isOn());
    f.setDomain(ns::Value(false));
    EXPECT_FALSE(f.pinch->isOn());
}

TEST(SystemPinch, ARecheckAfterTheObjectIsGoneDoesNothing)
{
    Fixture f;
    f.pinch->watch(true);
    f.setDomain(ns::Value(false));
    f.pinch.reset();
    f.clock.advance(1);
    EXPECT_EQ(f.changes, 0);
}

TEST(SystemPinch, NamesAndKeysFollowTheSystemVersion)
{
    EXPECT_EQ(SystemPinch::Key::forRelease(GlassRelease::macOS26),
              (SystemPinch::Key{"com.apple.dock", "showLaunchpadGestureEnabled"}));
    EXPECT_EQ(SystemPinch::nameForRelease(GlassRelease::macOS26), "Launchpad");
    EXPECT_EQ(SystemPinch::settingsURL().absoluteString(),
              "x-apple.systempreferences:com.apple.Trackpad-Settings.extension?MoreGestures");
}

// The choice is made once per process: the test forgets it, so it is made here on 27.
TEST(SystemPinch, OnMacOS27TheLauncherIsAppsInTheSpotlightDomain)
{
    ns::ProcessInfo::processInfo().setOperatingSystemVersion({27, 0, 0});
    SystemPinch::forgetForTesting();
    EXPECT_EQ(SystemPinch::name(), "Apps");
    EXPECT_EQ(SystemPinch::systemKey(), (SystemPinch::Key{"com.apple.spotlight", "trackpadAppBrowseEnabled"}));
    EXPECT_EQ(SystemPinch::make()->key().domain, "com.apple.spotlight");
    ns::ProcessInfo::processInfo().setOperatingSystemVersion({26, 0, 0});
    SystemPinch::forgetForTesting();
    EXPECT_EQ(SystemPinch::name(), "Launchpad");
}
