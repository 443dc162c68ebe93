/*
 * Stacks settings rows in a rounded panel and keeps the panel's height, separators and colours in
 * step with them. make() wires each row's onShownChange to showOrHide(), which fades the row, has
 * the owner resize the panel through onHeightChange and lays the rows out again. Hidden rows stay
 * in the row list and among the subviews, so indices and separators keep matching while rows come
 * and go. Colours are resolved against the current appearance and set on layers, so recolor() has
 * to run again whenever that appearance changes.
 */
#include "Settings/SettingsGroupView.h"

#include "AppKit/AnimationContext.h"
#include "AppKit/Window.h"
#include "AppKit/Workspace.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "Settings/SettingsFill.h"
#include "Settings/SettingsMetrics.h"
#include "Settings/SettingsPressRow.h"
#include "Settings/SettingsRowView.h"

#include <algorithm>

namespace corvane {

std::shared_ptr<SettingsGroupView> SettingsGroupView::make(std::vector<std::shared_ptr<SettingsRowView>> rows) {
    auto group = std::make_shared<SettingsGroupView>();
    group->rows_ = std::move(rows);
    group->setWantsLayer(true);
    cg::Float radius = SettingsMetrics::groupRadius;
    // The largest radius among the rows wins; the metric's default serves only an empty group.
    // Rows answering 10 and 16 give 16, which also selects the circular curve below, while 12 or
    // less keeps the continuous one.
    if (!group->rows_.empty()) {
        radius = 0;
        for (const auto& r : group->rows_) radius = std::max(radius, r->groupCornerRadius());
    }
    group->layer()->setCornerRadius(radius);
    group->layer()->setCornerCurve(radius > 12 ? "circular" : "continuous");
    // The group owns its rows and each row owns this callback, so a strong capture of either would
    // form a cycle and keep both alive.
    std::weak_ptr<SettingsGroupView> weakGroup = group;
    for (const auto& row : group->rows_) {
        group->addSubview(row);
        row->setHidden(!row->isShown());
        std::weak_ptr<SettingsRowView> weakRow = row;
        row->onShownChange = [weakGroup, weakRow] {
            auto g = weakGroup.lock();
            auto r = weakRow.lock();
            if (g && r) g->showOrHide(r);
        };
    }
    for (std::size_t i = 1; i < group->rows_.size(); ++i) {
        auto separator = ca::Layer::make();
        // Moving and recolouring a separator never animates.
        separator->setActions({{"position", nullptr}, {"bounds", nullptr}, {"backgroundColor", nullptr}});
        group->layer()->addSublayer(separator);
        group->separators_.push_back(separator);
    }
    group->recolor();
    return group;
}

cg::Float SettingsGroupView::height(cg::Float width) const {
    cg::Float h = 0;
    for (const auto& r : rows_)
        if (r->isShown()) h += r->height(width);
    return h;
}

cg::Float SettingsGroupView::fullHeight(cg::Float width) const {
    cg::Float h = 0;
    for (const auto& r : rows_) h += r->height(width);
    return h;
}

// Row heights depend on the width, so a new size needs a fresh layout.
void SettingsGroupView::setFrameSize(cg::Size s) {
    ns::View::setFrameSize(s);
    setNeedsLayout(true);
}

// A hidden row still gets a frame but does not advance y, so it shares its top with the row after
// it and can fade in or out in place. Three rows of 40 with the middle one hidden land at 0, 40
// and 40.
void SettingsGroupView::layout() {
    const cg::Float W = bounds().size.width;
    const std::size_t n = rows_.size();
    cg::Float y = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& row = rows_[i];
        const cg::Float h = row->height(W);
        row->setFrame({0, y, W, h});
        if (std::dynamic_pointer_cast<SettingsPressRow>(row)) {
            if (auto l = row->layer()) {
                l->setCornerCurve("continuous");
                const bool first = i == 0, last = i + 1 == n;
                l->setCornerRadius(first || last ? 12 : 0);
                // The view is flipped, so the minY corners are the top ones. A lone press row is
                // both first and last and gets all four.
                unsigned corners = 0;
                if (first) corners |= ca::minXMinYCorner | ca::maxXMinYCorner;
                if (last) corners |= ca::minXMaxYCorner | ca::maxXMaxYCorner;
                l->setMaskedCorners(corners);
            }
        }
        if (row->isShown()) y += h;
        if (i < separators_.size()) {
            // A separator shows only between two shown rows: its own row must be shown and so must
            // some row after it. With the last row hidden, the separator above it goes too.
            const bool laterShown = std::any_of(rows_.begin() + std::ptrdiff_t(i) + 1, rows_.end(),
                                                [](const auto& r) { return r->isShown(); });
            separators_[i]->setOpacity(row->isShown() && laterShown ? 1 : 0);
            // y already points past the row, so the line covers the row's last point: after a
            // first row of 40 it lies from 39 to 40.
            separators_[i]->setFrame({SettingsMetrics::separatorInset, y - 1, W - 2 * SettingsMetrics::separatorInset, 1});
        }
    }
}

// The row is unhidden first in both directions, since a hidden view could not be seen fading.
// Clipping is on while the panel's height changes, so rows outside its bounds do not show.
void SettingsGroupView::showOrHide(const std::shared_ptr<SettingsRowView>& row) {
    auto w = window();
    const bool animated = w && w->isVisible();
    row->setHidden(false);
    layer()->setMasksToBounds(true);
    // With reduced motion the new height and row positions are applied before the animation group
    // starts, leaving the fade as the visible change. The group below still calls onHeightChange
    // again, so that callback must bear being repeated.
    if (DisplayOptions::currentReduceMotion()) {
        if (onHeightChange) onHeightChange();
        layout();
    }
    std::weak_ptr<SettingsGroupView> weakGroup = std::static_pointer_cast<SettingsGroupView>(self());
    std::weak_ptr<SettingsRowView> weakRow = row;
    ns::AnimationContext::runAnimationGroup(
        [&](ns::AnimationContext& context) {
            context.setDuration(animated ? 0.25 : 0);
            context.setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
            context.setAllowsImplicitAnimation(animated);
            row->animator().setAlphaValue(row->isShown() ? 1 : 0);
            if (onHeightChange) onHeightChange();
            setNeedsLayout(true);
            // Layout is forced inside the group so that the row frames move with its duration and
            // timing; a later layout pass would fall outside it.
            layoutSubtreeIfNeeded();
        },
        [weakGroup, weakRow] {
            auto r = weakRow.lock();
            if (!r) return;
            // isShown is read again at the end, because the row may have been shown again during
            // the fade and must then stay visible.
            if (!r->isShown()) r->setHidden(true);
            if (auto g = weakGroup.lock()) g->layer()->setMasksToBounds(false);
        });
}

void SettingsGroupView::recolor() {
    auto l = layer();
    if (!l) return;
    const auto& appearance = *effectiveAppearance();
    l->setBackgroundColor(SettingsFill(SettingsFill::groupFill).color(appearance));
    l->setBorderWidth(ns::Workspace::shared()->accessibilityDisplayShouldIncreaseContrast() ? 1 : 0);
    l->setBorderColor(SettingsFill(SettingsFill::groupBorder).color(appearance));
    const auto separator = SettingsFill(SettingsFill::separator).color(appearance);
    for (const auto& s : separators_) s->setBackgroundColor(separator);
}

void SettingsGroupView::viewDidChangeEffectiveAppearance() {
    ns::View::viewDidChangeEffectiveAppearance();
    recolor();
}

} // namespace corvane
