// The welcome flow on the test clock: every way of finishing ends with closed, open, then
// cleared after the reveal; recording stops first; updates and edits of the trigger rows; the
// veil held between the close and the clearing; and showing again.

#include "Panes/PanesFixture.h"

#include "support/TempHome.h"

#include "AppKit/Button.h"
#include "AppKit/Image.h"
#include "AppKit/MenuItem.h"
#include "AppKit/PopUpButton.h"
#include "AppKit/Switch.h"
#include "Panes/DockIconRows.h"
#include "Platform/DisplayOptions.h"
#include "Settings/SettingsGroupView.h"
#include "Settings/SettingsHaptics.h"
#include "Settings/SettingsPopUpRow.h"
#include "Settings/SettingsShortcutRow.h"
#include "Settings/SettingsSwitchRow.h"
#include "Welcome/VeilCover.h"
#include "Welcome/Welcome.h"
#include "Welcome/WelcomeTriggers.h"
#include "Welcome/WelcomeVeil.h"
#include "Welcome/WelcomeWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corvane::SettingsChord;
using corvane::SettingsPanes;
using corvane::Welcome;

// Runs a whole Welcome on the test clock and checks what its owner hears, and when. The callbacks
// set in SetUp append to events in the order they run, while edits of the rows land as text in
// changes. A test shows the flow, acts through clicks, keys, close() or update(), then advances
// the clock by hand, because the clearing comes only with time. The state is read when the window
// is shown, so a test edits state before show() and hands a copy to update() afterwards.
constexpr std::uint64_t command = ns::modifierflag::command;
constexpr std::uint64_t option = ns::modifierflag::option;

class Flow : public panestest::PanesTest {
protected:
    // Tunables and display options are put back before the Welcome is made, so nothing left by an
    // earlier test reaches it. The callbacks are all in place before any show().
    void SetUp() override {
        PanesTest::SetUp();
        corvane::WelcomeVeil::forgetTunablesForTesting();
        corvane::DisplayOptions::standIn(corvane::DisplayOptions{});
        // Later expectations start from these values: the chord 49 with Option, the top right
        // corner, and a login switch that a click turns off.
        state.shortcut = corvane::HotKeyCombo{49, option};
        state.hotCorner = SettingsPanes::HotCorner::topRight;
        state.launchesAtLogin = true;
        // Returns a copy of state as it is at the moment of the call, which is how a later edit of
        // state reaches the next show().
        welcome = Welcome::make([this] { return state; });
        welcome->onChange = recorder();
        welcome->onRecording = [this](bool on) { events.push_back(on ? "recording" : "stopped"); };
        welcome->onRaised = [this](std::uint32_t d) { events.push_back("raised " + std::to_string(d)); };
        welcome->onOpen = [this] { events.push_back("open"); };
        welcome->onClosed = [this] { events.push_back("closed"); };
        welcome->onCleared = [this] { events.push_back("cleared"); };
    }
    // The Welcome goes first, and the main loop is run until idle while the display options and
    // the base fixture are still in place. Its callbacks hold this fixture, so work left over must
    // not outlive it.
    void TearDown() override {
        welcome.reset();
        dispatch::mainLoop().runUntilIdle();
        corvane::DisplayOptions::standIn(std::nullopt);
        corvane::WelcomeVeil::forgetTunablesForTesting();
        PanesTest::TearDown();
    }

    // Goes to whichever window is key, so the window meant to receive it must be in front.
    static void typeKey(std::string characters, std::uint64_t modifiers, std::uint16_t keyCode) {
        auto key = ns::Application::shared()->keyWindow();
        ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, characters, keyCode, key, modifiers));
    }
    // Valid only while the window is up: triggers() is null before the first show and again after
    // finishing, and this dereferences it.
    const corvane::WelcomeTriggers& triggers() const { return *welcome->triggers(); }
    // Takes a position in the pop-up's menu and chooses it as a user would, so the change is sent:
    // 0 is no corner, 1 top left, 3 bottom left.
    void chooseCorner(int item) {
        const auto control = triggers().corner()->control();
        control->choose(control->item(item));
    }

    corvane::test::TempHome home;
    SettingsPanes::State state;
    std::shared_ptr<Welcome> welcome;
    std::vector<std::string> events;
};

TEST_F(Flow, EveryWayOfFinishingEndsClosedOpenThenClearedAfterTheReveal) {
    struct Case {
        const char* name;
        std::function<void(Welcome&)> finish;
    };
    const std::vector<Case> cases{
        {"Get Started", [](Welcome& w) { w.window()->button()->performClick(); }},
        {"Return", [](Welcome&) { typeKey("\r", 0, 36); }},
        {"Escape", [](Welcome&) { typeKey("\x1b", 0, 53); }},
        {"Command-W", [](Welcome&) { typeKey("w", command, 13); }},
        {"close()", [](Welcome& w) { w.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One Welcome serves all the cases, so each pass after the first also proves that a
        // finished flow can be shown again and raises its veil again.
        events.clear();
        welcome->show(nullptr);
        ASSERT_EQ(ns::Application::shared()->keyWindow(), welcome->window());
        EXPECT_FALSE(welcome->isVeilHeld());
        clock.advance(0.5);
        c.finish(*welcome);
        // The clock has not moved since finishing, so closed and open come from within the call
        // itself.
        EXPECT_EQ(events, (std::vector<std::string>{"raised 1", "closed", "open"}));
        EXPECT_FALSE(welcome->window());
        EXPECT_FALSE(welcome->triggers());
        EXPECT_TRUE(welcome->isVeilHeld());
        // The veil is still there during the reveal but must let clicks through to what lies
        // below.
        EXPECT_TRUE(welcome->cover()->veil()->ignoresMouseEvents());
        clock.advance(0.7);
        EXPECT_EQ(events.size(), 3u);
        // Nothing new had come 0.7 s after finishing, and the clearing must have come by 0.9 s, so
        // these two steps bracket the length of the reveal.
        clock.advance(0.2);
        EXPECT_EQ(events, (std::vector<std::string>{"raised 1", "closed", "open", "cleared"}));
        EXPECT_FALSE(welcome->isVeilHeld());
    }
}

// The same titles as the settings' General pane, which the user may meet first.
TEST_F(Flow, TheTriggerRowsAndTheHotCornersChoicesAreTitledAsInTheSettings) {
    welcome->show(nullptr);
    EXPECT_EQ(triggers().shortcut()->title()->stringValue(), "Keyboard shortcut");
    EXPECT_EQ(triggers().corner()->title()->stringValue(), "Hot corner");
    EXPECT_EQ(triggers().login()->title()->stringValue(), "Launch at login");
    const auto corner = triggers().corner();
    std::vector<std::string> choices;
    // Each title is looked up by its menu position, so the order of the choices is checked along
    // with their words.
    for (const int item : corner->items()) choices.push_back(corner->control()->item(std::size_t(item))->title());
    EXPECT_EQ(choices, (std::vector<std::string>{"Off", "Top Left", "Top Right", "Bottom Left", "Bottom Right"}));
}

TEST_F(Flow, ClosingWhileRecordingStopsTheRecordingFirst) {
    welcome->show(nullptr);
    triggers().shortcut()->field()->startRecording();
    ASSERT_TRUE(triggers().shortcut()->isRecording());
    welcome->close();
    // The owner hears that recording stopped before it hears of the close, so by the time it acts
    // on closed or open no recording is still running.
    EXPECT_EQ(events, (std::vector<std::string>{"raised 1", "recording", "stopped", "closed", "open"}));
}

TEST_F(Flow, AnUpdateBeforeTheFirstShowChangesNothingAndTheShowReadsTheState) {
    SettingsPanes::State other = state;
    other.hotCorner = SettingsPanes::HotCorner::bottomRight;
    welcome->update(other);
    EXPECT_FALSE(welcome->window());
    EXPECT_FALSE(welcome->triggers());
    EXPECT_TRUE(changes.empty());

    // Differs from both SetUp and the update above. Selection 3 below therefore comes from reading
    // state at the show; the earlier update would have given bottom right.
    state.hotCorner = SettingsPanes::HotCorner::bottomLeft;
    state.launchesAtLogin = false;
    state.canLaunchAtLogin = false;
    state.hapticFeedback = false;
    welcome->show(nullptr);
    EXPECT_EQ(triggers().corner()->selection(), 3);
    EXPECT_FALSE(triggers().login()->isOn());
    EXPECT_FALSE(triggers().login()->isEnabled());
    // The haptics setting is shared by all the settings' controls and has no row here, yet showing
    // the window must still carry it over from the state.
    EXPECT_FALSE(corvane::SettingsHaptics::isOn());
    EXPECT_EQ(triggers().shortcut()->chord(), SettingsChord(49, option));
    EXPECT_EQ(triggers().groups().size(), 3u);
    EXPECT_EQ(triggers().groups()[0]->rows().size(), 2u);
    EXPECT_EQ(triggers().groups()[1]->rows(), triggers().dock()->rows());
    EXPECT_EQ(triggers().groups()[2]->rows().size(), 1u);
    // The window holds the very groups the triggers built, in the same order, so a row changed
    // through the triggers changes on screen.
    EXPECT_EQ(welcome->window()->groups(), triggers().groups());
}

TEST_F(Flow, AnUpdateWhileRecordingLeavesTheChordButUpdatesTheOtherRows) {
    welcome->show(nullptr);
    SettingsPanes::State next = state;
    next.shortcut = corvane::HotKeyCombo{0, command};
    next.hotCorner = std::nullopt;
    next.launchesAtLogin = false;
    next.canLaunchAtLogin = false;
    next.keepsInDock = true;
    triggers().shortcut()->field()->startRecording();
    welcome->update(next);
    // The update asked for key 0 with Command, but the chord stays as it was while the user is
    // recording; the rows below take their new values from the same update.
    EXPECT_EQ(triggers().shortcut()->chord(), SettingsChord(49, option));
    EXPECT_EQ(triggers().corner()->selection(), 0);
    EXPECT_FALSE(triggers().login()->isOn());
    EXPECT_FALSE(triggers().login()->isEnabled());
    EXPECT_TRUE(triggers().dock()->tileRow()->isOn());

    triggers().shortcut()->stopRecording();
    // The same state is sent again, and with the recording over its chord now gets through.
    welcome->update(next);
    EXPECT_EQ(triggers().shortcut()->chord(), SettingsChord(0, command));
    next.shortcut = std::nullopt;
    welcome->update(next);
    EXPECT_EQ(triggers().shortcut()->chord(), std::nullopt);
    // Updates come from the owner, so they must not be reported back to it as edits by the user.
    EXPECT_TRUE(changes.empty());
}

TEST_F(Flow, EachRowEditSendsItsChange) {
    welcome->show(nullptr);
    // The corner starts at top right and each choice differs from the one before, so each is a
    // real change.
    chooseCorner(0);
    chooseCorner(3);
    chooseCorner(1);
    triggers().login()->control()->performClick();
    triggers().shortcut()->commit(SettingsChord(40, command | ns::modifierflag::shift));
    triggers().shortcut()->commit(std::nullopt);
    triggers().dock()->tileRow()->control()->performClick();
    std::vector<std::string> expected{
        SettingsPanes::Change::hotCornerChoice(std::nullopt).text(),
        SettingsPanes::Change::hotCornerChoice(SettingsPanes::HotCorner::bottomLeft).text(),
        SettingsPanes::Change::hotCornerChoice(SettingsPanes::HotCorner::topLeft).text(),
        SettingsPanes::Change::toggle(SettingsPanes::Change::Kind::launchesAtLogin, false).text(),
        SettingsPanes::Change::shortcutChoice(corvane::HotKeyCombo{40, command | ns::modifierflag::shift}).text(),
        SettingsPanes::Change::shortcutChoice(std::nullopt).text(),
        SettingsPanes::Change::toggle(SettingsPanes::Change::Kind::keepsInDock, true).text(),
    };
    // Compares the whole list, so a change sent twice, missing or out of order fails as well as a
    // wrong value.
    EXPECT_EQ(changes, expected);
}

TEST_F(Flow, ShowingTwiceRaisesOnceAndKeepsTheWindowWhereItIs) {
    welcome->show(nullptr);
    const auto window = welcome->window();
    EXPECT_EQ(window->level(), corvane::WelcomeVeil::levelAbove());
    // Moved away from its placed position, so that a second show() that placed it again would be
    // noticed.
    window->setFrameOrigin({100, 120});
    welcome->show(nullptr);
    EXPECT_EQ(welcome->window(), window);
    EXPECT_EQ(window->frame().origin, cg::Point(100, 120));
    EXPECT_EQ(events, std::vector<std::string>{"raised 1"});
}

TEST_F(Flow, ShowingDuringTheClearingBuildsAFreshWindowOverTheSameVeil) {
    welcome->show(nullptr);
    clock.advance(0.5);
    // Holding the first window keeps it from being freed, so the new one cannot reuse its address
    // and the comparison below stays meaningful.
    const auto first = welcome->window();
    const auto veil = welcome->cover()->veil();
    welcome->close();
    // Well inside the reveal, which lasts more than 0.7 s, so the veil is still held and its
    // clearing still due.
    clock.advance(0.3);
    state.hotCorner = std::nullopt;
    welcome->show(nullptr);
    EXPECT_NE(welcome->window(), first);
    EXPECT_EQ(welcome->cover()->veil(), veil);
    EXPECT_EQ(triggers().corner()->selection(), 0);
    EXPECT_FALSE(welcome->isVeilHeld());
    // Long past the time when the first clearing was due. No "cleared" may appear, since the veil
    // belongs to the new window now.
    clock.advance(2);
    EXPECT_EQ(events, (std::vector<std::string>{"raised 1", "closed", "open", "raised 1"}));
}

TEST_F(Flow, WithoutAnyScreenTheWindowStillComesForwardAndFinishingClearsAtOnce) {
    ns::Screen::setScreens({});
    welcome->show(nullptr);
    EXPECT_TRUE(welcome->window()->isVisible());
    EXPECT_FALSE(welcome->cover()->veil());
    welcome->close();
    // Without a screen there is no veil, so neither raised nor open is heard, and cleared follows
    // the close without waiting for the clock.
    EXPECT_EQ(events, (std::vector<std::string>{"closed", "cleared"}));
    EXPECT_FALSE(welcome->isVeilHeld());
}

TEST_F(Flow, AGoneWelcomeDropsTheCallbacksOfItsWindow) {
    welcome->show(nullptr);
    // Weak, so that only the application can be what keeps the window alive once the Welcome is
    // gone.
    const std::weak_ptr<corvane::WelcomeWindow> window = welcome->window();
    welcome.reset();
    ASSERT_FALSE(window.expired());  // on screen, the application keeps it
    // Escape still reaches the window left on screen, but its close must not call into the
    // destroyed Welcome; events stays as it was.
    typeKey("\x1b", 0, 53);
    clock.advance(1);
    EXPECT_EQ(events, std::vector<std::string>{"raised 1"});
}

TEST_F(Flow, TurningTheDockTileOffShrinksTheWindowWithTheRowsFade) {
    struct Case { const char* name; bool reduceMotion; };
    for (const Case& c : std::vector<Case>{{"animated", false}, {"reduce motion", true}}) {
        SCOPED_TRACE(c.name);
        corvane::DisplayOptions o;
        o.reduceMotion = c.reduceMotion;
        corvane::DisplayOptions::standIn(o);
        state.keepsInDock = true;
        welcome->show(nullptr);
        const auto window = welcome->window();
        const cg::Rect before = window->frame();
        const auto& dock = *triggers().dock();
        cg::Float hidden = 0;
        // Starts after the tile row, which stays, and adds up the shown rows that depend on it,
        // measured at the cards' width of 400.
        for (std::size_t i = 1; i < dock.rows().size(); ++i)
            if (dock.rows()[i]->isShown()) hidden += dock.rows()[i]->height(400);
        // With nothing to hide, the frames before and after would be equal and the checks below
        // would prove nothing.
        ASSERT_GT(hidden, 0);
        dock.tileRow()->control()->performClick();
        // Screen coordinates run upwards, so keeping the top edge means raising the bottom. With
        // 40 points hidden, a window at y 100 and 700 high would go to y 140 and 660 high, its top
        // still at 800.
        const cg::Rect after(before.minX(), before.minY() + hidden, before.size.width, before.size.height - hidden);
        // Compares two truths: right after the click the window is at its final frame under
        // reduced motion, and not yet there otherwise.
        EXPECT_EQ(window->frame() == after, c.reduceMotion);
        clock.advance(0.1);
        if (!c.reduceMotion) {
            EXPECT_GT(window->frame().size.height, after.size.height);
            EXPECT_EQ(window->frame().maxY(), before.maxY());
        }
        clock.advance(0.3);
        EXPECT_EQ(window->frame(), after);
        welcome->close();
        // Lets the clearing finish, so the next case starts with a new veil and not in the middle
        // of this one's reveal.
        clock.advance(1);
    }
}

TEST_F(Flow, PictureOfTheWelcomeWindow) {
    // A plain indigo square stands in for the application's icon.
    auto icon = cg::Context::make(nullptr, 256, 256, 8, 1024, cg::ColorSpace::sRGB(), 8194);
    icon->setFillColor(0.3, 0.3, 0.85, 1);
    icon->fill(cg::Rect(24, 24, 208, 208));
    ns::Application::shared()->setApplicationIconImage(ns::Image::withCGImage(icon->makeImage(), {128, 128}));
    state.keepsInDock = true;
    welcome->show(nullptr);
    // Gives the window's appearance time to end before the picture is taken. The picture is only
    // written, not compared with another.
    clock.advance(1);
    ASSERT_TRUE(welcome->window()->writeSnapshotPNG(settingstest::picturePath("welcome-window.png")));
}

} // namespace
