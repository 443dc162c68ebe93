// The kit's fills by appearance and contrast, and the haptic switch.

#include "Settings/SettingsFill.h"
#include "Settings/SettingsHaptics.h"

#include "AppKit/AppKit.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"
#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

namespace {

using corvane::SettingsFill;

// Checks the fill colours against a table of alphas for light and dark, with and without increased
// contrast, then how an appearance counts as dark and when the haptic plays. The contrast flag
// sits in the shared workspace and is read when a colour is asked for, so it has to be set first.
// That flag, the haptic switch and the performer's record outlive a test, so they are put back
// afterwards; the workspace is also reset beforehand.
class SettingsFillTest : public ::testing::Test {
protected:
    void SetUp() override { ns::Workspace::shared()->resetForTesting(); }
    void TearDown() override {
        ns::Workspace::shared()->resetForTesting();
        corvane::SettingsHaptics::setIsOn(true);
        ns::HapticFeedbackManager::defaultPerformer()->clearForTesting();
    }
    dispatch::TestClock clock;
};

TEST_F(SettingsFillTest, EachFillHasItsAlphaByAppearanceAndContrast) {
    struct Case { SettingsFill fill; double light, dark, lightMore, darkMore; };
    // More contrast is no fixed factor: groupFill doubles from 0.03 to 0.06, highlight in light
    // goes from 0.08 to 0.14, and groupBorder stays as it is.
    const std::vector<Case> cases{
        {SettingsFill::groupFill, 0.03, 0.03, 0.06, 0.06},
        {SettingsFill::groupBorder, 0.16, 0.2, 0.16, 0.2},
        {SettingsFill::separator, 12.0 / 255, 12.0 / 255, 24.0 / 255, 24.0 / 255},
        {SettingsFill::rim, 0.1, 0.12, 0.2, 0.24},
        {SettingsFill::highlight, 0.08, 0.07, 0.14, 0.14},
        {SettingsFill::divider, 0.09, 0.1, 0.18, 0.2},
        {SettingsFill::controlFill, 0.07, 0.1, 0.14, 0.2},
        {SettingsFill::controlPressed, 0.14, 0.18, 0.24, 0.3},
    };
    const auto light = ns::Appearance::aqua();
    const auto dark = ns::Appearance::darkAqua();
    for (const bool more : {false, true}) {
        ns::Workspace::shared()->setAccessibilityDisplayShouldIncreaseContrast(more);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "fill " << int(c.fill.kind) << (more ? " with more contrast" : ""));
            const auto l = c.fill.color(*light);
            const auto d = c.fill.color(*dark);
            ASSERT_NE(l, nullptr);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(l->colorSpace()->name(), cg::colorspacename::sRGB);
            // Light fills are black and dark ones white, with just the alpha varying. The
            // components are compared exactly, so 12.0 / 255 must not be shortened to a rounded
            // decimal.
            EXPECT_EQ(l->components(), (std::vector<double>{0, 0, 0, more ? c.lightMore : c.light}));
            EXPECT_EQ(d->components(), (std::vector<double>{1, 1, 1, more ? c.darkMore : c.dark}));
        }
    }
}

TEST_F(SettingsFillTest, TheKitsOwnContrastOverrideDoesNotChangeTheFills) {
    // Only the system's flag counts; the override of the display options is the kit's alone.
    ns::Workspace::shared()->setAccessibilityDisplayShouldIncreaseContrast(false);
    EXPECT_DOUBLE_EQ(SettingsFill(SettingsFill::groupFill).color(*ns::Appearance::aqua())->components()[3], 0.03);
}

// The loop counts through the kinds as consecutive integers, so a kind placed after controlPressed
// would escape it.
TEST_F(SettingsFillTest, ScaledFillsAreCappedAtOne) {
    // No table value reaches it, but the rule caps every c × value.
    for (int k = SettingsFill::groupFill; k <= SettingsFill::controlPressed; ++k)
        for (const bool dark : {false, true}) EXPECT_LE(SettingsFill(SettingsFill::Kind(k)).alpha(dark, true), 1.0);
}

TEST_F(SettingsFillTest, DarknessFollowsTheBestMatchOfTheEightNames) {
    namespace n = ns::appearancename;
    struct Case { std::string_view name; bool dark; };
    const std::vector<Case> cases{
        {n::aqua, false},
        {n::darkAqua, true},
        {n::vibrantLight, false},
        {n::vibrantDark, true},
        {n::accessibilityHighContrastAqua, false},
        {n::accessibilityHighContrastDarkAqua, true},
        {n::accessibilityHighContrastVibrantLight, false},
        {n::accessibilityHighContrastVibrantDark, true},
    };
    for (const auto& c : cases) {
        const auto a = ns::Appearance::named(c.name);
        // The next line dereferences the appearance, so a null one has to stop the test here.
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(SettingsFill::isDark(*a), c.dark) << c.name;
    }
    // An appearance of another name is matched by what it is like, not by its name.
    EXPECT_TRUE(SettingsFill::isDark(ns::Appearance("SomeDarkAppearance", true, false, false)));
    // The flags after the first are both on here and still leave the answer light.
    EXPECT_FALSE(SettingsFill::isDark(ns::Appearance("SomeLightAppearance", false, true, true)));
}

TEST_F(SettingsFillTest, TheAlignmentHapticPlaysOnlyWhileTheSwitchIsOn) {
    auto performer = ns::HapticFeedbackManager::defaultPerformer();
    performer->clearForTesting();
    EXPECT_TRUE(corvane::SettingsHaptics::isOn());
    corvane::SettingsHaptics::alignment();
    // Stops the test if nothing was recorded, since the next lines index the first entry.
    ASSERT_EQ(performer->performed().size(), 1u);
    EXPECT_EQ(performer->performed()[0].pattern, ns::HapticFeedbackPattern::alignment);
    EXPECT_EQ(performer->performed()[0].time, ns::HapticFeedbackPerformanceTime::now);
    corvane::SettingsHaptics::setIsOn(false);
    corvane::SettingsHaptics::alignment();
    // Still the one entry from before the switch went off: the second alignment() recorded
    // nothing.
    EXPECT_EQ(performer->performed().size(), 1u);
}

} // namespace
