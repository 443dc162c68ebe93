// The Launchpad and About panes: switches that change the preview before they report, updates
// that only follow differences, the fly-in's play button, Low Power Mode's hold on live icons,
// a window built without a screen, and the About pane's header, links, credit and footer.

#include "PanesFixture.h"

#include "AppKit/Screen.h"
#include "AppKit/Workspace.h"
#include "Miniature/ViewMiniature.h"
#include "Platform/DisplayOptions.h"
#include "Settings/SettingsAppHeader.h"
#include "Settings/SettingsCreditRow.h"
#include "Settings/SettingsFooterLink.h"
#include "Settings/SettingsFooterView.h"
#include "Settings/SettingsGroupView.h"
#include "Settings/SettingsHaptics.h"
#include "Settings/SettingsLinkRow.h"
#include "Settings/SettingsPaneView.h"
#include "Settings/SettingsPlayButton.h"
#include "Settings/SettingsSwitchRow.h"

#include <chrono>
#include <ctime>

namespace {

using corvane::SettingsPanes;
using corvane::SettingsSwitchRow;
using corvane::ViewMiniature;
using Kind = SettingsPanes::Change::Kind;

// Searches depth first and tests the root itself before its subviews, so the first match in tree
// order wins. Gives null when nothing in the tree is a T. The root itself must not be null,
// because its subviews are read without a check.
template <class T> std::shared_ptr<T> findView(const std::shared_ptr<ns::View>& root) {
    if (auto found = std::dynamic_pointer_cast<T>(root)) return found;
    for (const auto& sub : root->subviews())
        if (auto found = findView<T>(sub)) return found;
    return nullptr;
}

class LaunchpadPane : public panestest::PanesTest {
protected:
    void SetUp() override {
        PanesTest::SetUp();
        // The state is read through this at call time, so a test can set fields of state before
        // show() and the window is built from them. The second callback notes each slot count
        // asked for.
        panes = SettingsPanes::make([this] { return state; }, [this](long slots) {
            asked.push_back(slots);
            return SettingsPanes::OpeningPage{{}, 0, 2};
        });
        panes->symbols = symbols;
        // Reads the preview at the moment of the report, which makes the order visible: "showsDock
        // false | no dock" can only appear if the preview had already dropped its dock. Without a
        // preview the text has no suffix.
        panes->onChange = [this](const SettingsPanes::Change& c) {
            // What the preview shows when the change leaves.
            const auto m = panes->miniature();
            seen.push_back(c.text() + (m ? (m->dockShown() ? " | dock" : " | no dock") : ""));
        };
    }
    void TearDown() override {
        if (panes) panes->close(true);
        panes.reset();
        corvane::DisplayOptions::standIn(std::nullopt);
        PanesTest::TearDown();
    }
    // Shows a pane and lets the window lay it out; what selecting reported is forgotten.
    void show(const std::string& pane = "launchpad") {
        panes->show(pane, nullptr, nullptr);
        dispatch::mainLoop().runUntilIdle();
        // Only the reports are dropped. asked keeps the requests made while the window was built,
        // and some tests look at those.
        seen.clear();
    }
    // Needs an open window, since window() is null before show() and after a close. An unknown id
    // gives null.
    std::shared_ptr<corvane::SettingsPaneView> pane(const std::string& id) const {
        for (const auto& p : panes->window()->panes())
            if (p->id() == id) return p;
        return nullptr;
    }
    // Clicks the control as a user would, so the row's own action runs and reports.
    // panes->update() moves the same switches without a report.
    static void flip(const std::shared_ptr<SettingsSwitchRow>& row) { row->control()->performClick(); }

    SettingsPanes::State state;
    std::shared_ptr<SettingsPanes> panes;
    // Slot counts in the order the page was asked for.
    std::vector<long> asked;
    // One entry for each reported change, with the preview's dock as it was at that moment.
    std::vector<std::string> seen;
};

TEST_F(LaunchpadPane, HasItsFourGroupsAndAPreviewOfTheScreen) {
    show();
    const auto launchpad = pane("launchpad");
    ASSERT_TRUE(launchpad);
    EXPECT_EQ(launchpad->title(), "Launchpad");
    ASSERT_EQ(launchpad->groups().size(), 4u);
    // The row counts are gathered into one vector so that a failure prints all four together. The
    // assertion on the group count above keeps the indexing in range.
    const std::vector<std::size_t> sizes = {launchpad->groups()[0]->rows().size(), launchpad->groups()[1]->rows().size(),
                                            launchpad->groups()[2]->rows().size(), launchpad->groups()[3]->rows().size()};
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3, 1, 1}));
    EXPECT_EQ(panes->animatesAppsRow()->title()->stringValue(), "Fly-in animation");
    EXPECT_EQ(panes->liveIconsRow()->title()->stringValue(), "Show live icons");
    ASSERT_TRUE(panes->miniature());
    EXPECT_TRUE(launchpad->hasPreview());
    // The preview takes its height from its width and the aspect ratio; a width of 300 at an
    // aspect of 1.5 would need 200. One unit of difference is allowed.
    EXPECT_NEAR(launchpad->previewHeight(), panes->miniature()->previewWidth() / panes->miniature()->previewAspect(), 1);
    EXPECT_TRUE(panes->miniature()->window());
    // The page was asked for with the grid's slot count for the screen.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), panes->miniature()->capacity());
}

TEST_F(LaunchpadPane, EachSwitchChangesThePreviewBeforeItReports) {
    show();
    const auto miniature = panes->miniature();
    ASSERT_TRUE(miniature && miniature->window());
    ASSERT_TRUE(miniature->gridLayout());
    // Copied before the first flip. The check that it is above zero gives meaning to the later
    // check that hiding the dock brings it to 0.
    const auto bandBefore = miniature->gridLayout()->dockBand;
    EXPECT_GT(bandBefore, 0);

    flip(panes->showDockRow());
    EXPECT_EQ(seen, (std::vector<std::string>{"showsDock false | no dock"}));
    EXPECT_EQ(miniature->gridLayout()->dockBand, 0);
    // Kept to compare with the animation found after the update below. Finding the same one there
    // shows that the fade was not started again.
    const auto fade = miniature->dock()->layer()->animation("opacity");
    EXPECT_TRUE(fade);

    // The launcher's answer with the same value does nothing to the preview.
    state.showsDock = false;
    panes->update(state);
    EXPECT_EQ(miniature->dock()->layer()->animation("opacity"), fade);
    EXPECT_EQ(seen.size(), 1u);

    flip(panes->appNamesRow());
    // Turning the names off gives the grid its large icons, so the layout is where this switch
    // becomes visible.
    EXPECT_TRUE(miniature->gridLayout()->largeIcons);
    flip(panes->dimRow());
    EXPECT_TRUE(miniature->backdrop()->isDimmed());
    flip(panes->hapticsRow());
    EXPECT_FALSE(corvane::SettingsHaptics::isOn());
    flip(panes->liveIconsRow());
    // Five flips leave five entries, in click order. All end in "no dock" because the first flip
    // hid the dock and nothing brought it back.
    EXPECT_EQ(seen, (std::vector<std::string>{"showsDock false | no dock", "showsAppNames false | no dock",
                                              "dims true | no dock", "hapticFeedback false | no dock",
                                              "showsLiveIcons false | no dock"}));
}

TEST_F(LaunchpadPane, UpdatesSetOnlyWhatDiffersAndAskForThePageLast) {
    show();
    const auto miniature = panes->miniature();
    ASSERT_TRUE(miniature && miniature->gridLayout());
    // Opening the window has already asked for a page, so the list is emptied to count only what
    // the update asks for.
    asked.clear();
    state.showsAppNames = false;
    state.animatesAppsIn = false;
    panes->update(state);
    EXPECT_FALSE(panes->appNamesRow()->isOn());
    EXPECT_FALSE(panes->animatesAppsRow()->isOn());
    EXPECT_TRUE(miniature->gridLayout()->largeIcons);
    // Two fields differ, yet the page is asked for once, with the same capacity as before.
    EXPECT_EQ(asked, (std::vector<long>{miniature->capacity()}));
    // An update comes from the launcher, so reporting it back would echo the launcher's own
    // values.
    EXPECT_TRUE(seen.empty());
}

TEST_F(LaunchpadPane, ThePlayButtonPlaysTheFlyInUnlessMotionWasReducedAtBuildTime) {
    show();
    const auto play = panes->animatesAppsRow()->playButton();
    ASSERT_TRUE(play);
    // Starts the flight only; it ends while the main loop runs, so the checks on the button and
    // the flight count must come after the loop.
    play->pressed();
    // The grid's flight ends and the button's completion has run.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(play->isPlaying());
    EXPECT_EQ(panes->miniature()->flights(), 1);
    EXPECT_TRUE(seen.empty()); // playing sends nothing
    panes->close(true);
    dispatch::mainLoop().runUntilIdle();

    corvane::DisplayOptions::standIn(corvane::DisplayOptions{.reduceMotion = true});
    show();
    EXPECT_FALSE(panes->animatesAppsRow()->playButton());
}

TEST_F(LaunchpadPane, LowPowerModeHoldsLiveIconsWithItsNotice) {
    state.lowPowerMode = true;
    state.showsLiveIcons = true;
    show();
    const auto row = panes->liveIconsRow();
    EXPECT_FALSE(row->isEnabled());
    // The hold disables the switch but leaves its value alone, so the user's choice is still there
    // when Low Power Mode ends.
    EXPECT_TRUE(row->isOn());
    ASSERT_TRUE(row->info());
    // Compared first with the shared notice and then with a fixed sentence, so a change of the
    // wording in the shared notice also fails here.
    EXPECT_EQ(row->info()->text, SettingsPanes::lowPowerIconsNotice().text);
    EXPECT_NE(row->info()->text.find("Live icons are paused while Low Power Mode is on."), std::string::npos);

    state.lowPowerMode = false;
    panes->update(state);
    // This is the row fetched before the update: the hold is lifted in place, without a new row.
    EXPECT_TRUE(row->isEnabled());
    EXPECT_FALSE(row->info());
}

TEST_F(LaunchpadPane, WithoutAScreenThereIsNoPreviewAndUpdatesSkipThePage) {
    // Must come before show(), because the preview is decided while the window is built.
    ns::Screen::setScreens({});
    show();
    EXPECT_FALSE(panes->miniature());
    EXPECT_FALSE(pane("launchpad")->hasPreview());
    EXPECT_TRUE(asked.empty());
    state.showsDock = false;
    panes->update(state);
    EXPECT_TRUE(asked.empty());
    // The switches still work.
    flip(panes->showDockRow());
    // The update set the dock to off, so this click turns it on and reports true. There is no
    // suffix because there is no preview to ask.
    EXPECT_EQ(seen, (std::vector<std::string>{"showsDock true"}));
}

TEST_F(LaunchpadPane, ClosingTheWindowRetiresThePreview) {
    show();
    // This reference keeps the preview alive past the close, so its state can still be examined
    // after the controller has let go of it.
    const auto miniature = panes->miniature();
    panes->close(true);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(panes->miniature());
    EXPECT_FALSE(miniature->superview());
    // Leaving the superview is not enough: the cells must also have given up their parts, even
    // while someone still holds the preview.
    EXPECT_EQ(miniature->cells()->parts(), corvane::LaunchpadCellsView::Parts{0});
}

TEST_F(LaunchpadPane, PictureForReview) {
    show();
    dispatch::mainLoop().runUntilIdle();
    // Checks only that the picture was written. Its look is not compared with anything.
    EXPECT_TRUE(panes->window()->writeSnapshotPNG(settingstest::picturePath("launchpad-pane.png")));
}

class AboutPane : public LaunchpadPane {
protected:
    // Valid only while the window is open, as pane("about") must not be null here. Gives null when
    // the pane holds no such header.
    std::shared_ptr<corvane::SettingsAppHeader> header() {
        return findView<corvane::SettingsAppHeader>(pane("about"));
    }
};

TEST_F(AboutPane, VersionStringsShowInThePlainHeaderAndMissingOnesShowZero) {
    show("about");
    auto shown = header();
    ASSERT_TRUE(shown && shown->updates());
    // The fixture's Info.plist has an identifier and no version keys, so both numbers fall back to
    // 0.
    EXPECT_EQ(shown->versionLine(*shown->updates()), "Version 0 (0)");
    EXPECT_FALSE(shown->updates()->canCheck);
    EXPECT_FALSE(shown->updates()->checksAutomatically);
    panes->close(true);
    dispatch::mainLoop().runUntilIdle();

    // Written while no window is open and before the new main bundle is made, so the next header
    // is built from these values. The version is a string and shows as 1.4; the build is the
    // number 212 and shows as 0.
    ns::plist::writeFile(ns::Value(ns::Value::Dictionary{{"CFBundleIdentifier", ns::Value("gg.velk.corvane.settings")},
                                                         {"CFBundleShortVersionString", ns::Value("1.4")},
                                                         {"CFBundleVersion", ns::Value(212)}}),
                         product + "/Contents/Info.plist");
    ns::Bundle::setMain(ns::Bundle::make(ns::URL::fileURL(product, true)));
    show("about");
    shown = header();
    ASSERT_TRUE(shown && shown->updates());
    // A build number that is not a string counts as missing.
    EXPECT_EQ(shown->versionLine(*shown->updates()), "Version 1.4 (0)");
}

TEST_F(AboutPane, LinksOpenTheirPagesAndTheCreditIsUnderSpecialThanks) {
    show("about");
    const auto about = pane("about");
    ASSERT_EQ(about->groups().size(), 2u);
    const auto links = about->groups()[0]->rows();
    ASSERT_EQ(links.size(), 2u);
    const auto mail = std::dynamic_pointer_cast<corvane::SettingsLinkRow>(links[1]);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->title()->stringValue(), "Email Us");
    // Presses the row the way assistive software does, which must open the same page as a click.
    EXPECT_TRUE(mail->accessibilityPerformPress());
    const auto opened = ns::Workspace::shared()->openedURLs();
    ASSERT_FALSE(opened.empty());
    // Only the scheme is checked, so the address can change without touching this test.
    EXPECT_EQ(opened.back().scheme(), "mailto");
    // at(0) throws on an empty group, so a missing credit row fails the test instead of reading
    // past the end.
    EXPECT_TRUE(std::dynamic_pointer_cast<corvane::SettingsCreditRow>(about->groups()[1]->rows().at(0)));
}

TEST_F(AboutPane, FooterShowsTheGregorianYearAndTheAcknowledgementsOnlyWhenAsked) {
    show("about");
    // The Gregorian year in universal time; within a day of New Year the local year may be the next
    // or the last one.
    const std::chrono::year_month_day today(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    const int year = int(today.year());
    // For example, at 20:00 on 31 December 2030 in universal time it is already 2031 in places
    // further east, and early on 1 January 2031 it is still 2030 further west. On all other days
    // only the exact year passes.
    const bool nearNewYear = (today.month() == std::chrono::December && today.day() == std::chrono::day(31)) ||
                             (today.month() == std::chrono::January && today.day() == std::chrono::day(1));
    const auto footer = pane("about")->footer();
    ASSERT_TRUE(footer);
    const std::string text = footer->text()->stringValue();
    const bool hasYear = text.find(std::to_string(year)) != std::string::npos ||
                         (nearNewYear && (text.find(std::to_string(year + 1)) != std::string::npos ||
                                          text.find(std::to_string(year - 1)) != std::string::npos));
    EXPECT_TRUE(hasYear) << text;
    EXPECT_NE(footer->text()->stringValue().find("Velk"), std::string::npos);
    // No acknowledgements callback is set yet, so the footer has nothing for a link to call and
    // leaves it out.
    EXPECT_FALSE(footer->link());
    panes->close(true);
    dispatch::mainLoop().runUntilIdle();

    int acknowledged = 0;
    // Set between the two windows, because the footer's link is made along with its pane.
    panes->onAcknowledgements = [&] { ++acknowledged; };
    show("about");
    ASSERT_TRUE(pane("about")->footer()->link());
}

} // namespace
