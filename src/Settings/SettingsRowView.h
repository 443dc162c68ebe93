#pragma once
// The base of every settings row: a flipped view that answers its own height for a width,
// knows whether it is shown, and tells its container when either changes. Containers lay rows
// out; rows never size themselves. Main thread only.

#include "AppKit/View.h"

#include <functional>

namespace corvane {

class SettingsRowView : public ns::View {
public:
    explicit SettingsRowView(cg::Rect frame = {}) : ns::View(frame) {}

    virtual cg::Float height(cg::Float width) const;
    // What the row asks of its group; a group uses the largest of its rows.
    virtual cg::Float groupCornerRadius() const { return 12; }
    // Where the row's text starts; a stack insets a group's footer by its last row's.
    virtual cg::Float textInset() const { return 12; }

    bool isShown() const { return shown_; }
    // Calls onShownChange only when the value changes.
    virtual void setIsShown(bool on);
    std::function<void()> onShownChange;
    std::function<void()> onHeightChange;
    void heightDidChange();

    bool isFlipped() const override { return true; }

private:
    bool shown_ = true;
};

} // namespace corvane
