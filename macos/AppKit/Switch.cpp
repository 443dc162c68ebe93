/*
 * Tracks a mouse press on an on/off switch, flips the state and draws a track with a sliding knob.
 * Mouse release, performClick and the accessibility press end in flip(), which sets the state and
 * then sends the action, while setState alone only redraws. tracking_ links a press to its
 * release.
 */
#include "AppKit/Switch.h"

#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/GraphicsContext.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Path.h"

#include <algorithm>
#include <cmath>

namespace ns {

std::shared_ptr<Switch> Switch::make(std::function<void(const std::shared_ptr<Control>&)> action) {
    auto s = std::make_shared<Switch>();
    s->onAction = std::move(action);
    s->sizeToFit();
    return s;
}

Switch::Switch(cg::Rect frame) : Control(frame, "NSSwitch") {}

void Switch::setState(ControlStateValue s) {
    // A value other than off counts as on, so the state holds just these two.
    state_ = s == ControlStateValue::off ? ControlStateValue::off : ControlStateValue::on;
    setNeedsDisplay(true);
}

void Switch::flip() {
    setState(state_ == ControlStateValue::on ? ControlStateValue::off : ControlStateValue::on);
    sendAction();
}

void Switch::performClick() {
    if (!isEnabled()) return;
    // The action's handler may release the switch; this reference keeps it alive until flip()
    // returns.
    auto keep = self();
    flip();
}

void Switch::mouseDown(const Event&) { tracking_ = isEnabled(); }

void Switch::mouseUp(const Event& e) {
    if (!tracking_) return;
    tracking_ = false;
    // Enabled is tested again because it may have changed during the press. A release outside the
    // bounds leaves the state alone.
    if (isEnabled() && mouse(convertFrom(e.locationInWindow(), nullptr), bounds())) {
        auto keep = self();
        flip();
    }
}

bool Switch::accessibilityPerformPress() {
    if (!isEnabled()) return false;
    performClick();
    return true;
}

cg::Size Switch::intrinsicContentSize() const {
    switch (controlSize()) {
    case ControlSize::small: return {32, 18};
    case ControlSize::mini: return {26, 15};
    case ControlSize::large:
    case ControlSize::extraLarge: return {44, 24};
    default: return {38, 22};
    }
}

void Switch::draw(const cg::Rect&) {
    auto gc = GraphicsContext::current();
    if (!gc) return;
    cg::Context& cg = gc->cgContext();
    const cg::Size s = intrinsicContentSize();
    const cg::Rect b = bounds();
    // The track keeps its intrinsic size, centred in the bounds, however large the view is.
    const cg::Rect track{std::round(b.midX() - s.width / 2), std::round(b.midY() - s.height / 2), s.width, s.height};
    const bool on = state_ == ControlStateValue::on;
    cg.saveGState();
    if (!isEnabled()) cg.setAlpha(0.5);
    const cg::Float r = track.size.height / 2;
    cg.beginPath();
    cg.addPath(cg::Path::roundedRect(track, r, r));
    cg.setFillColor((on ? Color::controlAccentColor() : Color::system("quaternaryLabelColor"))->cgColor());
    cg.fillPath();
    const cg::Float knob = track.size.height - 2;
    // Leaves a 1-point margin around the knob. In a 38 by 22 track the knob is 20 wide and starts
    // 1 from the left when off, 17 when on.
    const cg::Rect k{on ? track.maxX() - 1 - knob : track.minX() + 1, track.minY() + 1, knob, knob};
    cg.setFillColor(Color::whiteColor()->cgColor());
    cg.fillEllipse(k);
    cg.restoreGState();
    // Drawn after the restore, so the half alpha of a disabled switch does not carry over.
    if (drawsFocusRing()) drawFocusRingMask();
}

} // namespace ns
