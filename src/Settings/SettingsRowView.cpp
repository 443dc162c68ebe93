/*
 * Gives rows a default height that ignores the width, and passes shown and height changes to the
 * container's callbacks when set.
 */
#include "Settings/SettingsRowView.h"

#include "Settings/SettingsMetrics.h"

namespace corvane {

cg::Float SettingsRowView::height(cg::Float) const { return SettingsMetrics::rowHeight; }

void SettingsRowView::setIsShown(bool on) {
    if (shown_ == on) return;
    shown_ = on;
    if (onShownChange) onShownChange();
}

void SettingsRowView::heightDidChange() {
    if (onHeightChange) onHeightChange();
}

} // namespace corvane
