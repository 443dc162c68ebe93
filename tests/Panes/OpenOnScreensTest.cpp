// The "Open on" menu: its sections and pictures for a notched laptop and an external display,
// a chosen display that is unplugged or renamed, the fixed choices, screen changes while the
// window is open, and the pictures of a display's kind.

#include "PanesFixture.h"

#include "AppKit/Image.h"
#include "AppKit/MenuItem.h"
#include "AppKit/PopUpButton.h"
#include "AppKit/Screen.h"
#include "IOKit/Power.h"
#include "Platform/ScreenIdentity.h"
#include "Settings/SettingsPopUpRow.h"
#include "Settings/SettingsSwitchRow.h"

namespace {

using corvane::SettingsPanes;
using OpenOn = SettingsPanes::OpenOn;
using Sections = std::vector<std::vector<std::string>>;

// Gives each test a battery-powered laptop with an external display beside it, and the UUIDs of
// both. A test sets state and calls show(), then changes the screens and runs the main loop for
// the open menu to follow.
class OpenOnMenu : public panestest::PanesTest {
protected:
    void SetUp() override {
        PanesTest::SetUp();
        // A built-in screen alone does not tell a laptop from an all-in-one desktop; the battery
        // does, and the menu's pictures depend on it.
        io::testing::setPowerSources(std::vector<ns::Value::Dictionary>{{{"Type", ns::Value("InternalBattery")}}});
        external.displayID = 2;
        external.frame = {1512, 0, 1920, 1080};
        external.backingScaleFactor = 1;
        external.localizedName = "Studio Display";
        external.safeAreaInsets = {};
        external.dockHeight = 0;
        external.builtIn = false;
        // The screens must be in place before the lookups below, which find a display by its ID
        // among them. Both UUIDs are dereferenced unchecked, so each of the two displays must have
        // one.
        ns::Screen::setScreens({laptop, external});
        externalUUID = *corvane::displayUUID(*ns::Screen::withDisplayID(2));
        laptopUUID = *corvane::displayUUID(*ns::Screen::withDisplayID(1));
        panes = SettingsPanes::make([this] { return state; }, [](long) { return SettingsPanes::OpeningPage{}; });
        panes->symbols = symbols;
        panes->onChange = recorder();
    }
    void TearDown() override {
        if (panes) panes->close(true);
        panes.reset();
        io::testing::resetPower();
        PanesTest::TearDown();
    }
    // Names no pane and does not run the main loop, so a test that changes the screens afterwards
    // runs it itself.
    void show() { panes->show(std::nullopt, nullptr, nullptr); }
    // The symbol shown by each item of the row's menu, by section.
    Sections images() const {
        const auto row = panes->openOnRow();
        Sections out;
        // Counts across all sections without starting again. With sections of 2, 1 and 2 items,
        // the third section begins at choice 3.
        std::size_t choice = 0;
        for (const auto& section : row->sections()) {
            auto& names = out.emplace_back();
            for (std::size_t i = 0; i < section.size(); ++i, ++choice) {
                // items() turns a choice's number into its place in the menu, which need not be
                // the same number. An item without a picture is listed as "-".
                const auto image = row->control()->item(std::size_t(row->items()[choice]))->image();
                names.push_back(image ? image->symbolName() : "-");
            }
        }
        return out;
    }

    // Starts as the default built-in display, which has display ID 1. The tests pass it to
    // setScreens alone or with the external one.
    ns::Screen::Description laptop = ns::Screen::defaultBuiltIn();
    ns::Screen::Description external;
    std::string externalUUID, laptopUUID;
    SettingsPanes::State state;
    std::shared_ptr<SettingsPanes> panes;
};

TEST_F(OpenOnMenu, ALaptopAndAnExternalDisplayMakeThreeSectionsWithTheChosenDisplaySelected) {
    state.openOn = OpenOn::display(externalUUID, "Studio Display");
    show();
    const auto row = panes->openOnRow();
    EXPECT_EQ(row->sections(), (Sections{{"Screen with pointer", "Screen with Dock"}, {"Main display"},
                                         {"Built-in Retina Display", "Studio Display"}}));
    EXPECT_EQ(images(), (Sections{{"display.pointer", "display.dock"}, {"display"}, {"macbook", "display"}}));
    // Choices are numbered through the sections: pointer 0, Dock 1, main 2, built-in 3, Studio
    // Display 4.
    EXPECT_EQ(row->selection(), 4);
    // The values run parallel to the numbered choices, so the selected number also finds the value
    // to report.
    EXPECT_EQ(panes->openOnValues(), (std::vector<OpenOn>{OpenOn::pointer(), OpenOn::dock(), OpenOn::main(),
                                                           OpenOn::display(laptopUUID, "Built-in Retina Display"),
                                                           OpenOn::display(externalUUID, "Studio Display")}));

    const auto control = row->control();
    // Chooses through the menu control, so the row has to turn the menu's place back into choice 3
    // before it reports. The report carries both the UUID and the name.
    control->choose(control->item(std::size_t(row->items()[3])));
    EXPECT_EQ(changes, (std::vector<std::string>{"openOn display " + laptopUUID + " Built-in Retina Display"}));
}

TEST_F(OpenOnMenu, AnUnpluggedChoiceStaysSelectedAsNotConnected) {
    state.openOn = OpenOn::display(externalUUID, "Studio Display");
    show();
    ns::Screen::setScreens({laptop});
    dispatch::mainLoop().runUntilIdle();
    const auto row = panes->openOnRow();
    // The display is gone from the screens, so its name can only come from the stored choice. The
    // suffix tells the user why it cannot be used now.
    EXPECT_EQ(row->sections()[2], (std::vector<std::string>{"Built-in Retina Display", "Studio Display (not connected)"}));
    // With no screen to describe its kind, an unplugged display gets the plain picture.
    EXPECT_EQ(images()[2], (std::vector<std::string>{"macbook", "display"}));
    EXPECT_EQ(row->selection(), 4);
    // Two displays are equal only when UUID and name both match, so this also shows that "(not
    // connected)" is part of the title and never of the value.
    EXPECT_EQ(panes->openOnValues().back(), state.openOn);
    // Unplugging must not report a change, or the user's choice would be lost before the display
    // comes back.
    EXPECT_TRUE(changes.empty());
}

TEST_F(OpenOnMenu, TheChoiceFollowsTheStateByUUIDAndTheFixedItemsByPlace) {
    // The screens are passed in directly, so the cases need no window and do not depend on the
    // displays set up by the fixture.
    const std::vector<SettingsPanes::ConnectedScreen> screens{{laptopUUID, "Built-in Retina Display"}, {externalUUID, "Studio Display"}};
    struct Case {
        const char* name;
        OpenOn current;
        int selected;
        std::vector<std::string> displays;
    };
    // The renamed display matches the second screen by UUID, so it is choice 3 + 1 = 4 and shows
    // the screen's present name. "GONE" matches neither screen, so an item is added after both, at
    // 3 + 2 = 5.
    const std::vector<Case> cases{
        {"pointer", OpenOn::pointer(), 0, {"Built-in Retina Display", "Studio Display"}},
        {"dock", OpenOn::dock(), 1, {"Built-in Retina Display", "Studio Display"}},
        {"main", OpenOn::main(), 2, {"Built-in Retina Display", "Studio Display"}},
        {"renamed display", OpenOn::display(externalUUID, "Old Name"), 4, {"Built-in Retina Display", "Studio Display"}},
        {"gone display", OpenOn::display("GONE", "Projector"), 5, {"Built-in Retina Display", "Studio Display", "Projector (not connected)"}},
    };
    for (const auto& c : cases) {
        const auto choices = SettingsPanes::openOnChoices(c.current, screens);
        EXPECT_EQ(choices.selected, c.selected) << c.name;
        ASSERT_EQ(choices.titles.size(), 3u) << c.name;
        EXPECT_EQ(choices.titles[2], c.displays) << c.name;
        // Three fixed choices come before the displays, and an added unplugged display counts as
        // one of them.
        EXPECT_EQ(choices.values.size(), 3 + c.displays.size()) << c.name;
    }
    // No screens at all: the fixed items remain.
    EXPECT_EQ(SettingsPanes::openOnChoices(OpenOn::main(), {}).titles,
              (Sections{{"Screen with pointer", "Screen with Dock"}, {"Main display"}, {}}));
}

TEST_F(OpenOnMenu, ANewDisplayAddsItsItemWithoutRebuildingTheWindowAndEqualTitlesOnlyReselect) {
    ns::Screen::setScreens({laptop});
    state.openOn = OpenOn::main();
    show();
    // The window and two rows are kept to compare by identity after the screens change; a rebuilt
    // window would have new ones.
    const auto window = panes->window();
    const auto login = panes->loginRow();
    const auto row = panes->openOnRow();
    EXPECT_EQ(row->sections()[2], (std::vector<std::string>{"Built-in Retina Display"}));

    ns::Screen::setScreens({laptop, external});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(row->sections()[2], (std::vector<std::string>{"Built-in Retina Display", "Studio Display"}));
    EXPECT_EQ(panes->window(), window);
    EXPECT_EQ(panes->loginRow(), login);
    EXPECT_EQ(panes->openOnRow(), row);
    // The new display is added at the end, as choice 4, so the main display keeps its number 2.
    EXPECT_EQ(row->selection(), 2);

    // Same titles, another choice: the menu's items stay, only the selection moves.
    const auto firstItem = row->control()->item(0);
    // No update() follows. The screen change alone makes the menu read the state again, even
    // though the same two displays are set.
    state.openOn = OpenOn::dock();
    ns::Screen::setScreens({laptop, external});
    dispatch::mainLoop().runUntilIdle();
    // The same first item shows that the menu was not filled again, which would disturb it if it
    // were open.
    EXPECT_EQ(row->control()->item(0), firstItem);
    EXPECT_EQ(row->selection(), 1);
    EXPECT_TRUE(changes.empty());

    // After the window closes, screen changes reach nothing.
    panes->close(false);
    ns::Screen::setScreens({laptop});
    dispatch::mainLoop().runUntilIdle();
    // Closing empties the values, and the screen change that follows must not fill them again.
    EXPECT_TRUE(panes->openOnValues().empty());
}

TEST_F(OpenOnMenu, ADisplaysPictureFollowsItsKindWithSubstitutesForMissingSymbols) {
    using Screen = SettingsPanes::OpenOnScreen;
    struct Case {
        const char* name;
        std::optional<Screen> screen;
        bool battery;
        const char* symbol;
    };
    // The screen {true, false} appears twice: without a battery it is a desktop, with one an older
    // laptop. The external display stays "display" although a battery is present.
    const std::vector<Case> cases{
        {"not connected", std::nullopt, true, "display"},
        {"external", Screen{false, false}, true, "display"},
        {"all-in-one desktop", Screen{true, false}, false, "desktopcomputer"},
        {"notched laptop", Screen{true, true}, true, "macbook"},
        {"older laptop", Screen{true, false}, true, "macbook.gen1"},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsPanes::displaySymbol(c.screen, c.battery), c.symbol) << c.name;

    // Makes a test for symbol names that behaves like a system lacking some of them. The set is
    // captured by copy because the returned function outlives this call.
    const auto without = [](std::set<std::string> missing) {
        return [missing](const std::string& n) { return !missing.contains(n) && ns::Image::isKnownSymbol(n); };
    };
    EXPECT_EQ(SettingsPanes::systemImage("desktopcomputer", without({"desktopcomputer"}))->symbolName(), "display");
    EXPECT_EQ(SettingsPanes::systemImage("macbook.gen1", without({"macbook.gen1"}))->symbolName(), "laptopcomputer");
    // With the substitute missing as well the result is null, so a laptop does not end up with the
    // plain display picture.
    EXPECT_EQ(SettingsPanes::systemImage("macbook", without({"macbook", "laptopcomputer"})), nullptr);
    EXPECT_EQ(SettingsPanes::systemImage("display", without({"display"})), nullptr);
    EXPECT_EQ(SettingsPanes::systemImage("macbook")->symbolName(), "macbook");

    // Without a symbols bundle the pointer and Dock items have no picture.
    const auto choices = SettingsPanes::openOnChoices(OpenOn::pointer(), {});
    // The null argument stands in place of the symbols bundle. The main display's picture comes
    // from the system, so it is still there. With no screens the last section is empty, and only
    // the first two are read below.
    const auto items = SettingsPanes::openOnItems(choices.titles, choices.values, nullptr, {}, true);
    EXPECT_EQ(items[0][0].image, nullptr);
    EXPECT_EQ(items[0][1].image, nullptr);
    ASSERT_NE(items[1][0].image, nullptr);
}

} // namespace
