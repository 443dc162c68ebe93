#include "Platform/GlassRelease.h"
#include "Platform/LowPowerMode.h"

#include <gtest/gtest.h>

#include "Foundation/NotificationCenter.h"
#include "Foundation/ProcessInfo.h"
#include "AppKit/Workspace.h"
#include "Platform/DisplayOptions.h"

using namespace corvane;

namespace {

// Counts the in-process announcements of one name on the default centre.
struct Announcements {
    // The observer holds `this`, so the object must stay where it is until the destructor has
    // removed the token.
    explicit Announcements(const char* name)
    {
        token = ns::NotificationCenter::defaultCenter()->addObserver(
            std::string(name), nullptr, std::nullopt, [this](const ns::Notification&) { ++count; });
    }
    ~Announcements() { ns::NotificationCenter::defaultCenter()->removeObserver(token); }
    int count = 0;
    std::shared_ptr<ns::NotificationCenter::Token> token;
};

} // namespace

TEST(LowPowerMode, OverrideAnnouncesOnlyWhenTheEffectiveFlagChanges)
{
    auto& info = ns::ProcessInfo::processInfo();
    info.setLowPowerModeEnabled(true);
    EXPECT_TRUE(LowPowerMode::isOn());  // read when the store is made
    Announcements heard(LowPowerMode::didChange);

    LowPowerMode::standIn(true);  // same as the system: nothing to say
    EXPECT_EQ(heard.count, 0);
    EXPECT_TRUE(LowPowerMode::isStoodIn());

    LowPowerMode::standIn(false);
    EXPECT_EQ(heard.count, 1);
    EXPECT_FALSE(LowPowerMode::isOn());

    // A system change under an override is kept but not announced.
    info.setLowPowerModeEnabled(false);
    info.setLowPowerModeEnabled(true);
    EXPECT_EQ(heard.count, 1);
    EXPECT_FALSE(LowPowerMode::isOn());

    LowPowerMode::standIn(std::nullopt);
    EXPECT_EQ(heard.count, 2);
    EXPECT_TRUE(LowPowerMode::isOn());
    EXPECT_FALSE(LowPowerMode::isStoodIn());

    info.setLowPowerModeEnabled(false);
    EXPECT_EQ(heard.count, 3);
    EXPECT_FALSE(LowPowerMode::isOn());
}

TEST(GlassRelease, FollowsTheSystemVersion)
{
    auto& info = ns::ProcessInfo::processInfo();
    // Minor and patch numbers make no difference: 26.9.9 is still macOS26. A major version above
    // 27, such as 28.1, gets the macOS27 release.
    const struct { ns::OperatingSystemVersion version; GlassRelease release; } rows[] = {
        {{26, 0, 0}, GlassRelease::macOS26}, {{26, 9, 9}, GlassRelease::macOS26},
        {{27, 0, 0}, GlassRelease::macOS27}, {{28, 1, 0}, GlassRelease::macOS27},
    };
    for (const auto& r : rows) {
        // The version changes between rows, so the release must be worked out at each call and not
        // kept.
        info.setOperatingSystemVersion(r.version);
        EXPECT_EQ(currentGlassRelease(), r.release);
    }
}

TEST(DisplayOptions, OverridesAndSystemChangesAnnounceOnlyEffectiveChanges)
{
    auto workspace = ns::Workspace::shared();
    // Starts from a known false, so that switching it to true later is a real change.
    workspace->setAccessibilityDisplayShouldReduceMotion(false);
    const DisplayOptions system = DisplayOptions::current();
    Announcements heard(DisplayOptions::didChange);

    DisplayOptions::standIn(system);  // identical to the system: nothing to say
    EXPECT_EQ(heard.count, 0);
    DisplayOptions changed = system;
    changed.increaseContrast = !changed.increaseContrast;
    DisplayOptions::standIn(changed);
    EXPECT_EQ(heard.count, 1);

    // A system change under the override is kept, not announced, and readSystem sees it.
    workspace->setAccessibilityDisplayShouldReduceMotion(true);
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(DisplayOptions::current(), changed);
    EXPECT_TRUE(DisplayOptions::readSystem().reduceMotion);

    DisplayOptions::standIn(std::nullopt);
    // Two fields change at once here, contrast and motion, but that makes one announcement.
    EXPECT_EQ(heard.count, 2);
    EXPECT_TRUE(DisplayOptions::currentReduceMotion());
    EXPECT_FALSE(DisplayOptions::isStoodIn());

    // The opposite of the current value, so this is a change on any machine.
    workspace->setAccessibilityDisplayShouldReduceTransparency(!DisplayOptions::currentReduceTransparency());
    EXPECT_EQ(heard.count, 3);
}
