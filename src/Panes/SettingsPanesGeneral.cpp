// The General pane: how the launcher starts, where it opens, when it closes by itself, the ways
// to summon it, then the Dock-tile rows.

#include "Panes/SettingsPanes.h"

#include "AppKit/Workspace.h"
#include "CoreText/Font.h"
#include "Foundation/DateComponentsFormatter.h"
#include "Panes/DockIconRows.h"
#include "Settings/SettingsSwitchRow.h"
#include "WayIn/SystemPinch.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvane {

namespace {

using Kind = SettingsPanes::Change::Kind;

// What Low Power Mode caps the idle close at.
constexpr double lowPowerClose = 30;

// No shortcut stays no chord, so the row can show an empty field. The key code is narrowed to the
// 16 bits a chord holds; the row's change callback in generalPane makes the trip back to a
// HotKeyCombo.
std::optional<SettingsChord> chordOf(const std::optional<HotKeyCombo>& shortcut) {
    if (!shortcut) return std::nullopt;
    return SettingsChord(static_cast<std::uint16_t>(shortcut->keyCode), shortcut->modifiers);
}

// The closure owns its copy of the URL, so the link does not depend on the caller's object still
// existing when it is clicked.
SettingsInfo::Link opening(std::string words, ns::URL url) {
    return {std::move(words), [url = std::move(url)] { ns::Workspace::shared()->open(url); }};
}

} // namespace

SettingsTile SettingsPanes::generalTile() {
    return SettingsTile::makeHex("gearshape.fill", nullptr, 0xA9AFBD, 0x6C7385, 0.58, ct::fontweight::semibold);
}

const ns::URL& SettingsPanes::batterySettingsURL() {
    static const ns::URL url = *ns::URL::string("x-apple.systempreferences:com.apple.Battery-Settings.extension");
    return url;
}

const SettingsInfo& SettingsPanes::closeHelp() {
    static const SettingsInfo info = [] {
        SettingsInfo i("info.circle.fill", "Corvane closes on its own once it has been open this long without being used.");
        i.symbolSize = 12;
        return i;
    }();
    return info;
}

namespace panesnotices {

// Made on first use from the power source or the system version (tests forget them); main thread.
std::optional<SettingsInfo>& lowPowerClose() {
    // Handed out by reference so that the notice's getter can fill it and forgetForTesting can
    // empty it; a plain static value could not be made again.
    static std::optional<SettingsInfo> info;
    return info;
}

std::optional<SettingsInfo>& systemPinch() {
    static std::optional<SettingsInfo> info;
    return info;
}

// These two are declared in a named namespace because an unnamed one would give them internal
// linkage, and forgetForTesting could not reach definitions in other source files.
std::optional<SettingsInfo>& lowPowerIcons(); // beside the Launchpad pane
std::optional<bool>& internalBattery();         // beside the screen choices

} // namespace panesnotices

// The reference points into the kept optional, so it must not be held across forgetForTesting,
// which destroys the value.
const SettingsInfo& SettingsPanes::lowPowerCloseNotice() {
    auto& info = panesnotices::lowPowerClose();
    if (!info) {
        // One string serves both the sentence and its link, so the two cannot disagree. The 30
        // seconds in the sentence are written out by hand and must change together with the
        // lowPowerClose constant.
        const std::string place = hasInternalBattery() ? "Battery settings" : "Energy settings";
        info = SettingsInfo::lowPower("While Low Power Mode is on, Corvane closes once it has been open 30 seconds "
                                      "without being used. To change this, turn off Low Power Mode in " + place + ".",
                                      opening(place, batterySettingsURL()));
    }
    return *info;
}

const SettingsInfo& SettingsPanes::systemPinchNotice() {
    auto& info = panesnotices::systemPinch();
    if (!info)
        info = SettingsInfo::blocked(
            "macOS already uses this pinch. To use it for Corvane, turn off \u201c" + SystemPinch::name() +
                "\u201d under More Gestures in Trackpad settings.",
            opening("Trackpad settings", SystemPinch::settingsURL()));
    return *info;
}

// The battery answer has to go along with the notice built from it: emptying the notice alone
// would rebuild it from the remembered answer.
void SettingsPanes::forgetForTesting() {
    panesnotices::internalBattery().reset();
    panesnotices::lowPowerClose().reset();
    panesnotices::systemPinch().reset();
    panesnotices::lowPowerIcons().reset();
}

// The order is a contract: title 0 is "Never" and title i + 1 belongs to closeChoices[i].
// closeChoiceIndex and the row's callback in generalPane count the same way.
std::vector<std::string> SettingsPanes::closeTitles() {
    std::vector<std::string> titles{"Never"};
    for (const double seconds : closeChoices) {
        ns::DateComponentsFormatter formatter;
        // One unit per title: 15 and 30 are worded in seconds, 60 and above in minutes, so 120
        // reads as two minutes.
        formatter.setAllowedUnits(seconds < 60 ? ns::DateComponentsFormatter::second : ns::DateComponentsFormatter::minute);
        std::string text = formatter.string(seconds);
        // If the formatter gives nothing, the title still carries its number, such as "For 15 s".
        if (text.empty()) text = std::to_string(std::llround(seconds)) + " s";
        titles.push_back("For " + text);
    }
    return titles;
}

int SettingsPanes::closeChoiceIndex(std::optional<double> seconds) {
    // Not-a-number is no duration either.
    if (!seconds || !(*seconds > 0)) return 0;
    std::size_t best = 0;
    // The strict comparison lets the earlier, smaller choice win a tie: 45 is 15 away from both 30
    // and 60, stays with 30 and returns 2. A setting of 400 is nearest to 300, at place 4, and
    // returns 5.
    for (std::size_t i = 1; i < closeChoices.size(); ++i)
        if (std::abs(closeChoices[i] - *seconds) < std::abs(closeChoices[best] - *seconds)) best = i;
    return int(best) + 1;
}

void SettingsPanes::updateCloseRow(const State& state) {
    if (!closeRow_) return;
    std::optional<double> shown = state.closesAfter;
    // "Never" counts as the cap here, so none shows as 30; 120 also shows as 30, while 15 is
    // already below the cap and stays.
    if (state.lowPowerMode) shown = std::min(state.closesAfter.value_or(lowPowerClose), lowPowerClose);
    const int index = closeChoiceIndex(shown);
    if (closeRow_->selection() != index) closeRow_->setSelection(index);
    // While capped, the row shows a value that may differ from the setting, so it takes no edits
    // until Low Power Mode ends.
    closeRow_->setEnabled(!state.lowPowerMode);
    // The button's presence stands for "the notice is already up", so repeated updates set or
    // remove the notice just when the mode has changed.
    const bool noticed = closeRow_->blockedButton() != nullptr;
    if (state.lowPowerMode && !noticed) closeRow_->setBlockedInfo(lowPowerCloseNotice());
    else if (!state.lowPowerMode && noticed) closeRow_->setBlockedInfo(std::nullopt);
}

SettingsWindow::Pane SettingsPanes::generalPane(const State& state) {
    // This object owns the rows and the rows own these closures; a strong pointer here would form
    // a cycle and keep both alive. It needs the object to be held by a shared_ptr, otherwise the
    // weak pointer is empty and edits are dropped.
    std::weak_ptr<SettingsPanes> weak = weak_from_this();
    const auto send = [weak](Change change) {
        if (const auto self = weak.lock()) self->report(change);
    };
    const auto toggle = [send](Kind kind) { return [send, kind](bool on) { send(Change::toggle(kind, on)); }; };

    loginRow_ = SettingsSwitchRow::make("Launch at login", std::nullopt, std::nullopt, state.launchesAtLogin,
                                        toggle(Kind::launchesAtLogin));
    menuBarIconRow_ = SettingsSwitchRow::make("Hide menu bar icon", std::nullopt, std::nullopt, state.hidesMenuBarIcon,
                                              toggle(Kind::hidesMenuBarIcon));
    dockIconRows_ = DockIconRows::make(state, symbols, send);
    loginRow_->setEnabled(state.canLaunchAtLogin);

    const auto choices = openOnChoices(state.openOn, connectedScreens());
    // Kept in step with the menu's items, because the callback below turns an item's position into
    // a value through this member. It reads the list at the moment of choice, not a copy from
    // build time, and ignores positions outside it.
    openOnValues_ = choices.values;
    openOnRow_ = SettingsPopUpRow::make(
        "Open on", std::nullopt,
        openOnItems(choices.titles, choices.values, symbols, OpenOnScreen::describeAll(), hasInternalBattery()),
        choices.selected, [weak](int n) {
            const auto self = weak.lock();
            if (!self || n < 0 || std::size_t(n) >= self->openOnValues_.size()) return;
            self->report(Change::openOnChoice(self->openOnValues_[std::size_t(n)]));
        });

    // Built from the plain setting; the updateCloseRow call further down applies the Low Power
    // Mode cap.
    closeRow_ = SettingsPopUpRow::makeTitles("Close when inactive", closeHelp(), closeTitles(), closeChoiceIndex(state.closesAfter),
                                             [send](int n) {
                                                 // Undoes the offset of closeTitles: item 0 reports
                                                 // none, item 3 reports closeChoices[2], which is 60
                                                 // seconds. Other positions report nothing.
                                                 if (n == 0) send(Change::closesAfter(std::nullopt));
                                                 else if (n >= 1 && std::size_t(n) <= closeChoices.size())
                                                     send(Change::closesAfter(closeChoices[std::size_t(n) - 1]));
                                             });

    shortcutRow_ = SettingsShortcutRow::make(
        "Keyboard shortcut", std::nullopt, chordOf(state.shortcut), describeShortcut, judgeShortcut,
        [send](std::optional<SettingsChord> chord) {
            if (!chord) return send(Change::shortcutChoice(std::nullopt));
            // Modifier bits outside the mask are dropped, so the reported combination holds just
            // the ones HotKeyCombo works with.
            send(Change::shortcutChoice(HotKeyCombo{chord->keyCode, chord->modifiers & HotKeyCombo::modifierMask}));
        });
    // onRecording is looked up on each call, so it may be set or replaced after the pane is built.
    shortcutRow_->onRecording = [weak](bool on) {
        if (const auto self = weak.lock(); self && self->onRecording) self->onRecording(on);
    };

    // "Off" takes position 0, which shifts each corner by one against hotCornerOrder;
    // hotCornerIndex and the callback rely on that shift.
    std::vector<std::string> corners{"Off"};
    for (const HotCorner corner : hotCornerOrder) corners.push_back(title(corner));
    cornerRow_ = SettingsPopUpRow::makeTitles("Hot corner", std::nullopt, corners, hotCornerIndex(state.hotCorner), [send](int n) {
        if (n == 0) send(Change::hotCornerChoice(std::nullopt));
        else if (n >= 1 && std::size_t(n) <= hotCornerOrder.size()) send(Change::hotCornerChoice(hotCornerOrder[std::size_t(n) - 1]));
    });

    pinchRow_ = SettingsSwitchRow::make("Pinch with thumb and three fingers", std::nullopt, std::nullopt, state.trackpadPinch,
                                        toggle(Kind::trackpadPinch));
    // The switch shows off even when trackpadPinch is set, since the system's gesture blocks it;
    // the state itself is left as it was.
    if (state.systemPinch) {
        pinchRow_->setIsOn(false);
        pinchRow_->setInfo(systemPinchNotice());
    }
    pinchRow_->setEnabled(!state.systemPinch);

    // Has to follow the creation of closeRow_, as it does nothing without that row.
    updateCloseRow(state);

    return {"general", "General", generalTile(), std::nullopt,
            {SettingsItem::group(std::nullopt, {loginRow_, menuBarIconRow_}),
             SettingsItem::group(std::nullopt, {openOnRow_, closeRow_}),
             SettingsItem::group(std::nullopt, {shortcutRow_, cornerRow_, pinchRow_}),
             SettingsItem::group(std::nullopt, dockIconRows_->rows())},
            std::nullopt};
}

// Safe to call before the pane is built: each row is checked first. The rows are changed in place,
// so the window keeps the same ones.
void SettingsPanes::updateGeneralPane(const State& state) {
    if (pinchRow_) {
        // The same rule as at build time: the user's choice reappears by itself once the system's
        // pinch is turned off.
        const bool on = state.trackpadPinch && !state.systemPinch;
        if (pinchRow_->isOn() != on) pinchRow_->setIsOn(on);
        pinchRow_->setEnabled(!state.systemPinch);
        // The system pinch notice is the one info this pane gives the row, so having any info
        // means the notice is showing.
        if (state.systemPinch && !pinchRow_->info()) pinchRow_->setInfo(systemPinchNotice());
        else if (!state.systemPinch && pinchRow_->info()) pinchRow_->setInfo(std::nullopt);
    }
    updateCloseRow(state);
    // A chord being typed wins over one arriving from the launcher.
    if (shortcutRow_ && !shortcutRow_->isRecording()) shortcutRow_->setChord(chordOf(state.shortcut));
    if (cornerRow_) {
        const int index = hotCornerIndex(state.hotCorner);
        if (cornerRow_->selection() != index) cornerRow_->setSelection(index);
    }
}

} // namespace corvane
