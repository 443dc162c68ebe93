// The panes controller: the window it builds and its sidebar, badges kept across windows, which
// selections report, updates that report nothing, the reset-layout alert, the order of the
// callbacks around a close, and the shared shortcut and hot-corner rules.

#include "PanesFixture.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Button.h"
#include "AppKit/Event.h"
#include "AppKit/Screen.h"
#include "AppKit/TextView.h"
#include "Panes/DockIconRows.h"
#include "Settings/SettingsAppHeader.h"
#include "Settings/SettingsBadge.h"
#include "Settings/SettingsPaneView.h"
#include "Settings/SettingsSidebar.h"
#include "Settings/SettingsSwitchRow.h"

namespace {

using corvane::HotKeyCombo;
using corvane::SettingsChord;
using corvane::SettingsPanes;
using corvane::SettingsWindow;
using Verdict = corvane::SettingsShortcutRow::Verdict;
namespace flag = ns::modifierflag;

class Controller : public panestest::PanesTest {
protected:
    void SetUp() override {
        PanesTest::SetUp();
        ns::Alert::clearForTesting();
        ns::Alert::setScriptedButton(std::nullopt);
        makePanes();
    }
    void makePanes() {
        panes = SettingsPanes::make([this] { return state; }, [](long) { return SettingsPanes::OpeningPage{}; });
        panes->symbols = symbols;
        panes->onChange = recorder();
        panes->onShow = [this](const std::shared_ptr<SettingsWindow>& w) { events.push_back("shown " + w->selected()); };
        panes->onClosed = [this] { events.push_back("closed"); };
        panes->onRecording = [this](bool on) { events.push_back(on ? "recording" : "not recording"); };
    }
    void TearDown() override {
        if (panes) panes->close(true);
        panes.reset();
        ns::Alert::clearForTesting();
        ns::Alert::setScriptedButton(std::nullopt);
        PanesTest::TearDown();
    }
    void show(std::optional<std::string> pane = std::nullopt) { panes->show(pane, nullptr, nullptr); }
    const corvane::SettingsSidebar::Row& sidebarRow(const std::string& id) const {
        for (const auto& row : panes->window()->sidebar()->rows())
            if (row->item().id == id) return *row;
        throw std::runtime_error("no sidebar row " + id);
    }

    SettingsPanes::State state;
    std::shared_ptr<SettingsPanes> panes;
    std::vector<std::string> events;
};

TEST_F(Controller, TheWindowListsGeneralLaunchpadThenAboutAndAnEarlyBadgeShowsOnAbout) {
    panes->setBadge(1, "about", "An update is available");
    panes->setBadge(3, "launchpad", std::nullopt);
    panes->setBadge(0, "launchpad", std::nullopt);
    EXPECT_EQ(panes->window(), nullptr);
    // No pane, no screens: built for the main screen.
    show();
    ASSERT_NE(panes->window(), nullptr);
    EXPECT_EQ(panes->window()->order(), (std::vector<std::string>{"general", "launchpad", "about"}));
    EXPECT_EQ(panes->window()->selected(), "general");
    EXPECT_EQ(sidebarRow("about").badge()->count(), 1);
    EXPECT_FALSE(sidebarRow("about").badge()->isHidden());
    EXPECT_TRUE(sidebarRow("launchpad").badge()->isHidden());
    EXPECT_EQ(events, (std::vector<std::string>{"shown general"}));
    EXPECT_TRUE(changes.empty());

    // With a window, a badge shows at once.
    panes->setBadge(0, "about", std::nullopt);
    EXPECT_TRUE(sidebarRow("about").badge()->isHidden());
    EXPECT_EQ(panes->badges().at("about").count, 0);
}

TEST_F(Controller, ShowingAnotherPaneReportsItOnceAndTheSelectedOneNothing) {
    show();
    show("about");
    EXPECT_EQ(panes->window()->selected(), "about");
    show("about");
    show(std::nullopt);
    show("nowhere");
    EXPECT_EQ(changes, (std::vector<std::string>{"pane about"}));
    EXPECT_EQ(events, (std::vector<std::string>{"shown general", "shown about", "shown about", "shown about", "shown about"}));
}

TEST_F(Controller, TheStatesPaneSelectsOnBuildingAndAnEqualStateSendsNothing) {
    state.pane = "launchpad";
    state.hapticFeedback = false;
    show();
    EXPECT_EQ(panes->window()->selected(), "launchpad");
    EXPECT_FALSE(corvane::SettingsHaptics::isOn());
    panes->update(state);
    EXPECT_TRUE(changes.empty());

    // A new state moves the rows and still reports nothing.
    state.launchesAtLogin = true;
    state.hidesMenuBarIcon = true;
    state.keepsInDock = true;
    state.hapticFeedback = true;
    state.canLaunchAtLogin = false;
    panes->update(state);
    EXPECT_TRUE(panes->loginRow()->isOn());
    EXPECT_FALSE(panes->loginRow()->isEnabled());
    EXPECT_TRUE(panes->menuBarIconRow()->isOn());
    EXPECT_TRUE(panes->dockIconRows()->tileRow()->isOn());
    EXPECT_TRUE(corvane::SettingsHaptics::isOn());
    EXPECT_TRUE(changes.empty());
}

TEST_F(Controller, ASecondResetRequestWhileTheSheetIsUpIsIgnoredAndResetSendsOnce) {
    ns::Alert::setScriptedButton(0);  // "Reset"
    show();
    panes->confirmResetLayout();
    ASSERT_NE(ns::Sheets::attachedSheet(*panes->window()), nullptr);
    panes->confirmResetLayout();
    ASSERT_EQ(ns::Alert::shown().size(), 1u);
    const auto alert = ns::Alert::shown()[0];
    EXPECT_EQ(alert->messageText, "Reset Layout?");
    EXPECT_EQ(alert->informativeText, "Your Launchpad folders and page order will be removed. No apps will be deleted.");
    EXPECT_EQ(alert->buttons(), (std::vector<std::string>{"Reset", "Cancel"}));
    EXPECT_TRUE(alert->hasDestructiveAction(0));
    EXPECT_FALSE(alert->hasDestructiveAction(1));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(changes, (std::vector<std::string>{"resetLayout"}));

    // "Cancel" sends nothing; without a window the alert runs on its own.
    ns::Alert::setScriptedButton(1);
    panes->confirmResetLayout();
    dispatch::mainLoop().runUntilIdle();
    panes->close(false);
    panes->confirmResetLayout();
    EXPECT_EQ(changes, (std::vector<std::string>{"resetLayout"}));
    ns::Alert::setScriptedButton(0);
    panes->confirmResetLayout();
    EXPECT_EQ(changes, (std::vector<std::string>{"resetLayout", "resetLayout"}));
}

// Nothing resets until someone answers the alert: the sheet stays up across turns of the main
// loop, Escape ("Cancel") sends nothing, and a click on "Reset" or Return resets.
TEST_F(Controller, TheResetAlertResetsOnlyWhenResetIsPressed) {
    const auto press = [](const std::shared_ptr<ns::Window>& window, const char* characters, std::uint16_t keyCode) {
        ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, characters, keyCode, window));
    };
    show();
    panes->confirmResetLayout();
    dispatch::mainLoop().runUntilIdle();
    ASSERT_EQ(ns::Alert::shown().size(), 1u);
    const auto sheet = ns::Alert::shown()[0];
    EXPECT_EQ(ns::Sheets::attachedSheet(*panes->window()), sheet);
    EXPECT_TRUE(changes.empty());
    press(sheet->window(), "\x1b", 53);
    EXPECT_EQ(ns::Sheets::attachedSheet(*panes->window()), nullptr);
    EXPECT_TRUE(changes.empty());

    panes->confirmResetLayout();
    const auto reset = ns::Alert::shown().back()->buttonViews().at(0);
    ASSERT_EQ(reset->title(), "Reset");
    const cg::Rect r = reset->convertTo(reset->bounds(), nullptr);
    for (auto type : {ns::EventType::leftMouseDown, ns::EventType::leftMouseUp})
        ns::Application::shared()->sendEvent(ns::Event::mouse(type, {r.midX(), r.midY()}, reset->window()));
    EXPECT_EQ(changes, (std::vector<std::string>{"resetLayout"}));

    // Without a window the alert runs modally until Return comes.
    panes->close(true);
    dispatch::mainLoop().runUntilIdle();
    dispatch::main().async([&] { press(ns::Application::shared()->keyWindow(), "\r", 36); });
    panes->confirmResetLayout();
    EXPECT_EQ(changes, (std::vector<std::string>{"resetLayout", "resetLayout"}));
}

// The panes set no key-view links, so Tab's selectNextKeyView: follows the platform's geometric
// loop: each step goes down the window, or along the same line from leading to trailing (views
// in one place keep their tree order), and wraps round to the first after visiting every view once. (A Tab key that no view takes ends
// silently in the settings window's own keyDown, so the loop is driven by its action here.)
TEST_F(Controller, TabWalksTheGeneralPaneTopToBottomThenLeadingToTrailing) {
    ns::Application::shared()->setFullKeyboardAccessEnabled(true);
    struct KeyboardAccessOff {
        ~KeyboardAccessOff() { ns::Application::shared()->setFullKeyboardAccessEnabled(false); }
    } restore;
    show("general");
    const auto window = panes->window();
    window->makeKeyAndOrderFront();
    window->makeFirstResponder(nullptr);
    const auto focused = [&]() -> std::shared_ptr<ns::View> {
        auto v = std::dynamic_pointer_cast<ns::View>(window->firstResponder());
        if (auto editor = std::dynamic_pointer_cast<ns::TextView>(v); editor && editor->isFieldEditor()) return editor->superview();
        return v;
    };
    std::vector<std::shared_ptr<ns::View>> order;
    for (int i = 0; i < 100; ++i) {
        window->performAction("selectNextKeyView:", nullptr);
        const auto v = focused();
        ASSERT_TRUE(v) << "step " << i;
        if (!order.empty() && v == order.front()) break;
        ASSERT_EQ(std::count(order.begin(), order.end(), v), 0) << "step " << i;
        order.push_back(v);
    }
    ASSERT_GE(order.size(), 4u);
    for (std::size_t i = 1; i < order.size(); ++i) {
        const cg::Rect before = order[i - 1]->convertTo(order[i - 1]->bounds(), nullptr);
        const cg::Rect now = order[i]->convertTo(order[i]->bounds(), nullptr);
        EXPECT_TRUE(now.maxY() < before.maxY() || (now.maxY() == before.maxY() && now.minX() >= before.minX()))
            << "step " << i << ": " << now.minX() << "," << now.maxY() << " after " << before.minX() << "," << before.maxY();
    }
}

// While the reset alert is up, the main loop goes on (a sheet waits for its answer; a modal
// alert runs a nested loop): a second request there shows no second alert, and a window
// closed or a controller gone by the time the answer comes resets nothing.
TEST_F(Controller, TheResetAlertIsOneAtATimeAndNothingResetsAfterTeardown) {
    struct Case {
        const char* name;
        bool withWindow;
        // Runs while the alert is up.
        std::function<void()> meanwhile;
        std::size_t resets;
    };
    const std::vector<Case> cases{
        {"sheet, asked again", true, [this] { panes->confirmResetLayout(); }, 1},
        {"sheet, window closed", true, [this] { panes->window()->close(); }, 0},
        {"sheet, controller gone", true, [this] { panes.reset(); }, 0},
        {"modal, asked again", false, [this] { panes->confirmResetLayout(); }, 1},
        {"modal, window shown and asked again", false,
         [this] {
             show();
             panes->confirmResetLayout();
         },
         1},
        {"modal, controller gone", false, [this] { panes.reset(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (panes) panes->close(true);
        dispatch::mainLoop().runUntilIdle();
        makePanes();
        ns::Alert::clearForTesting();
        ns::Alert::setScriptedButton(0);  // "Reset"
        changes.clear();
        if (c.withWindow) show();
        // Queued before the request: a sheet's answer comes after it, and a modal alert's
        // nested loop runs it before its own answer.
        dispatch::main().async(c.meanwhile);
        panes->confirmResetLayout();
        dispatch::mainLoop().runUntilIdle();
        EXPECT_EQ(ns::Alert::shown().size(), 1u);
        EXPECT_EQ(changes.size(), c.resets);
        if (panes) {
            // The next request is answered again.
            changes.clear();
            panes->confirmResetLayout();
            dispatch::mainLoop().runUntilIdle();
            EXPECT_EQ(changes, (std::vector<std::string>{"resetLayout"}));
        }
    }
}

TEST_F(Controller, ClosingWhileTheShortcutRecordsStopsItBeforeOnClosedAndTheNextWindowIsFresh) {
    show();
    std::weak_ptr<SettingsWindow> first = panes->window();
    panes->shortcutRow()->field()->startRecording();
    ASSERT_TRUE(panes->shortcutRow()->isRecording());
    panes->window()->close();
    EXPECT_EQ(events, (std::vector<std::string>{"shown general", "recording", "not recording", "closed"}));
    EXPECT_EQ(panes->window(), nullptr);
    EXPECT_EQ(panes->shortcutRow(), nullptr);
    EXPECT_EQ(panes->dockIconRows(), nullptr);
    EXPECT_EQ(panes->openOnRow(), nullptr);
    EXPECT_TRUE(panes->openOnValues().empty());
    EXPECT_FALSE(panes->observesScreens());
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(first.expired());

    state.pane = "about";
    show();
    EXPECT_EQ(panes->window()->selected(), "about");
    EXPECT_NE(panes->loginRow(), nullptr);
    EXPECT_TRUE(panes->observesScreens());
}

TEST_F(Controller, AnImmediateCloseWithASheetUpEndsItHidesTheWindowAndTearsDownOnce) {
    show();
    const auto window = panes->window();
    panes->confirmResetLayout();
    ASSERT_NE(ns::Sheets::attachedSheet(*window), nullptr);
    panes->close(true);
    EXPECT_EQ(ns::Sheets::attachedSheet(*window), nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->animationBehavior(), 2);
    panes->close(true);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"shown general", "closed"}));
    EXPECT_TRUE(changes.empty());
}

TEST_F(Controller, TheAboutPaneShowsTheSuppliedHeaderAndMakesAPlainOneWithoutIt) {
    show();
    const auto about = [&] { return panes->window()->panes().back(); };
    EXPECT_EQ(about()->id(), "about");
    // Without a supplier the pane makes its own header; the links and the credit follow it.
    EXPECT_EQ(about()->groups().size(), 2u);
    panes->close(false);

    int asked = 0;
    std::shared_ptr<corvane::SettingsAppHeader> header;
    panes->aboutHeader = [&] {
        ++asked;
        header = corvane::SettingsAppHeader::make(std::make_shared<ns::View>(), "Corvane", "1.4 (212)", {});
        return header;
    };
    show("about");
    EXPECT_EQ(asked, 1);
    ASSERT_NE(header, nullptr);
    bool inside = false;
    for (auto v = header->superview(); v && !inside; v = v->superview()) inside = v == about();
    EXPECT_TRUE(inside);
}

TEST_F(Controller, AControlOfAGoneControllerDoesNothing) {
    show();
    const auto login = panes->loginRow();
    const auto window = panes->window();
    window->onClose = nullptr;
    panes.reset();
    login->control()->performClick();
    EXPECT_TRUE(changes.empty());
}

TEST_F(Controller, TypedChordsAreBeepedTakenOrRefusedByTheConflictRules) {
    const auto rules = [](std::uint32_t key, std::uint64_t mods) {
        const auto message = HotKeyCombo::conflictMessage(key, mods);
        return message ? Verdict::refuse(*message) : Verdict::take();
    };
    struct Case {
        const char* name;
        std::uint16_t key;
        std::uint64_t mods;
        Verdict expected;
    };
    const std::vector<Case> cases{
        {"Shift-A beeps", 0, flag::shift, Verdict::beep()},
        {"A alone beeps", 0, 0, Verdict::beep()},
        {"Space alone beeps", 49, 0, Verdict::beep()},
        {"Control-Option-Space by the rules", 49, flag::control | flag::option, rules(49, flag::control | flag::option)},
        {"F5 alone by the rules", 96, 0, rules(96, 0)},
        {"Shift-F5 by the rules", 96, flag::shift, rules(96, flag::shift)},
        {"Command-Q is refused", 12, flag::command, rules(12, flag::command)},
        // Caps Lock and the function flag are not part of a chord.
        {"Caps Lock-A still beeps", 0, flag::capsLock, Verdict::beep()},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsPanes::judgeShortcut(SettingsChord(c.key, c.mods)), c.expected) << c.name;
    EXPECT_EQ(rules(12, flag::command).kind, Verdict::Kind::refuse);
    EXPECT_EQ(SettingsPanes::describeShortcut(SettingsChord(49, flag::option)), HotKeyCombo::displayText(49, flag::option));
}

TEST_F(Controller, RawValuesTitlesAndTheHotCornerIndexFollowTheOrders) {
    EXPECT_EQ(SettingsPanes::hotCornerIndex(std::nullopt), 0);
    for (std::size_t i = 0; i < SettingsPanes::hotCornerOrder.size(); ++i) {
        const auto corner = SettingsPanes::hotCornerOrder[i];
        EXPECT_EQ(SettingsPanes::hotCornerIndex(corner), int(i) + 1);
        EXPECT_EQ(SettingsPanes::hotCorner(SettingsPanes::rawValue(corner)), corner);
    }
    for (const auto icon : SettingsPanes::dockIconOrder) EXPECT_EQ(SettingsPanes::dockIcon(SettingsPanes::rawValue(icon)), icon);
    EXPECT_EQ(SettingsPanes::dockIcon("Native"), std::nullopt);
    EXPECT_EQ(SettingsPanes::hotCorner(""), std::nullopt);
    EXPECT_EQ(SettingsPanes::title(SettingsPanes::HotCorner::bottomRight), "Bottom Right");
    EXPECT_EQ(SettingsPanes::title(SettingsPanes::DockIcon::corvane), "Corvane");
    // A display is equal by both strings.
    using OpenOn = SettingsPanes::OpenOn;
    EXPECT_EQ(OpenOn::display("u", "a"), OpenOn::display("u", "a"));
    EXPECT_NE(OpenOn::display("u", "a"), OpenOn::display("u", "b"));
    EXPECT_NE(OpenOn::dock(), OpenOn::main());
}

} // namespace
