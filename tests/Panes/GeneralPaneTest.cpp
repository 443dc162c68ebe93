// The General pane: what each control reports, the idle close with its choices and Low Power
// Mode, the system's own pinch, the shortcut row, the locked login switch, the notices' words
// and a picture of the pane.

#include "PanesFixture.h"

#include "AppKit/MenuItem.h"
#include "AppKit/PopUpButton.h"
#include "AppKit/Switch.h"
#include "IOKit/Power.h"
#include "Panes/DockIconRows.h"
#include "Settings/SettingsInfoButton.h"
#include "Settings/SettingsPaneView.h"
#include "Settings/SettingsPopUpRow.h"
#include "Settings/SettingsSwitchRow.h"
#include "WayIn/SystemPinch.h"

#include <cmath>
#include <limits>

namespace {

using corvane::SettingsChord;
using corvane::SettingsPanes;
using corvane::SettingsPopUpRow;
using corvane::SettingsWindow;
namespace flag = ns::modifierflag;

// The panes read `state` through a closure when they open; a test that changes it afterwards must
// hand it over with update(). Edits made through the controls come back as strings in `changes`,
// in the order they were made.
class General : public panestest::PanesTest {
protected:
    void SetUp() override {
        PanesTest::SetUp();
        // An internal battery is faked before the panes are made, so notices that depend on it
        // read alike on every machine; the battery tests below replace it.
        io::testing::setPowerSources(std::vector<ns::Value::Dictionary>{{{"Type", ns::Value("InternalBattery")}}});
        panes = SettingsPanes::make([this] { return state; }, [](long) { return SettingsPanes::OpeningPage{}; });
        panes->symbols = symbols;
        panes->onChange = recorder();
    }
    void TearDown() override {
        // The panes' closure points at this fixture, so they are closed and released before it
        // goes. The check covers a SetUp that failed before making them.
        if (panes) panes->close(true);
        panes.reset();
        io::testing::resetPower();
        PanesTest::TearDown();
    }
    void show() { panes->show(std::nullopt, nullptr, nullptr); }
    static void choose(const SettingsPopUpRow& row, int choice) {
        const auto control = row.control();
        // items() turns a choice's number into its index in the menu, so a test counts choices
        // without regard to how the menu is laid out.
        control->choose(control->item(std::size_t(row.items()[std::size_t(choice)])));
    }

    SettingsPanes::State state;
    std::shared_ptr<SettingsPanes> panes;
};

TEST_F(General, EachControlReportsItsOwnChange) {
    show();
    panes->loginRow()->control()->performClick();
    panes->menuBarIconRow()->control()->performClick();
    choose(*panes->closeRow(), 4);
    choose(*panes->closeRow(), 0);
    choose(*panes->cornerRow(), 2);
    choose(*panes->cornerRow(), 0);
    panes->pinchRow()->control()->performClick();
    panes->dockIconRows()->tileRow()->control()->performClick();
    choose(*panes->openOnRow(), 2);
    // An index beyond the values sends nothing.
    panes->openOnRow()->onChange(int(panes->openOnValues().size()));
    // Nine edits, nine reports; the call past the last value adds none. Each switch starts off, so
    // one click sends true, and choice 0 sends nil for the close and the corner.
    EXPECT_EQ(changes, (std::vector<std::string>{"launchesAtLogin true", "hidesMenuBarIcon true", "closesAfter 120",
                                                  "closesAfter nil", "hotCorner topRight", "hotCorner nil",
                                                  "trackpadPinch true", "keepsInDock true", "openOn main"}));
    const auto& pane = panes->window()->panes().front();
    EXPECT_EQ(pane->id(), "general");
    EXPECT_EQ(pane->groups().size(), 4u);
}

// Every choice of the two pop-ups sends its own value; an index past them sends nothing.
TEST_F(General, EachCloseAndHotCornerChoiceSendsItsValue) {
    show();
    for (int n = 0; n < 7; ++n) choose(*panes->closeRow(), n);
    // The choices are numbered 0 to 6, so 7 is the first index past them. The menu has no such
    // choice to pick, so the handler is called directly.
    panes->closeRow()->onChange(7);
    for (int n = 0; n < 5; ++n) choose(*panes->cornerRow(), n);
    panes->cornerRow()->onChange(5);
    EXPECT_EQ(changes, (std::vector<std::string>{"closesAfter nil", "closesAfter 15", "closesAfter 30", "closesAfter 60",
                                                  "closesAfter 120", "closesAfter 300", "closesAfter 600",
                                                  "hotCorner nil", "hotCorner topLeft",
                                                  "hotCorner topRight", "hotCorner bottomLeft", "hotCorner bottomRight"}));
}

TEST_F(General, TheRowsAndTheHotCornersChoicesAreTitledAsTheUserReadsThem) {
    show();
    const std::vector<std::pair<std::shared_ptr<ns::TextField>, std::string>> rows = {
        {panes->loginRow()->title(), "Launch at login"},
        {panes->menuBarIconRow()->title(), "Hide menu bar icon"},
        {panes->openOnRow()->title(), "Open on"},
        {panes->closeRow()->title(), "Close when inactive"},
        {panes->shortcutRow()->title(), "Keyboard shortcut"},
        {panes->cornerRow()->title(), "Hot corner"},
        {panes->pinchRow()->title(), "Pinch with thumb and three fingers"},
    };
    for (const auto& [title, expected] : rows) EXPECT_EQ(title->stringValue(), expected);
    const auto corners = panes->cornerRow();
    std::vector<std::string> choices;
    for (const int item : corners->items()) choices.push_back(corners->control()->item(std::size_t(item))->title());
    EXPECT_EQ(choices, (std::vector<std::string>{"Off", "Top Left", "Top Right", "Bottom Left", "Bottom Right"}));
}

TEST_F(General, TheCloseChoicesAndTheNearestChoiceOfADuration) {
    EXPECT_EQ(SettingsPanes::closeTitles(), (std::vector<std::string>{"Never", "For 15 seconds", "For 30 seconds", "For 1 minute",
                                                                       "For 2 minutes", "For 5 minutes", "For 10 minutes"}));
    struct Case {
        std::optional<double> seconds;
        int index;
    };
    // 100 lies 20 from 120 and 40 from 60, so it gives index 4. A tie goes to the shorter time: 90
    // is 30 from both 60 and 120 and gives 3. A duration above zero does not become Never, however
    // short: 1 gives 15 seconds. Zero, negative, absent and NaN all give Never.
    const std::vector<Case> cases{
        {100, 4}, {90, 3}, {450, 5}, {45, 2}, {15, 1}, {22.5, 1}, {600, 6}, {100000, 6}, {1, 1},
        {0, 0}, {-30, 0}, {std::nullopt, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsPanes::closeChoiceIndex(c.seconds), c.index) << (c.seconds ? std::to_string(*c.seconds) : "nil");
}

TEST_F(General, LowPowerModeShowsThirtySecondsDisabledWithItsNoticeUntilItEnds) {
    state.closesAfter = std::nullopt;
    state.lowPowerMode = true;
    show();
    const auto row = panes->closeRow();
    // Low Power Mode caps the time shown at 30 seconds: Never and 600 both show index 2, while 15
    // is already shorter and keeps index 1.
    EXPECT_EQ(row->selection(), 2);
    EXPECT_FALSE(row->isEnabled());
    ASSERT_NE(row->blockedButton(), nullptr);

    state.closesAfter = 15;
    panes->update(state);
    EXPECT_EQ(row->selection(), 1);
    state.closesAfter = 600;
    panes->update(state);
    EXPECT_EQ(row->selection(), 2);

    state.closesAfter = std::nullopt;
    state.lowPowerMode = false;
    panes->update(state);
    // The cap changes only what is shown; with the mode off the row follows closesAfter again,
    // here nil, which is Never.
    EXPECT_EQ(row->selection(), 0);
    EXPECT_TRUE(row->isEnabled());
    EXPECT_EQ(row->blockedButton(), nullptr);
    EXPECT_TRUE(changes.empty());
}

TEST_F(General, TheSystemsPinchBlocksOursWithItsNoticeAndSendsNothing) {
    state.systemPinch = true;
    state.trackpadPinch = true;
    show();
    const auto row = panes->pinchRow();
    // The stored setting is on, but the switch shows off because the system's pinch wins while it
    // is enabled.
    EXPECT_FALSE(row->isOn());
    EXPECT_FALSE(row->isEnabled());
    ASSERT_TRUE(row->info());
    EXPECT_EQ(row->info()->text, "macOS already uses this pinch. To use it for Corvane, turn off \u201c" + corvane::SystemPinch::name() +
                                     "\u201d under More Gestures in Trackpad settings.");
    EXPECT_EQ(row->info()->symbol, "hand.raised.slash.fill");
    row->control()->performClick();
    EXPECT_TRUE(changes.empty());

    state.systemPinch = false;
    panes->update(state);
    // trackpadPinch stayed true throughout, so the switch comes back on without a click or a
    // report.
    EXPECT_TRUE(row->isOn());
    EXPECT_TRUE(row->isEnabled());
    EXPECT_FALSE(row->info());
    EXPECT_TRUE(changes.empty());
}

TEST_F(General, ARecordedOptionSpaceSendsKeyCode49WithOptionAndClearingSendsNil) {
    show();
    const auto row = panes->shortcutRow();
    row->field()->startRecording();
    ASSERT_TRUE(row->isRecording());
    // Key code 49 is Space. Caps Lock is added to show that it is dropped: the chord reported has
    // the Option flag alone.
    ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, " ", 49, panes->window(), flag::option | flag::capsLock));
    EXPECT_FALSE(row->isRecording());
    row->commit(std::nullopt);
    EXPECT_EQ(changes, (std::vector<std::string>{"shortcut 49/" + std::to_string(flag::option), "shortcut nil"}));
}

TEST_F(General, ARecordingRowKeepsItsChordThroughAnUpdate) {
    state.shortcut = corvane::HotKeyCombo::optionSpace;
    show();
    const auto row = panes->shortcutRow();
    row->field()->startRecording();
    state.shortcut = corvane::HotKeyCombo{0, flag::command | flag::shift};
    panes->update(state);
    EXPECT_EQ(row->chord(), SettingsChord(49, flag::option));
    row->stopRecording();
    // The state is handed over again here: the row is expected to follow it only once recording
    // has stopped.
    panes->update(state);
    EXPECT_EQ(row->chord(), SettingsChord(0, flag::command | flag::shift));
    state.shortcut = std::nullopt;
    panes->update(state);
    EXPECT_EQ(row->chord(), std::nullopt);
    EXPECT_TRUE(changes.empty());
}

TEST_F(General, WithoutLoginItemControlTheLoginSwitchShowsTheStateButIsLocked) {
    state.launchesAtLogin = true;
    state.canLaunchAtLogin = false;
    show();
    const auto row = panes->loginRow();
    // The switch shows launchesAtLogin as it is even when it cannot be changed; locking it must
    // not turn it off.
    EXPECT_TRUE(row->isOn());
    EXPECT_FALSE(row->isEnabled());
    row->control()->performClick();
    EXPECT_TRUE(row->isOn());
    EXPECT_TRUE(changes.empty());
}

TEST_F(General, WithoutAnInternalBatteryTheLowPowerNoticePointsAtEnergySettings) {
    // Replaces the battery that SetUp faked. A UPS is a power source but no internal battery, so
    // this stands for a desktop.
    io::testing::setPowerSources(std::vector<ns::Value::Dictionary>{{{"Type", ns::Value("UPS")}}});
    const auto& notice = SettingsPanes::lowPowerCloseNotice();
    const std::string ending = "turn off Low Power Mode in Energy settings.";
    // Without this check a shorter text would make the subtraction below wrap around, and substr
    // would throw.
    ASSERT_GE(notice.text.size(), ending.size());
    EXPECT_EQ(notice.text.substr(notice.text.size() - ending.size()), ending);
    ASSERT_TRUE(notice.link);
    EXPECT_EQ(notice.link->words, "Energy settings");
    EXPECT_EQ(notice.symbol, "battery.25percent");
    notice.link->action();
    ASSERT_EQ(ns::Workspace::shared()->openedURLs().size(), 1u);
    EXPECT_EQ(ns::Workspace::shared()->openedURLs()[0], SettingsPanes::batterySettingsURL());
}

TEST_F(General, TheBatteryIsAPowerSourceOfTypeInternalBattery) {
    using Sources = std::optional<std::vector<ns::Value::Dictionary>>;
    // An absent list and an empty one are different cases: the first stands for a system that
    // gives no power information, the second for one with no sources.
    struct Case {
        const char* name;
        Sources sources;
        bool battery;
    };
    const std::vector<Case> cases{
        {"no power management", std::nullopt, false},
        {"a desktop", std::vector<ns::Value::Dictionary>{}, false},
        {"a UPS", std::vector<ns::Value::Dictionary>{{{"Type", ns::Value("UPS")}}}, false},
        {"a type that is no text", std::vector<ns::Value::Dictionary>{{{"Type", ns::Value(std::int64_t{1})}}}, false},
        {"a source without a type", std::vector<ns::Value::Dictionary>{{{"Name", ns::Value("InternalBattery")}}}, false},
        {"a laptop", std::vector<ns::Value::Dictionary>{{{"Type", ns::Value("UPS")}}, {{"Type", ns::Value("InternalBattery")}}}, true},
    };
    for (const auto& c : cases) {
        // The sources change on each pass, so readInternalBattery() has to read them anew on each
        // call. In the laptop row the UPS comes first, so the search must go beyond the first
        // source.
        io::testing::setPowerSources(c.sources);
        EXPECT_EQ(SettingsPanes::readInternalBattery(), c.battery) << c.name;
    }
}

TEST_F(General, PicturesOfTheGeneralPaneAndTheWindow) {
    // The state is filled before show(), because the panes read it as they open. Low Power Mode is
    // on so that the picture has the disabled close row and its notice.
    state.keepsInDock = true;
    state.dockIcon = SettingsPanes::DockIcon::native;
    state.shortcut = corvane::HotKeyCombo::optionSpace;
    state.hotCorner = SettingsPanes::HotCorner::bottomLeft;
    state.lowPowerMode = true;
    panes->setBadge(1, "about", "An update is available");
    show();
    const auto& rows = panes->dockIconRows()->icons();
    // Styles 1 and 2 land later, in two variants each; a picture taken sooner could lack them.
    // Style 0 is ready-made and needs no wait.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return rows[1]->pictures().size() == 2 && rows[2]->pictures().size() == 2; }, 30));
    dispatch::mainLoop().runUntilIdle();
    // The test checks that a picture can be written, not how it looks.
    EXPECT_TRUE(panes->window()->writeSnapshotPNG(settingstest::picturePath("panes-general.png")));
    panes->show("about", nullptr, nullptr);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(panes->window()->writeSnapshotPNG(settingstest::picturePath("panes-window-about.png")));
}

} // namespace
