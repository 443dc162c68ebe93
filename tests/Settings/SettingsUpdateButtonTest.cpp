/*
 * Drives the settings update button through its activities and checks what it shows, what it
 * announces and how its text moves. During a roll the stage holds the text as separate letters
 * while the capsule's title is empty; once settled, the text is either one set of words on the
 * stage or the capsule's own title. Tests look at the button right after a change, then advance
 * the fixture's clock to settle the roll. Display options and posted notifications are shared by
 * the whole process, so the fixture resets them around each test.
 */
#include "SettingsFixture.h"

#include "Settings/SettingsUpdateButton.h"

#include "AppKit/Accessibility.h"
#include "AppKit/Font.h"
#include "AppKit/StringDrawing.h"
#include "Platform/DisplayOptions.h"

#include <gtest/gtest.h>

namespace {

using corvane::SettingsCapsuleButton;
using corvane::SettingsUpdateButton;
using Activity = corvane::SettingsUpdateActivity;

class SettingsUpdateButtonTest : public settingstest::SettingsTest {
protected:
    // The base set-up comes first because the content view and the clock used here belong to it.
    // Clearing the posted notifications lets a test count its announcements from zero.
    void SetUp() override {
        SettingsTest::SetUp();
        ns::Accessibility::resetForTesting();
        capsule = SettingsCapsuleButton::make("Check for Updates…", SettingsCapsuleButton::Size::large, true, false,
                                              [this] { ++presses; });
        button = SettingsUpdateButton::make(capsule, {"Check for Updates…", "Update Now", "Restart Now"});
        // The button states its own width, which has to suit all its titles, so the frame is set
        // once and is not touched when the activity changes.
        button->setFrame({20, 20, button->width(), 34});
        content->addSubview(button);
        clock.advance(0);
    }
    void TearDown() override {
        corvane::DisplayOptions::standIn(std::nullopt);
        SettingsTest::TearDown();
    }
    // The total since set-up, so tests that have already caused announcements compare it with an
    // earlier reading.
    std::size_t announcements() const {
        return ns::Accessibility::count(ns::accessibilitynotification::announcementRequested);
    }
    // Something must have been posted before this is called, and the latest notification has to be
    // an announcement. A value that is not a string gives an empty text.
    std::string lastAnnouncement() const {
        const auto& last = ns::Accessibility::posted().back();
        const std::string* text = last.userInfo->at(ns::accessibilitykey::announcement).stringValue();
        return text ? *text : std::string();
    }
    // Counts letters, not animations: a letter adds one if the key is among its animations,
    // whatever else it carries.
    int lettersWith(const std::string& key) const {
        int n = 0;
        for (const auto& letter : button->stage()->letters()) {
            const auto keys = letter->animationKeys();
            n += std::find(keys.begin(), keys.end(), key) != keys.end();
        }
        return n;
    }
    // Long enough for any roll started in these tests to finish, as the checks that follow it
    // show.
    void settleRoll() { clock.advance(2); }

    std::shared_ptr<SettingsCapsuleButton> capsule;
    std::shared_ptr<SettingsUpdateButton> button;
    int presses = 0;
};

TEST_F(SettingsUpdateButtonTest, CheckingRollsTheTitleDisablesTheCapsuleAndFadesTheSpinnerIn) {
    ASSERT_TRUE(capsule->isEnabled());
    EXPECT_EQ(capsule->title(), "Check for Updates…");

    button->setActivity(Activity::checking());
    EXPECT_TRUE(button->isRolling());
    // While the letters roll on the stage the capsule draws no title, or the text would appear
    // twice. The accessibility label carries the new text from the start, so it does not wait for
    // the roll.
    EXPECT_EQ(capsule->title(), "");
    EXPECT_FALSE(capsule->isEnabled());
    EXPECT_FALSE(button->stage()->letters().empty());
    EXPECT_EQ(capsule->accessibilityLabel(), "Checking for Updates…");
    EXPECT_EQ(announcements(), 1u);
    EXPECT_EQ(lastAnnouncement(), "Checking for Updates…");

    const cg::Rect text = button->textFrame("Checking for Updates…", true);
    EXPECT_FALSE(button->spinner()->isHidden());
    EXPECT_TRUE(button->spinner()->isIndeterminate());
    EXPECT_TRUE(button->spinner()->isAnimating());
    // The 16-point spinner and the 6-point gap add up to the 22 points of room measured in a later
    // test. It stands at its final place as soon as the roll begins.
    EXPECT_DOUBLE_EQ(button->spinner()->frame().maxX(), text.minX() - 6);
    EXPECT_DOUBLE_EQ(button->spinner()->frame().size.width, 16);

    settleRoll();
    EXPECT_FALSE(button->isRolling());
    EXPECT_TRUE(button->stage()->letters().empty());
    // The words are looked into on the next lines, so the test has to stop here if there are none.
    ASSERT_TRUE(button->stage()->words());
    EXPECT_EQ(button->stage()->words()->text, "Checking for Updates…");
    EXPECT_DOUBLE_EQ(button->stage()->words()->origin.x, text.minX());
    EXPECT_DOUBLE_EQ(button->spinner()->alphaValue(), 1);
}

TEST_F(SettingsUpdateButtonTest, DownloadProgressMovesOnlyTheSpinner) {
    // Reduce motion makes the first change settle without a roll. It is lifted again before the
    // second change, so that the absence of a roll there is due to the unchanged title and not to
    // the setting.
    corvane::DisplayOptions::standIn(corvane::DisplayOptions{.reduceMotion = true});
    button->setActivity(Activity::downloading(0.2));
    const auto before = announcements();
    corvane::DisplayOptions::standIn(std::nullopt);

    button->setActivity(Activity::downloading(0.6));
    EXPECT_FALSE(button->isRolling());
    EXPECT_TRUE(button->stage()->letters().empty());
    EXPECT_EQ(announcements(), before);
    EXPECT_FALSE(button->spinner()->isIndeterminate());
    EXPECT_DOUBLE_EQ(button->spinner()->doubleValue(), 0.6);

    struct Case {
        std::optional<double> progress;
        bool indeterminate;
        double value;
    };
    // Unknown progress makes the spinner indeterminate, and known progress is held between 0 and
    // 1, so 1.7 becomes 1 and -3 becomes 0. Unknown comes first, so the next case also proves the
    // way back to a determinate spinner.
    for (const Case& c : std::vector<Case>{{std::nullopt, true, 0}, {1.7, false, 1}, {-3, false, 0}}) {
        // Here -99 only labels the case without progress in a failure message.
        SCOPED_TRACE(c.progress.value_or(-99));
        button->setActivity(Activity::downloading(c.progress));
        EXPECT_EQ(button->spinner()->isIndeterminate(), c.indeterminate);
        EXPECT_EQ(button->spinner()->isAnimating(), c.indeterminate);
        if (!c.indeterminate) {
            EXPECT_DOUBLE_EQ(button->spinner()->doubleValue(), c.value);
        }
        EXPECT_FALSE(button->spinner()->isHidden());
    }
}

TEST_F(SettingsUpdateButtonTest, InstallingKeepsTheRestartLettersAndSlidesThem) {
    button->setActivity(Activity::ready());
    settleRoll();
    ASSERT_EQ(capsule->title(), "Restart Now");
    ASSERT_TRUE(capsule->isEnabled());

    button->setActivity(Activity::installing());
    EXPECT_FALSE(capsule->isEnabled());
    // The title is 11 characters long with its space, so the space has a letter too. The text is
    // the same before and after and only moves over for the spinner, hence a slide for every
    // letter and a rise for none.
    EXPECT_EQ(button->stage()->letters().size(), 11u);
    EXPECT_EQ(lettersWith("letterRoll.slide"), 11);
    EXPECT_EQ(lettersWith("letterRoll.rise"), 0);
    EXPECT_EQ(lastAnnouncement(), "Restart Now");
}

TEST_F(SettingsUpdateButtonTest, AFailureWithTheSameTitleShowsAtOnceAndAnnouncesTheReason) {
    button->setActivity(Activity::failed("The server could not be reached."));
    // The title is the same as the one at rest, so there is nothing to roll. The announcement
    // therefore carries the reason, which the title does not show.
    EXPECT_FALSE(button->isRolling());
    EXPECT_EQ(capsule->title(), "Check for Updates…");
    EXPECT_TRUE(capsule->isEnabled());
    EXPECT_EQ(lastAnnouncement(), "The server could not be reached.");

    const auto before = announcements();
    // An equal failure set again is no change and stays silent.
    button->setActivity(Activity::failed("The server could not be reached."));
    EXPECT_EQ(announcements(), before);
}

TEST_F(SettingsUpdateButtonTest, UnderReduceMotionEveryChangeShowsAtOnce) {
    corvane::DisplayOptions::standIn(corvane::DisplayOptions{.reduceMotion = true});
    // The clock is not advanced between these steps, so each state must be complete as soon as it
    // is set. The list ends with idle, which is why the first title is back afterwards.
    for (const auto& activity : {Activity::checking(), Activity::downloading(0.5), Activity::ready(),
                                 Activity::installing(), Activity::idle()}) {
        button->setActivity(activity);
        EXPECT_FALSE(button->isRolling());
        EXPECT_TRUE(button->stage()->letters().empty());
    }
    EXPECT_EQ(capsule->title(), "Check for Updates…");
}

TEST_F(SettingsUpdateButtonTest, ATitleSetDuringARollShowsAtTheSettle) {
    button->setActivity(Activity::checking());
    settleRoll();
    button->setActivity(Activity::idle());
    ASSERT_TRUE(button->isRolling());

    // The new title must wait: shown now, it would lie over the rolling letters. The capsule stays
    // empty until the roll settles and then takes this title instead of the one the roll was
    // heading for.
    button->setTitle("Update Now");
    EXPECT_EQ(capsule->title(), "");
    settleRoll();
    EXPECT_EQ(capsule->title(), "Update Now");
    // At rest in the idle state the capsule draws the title itself, so the stage must be empty.
    EXPECT_FALSE(button->stage()->words());

    // At rest and idle, the title shows at once.
    button->setTitle("Check for Updates…");
    EXPECT_EQ(capsule->title(), "Check for Updates…");
}

TEST_F(SettingsUpdateButtonTest, ResigningKeyEndsTheRollInTheLabelColour) {
    // Up to date keeps the capsule enabled, so its line is white while the window is key.
    const auto aqua = ns::Appearance::aqua();
    button->setActivity(Activity::upToDate());
    ASSERT_TRUE(button->isRolling());
    // Colours are resolved against one fixed appearance before they are compared, because the
    // label colour depends on the appearance.
    ASSERT_EQ(*button->words(button->activity(), true)->color->resolved(*aqua), *ns::Color::white(1)->resolved(*aqua));

    window->resignKeyWindow();
    // The clock moves by zero, so the end of the roll comes from losing key status and not from
    // time running out.
    clock.advance(0);
    EXPECT_FALSE(button->isRolling());
    EXPECT_TRUE(button->stage()->letters().empty());
    ASSERT_TRUE(button->stage()->words());
    EXPECT_EQ(button->stage()->words()->text, "You’re up to date");
    EXPECT_EQ(*button->stage()->words()->color->resolved(*aqua), *ns::Color::labelColor()->resolved(*aqua));
}

TEST_F(SettingsUpdateButtonTest, EveryStatusLineKeepsTwentyTwoPointsOfRoomForItsSpinner) {
    // Measured here with the large capsule's title font, apart from the button's own sums.
    const auto font = ns::Font::systemFont(14, ct::fontweight::medium);
    const auto measure = [&](const std::string& text) {
        ct::Attributes a;
        a.font = font->ctFont();
        return ns::size(ct::AttributedString(text, a));
    };
    const double pad = 40, room = 22;
    double width = 110;
    // These lines share the capsule with the spinner, so each needs its room on top of the
    // padding. The widest result wins, but never less than 110.
    for (const char* t : {"Checking for Updates…", "Downloading…", "Preparing…", "Restart Now"})
        width = std::max(width, pad + std::ceil(measure(t).width + room));
    // These titles stand without a spinner. Restart Now is in both lists because it is shown plain
    // when ready and with the spinner while installing.
    for (const char* t : {"You’re up to date", "Check for Updates…", "Update Now", "Restart Now"})
        width = std::max(width, pad + std::ceil(measure(t).width));
    EXPECT_DOUBLE_EQ(button->width(), width);

    const double s = window->backingScaleFactor();
    struct Case {
        Activity activity;
        std::string text;
    };
    const std::vector<Case> cases{{Activity::checking(), "Checking for Updates…"},
                                  {Activity::downloading(0.5), "Downloading…"},
                                  {Activity::preparing(), "Preparing…"},
                                  {Activity::installing(), "Restart Now"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        button->setActivity(c.activity);
        settleRoll();
        // The text width is rounded up to a whole device pixel: at scale 2, 100.3 points become
        // 100.5.
        const double m = std::ceil(measure(c.text).width * s) / s;
        // Spinner and text are centred as one block on a whole pixel. For a width of 200 at scale
        // 2, 200 - 22 - 100.5 leaves 77.5; half of it in pixels is 77.5, rounded to 78, or 39
        // points. The spinner then starts at 39 and the text at 61.
        const double x = room + std::round(s * (width - room - m) * 0.5) / s;
        EXPECT_DOUBLE_EQ(button->textFrame(c.text, true).minX(), x);
        ASSERT_TRUE(button->stage()->words());
        EXPECT_DOUBLE_EQ(button->stage()->words()->origin.x, x);
        EXPECT_DOUBLE_EQ(button->spinner()->frame().minX(), x - room);
        // Going back to idle and settling starts every case from the same resting state.
        button->setActivity(Activity::idle());
        settleRoll();
    }
}

TEST_F(SettingsUpdateButtonTest, TheWidthFitsEveryTitleAndNeverChanges) {
    const double width = button->intrinsicContentSize().width;
    EXPECT_GE(width, SettingsCapsuleButton::width("Check for Updates…", SettingsCapsuleButton::Size::large));
    EXPECT_DOUBLE_EQ(button->intrinsicContentSize().height, 34);
    for (const auto& activity : {Activity::checking(), Activity::upToDate(), Activity::downloading(0.1),
                                 Activity::preparing(), Activity::ready(), Activity::installing()}) {
        button->setActivity(activity);
        settleRoll();
        EXPECT_DOUBLE_EQ(button->intrinsicContentSize().width, width);
        // A state whose title the capsule draws has no words on the stage, so there is nothing to
        // measure.
        if (auto words = button->stage()->words()) {
            EXPECT_GE(words->origin.x, 0);
            // The words' size is in pixels and is divided by their scale to compare in points,
            // with one point of slack.
            EXPECT_LE(words->origin.x + words->pixelSize().width / words->scale, width + 1);
        }
    }
}

} // namespace
