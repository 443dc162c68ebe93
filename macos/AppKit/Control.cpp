/*
 * Implements a control as a view that delegates its value, state and drawing to a cell. The cell
 * is made on first use, and the property accessors go through cell() or constCell(), so they can
 * be what creates it. User actions pass through sendAction(), which prefers the closure to the
 * selector. Drawing runs the cell first and then, when the control has focus in the key window,
 * the focus ring.
 */
#include "AppKit/Control.h"

#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Context.h"

namespace ns {

Control::Control(cg::Rect frame) : Control(frame, "NSControl") {}
Control::Control(cg::Rect frame, std::string_view className) : View(frame, className) {}
Control::~Control() = default;

std::shared_ptr<Cell> Control::cell() {
    // makeCell is virtual, so the first call must not come from a base constructor, where a
    // subclass's override would not yet be reached.
    if (!cell_) cell_ = makeCell();
    // Cells made while the control is being constructed learn their view on first later use.
    if (!cell_->controlView())
        if (auto me = weak_from_this().lock()) cell_->setControlView(std::static_pointer_cast<View>(me));
    return cell_;
}

// The cast is needed because even a const getter may have to create the cell or give it its view.
const Cell& Control::constCell() const { return *const_cast<Control*>(this)->cell(); }

void Control::setCell(std::shared_ptr<Cell> c) {
    // Null is ignored, so a control that has a cell never loses it.
    if (!c) return;
    cell_ = std::move(c);
    if (auto me = weak_from_this().lock()) cell_->setControlView(std::static_pointer_cast<View>(me));
    setNeedsDisplay(true);
    // The intrinsic size comes from the cell's cellSize(), so a new cell makes the old measurement
    // stale.
    invalidateIntrinsicContentSize();
}

bool Control::sendAction() {
    if (!isEnabled()) return false;
    // This strong reference keeps the control alive if the handler drops the last outside one.
    auto me = std::static_pointer_cast<Control>(self());
    if (onAction) {
        ++actionsSent_;
        onAction(me);
        return true;
    }
    // With neither closure nor selector nothing is sent or counted. For a selector the count rises
    // even if nobody takes it, and the result is the application's answer.
    if (action_.empty()) return false;
    ++actionsSent_;
    return Application::shared()->sendAction(action_, target(), me);
}

void Control::performClick() {
    if (!isEnabled()) return;
    // The action may release the control, and the cell is still used afterwards to clear the
    // highlight.
    auto keep = self();
    cell()->setHighlighted(true);
    sendAction();
    cell()->setHighlighted(false);
}

// These accessors keep no copy in the control, so after setCell they report the new cell's values.
bool Control::isEnabled() const { return constCell().isEnabled(); }
void Control::setEnabled(bool on) { cell()->setEnabled(on); }
bool Control::isHighlighted() const { return constCell().isHighlighted(); }
void Control::setHighlighted(bool on) { cell()->setHighlighted(on); }
ControlSize Control::controlSize() const { return constCell().controlSize(); }
void Control::setControlSize(ControlSize s) { cell()->setControlSize(s); }
std::shared_ptr<Font> Control::font() const { return constCell().font(); }
void Control::setFont(std::shared_ptr<Font> f) { cell()->setFont(std::move(f)); }
ct::TextAlignment Control::alignment() const { return constCell().alignment(); }
void Control::setAlignment(ct::TextAlignment a) { cell()->setAlignment(a); }
ct::LineBreakMode Control::lineBreakMode() const { return constCell().lineBreakMode(); }
void Control::setLineBreakMode(ct::LineBreakMode m) { cell()->setLineBreakMode(m); }
std::string Control::stringValue() const { return constCell().stringValue(); }
void Control::setStringValue(std::string s) { cell()->setStringValue(std::move(s)); }
ct::AttributedString Control::attributedStringValue() const { return constCell().attributedStringValue(); }
void Control::setAttributedStringValue(ct::AttributedString s) { cell()->setAttributedStringValue(std::move(s)); }
FocusRingType Control::focusRingType() const { return constCell().focusRingType(); }
// The ring is drawn by the control's own draw, so changing its type needs a redraw of the view.
void Control::setFocusRingType(FocusRingType t) { cell()->setFocusRingType(t); setNeedsDisplay(true); }
bool Control::refusesFirstResponder() const { return constCell().refusesFirstResponder(); }
void Control::setRefusesFirstResponder(bool on) { cell()->setRefusesFirstResponder(on); }

UserInterfaceLayoutDirection Control::userInterfaceLayoutDirection() const {
    return layoutDirection_ ? *layoutDirection_ : Application::shared()->userInterfaceLayoutDirection();
}

void Control::sizeToFit() { setFrameSize(fittingSize()); }

cg::Size Control::intrinsicContentSize() const { return constCell().cellSize(); }

bool Control::acceptsFirstResponder() const {
    return isEnabled() && !refusesFirstResponder() && Application::shared()->isFullKeyboardAccessEnabled();
}

bool Control::becomeFirstResponder() {
    setNeedsDisplay(true);
    return true;
}

bool Control::resignFirstResponder() {
    setNeedsDisplay(true);
    return true;
}

bool Control::hasKeyboardFocus() const {
    auto w = window();
    // A control outside a window has no focus. Only the control itself counts here, by identity.
    return w && w->firstResponder().get() == this;
}

void Control::draw(const cg::Rect&) {
    cell()->drawWithFrame(bounds(), *this);
    if (drawsFocusRing()) drawFocusRingMask();
}

bool Control::drawsFocusRing() const {
    auto w = window();
    return focusRingType() != FocusRingType::none && w && w->isKeyWindow() && hasKeyboardFocus();
}

void Control::drawFocusRingMask() {
    auto gc = GraphicsContext::current();
    if (!gc) return;
    cg::Context& cg = gc->cgContext();
    cg.saveGState();
    cg.setStrokeColor(Color::keyboardFocusIndicatorColor()->cgColor());
    // A stroke is centred on its path, so an inset of half the width keeps the ring inside the
    // mask bounds. For bounds of 100 by 20 the path is 97 by 17 and the 3-wide ring's outer edge
    // is exactly 100 by 20.
    cg.stroke(focusRingMaskBounds().insetBy(1.5, 1.5), 3);
    cg.restoreGState();
}

} // namespace ns
