#pragma once
// A row with a title, an optional subtitle and tile, and a switch; optionally an (i) button
// beside the switch and a play button after the title. Only the user's flips report through
// onChange; the creator sets isOn silently. Clicks on the title's or subtitle's text flip the
// switch too. Main thread only.

#include "Settings/SettingsInfo.h"
#include "Settings/SettingsRowView.h"
#include "Settings/SettingsTile.h"

#include <functional>
#include <optional>
#include <string>

namespace ns {
class Switch;
class TextField;
} // namespace ns

namespace corvane {

class SettingsInfoButton;
class SettingsPlayButton;
class SettingsTileView;

class SettingsSwitchRow final : public SettingsRowView {
public:
    static std::shared_ptr<SettingsSwitchRow> make(std::string title, std::optional<std::string> subtitle,
                                                   std::optional<SettingsTile> tile, bool isOn,
                                                   std::function<void(bool)> onChange);
    SettingsSwitchRow() = default;

    bool isOn() const;
    void setIsOn(bool on);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    const std::optional<SettingsInfo>& info() const { return info_; }
    void setInfo(std::optional<SettingsInfo> info);
    void setOnPlay(std::function<void(std::function<void()>)> onPlay);

    const std::shared_ptr<ns::TextField>& title() const { return title_; }
    const std::shared_ptr<ns::TextField>& subtitle() const { return subtitle_; }
    const std::shared_ptr<ns::Switch>& control() const { return control_; }
    const std::shared_ptr<SettingsInfoButton>& infoButton() const { return infoButton_; }
    const std::shared_ptr<SettingsPlayButton>& playButton() const { return playButton_; }
    const std::shared_ptr<SettingsTileView>& symbol() const { return symbol_; }
    std::function<void(bool)> onChange;

    cg::Float height(cg::Float width) const override;
    void layout() override;
    void setFrameSize(cg::Size s) override;
    void mouseDown(const ns::Event& e) override;

private:
    void flipped();
    cg::Float textX() const;
    cg::Float infoRoom() const;

    bool enabled_ = true;
    std::optional<SettingsInfo> info_;
    std::function<void(std::function<void()>)> onPlay_;
    std::shared_ptr<ns::TextField> title_, subtitle_;
    std::shared_ptr<ns::Switch> control_;
    std::shared_ptr<SettingsInfoButton> infoButton_;
    std::shared_ptr<SettingsTileView> symbol_;
    std::shared_ptr<SettingsPlayButton> playButton_;
};

} // namespace corvane
