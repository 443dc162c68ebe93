#pragma once
// The rounded, lightly filled panel that holds rows one under another with hairline
// separators between shown rows. It answers its height from its rows, shows and hides rows
// with a short fade when their isShown changes, and tells its owner through onHeightChange.
// Main thread only.

#include "AppKit/View.h"
#include "Settings/SettingsColored.h"

#include <functional>
#include <memory>
#include <vector>

namespace corvane {

class SettingsRowView;

class SettingsGroupView final : public ns::View, public SettingsColored {
public:
    static std::shared_ptr<SettingsGroupView> make(std::vector<std::shared_ptr<SettingsRowView>> rows);
    SettingsGroupView() = default;

    const std::vector<std::shared_ptr<SettingsRowView>>& rows() const { return rows_; }
    // One per row but the last: separator i lies under row i.
    const std::vector<std::shared_ptr<ca::Layer>>& separators() const { return separators_; }
    std::function<void()> onHeightChange;

    // The shown rows' heights.
    cg::Float height(cg::Float width) const;
    // Every row's height, shown or not.
    cg::Float fullHeight(cg::Float width) const;

    void recolor() override;
    bool isFlipped() const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }
    void layout() override;
    void setFrameSize(cg::Size s) override;
    void viewDidChangeEffectiveAppearance() override;

private:
    void showOrHide(const std::shared_ptr<SettingsRowView>& row);

    std::vector<std::shared_ptr<SettingsRowView>> rows_;
    std::vector<std::shared_ptr<ca::Layer>> separators_;
};

} // namespace corvane
