/*
 * Holds the settings controller, the text forms of its choices, and the rules for accepting a
 * shortcut. The window is built on demand from a freshly read state, and user edits leave as
 * Change values through report(). States pushed in by the host travel through update() to
 * whichever rows exist. Closing the window leads through its `onClose` to teardown(), which drops
 * the rows and the screen observer, so the next show() starts again from a new state. Badges and
 * the two state sources outlive the window. Callbacks hold the controller weakly, since it owns
 * the window that owns them.
 */
#include "Panes/SettingsPanes.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Event.h"
#include "AppKit/Screen.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Panes/DockIconRows.h"
#include "Settings/SettingsHaptics.h"
#include "Settings/SettingsSwitchRow.h"

#include <sstream>

namespace corvane {

namespace {

// NSWindowAnimationBehaviorNone.
constexpr std::int64_t noAnimation = 2;

} // namespace

std::string_view SettingsPanes::rawValue(DockIcon icon) {
    switch (icon) {
    case DockIcon::traditional: return "traditional";
    case DockIcon::native: return "native";
    case DockIcon::corvane: return "corvane";
    }
    return "corvane";
}

// Parses by comparing against rawValue() for each listed icon, so the two directions cannot drift
// apart. Unknown text gives nullopt and leaves the choice of a default to the caller.
std::optional<SettingsPanes::DockIcon> SettingsPanes::dockIcon(std::string_view raw) {
    for (const DockIcon icon : dockIconOrder)
        if (rawValue(icon) == raw) return icon;
    return std::nullopt;
}

std::string SettingsPanes::title(DockIcon icon) {
    switch (icon) {
    case DockIcon::traditional: return "Traditional";
    case DockIcon::native: return "Native";
    case DockIcon::corvane: return "Corvane";
    }
    return "Corvane";
}

std::string_view SettingsPanes::rawValue(HotCorner corner) {
    switch (corner) {
    case HotCorner::topLeft: return "topLeft";
    case HotCorner::topRight: return "topRight";
    case HotCorner::bottomLeft: return "bottomLeft";
    case HotCorner::bottomRight: return "bottomRight";
    }
    return "topLeft";
}

std::optional<SettingsPanes::HotCorner> SettingsPanes::hotCorner(std::string_view raw) {
    for (const HotCorner corner : hotCornerOrder)
        if (rawValue(corner) == raw) return corner;
    return std::nullopt;
}

std::string SettingsPanes::title(HotCorner corner) {
    switch (corner) {
    case HotCorner::topLeft: return "Top Left";
    case HotCorner::topRight: return "Top Right";
    case HotCorner::bottomLeft: return "Bottom Left";
    case HotCorner::bottomRight: return "Bottom Right";
    }
    return "Top Left";
}

// Index 0 stands for no corner, so the corners are shifted by one: the first in `hotCornerOrder`
// gives 1, the fourth gives 4. A corner missing from the list also reads as 0.
int SettingsPanes::hotCornerIndex(std::optional<HotCorner> corner) {
    if (!corner) return 0;
    for (std::size_t i = 0; i < hotCornerOrder.size(); ++i)
        if (hotCornerOrder[i] == *corner) return int(i) + 1;
    return 0;
}

std::string SettingsPanes::describeShortcut(const SettingsChord& chord) {
    return HotKeyCombo::displayText(chord.keyCode, chord.modifiers);
}

SettingsShortcutRow::Verdict SettingsPanes::judgeShortcut(const SettingsChord& typed) {
    using Verdict = SettingsShortcutRow::Verdict;
    const SettingsChord chord(typed.keyCode, typed.modifiers);
    // Shift is not among these, so shift with an ordinary key is turned down with a beep, while a
    // function key passes this test even without modifiers.
    const std::uint64_t strong = ns::modifierflag::control | ns::modifierflag::option | ns::modifierflag::command;
    const bool functionKey = HotKeyCombo::functionKeyCodes().contains(chord.keyCode);
    if (!(chord.modifiers & strong) && !functionKey) return Verdict::beep();
    // Conflicts are looked up after the modifier test, so a chord that is too weak beeps and gets
    // no message.
    if (auto message = HotKeyCombo::conflictMessage(chord.keyCode, chord.modifiers)) return Verdict::refuse(std::move(*message));
    return Verdict::take();
}

// Writes a change as its name followed by its value, for example "shortcut 12/256" for key code 12
// with modifiers 256, or "shortcut nil" when it is cleared.
std::string SettingsPanes::Change::text() const {
    static constexpr const char* names[] = {
        "launchesAtLogin", "hidesMenuBarIcon", "dockIcon", "keepsInDock", "darkDockIcon", "dims", "showsDock",
        "showsLiveIcons", "showsAppNames", "hapticFeedback", "animatesAppsIn", "openOn", "closesAfter", "shortcut",
        "hotCorner", "trackpadPinch", "pane", "resetLayout",
    };
    // The kind's numeric value indexes the table, so the names must stay in the order of the Kind
    // enumerators, and a new kind needs its entry at the same place.
    std::string s = names[std::size_t(kind)];
    switch (kind) {
    case Kind::dockIcon: return s + " " + std::string(rawValue(icon));
    case Kind::openOn:
        switch (openOn.kind) {
        case OpenOn::Kind::display: return s + " display " + openOn.uuid + " " + openOn.name;
        case OpenOn::Kind::pointer: return s + " pointer";
        case OpenOn::Kind::dock: return s + " dock";
        case OpenOn::Kind::main: return s + " main";
        }
        return s;
    case Kind::closesAfter: {
        if (!seconds) return s + " nil";
        std::ostringstream out;
        out << *seconds;
        return s + " " + out.str();
    }
    case Kind::shortcut:
        return s + " " + (shortcut ? std::to_string(shortcut->keyCode) + "/" + std::to_string(shortcut->modifiers) : "nil");
    case Kind::hotCorner: return s + " " + (corner ? std::string(rawValue(*corner)) : "nil");
    case Kind::pane: return s + " " + pane;
    case Kind::resetLayout: return s;
    // The kinds not named above are plain switches and print their `on` value; a new kind that
    // carries other data needs its own case.
    default: return s + (on ? " true" : " false");
    }
}

// ---- The controller

std::shared_ptr<SettingsPanes> SettingsPanes::make(StateSource state, OpeningPageSource openingPage) {
    return std::make_shared<SettingsPanes>(std::move(state), std::move(openingPage));
}

SettingsPanes::SettingsPanes(StateSource state, OpeningPageSource openingPage)
    : state_(std::move(state)), openingPage_(std::move(openingPage)) {}

// Someone else may still hold the window, so its close callback is cleared and the screen observer
// is removed along with the controller.
SettingsPanes::~SettingsPanes() {
    if (screensObserver_) ns::NotificationCenter::defaultCenter()->removeObserver(screensObserver_);
    if (window_) window_->onClose = nullptr;
}

void SettingsPanes::report(const Change& change) {
    if (onChange) onChange(change);
}

std::vector<SettingsWindow::Section> SettingsPanes::sections(const State& state, const std::shared_ptr<ns::Screen>& screen) {
    return {{std::nullopt, {generalPane(state), appearancePane(state, screen)}}, {std::nullopt, {aboutPane()}}};
}

// Returns the existing window if there is one; `screen` then has no effect. Otherwise the state is
// read once and used for the haptics setting, the sections and the selected pane alike, so they
// agree.
std::shared_ptr<SettingsWindow> SettingsPanes::makeWindow(const std::shared_ptr<ns::Screen>& screen) {
    dispatch::assertMain();
    if (window_) return window_;
    const State state = state_();
    SettingsHaptics::setIsOn(state.hapticFeedback);
    auto window = SettingsWindow::make(sections(state, screen), state.pane);
    // Badges set while no window existed were kept in `badges_` and are applied here.
    for (const auto& [id, badge] : badges_) window->setBadge(badge.count, id, badge.saying);
    std::weak_ptr<SettingsPanes> weak = weak_from_this();
    window->onSelect = [weak](const std::string& id) {
        if (const auto self = weak.lock()) self->report(Change::paneChoice(id));
    };
    window->onClose = [weak] {
        if (const auto self = weak.lock()) self->teardown();
    };
    screensObserver_ = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string(ns::appnotification::didChangeScreenParameters), nullptr, dispatch::main(),
        [weak](const ns::Notification&) {
            // The state is read again when the notice arrives, because the one used to build the
            // window may be out of date by then.
            if (const auto self = weak.lock()) self->refreshOpenOn(self->state_().openOn);
        });
    window_ = std::move(window);
    return window_;
}

void SettingsPanes::show(const std::optional<std::string>& pane, const std::shared_ptr<ns::Screen>& pointer,
                         const std::shared_ptr<ns::Screen>& previewing) {
    dispatch::assertMain();
    // The screen for building the panes is the previewed one, then the pointer's, then the main
    // one. An open window is reused, and present() gets the pointer's screen in either case.
    if (!window_) makeWindow(previewing ? previewing : pointer ? pointer : ns::Screen::main());
    const auto window = window_;
    // The pane is selected before the window is presented, so it does not first appear on another
    // one.
    if (pane) window->select(*pane);
    window->present(pointer);
    if (onShow) onShow(window);
}

// Runs from the window's `onClose`. A sheet is ended with the stop response, which is not the
// first button's, so confirmResetLayout() does not take it for a yes. Recording is stopped before
// the shortcut row is released. `onClosed` comes last, when `window_` is already empty, so a host
// that calls show() from it gets a new window.
void SettingsPanes::teardown() {
    // A reset sheet still up goes with its window: its answer must not reset after the close.
    if (window_ && ns::Sheets::attachedSheet(*window_)) ns::Sheets::endSheet(*window_, ns::modalresponse::stop);
    retireAppearancePane();
    dockIconRows_.reset();
    loginRow_.reset();
    menuBarIconRow_.reset();
    openOnRow_.reset();
    pinchRow_.reset();
    closeRow_.reset();
    cornerRow_.reset();
    openOnValues_.clear();
    if (screensObserver_) ns::NotificationCenter::defaultCenter()->removeObserver(screensObserver_);
    screensObserver_.reset();
    if (shortcutRow_) shortcutRow_->stopRecording();
    shortcutRow_.reset();
    // The window is still inside its own close: let it go once that has returned.
    dispatch::main().async([window = std::move(window_)] {});
    window_.reset();
    if (onClosed) onClosed();
}

void SettingsPanes::close(bool immediately) {
    dispatch::assertMain();
    // This local copy keeps the window alive while teardown() empties `window_` in the middle of
    // close().
    const auto window = window_;
    if (!window) return;
    if (immediately) {
        // For an immediate close the sheet is ended and the window ordered out with animation
        // switched off, before the ordinary close runs.
        if (ns::Sheets::attachedSheet(*window)) ns::Sheets::endSheet(*window, ns::modalresponse::stop);
        window->setAnimationBehavior(noAnimation);
        window->orderOut();
    }
    window->close();
}

// Row pointers are null before the window is built and after teardown(), hence the tests. Switches
// are set just when they differ from the state.
void SettingsPanes::update(const State& state) {
    dispatch::assertMain();
    SettingsHaptics::setIsOn(state.hapticFeedback);
    if (loginRow_) {
        if (loginRow_->isOn() != state.launchesAtLogin) loginRow_->setIsOn(state.launchesAtLogin);
        loginRow_->setEnabled(state.canLaunchAtLogin);
    }
    if (menuBarIconRow_ && menuBarIconRow_->isOn() != state.hidesMenuBarIcon) menuBarIconRow_->setIsOn(state.hidesMenuBarIcon);
    if (dockIconRows_) dockIconRows_->update(state);
    updateAppearancePane(state);
    refreshOpenOn(state.openOn);
    updateGeneralPane(state);
}

void SettingsPanes::setBadge(std::int64_t count, const std::string& id, std::optional<std::string> saying) {
    // The badge is stored even when a window is open, so it survives a close. `saying` is copied
    // here and moved on the next line, so the two lines must keep this order.
    badges_[id] = Badge{count, saying};
    if (window_) window_->setBadge(count, id, std::move(saying));
}

std::shared_ptr<ns::Alert> SettingsPanes::resetLayoutAlert() {
    auto alert = ns::Alert::make();
    alert->messageText = "Reset Layout?";
    alert->informativeText = "Your Launchpad folders and page order will be removed. No apps will be deleted.";
    // "Reset" has to be added first: confirmResetLayout() takes the first button's response as
    // consent, and the destructive mark goes to index 0.
    alert->addButton("Reset");
    alert->setHasDestructiveAction(0, true);
    alert->addButton("Cancel");
    return alert;
}

void SettingsPanes::confirmResetLayout() {
    dispatch::assertMain();
    // Two tests stop a second alert: the flag covers the modal run without a window, the attached
    // sheet covers the case with one.
    if (resetAlertRunning_ || (window_ && ns::Sheets::attachedSheet(*window_))) return;
    const auto alert = resetLayoutAlert();
    std::weak_ptr<SettingsPanes> weak = weak_from_this();
    const auto answered = [weak](std::int64_t response) {
        if (response != ns::modalresponse::alertFirstButtonReturn) return;
        if (const auto self = weak.lock()) self->report(Change::resetLayout());
    };
    if (window_) {
        alert->beginSheetModal(window_, answered);
        return;
    }
    // The modal loop serves the main queue, so a second request can come meanwhile (one alert
    // is enough) and this controller can be gone when it returns: only `weak` is used after it.
    resetAlertRunning_ = true;
    const std::int64_t response = alert->runModal();
    const auto self = weak.lock();
    if (!self) return;
    // The flag is cleared before the answer is reported, so a handler of that change can already
    // ask for another alert.
    self->resetAlertRunning_ = false;
    answered(response);
}

} // namespace corvane
