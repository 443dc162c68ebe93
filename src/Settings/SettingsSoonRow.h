#pragma once
// An inert settings row for a setting that is not available yet: a dimmed outline tile, a
// dimmed title and a small "Soon" capsule at the right. It takes no input, lets clicks through
// to what lies below, and reads to the screen reader as one static text ending ", coming soon".
// Main thread only.
//
// Renames: the `symbol`, `title` and `badge` fields are symbolView(), titleLabel() and
// badgeView(); the badge's `label` is labelView().

#include "Settings/SettingsColored.h"
#include "Settings/SettingsRowView.h"
#include "Settings/SettingsTile.h"

#include <memory>
#include <string>

namespace ns { class TextField; }

namespace corvane {

class SettingsTileView;

// The row's capsule: "Soon" on a faint fill that doubles under increased contrast.
class SettingsSoonBadge final : public ns::View, public SettingsColored {
public:
    static std::shared_ptr<SettingsSoonBadge> make();
    SettingsSoonBadge();

    const std::shared_ptr<ns::TextField>& labelView() const { return label_; }

    bool isFlipped() const override { return true; }
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    void layout() override;
    void viewDidMoveToWindow() override { recolor(); }
    void viewDidChangeEffectiveAppearance() override { recolor(); }
    void recolor() override;

private:
    std::shared_ptr<ns::TextField> label_;
};

class SettingsSoonRow final : public SettingsRowView {
public:
    static std::shared_ptr<SettingsSoonRow> make(std::string title, SettingsTile tile);
    SettingsSoonRow(std::string title, SettingsTile tile);

    const std::shared_ptr<SettingsTileView>& symbolView() const { return symbol_; }
    const std::shared_ptr<ns::TextField>& titleLabel() const { return title_; }
    const std::shared_ptr<SettingsSoonBadge>& badgeView() const { return badge_; }

    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    void layout() override;
    std::vector<std::shared_ptr<objc::Object>> accessibilityChildren() const override { return {}; }

private:
    std::shared_ptr<SettingsTileView> symbol_;
    std::shared_ptr<ns::TextField> title_;
    std::shared_ptr<SettingsSoonBadge> badge_;
};

} // namespace corvane
