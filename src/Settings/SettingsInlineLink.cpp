/*
 * Turns a list of line rectangles into one pressable view. The constructor moves the rectangles
 * into the view's own coordinates, and that list then decides hit testing, tracking areas, the
 * pressed state and the focus fill. A mouse press runs from mouseDown through mouseDragged to
 * mouseUp, which calls the action only when the release is on a line; the space key and an
 * accessibility press call it directly. The text itself comes from the glyphs callback, so without
 * one the view draws at most its focus fill.
 */
#include "Settings/SettingsInlineLink.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Cursor.h"
#include "AppKit/Event.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/TrackingArea.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Context.h"
#include "Settings/SettingsMetrics.h"

namespace corvane {

namespace {

// Rounds the union outwards to whole points so that no line is cut off: lines spanning x 10.4 to
// 50.2 give a frame from 10 to 51.
cg::Rect frameOf(const std::vector<cg::Rect>& lines) {
    return lines.empty() ? cg::Rect{} : SettingsMetrics::union_(lines).integral();
}

} // namespace

std::shared_ptr<SettingsInlineLink> SettingsInlineLink::make(std::string label, std::vector<cg::Rect> lines,
                                                             std::function<void()> action) {
    return std::make_shared<SettingsInlineLink>(std::move(label), std::move(lines), std::move(action));
}

SettingsInlineLink::SettingsInlineLink(std::string label, std::vector<cg::Rect> lines, std::function<void()> act)
    : ns::View(frameOf(lines)), action(std::move(act)) {
    // With a frame origin of (10, 20), a line at (10.4, 20) becomes (0.4, 0).
    const cg::Point origin = frame().origin;
    for (auto& r : lines) r = r.offsetBy(-origin.x, -origin.y);
    lines_ = std::move(lines);
    setAccessibilityElement(true);
    setAccessibilityRole(ns::accessibilityrole::link);
    setAccessibilityLabel(std::move(label));
}

void SettingsInlineLink::draw(const cg::Rect&) {
    // The callback wants the parent's origin as seen from this view, hence the negated frame
    // origin; the glyphs then land exactly where the parent's own text leaves room for them.
    if (glyphs) glyphs({-frame().minX(), -frame().minY()});
    auto w = window();
    if (!w || !w->isKeyWindow() || w->firstResponder().get() != this) return;
    auto gc = ns::GraphicsContext::current();
    if (!gc) return;
    gc->cgContext().saveGState();
    gc->cgContext().setFillColor(ns::Color::keyboardFocusIndicatorColor()->withAlphaComponent(0.35)->cgColor());
    drawFocusRingMask();
    gc->cgContext().restoreGState();
}

void SettingsInlineLink::drawFocusRingMask() {
    // Filled in the context's current compositing operation (source-over without a context).
    auto gc = ns::GraphicsContext::current();
    if (!gc) return;
    gc->cgContext().fill(lines_);
}

// With no lines this is false for every point, so an empty link can't be hit.
bool SettingsInlineLink::onLine(cg::Point p) const {
    for (const auto& r : lines_)
        if (mouse(p, r)) return true;
    return false;
}

bool SettingsInlineLink::onLine(const ns::Event& e) const { return onLine(convertFrom(e.locationInWindow(), nullptr)); }

std::shared_ptr<ns::View> SettingsInlineLink::hitTest(cg::Point pointInSuperview) {
    if (isHidden()) return nullptr;
    auto parent = superview();
    const cg::Point p = convertFrom(pointInSuperview, parent.get());
    // Returning null between the lines lets the click reach whatever lies behind the link.
    return onLine(p) ? self() : nullptr;
}

void SettingsInlineLink::updateTrackingAreas() {
    // Walks a copy, because removing an area changes the view's list.
    for (auto area : std::vector(trackingAreas())) removeTrackingArea(area);
    namespace o = ns::trackingoption;
    for (const auto& r : lines_)
        addTrackingArea(ns::TrackingArea::make(r, o::mouseEnteredAndExited | o::mouseMoved | o::activeAlways,
                                               std::static_pointer_cast<ns::Responder>(self())));
}

void SettingsInlineLink::mouseEntered(const ns::Event&) { ns::Cursor::pointingHand()->set(); }
void SettingsInlineLink::mouseMoved(const ns::Event&) { ns::Cursor::pointingHand()->set(); }
void SettingsInlineLink::mouseExited(const ns::Event&) { ns::Cursor::arrow()->set(); }

void SettingsInlineLink::viewWillMoveToWindow(const std::shared_ptr<ns::Window>& newWindow) {
    // A view that leaves its window may get no exit event, which would leave the hand showing.
    // Another cursor is left alone.
    if (!newWindow && ns::Cursor::current()->name() == ns::Cursor::pointingHand()->name()) ns::Cursor::arrow()->set();
}

void SettingsInlineLink::setPressed(bool on) {
    pressed_ = on;
    setAlphaValue(on ? 0.5 : 1);
}

void SettingsInlineLink::mouseDown(const ns::Event&) { setPressed(true); }
// Dragging off the lines ends the dimming, and dragging back on restores it.
void SettingsInlineLink::mouseDragged(const ns::Event& e) { setPressed(onLine(e)); }

void SettingsInlineLink::mouseUp(const ns::Event& e) {
    // The dimming ends wherever the release happens, and before the action runs.
    setPressed(false);
    if (onLine(e) && action) action();
}

bool SettingsInlineLink::acceptsFirstResponder() const {
    return ns::Application::shared()->isFullKeyboardAccessEnabled();
}

bool SettingsInlineLink::becomeFirstResponder() {
    // The focus fill in draw depends on the first responder, so gaining or losing that role needs
    // a redraw.
    setNeedsDisplay(true);
    return true;
}

bool SettingsInlineLink::resignFirstResponder() {
    setNeedsDisplay(true);
    return true;
}

void SettingsInlineLink::keyDown(const ns::Event& e) {
    if (e.charactersIgnoringModifiers() == " ") {
        if (action) action();
        return;
    }
    ns::View::keyDown(e);
}

bool SettingsInlineLink::accessibilityPerformPress() {
    if (action) action();
    return true;
}

} // namespace corvane
