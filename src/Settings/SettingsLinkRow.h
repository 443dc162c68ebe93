#pragma once
// A pressable row with an optional plate tile, a title, an optional subtitle and a chevron.
// Main thread only.

#include "Settings/SettingsPressRow.h"
#include "Settings/SettingsTile.h"

#include <optional>

namespace ns {
class ImageView;
class TextField;
} // namespace ns

namespace corvane {

class SettingsTileView;

class SettingsLinkRow final : public SettingsPressRow {
public:
    static std::shared_ptr<SettingsLinkRow> make(std::string title, std::optional<std::string> subtitle,
                                                 std::optional<SettingsTile> tile, std::function<void()> action);
    SettingsLinkRow() = default;

    const std::shared_ptr<SettingsTileView>& tile() const { return tile_; }
    const std::shared_ptr<ns::TextField>& title() const { return title_; }
    const std::shared_ptr<ns::TextField>& subtitle() const { return subtitle_; }
    const std::shared_ptr<ns::ImageView>& chevron() const { return chevron_; }

    cg::Float height(cg::Float width) const override;
    void layout() override;
    void setFrameSize(cg::Size s) override;

private:
    std::shared_ptr<SettingsTileView> tile_;
    std::shared_ptr<ns::TextField> title_, subtitle_;
    std::shared_ptr<ns::ImageView> chevron_;
};

} // namespace corvane
