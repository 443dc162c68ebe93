/*
 * Builds push buttons, check boxes and radio buttons, and turns mouse, key and accessibility
 * presses into one click. Look and state live in the cell; the button itself keeps only whether a
 * mouse press is being tracked. Key equivalents and accessibility presses go through performClick,
 * while the mouse handlers do their own highlighting, and both end in click. That moves the state
 * on before the action goes out, so a handler reads the new state.
 */
#include "AppKit/Button.h"

#include "AppKit/Event.h"
#include "AppKit/Image.h"

namespace ns {

std::shared_ptr<Button> Button::make(std::string title, std::function<void(const std::shared_ptr<Control>&)> action) {
    auto b = std::make_shared<Button>();
    b->setTitle(std::move(title));
    b->onAction = std::move(action);
    b->sizeToFit();
    return b;
}

std::shared_ptr<Button> Button::make(std::shared_ptr<Image> image, std::function<void(const std::shared_ptr<Control>&)> action) {
    auto b = std::make_shared<Button>();
    b->setImage(std::move(image));
    b->setImagePosition(CellImagePosition::imageOnly);
    b->onAction = std::move(action);
    b->sizeToFit();
    return b;
}

// make has already fitted the button as a push button, so it is fitted again once the type is set:
// a check box needs 18 points beside its title where a bordered push button needs 24.
std::shared_ptr<Button> Button::checkbox(std::string title, std::function<void(const std::shared_ptr<Control>&)> action) {
    auto b = make(std::move(title), std::move(action));
    b->setButtonType(ButtonType::switch_);
    b->setAlignment(ct::TextAlignment::left);
    b->sizeToFit();
    return b;
}

// No second fit is needed after the type changes, since the cell measures check boxes and radio
// buttons alike.
std::shared_ptr<Button> Button::radioButton(std::string title, std::function<void(const std::shared_ptr<Control>&)> action) {
    auto b = checkbox(std::move(title), std::move(action));
    b->setButtonType(ButtonType::radio);
    return b;
}

Button::Button(cg::Rect frame) : Button(frame, "NSButton") {}
Button::Button(cg::Rect frame, std::string_view className) : Control(frame, className) {}

std::shared_ptr<ButtonCell> Button::buttonCell() { return std::dynamic_pointer_cast<ButtonCell>(cell()); }
const ButtonCell* Button::constButtonCell() const { return dynamic_cast<const ButtonCell*>(&constCell()); }

// Properties of the button cell; with a custom cell of another kind they read as defaults.
#define CORVANE_BUTTON_PROPERTY(Type, get, set, fallback)                 \
    Type Button::get() const {                                            \
        auto c = constButtonCell();                                       \
        return c ? c->get() : fallback;                                   \
    }                                                                     \
    void Button::set(Type v) {                                            \
        if (auto c = buttonCell()) c->set(std::move(v));                  \
    }
// The setters drop the value silently when the cell is of another kind, so a later read still
// gives the fallback.
CORVANE_BUTTON_PROPERTY(std::string, alternateTitle, setAlternateTitle, std::string())
CORVANE_BUTTON_PROPERTY(std::shared_ptr<Image>, alternateImage, setAlternateImage, nullptr)
CORVANE_BUTTON_PROPERTY(CellImagePosition, imagePosition, setImagePosition, CellImagePosition::noImage)
CORVANE_BUTTON_PROPERTY(std::int64_t, imageScaling, setImageScaling, 0)
CORVANE_BUTTON_PROPERTY(ButtonType, buttonType, setButtonType, ButtonType::momentaryPushIn)
CORVANE_BUTTON_PROPERTY(BezelStyle, bezelStyle, setBezelStyle, BezelStyle::rounded)
CORVANE_BUTTON_PROPERTY(BorderShape, borderShape, setBorderShape, BorderShape::automatic)
CORVANE_BUTTON_PROPERTY(TintProminence, tintProminence, setTintProminence, TintProminence::automatic)
CORVANE_BUTTON_PROPERTY(std::shared_ptr<Color>, bezelColor, setBezelColor, nullptr)
CORVANE_BUTTON_PROPERTY(std::shared_ptr<Color>, contentTintColor, setContentTintColor, nullptr)
CORVANE_BUTTON_PROPERTY(bool, hasDestructiveAction, setHasDestructiveAction, false)
CORVANE_BUTTON_PROPERTY(std::string, keyEquivalent, setKeyEquivalent, std::string())
CORVANE_BUTTON_PROPERTY(std::uint64_t, keyEquivalentModifierMask, setKeyEquivalentModifierMask, 0)
CORVANE_BUTTON_PROPERTY(bool, allowsMixedState, setAllowsMixedState, false)
CORVANE_BUTTON_PROPERTY(bool, showsBorderOnlyWhileMouseInside, setShowsBorderOnlyWhileMouseInside, false)
#undef CORVANE_BUTTON_PROPERTY

std::shared_ptr<Image> Button::image() const { return constCell().image(); }
void Button::setImage(std::shared_ptr<Image> i) {
    auto c = cell();
    c->setImage(std::move(i));
    // Reads the image back from the cell because the argument has been moved from. Only a position
    // of noImage is replaced, so one chosen earlier survives, and a null image changes no
    // position.
    if (auto bc = buttonCell(); bc && bc->imagePosition() == CellImagePosition::noImage && c->image())
        bc->setImagePosition(stringValue().empty() ? CellImagePosition::imageOnly : CellImagePosition::imageLeft);
}
bool Button::isBordered() const { return constCell().isBordered(); }
void Button::setBordered(bool on) { cell()->setBordered(on); }
ControlStateValue Button::state() const { return constCell().state(); }
void Button::setState(ControlStateValue s) {
    // With a custom cell of another kind allowsMixedState reads false, so mixed becomes on there
    // too.
    if (s == ControlStateValue::mixed && !allowsMixedState()) s = ControlStateValue::on;
    cell()->setState(s);
}

void Button::click() {
    auto c = buttonCell();
    // Momentary types, and cells that are no button cell, skip this and only send the action.
    if (c && c->keepsState()) setState(c->nextState());
    sendAction();
}

void Button::performClick() {
    if (!isEnabled()) return;
    // The action may drop the last outside reference to the button; this one keeps it alive for
    // the highlight reset below.
    auto keep = self();
    cell()->setHighlighted(true);
    click();
    cell()->setHighlighted(false);
}

bool Button::performKeyEquivalent(const Event& e) {
    const std::string key = keyEquivalent();
    if (isEnabled() && !key.empty() && e.type() == EventType::keyDown && !isHiddenOrHasHiddenAncestor()) {
        constexpr std::uint64_t relevant = modifierflag::shift | modifierflag::control | modifierflag::option | modifierflag::command;
        // Escape is also recognised by its key code, 53, whatever characters the event carries.
        const bool escape = key == "\x1b" && e.keyCode() == 53;
        // Only shift, control, option and command are compared, so caps lock does not matter. They
        // must match exactly: with a command mask, shift-command and the same key is refused.
        if ((escape || e.charactersIgnoringModifiers() == key) &&
            (e.modifierFlags() & relevant) == (keyEquivalentModifierMask() & relevant)) {
            performClick();
            return true;
        }
    }
    return Control::performKeyEquivalent(e);
}

bool Button::insideForEvent(const Event& e) const {
    return mouse(convertFrom(e.locationInWindow(), nullptr), bounds());
}

void Button::mouseDown(const Event& e) {
    // A disabled button never starts tracking, so the drags and the release that follow are
    // ignored too.
    if (!isEnabled()) return;
    tracking_ = true;
    cell()->setHighlighted(insideForEvent(e));
}

void Button::mouseDragged(const Event& e) {
    // Leaving the button only removes the highlight; tracking goes on, so coming back in lights it
    // again.
    if (tracking_) cell()->setHighlighted(insideForEvent(e));
}

void Button::mouseUp(const Event& e) {
    if (!tracking_) return;
    tracking_ = false;
    cell()->setHighlighted(false);
    // Enabled is asked again because the button may have been disabled during the press. A release
    // outside cancels the click.
    if (isEnabled() && insideForEvent(e)) {
        auto keep = self();
        click();
    }
}

bool Button::accessibilityPerformPress() {
    if (!isEnabled()) return false;
    performClick();
    return true;
}

} // namespace ns
