#pragma once
// The top of the About pane: the application's picture, name, a line about its version and
// updates, the large update button, and a one-row group with the automatic-checks switch. It
// holds no update logic: the owner hands it an Updates value on every change and hears presses
// through its callbacks. A stack, so a pane places it like any row. Main thread only.

#include "AppKit/Image.h"
#include "Settings/SettingsHero.h"
#include "Settings/SettingsStackView.h"
#include "Settings/SettingsSwitchRow.h"
#include "Settings/SettingsUpdateActivity.h"
#include "Settings/SettingsUpdateButton.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class SettingsAppHeader final : public SettingsStackView {
public:
    using Activity = SettingsUpdateActivity;
    struct Updates {
        bool found = false;
        std::optional<std::string> available;
        bool canCheck = true;
        std::optional<bool> checksAutomatically;
        Activity activity;
        friend bool operator==(const Updates&, const Updates&) = default;
    };

    static std::shared_ptr<SettingsAppHeader> make(std::shared_ptr<ns::View> picture, std::string name,
                                                   std::string version, const Updates& updates);
    static std::shared_ptr<SettingsAppHeader> make(std::shared_ptr<ns::Image> image, std::string name,
                                                   std::string version, const Updates& updates);
    SettingsAppHeader(std::shared_ptr<ns::View> picture, std::string name, std::string version);

    std::function<void()> onCheck;
    std::function<void()> onRestart;
    std::function<void(bool)> onAutomaticChecks;

    void apply(const Updates& updates);
    // The line under the name for a value.
    std::string versionLine(const Updates& updates) const;

    const std::shared_ptr<SettingsHero>& hero() const { return hero_; }
    const std::shared_ptr<SettingsUpdateButton>& button() const { return button_; }
    const std::optional<Updates>& updates() const { return updates_; }
    const std::shared_ptr<SettingsSwitchRow>& automaticRow() const { return automaticRow_; }

private:
    void pressed();
    std::shared_ptr<SettingsSwitchRow> makeAutomaticRow(bool on);
    void setItemsWith(std::shared_ptr<SettingsSwitchRow> row);

    std::string name_;
    std::string version_;
    std::shared_ptr<SettingsHero> hero_;
    std::shared_ptr<SettingsUpdateButton> button_;
    std::optional<Updates> updates_;
    std::shared_ptr<SettingsSwitchRow> automaticRow_;
};

} // namespace corvane
