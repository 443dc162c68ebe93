/*
 * Press tracking for a clickable row: the mouse handlers go through setIsPressed, which keeps the
 * flag and the layer's highlight in step, while the action runs from a release or an assistive
 * press.
 */
#include "Settings/SettingsPressRow.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/Event.h"
#include "Settings/SettingsFill.h"

namespace corvane {

std::shared_ptr<SettingsPressRow> SettingsPressRow::make(std::string label, std::function<void()> action) {
    auto row = std::make_shared<SettingsPressRow>();
    row->setUpPress(std::move(label), std::move(action));
    return row;
}

void SettingsPressRow::setUpPress(std::string label, std::function<void()> act) {
    action = std::move(act);
    setWantsLayer(true);
    setAccessibilityElement(true);
    setAccessibilityRole(ns::accessibilityrole::link);
    setAccessibilityLabel(std::move(label));
}

void SettingsPressRow::setIsPressed(bool on) {
    if (pressed_ == on) return;
    pressed_ = on;
    // The colour is resolved against the appearance at the moment of the press; on release the
    // background goes back to none.
    if (auto l = layer()) l->setBackgroundColor(on ? SettingsFill(SettingsFill::highlight).color(*effectiveAppearance()) : nullptr);
}

bool SettingsPressRow::inside(const ns::Event& e) const {
    return mouse(convertFrom(e.locationInWindow(), nullptr), bounds());
}

void SettingsPressRow::mouseDown(const ns::Event&) { setIsPressed(true); }
void SettingsPressRow::mouseDragged(const ns::Event& e) { setIsPressed(inside(e)); }

void SettingsPressRow::mouseUp(const ns::Event& e) {
    // Cleared before the action and wherever the release lands, so dragging out and letting go
    // leaves no highlight.
    setIsPressed(false);
    if (inside(e) && action) action();
}

bool SettingsPressRow::accessibilityPerformPress() {
    if (action) action();
    return true;
}

} // namespace corvane
