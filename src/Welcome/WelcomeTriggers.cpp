/*
 * Turns a settings state into three groups of rows and turns the user's edits back into changes.
 * The state enters through make and update, which push it into the rows; edits leave through the
 * row callbacks, which pass one change to the host's handler. No copy of the state is kept here,
 * so the rows themselves hold the current values.
 */
#include "Welcome/WelcomeTriggers.h"

#include "Dispatch/Dispatch.h"
#include "Foundation/Bundle.h"
#include "Panes/DockIconRows.h"
#include "Settings/SettingsGroupView.h"
#include "Settings/SettingsHaptics.h"
#include "Settings/SettingsPopUpRow.h"
#include "Settings/SettingsShortcutRow.h"
#include "Settings/SettingsSwitchRow.h"

#include <iterator>
#include <string>

namespace corvane {

namespace {

// No combo gives no chord. The key code is narrowed to 16 bits for the row and widened again when
// an edit is reported.
std::optional<SettingsChord> chordOf(const std::optional<HotKeyCombo>& combo) {
    if (!combo) return std::nullopt;
    return SettingsChord(static_cast<std::uint16_t>(combo->keyCode), combo->modifiers);
}

} // namespace

std::shared_ptr<WelcomeTriggers> WelcomeTriggers::make(const SettingsPanes::State& state, OnChange onChange,
                                                       OnRecording onRecording) {
    dispatch::assertMain();
    SettingsHaptics::setIsOn(state.hapticFeedback);
    auto t = std::make_shared<WelcomeTriggers>();
    // The rows get copies of this closure, which holds the handler and not the triggers object, so
    // they form no reference cycle with their owner.
    const auto report = [onChange](const SettingsPanes::Change& change) {
        if (onChange) onChange(change);
    };

    t->shortcut_ = SettingsShortcutRow::make(
        "Keyboard shortcut", std::nullopt, chordOf(state.shortcut), SettingsPanes::describeShortcut,
        SettingsPanes::judgeShortcut, [report](std::optional<SettingsChord> chord) {
            if (!chord) return report(SettingsPanes::Change::shortcutChoice(std::nullopt));
            report(SettingsPanes::Change::shortcutChoice(HotKeyCombo{std::uint32_t(chord->keyCode), chord->modifiers}));
        });
    t->shortcut_->onRecording = std::move(onRecording);

    const std::vector<std::string> titles(std::begin(cornerTitles), std::end(cornerTitles));
    t->corner_ = SettingsPopUpRow::makeTitles("Hot corner", std::nullopt, titles, SettingsPanes::hotCornerIndex(state.hotCorner),
                                        [report](int item) {
                                            std::optional<SettingsPanes::HotCorner> corner;
                                            // Item 0 is Off and leaves the corner empty, so the
                                            // order is indexed one lower: item 3 reads
                                            // hotCornerOrder[2]. An item out of range also counts
                                            // as no corner.
                                            if (item > 0 && std::size_t(item) <= SettingsPanes::hotCornerOrder.size())
                                                corner = SettingsPanes::hotCornerOrder[std::size_t(item - 1)];
                                            report(SettingsPanes::Change::hotCornerChoice(corner));
                                        });

    t->dock_ = DockIconRows::make(state, ns::Bundle::main(), report);

    t->login_ = SettingsSwitchRow::make("Launch at login", std::nullopt, std::nullopt, state.launchesAtLogin, [report](bool on) {
        report(SettingsPanes::Change::toggle(SettingsPanes::Change::Kind::launchesAtLogin, on));
    });
    t->login_->setEnabled(state.canLaunchAtLogin);

    t->groups_ = {SettingsGroupView::make({t->shortcut_, t->corner_}), SettingsGroupView::make(t->dock_->rows()),
                  SettingsGroupView::make({t->login_})};
    return t;
}

void WelcomeTriggers::update(const SettingsPanes::State& state) {
    dispatch::assertMain();
    SettingsHaptics::setIsOn(state.hapticFeedback);
    const int corner = SettingsPanes::hotCornerIndex(state.hotCorner);
    // The row is touched only when the state differs, so a state that merely echoes the user's own
    // choice leaves it alone.
    if (corner != corner_->selection()) corner_->setSelection(corner);
    dock_->update(state);
    if (login_->isOn() != state.launchesAtLogin) login_->setIsOn(state.launchesAtLogin);
    // Everything but the shortcut is brought up to date before the recording test, because that
    // test returns early.
    login_->setEnabled(state.canLaunchAtLogin);
    // What is being recorded wins over what the launcher last said.
    if (shortcut_->isRecording()) return;
    shortcut_->setChord(chordOf(state.shortcut));
}

} // namespace corvane
