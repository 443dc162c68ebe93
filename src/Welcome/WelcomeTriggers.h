#pragma once
// The welcome flow's trigger rows in their three groups: the keyboard shortcut and the hot
// corner; the Dock-tile rows; launch at login. Built from a state; user edits report one
// change each, updates report nothing. Main thread only.
//
// Renames: `init(state:onChange:onRecording:)` is make(state, onChange, onRecording).

#include "Panes/SettingsPanes.h"

#include <functional>
#include <memory>
#include <vector>

namespace corvane {

class DockIconRows;
class SettingsGroupView;
class SettingsPopUpRow;
class SettingsShortcutRow;
class SettingsSwitchRow;

class WelcomeTriggers final {
public:
    using OnChange = std::function<void(const SettingsPanes::Change&)>;
    using OnRecording = std::function<void(bool)>;

    static constexpr const char* cornerTitles[] = {"Off", "Top Left", "Top Right", "Bottom Left", "Bottom Right"};

    static std::shared_ptr<WelcomeTriggers> make(const SettingsPanes::State& state, OnChange onChange, OnRecording onRecording);

    // Always three, in display order.
    const std::vector<std::shared_ptr<SettingsGroupView>>& groups() const { return groups_; }
    const std::shared_ptr<SettingsShortcutRow>& shortcut() const { return shortcut_; }
    const std::shared_ptr<SettingsPopUpRow>& corner() const { return corner_; }
    const std::shared_ptr<DockIconRows>& dock() const { return dock_; }
    const std::shared_ptr<SettingsSwitchRow>& login() const { return login_; }

    // Brings the rows to the state; a recording shortcut keeps what is being recorded.
    void update(const SettingsPanes::State& state);

    WelcomeTriggers() = default;

private:
    std::vector<std::shared_ptr<SettingsGroupView>> groups_;
    std::shared_ptr<SettingsShortcutRow> shortcut_;
    std::shared_ptr<SettingsPopUpRow> corner_;
    std::shared_ptr<DockIconRows> dock_;
    std::shared_ptr<SettingsSwitchRow> login_;
};

} // namespace corvane
