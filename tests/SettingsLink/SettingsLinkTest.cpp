/*
 * Checks the rules that tie the settings app to the launcher view: bundle IDs, bundle URLs,
 * notification names and the pane that a request asks for. The ID and URL tests apply a rule and
 * then its opposite, so the two directions have to change together. The pane tests turn text or
 * command-line arguments into an optional pane, where empty means that nothing matched. The inputs
 * are literals and no test leaves state behind for another.
 */
#include "SettingsLink/SettingsLink.h"
#include "SettingsLink/SettingsPane.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(SettingsLink, ViewIDIsTheSettingsIDWithoutItsSuffix)
{
    // The suffix must be exactly ".settings", at the very end, with at least one character before
    // it. ".settings" alone gives no ID instead of an empty one, and
    // "gg.velk.corvane.settings.extra" fails because the suffix sits in the middle.
    struct Case {
        const char* settingsID;
        std::optional<std::string> viewID;
    };
    const std::vector<Case> cases{
        {"gg.velk.corvane.settings", "gg.velk.corvane"},
        {"x.settings", "x"},
        {".settings", std::nullopt},
        {"settings", std::nullopt},
        {"gg.velk.corvane", std::nullopt},
        {"gg.velk.corvane.Settings", std::nullopt},
        {"gg.velk.corvane.settings.extra", std::nullopt},
        {"gg.velk.corvane.settingsx", std::nullopt},
        {"", std::nullopt},
        {"\u00e9.settings", "\u00e9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsLink::viewID(c.settingsID), c.viewID) << c.settingsID;
}

TEST(SettingsLink, SettingsIDAndViewIDRoundTrip)
{
    EXPECT_EQ(SettingsLink::settingsBundleID("gg.velk.corvane"), "gg.velk.corvane.settings");
    // One suffix is cut per call: "x.settings.settings" gains a third ending and must come back
    // with its own two. Stripping repeatedly would return "x".
    for (const char* id : {"gg.velk.corvane", "a", ".", ".settings", "x.settings.settings", "\U0001F600"})
        EXPECT_EQ(SettingsLink::viewID(SettingsLink::settingsBundleID(id)), std::optional<std::string>(id)) << id;
}

TEST(SettingsLink, BundleURLsFollowTheProductLayout)
{
    const ns::URL product = ns::URL::fileURL("/Applications/Corvane.app", true);
    const ns::URL launcher = ns::URL::fileURL("/Applications/Corvane.app/Contents/Library/LoginItems/Corvane.app", true);
    const ns::URL settings = ns::URL::fileURL("/Applications/Corvane.app/Contents/Helpers/Corvane Settings.app", true);

    EXPECT_EQ(SettingsLink::settingsAppURL(launcher).path(), settings.path());
    EXPECT_EQ(SettingsLink::viewURL(settings).path(), launcher.path());
    EXPECT_EQ(SettingsLink::viewURL(SettingsLink::settingsAppURL(launcher)).path(), launcher.path());
    EXPECT_EQ(SettingsLink::outerAppURL(settings).path(), product.path());
}

TEST(SettingsLink, BundleURLRulesAreLexical)
{
    // Nothing exists on disk and the shape is wrong: the rules cut and extend all the same.
    const ns::URL odd = ns::URL::fileURL("/nowhere/a/b/c/d", true);
    // settingsAppURL drops three components before it appends, viewURL drops two, and outerAppURL
    // drops three and appends nothing. From /nowhere/a/b/c/d that leaves /nowhere/a, /nowhere/a/b
    // and /nowhere/a.
    EXPECT_EQ(SettingsLink::settingsAppURL(odd).path(), "/nowhere/a/Helpers/Corvane Settings.app");
    EXPECT_EQ(SettingsLink::viewURL(odd).path(), "/nowhere/a/b/Library/LoginItems/Corvane.app");
    EXPECT_EQ(SettingsLink::outerAppURL(odd).path(), "/nowhere/a");
}

TEST(SettingsLink, NamesAppendTheFiveSuffixes)
{
    const SettingsLink::Names names("gg.velk.corvane");
    EXPECT_EQ(names.request, "gg.velk.corvane.settings.request");
    EXPECT_EQ(names.values, "gg.velk.corvane.settings.values");
    EXPECT_EQ(names.set, "gg.velk.corvane.settings.set");
    EXPECT_EQ(names.show, "gg.velk.corvane.settings.show");
    EXPECT_EQ(names.lift, "gg.velk.corvane.settings.lift");
    EXPECT_EQ(names, SettingsLink::Names("gg.velk.corvane"));
    EXPECT_NE(names, SettingsLink::Names("gg.velk.corvane2"));
}

TEST(SettingsPane, RawValuesAndFlags)
{
    const std::vector<std::pair<SettingsPane, const char*>> expected{
        {SettingsPane::settings, "settings"},
        {SettingsPane::launchpad, "launchpad"},
        {SettingsPane::about, "about"},
        {SettingsPane::welcome, "welcome"},
    };
    // ASSERT ends the test on a size mismatch, so the loop can't index past the end of
    // allSettingsPanes.
    ASSERT_EQ(allSettingsPanes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(allSettingsPanes[i], expected[i].first);
        EXPECT_EQ(rawValue(expected[i].first), expected[i].second);
        EXPECT_EQ(flag(expected[i].first), std::string("--") + expected[i].second);
        EXPECT_EQ(settingsPane(std::string_view(expected[i].second)), expected[i].first);
    }
}

TEST(SettingsPane, ShowObjectMustBeAnExactRawValue)
{
    // The object of a ".settings.show" post.
    EXPECT_EQ(settingsPane(std::string_view("about")), SettingsPane::about);
    // The whole text has to match. The dashes belong to the flag form alone, and a number isn't
    // taken as an index.
    for (const char* text : {"About", "ABOUT", "about ", "--about", "", "4"})
        EXPECT_EQ(settingsPane(std::string_view(text)), std::nullopt) << text;
}

// The order of allSettingsPanes decides, not that of the arguments. With --welcome before
// --launchpad the result is launchpad, which comes earlier in that list; taking the first matching
// argument would give welcome.
TEST(SettingsPane, ArgumentsPickTheFirstPaneInCaseOrder)
{
    using Args = std::vector<std::string>;
    struct Case {
        Args arguments;
        std::optional<SettingsPane> pane;
    };
    const std::vector<Case> cases{
        {{"/path/Corvane Settings", "--welcome", "--launchpad"}, SettingsPane::launchpad},
        {{"prog", "--about", "--settings"}, SettingsPane::settings},
        {{"prog", "--welcome"}, SettingsPane::welcome},
        {{"prog", "--About"}, std::nullopt},
        {{"prog", "-about"}, std::nullopt},
        {{"prog", "--check-updates"}, std::nullopt},
        {{"prog", "--about=1"}, std::nullopt},
        {{"prog"}, std::nullopt},
        {{}, std::nullopt},
        {{"--about"}, SettingsPane::about},  // position does not matter, even the first
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments)
            joined += a + " ";
        EXPECT_EQ(settingsPane(c.arguments), c.pane) << joined;
    }
}

} // namespace
} // namespace corvane
