/*
 * Drives the settings header by applying whole update states and reading back what it shows: the
 * version line, the button's title and the group with the automatic-check switch. The callbacks of
 * the header and its hero all append to one list, so a test can check which calls came, and also
 * that none did. Applying a state can itself add height calls, so tests clear the list before the
 * step they judge, or count one kind of entry.
 */
#include "SettingsFixture.h"

#include "Settings/SettingsAppHeader.h"

#include "AppKit/Switch.h"

#include <gtest/gtest.h>

namespace {

using corvane::SettingsAppHeader;
using Updates = SettingsAppHeader::Updates;
using Activity = SettingsAppHeader::Activity;

class SettingsAppHeaderTest : public settingstest::SettingsTest {
protected:
    // The base fixture goes first because the content view and the clock come from it. The
    // callbacks are attached once the header exists, so the list starts with the calls that follow
    // its construction. The frame's height is asked for at the same width of 400 that the frame
    // gets, since wrapping text makes height depend on width.
    void SetUp() override {
        SettingsTest::SetUp();
        header = SettingsAppHeader::make(std::make_shared<ns::View>(cg::Rect{}), "Corvane", "2.1 (40)", first);
        header->onCheck = [this] { calls.push_back("check"); };
        header->onRestart = [this] { calls.push_back("restart"); };
        header->onAutomaticChecks = [this](bool on) { calls.push_back(on ? "auto on" : "auto off"); };
        header->onHeightChange = [this] { calls.push_back("stack height"); };
        header->hero()->onHeightChange = [this] { calls.push_back("hero height"); };
        header->setFrame({0, 0, 400, header->height(400)});
        content->addSubview(header);
        header->layoutSubtreeIfNeeded();
        clock.advance(0);
    }
    std::string line() const { return header->hero()->lines().at(0)->stringValue(); }
    // The hero is one entry and the switch group the second; without the automatic setting only
    // the hero is left.
    bool hasGroup() const { return header->entries().size() == 2; }

    // The fourth value is the automatic-check setting. Left empty it means there is no such
    // setting to show, which is different from false, a switch that is off.
    Updates first{false, std::nullopt, true, std::nullopt, Activity::idle()};
    std::shared_ptr<SettingsAppHeader> header;
    std::vector<std::string> calls;
};

TEST_F(SettingsAppHeaderTest, TheFirstApplyShowsTheStateWithoutRollingOrHeightCalls) {
    EXPECT_EQ(header->hero()->title()->stringValue(), "Corvane");
    EXPECT_EQ(line(), "Version 2.1 (40)");
    ASSERT_EQ(header->hero()->buttons().size(), 1u);
    EXPECT_EQ(header->hero()->buttons()[0], header->button());
    EXPECT_FALSE(hasGroup());
    // Passes with no stage at all as well as with an empty one: either way no letters are rolling.
    EXPECT_FALSE(header->hero()->stage() && !header->hero()->stage()->letters().empty());

    // An equal value touches nothing.
    header->apply(first);
    // The list has not been cleared since the fixture filled it, so this also covers the layout
    // done in SetUp.
    EXPECT_TRUE(calls.empty());
}

TEST_F(SettingsAppHeaderTest, TheVersionLineFollowsTheFindingAndFailures) {
    struct Case {
        Updates updates;
        std::string line;
    };
    // A failure message replaces the whole line, even when an update has been found. A version
    // number counts only together with the found flag. The rows go through one header in turn, so
    // each also tests the change from the state before it.
    const std::vector<Case> cases{
        {{true, "2.2", true, std::nullopt, Activity::idle()}, "Version 2.2 is available. You have 2.1 (40)."},
        {{true, std::nullopt, true, std::nullopt, Activity::idle()}, "An update is available. You have version 2.1 (40)."},
        {{true, std::nullopt, true, std::nullopt, Activity::failed("No network.")}, "No network."},
        {{false, std::nullopt, true, std::nullopt, Activity::updateFailed("Bad archive.")}, "Bad archive."},
        {{false, std::nullopt, true, std::nullopt, Activity::checking()}, "Version 2.1 (40)"},
        // A version known from an earlier look is no finding.
        {{false, "2.2", true, std::nullopt, Activity::idle()}, "Version 2.1 (40)"},
        {{false, "2.2", true, std::nullopt, Activity::upToDate()}, "Version 2.1 (40)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        header->apply(c.updates);
        EXPECT_EQ(line(), c.line);
        EXPECT_EQ(header->versionLine(c.updates), c.line);
    }
    // The last row has no finding, so the button offers a check; the finding applied next changes
    // its title.
    EXPECT_EQ(header->button()->title(), "Check for Updates…");
    header->apply({true, std::nullopt, true, std::nullopt, Activity::idle()});
    EXPECT_EQ(header->button()->title(), "Update Now");
}

TEST_F(SettingsAppHeaderTest, TheSwitchGroupComesMovesAndGoesWithTheSetting) {
    Updates u = first;
    u.checksAutomatically = true;
    header->apply(u);
    ASSERT_TRUE(hasGroup());
    ASSERT_TRUE(header->automaticRow());
    EXPECT_TRUE(header->automaticRow()->isOn());
    EXPECT_EQ(header->automaticRow()->control()->accessibilityLabel(), "Automatically check for updates");
    // Held on to so that the next apply can be seen to move this same row's switch instead of
    // building another row.
    const auto row = header->automaticRow();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stack height"), calls.end());

    calls.clear();
    u.checksAutomatically = false;
    header->apply(u);
    EXPECT_EQ(header->automaticRow(), row);
    EXPECT_FALSE(row->isOn());
    // Setting the switch from a state must not report "auto off", or the header would echo every
    // applied setting back to its owner. The height does not change either, so no height call
    // comes.
    EXPECT_TRUE(calls.empty());

    u.checksAutomatically = std::nullopt;
    header->apply(u);
    EXPECT_FALSE(hasGroup());
    EXPECT_FALSE(header->automaticRow());

    // The user's flip reports.
    u.checksAutomatically = false;
    header->apply(u);
    calls.clear();
    // The switch was just applied as off, so the click turns it on and the new value is what gets
    // reported.
    header->automaticRow()->control()->performClick();
    EXPECT_EQ(calls, (std::vector<std::string>{"auto on"}));
}

// The activity alone decides: ready restarts, the four busy states ignore the press, and the
// others ask for a check. An idle header with a finding still calls onCheck.
TEST_F(SettingsAppHeaderTest, APressAsksByTheShownActivity) {
    struct Case {
        Activity activity;
        bool found;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {Activity::idle(), true, {"check"}},
        {Activity::upToDate(), false, {"check"}},
        {Activity::ready(), true, {"restart"}},
        {Activity::failed("x"), false, {"check"}},
        {Activity::checking(), false, {}},
        {Activity::downloading(0.5), true, {}},
        {Activity::preparing(), true, {}},
        {Activity::installing(), true, {}},
    };
    for (const auto& c : cases) {
        header->apply({c.found, std::nullopt, true, std::nullopt, c.activity});
        // Has to come after the apply, which may record height calls of its own, so that only the
        // press is judged.
        calls.clear();
        header->button()->button()->pressed();
        EXPECT_EQ(calls, c.calls) << int(c.activity.kind);
    }
}

TEST_F(SettingsAppHeaderTest, ALongerLineRaisesTheHeroHeightChangeOnlyWhenItsHeightChanges) {
    header->apply({false, std::nullopt, true, std::nullopt, Activity::upToDate()});
    // A new one-line text keeps the height.
    header->apply({false, std::nullopt, true, std::nullopt, Activity::failed("No network.")});
    EXPECT_EQ(line(), "No network.");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "hero height"), 0);
    // This text is too long for one line at a width of 400, so the hero grows, and must say so
    // exactly once.
    header->apply({false, std::nullopt, true, std::nullopt,
                   Activity::failed("The update server could not be reached, so no check was made. Try again later.")});
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "hero height"), 1);
}

} // namespace
