/*
 * Makes a text label behave as a link, with the view itself handling the mouse and accessibility.
 * The press look follows the pointer from mouseDown() through mouseDragged(), and mouseUp() runs
 * the action if the pointer is still inside. The underlined title is rebuilt through applyTitle()
 * when the appearance differs from the one last applied.
 */
#include "Settings/SettingsFooterLink.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/Appearance.h"
#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "AppKit/TextField.h"

namespace corvane {

// The label is added as a subview here, not in the constructor, so a link constructed directly
// shows no text.
std::shared_ptr<SettingsFooterLink> SettingsFooterLink::make(std::string title, std::function<void()> action) {
    auto link = std::make_shared<SettingsFooterLink>(std::move(title), std::move(action));
    link->addSubview(link->label_);
    return link;
}

SettingsFooterLink::SettingsFooterLink(std::string title, std::function<void()> act) : action(std::move(act)) {
    const auto font = ns::Font::systemFont(11);
    label_ = ns::TextField::label(title);
    label_->setFont(font);
    label_->setTextColor(ns::Color::secondaryLabelColor());
    label_->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    label_->setSelectable(false);
    label_->setAccessibilityElement(false);
    // Both this copy and the label's font must be in place before applyTitle(), which reads them.
    // The title itself is moved away only in the last statement.
    title_ = title;
    applyTitle();
    setAccessibilityElement(true);
    setAccessibilityRole(ns::accessibilityrole::link);
    setAccessibilityLabel(std::move(title));
}

void SettingsFooterLink::applyTitle() {
    // Attributed text holds resolved colours: resolve again for each appearance.
    const auto appearance = effectiveAppearance();
    // Moving to a window and an appearance change can both report the same appearance; the text is
    // rebuilt once for it.
    if (appearance->name() == appliedAppearance_) return;
    appliedAppearance_ = appearance->name();
    ct::Attributes underlined;
    underlined.font = label_->font()->ctFont();
    underlined.foregroundColor = ns::Color::secondaryLabelColor()->resolved(*appearance);
    underlined.underlineStyle = 1;
    label_->setAttributedStringValue(ct::AttributedString(title_, underlined));
}

void SettingsFooterLink::viewDidMoveToWindow() { applyTitle(); }
void SettingsFooterLink::viewDidChangeEffectiveAppearance() { applyTitle(); }

cg::Size SettingsFooterLink::fittingSize() const { return label_->fittingSize(); }

void SettingsFooterLink::layout() { label_->setFrame(bounds()); }

// A hit on the label is answered with the link, so the mouse events come here and not to the text
// field.
std::shared_ptr<ns::View> SettingsFooterLink::hitTest(cg::Point pointInSuperview) {
    return ns::View::hitTest(pointInSuperview) ? self() : nullptr;
}

bool SettingsFooterLink::inside(const ns::Event& e) const {
    // The null view means the point is in window coordinates.
    return mouse(convertFrom(e.locationInWindow(), nullptr), bounds());
}

void SettingsFooterLink::setPressed(bool on) {
    pressed_ = on;
    label_->setAlphaValue(on ? 0.5 : 1);
}

void SettingsFooterLink::mouseDown(const ns::Event&) { setPressed(true); }
void SettingsFooterLink::mouseDragged(const ns::Event& e) { setPressed(inside(e)); }

void SettingsFooterLink::mouseUp(const ns::Event& e) {
    // The label returns to full opacity before the action runs, also when the release is outside
    // and nothing runs.
    setPressed(false);
    if (inside(e) && action) action();
}

// Runs the action without the dimming, and reports success even when there is no action.
bool SettingsFooterLink::accessibilityPerformPress() {
    if (action) action();
    return true;
}

} // namespace corvane
