/*
 * Puts a text value on screen through a cell and lets the user edit it with a text view borrowed
 * for the time of the edit. Look and value live in the cell, so most accessors pass straight
 * through to it; the field itself holds the preferred width, the delegate and the current editor.
 * selectText borrows an editor and has the cell install it, the editor reports back through the
 * textDid methods, and textDidEndEditing stores the text, tells the delegate and sends the action.
 * While editor_ is set, the live text is the editor's and the cell's copy may be older.
 */
#include "AppKit/TextField.h"

#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Window.h"

#include <map>

namespace ns {

std::shared_ptr<TextField> TextField::label(std::string s) {
    auto f = std::make_shared<TextField>();
    f->setBezeled(false);
    f->setBordered(false);
    f->setDrawsBackground(false);
    f->setEditable(false);
    f->setSelectable(false);
    f->setTextColor(Color::labelColor());
    f->setLineBreakMode(ct::LineBreakMode::byClipping);
    f->setStringValue(std::move(s));
    f->sizeToFit();
    return f;
}

// The plain label is built empty first for its settings, so the size it got there is that of no
// text; it is measured again once the attributed value is in.
std::shared_ptr<TextField> TextField::label(ct::AttributedString s) {
    auto f = label(std::string());
    f->setAttributedStringValue(std::move(s));
    f->sizeToFit();
    return f;
}

std::shared_ptr<TextField> TextField::wrappingLabel(std::string s) {
    auto f = label(std::move(s));
    f->setSelectable(true);
    f->setLineBreakMode(ct::LineBreakMode::byWordWrapping);
    // label() measured the text with clipping on; the wrapping mode changes the measurement, so
    // the size is taken again.
    f->sizeToFit();
    return f;
}

std::shared_ptr<TextField> TextField::textField(std::string s) {
    auto f = std::make_shared<TextField>();
    f->setBezeled(true);
    f->setDrawsBackground(true);
    f->setEditable(true);
    f->setTextColor(Color::textColor());
    f->setStringValue(std::move(s));
    f->sizeToFit();
    return f;
}

TextField::TextField(cg::Rect frame) : TextField(frame, "NSTextField") {}
TextField::TextField(cg::Rect frame, std::string_view className) : Control(frame, className) {}
TextField::~TextField() = default;

// Null when the cell is of another kind. The setters below then do nothing, and the getters return
// null, empty, false or 0.
std::shared_ptr<TextFieldCell> TextField::textFieldCell() { return std::dynamic_pointer_cast<TextFieldCell>(cell()); }

namespace {
const TextFieldCell* tfc(const Cell& c) { return dynamic_cast<const TextFieldCell*>(&c); }
} // namespace

bool TextField::isEditable() const { return constCell().isEditable(); }
void TextField::setEditable(bool on) { cell()->setEditable(on); }
bool TextField::isSelectable() const { return constCell().isSelectable(); }
void TextField::setSelectable(bool on) { cell()->setSelectable(on); }
bool TextField::isBezeled() const { return constCell().isBezeled(); }
void TextField::setBezeled(bool on) { cell()->setBezeled(on); }
bool TextField::isBordered() const { return constCell().isBordered(); }
void TextField::setBordered(bool on) { cell()->setBordered(on); }
bool TextField::drawsBackground() const { auto c = tfc(constCell()); return c && c->drawsBackground(); }
void TextField::setDrawsBackground(bool on) { if (auto c = textFieldCell()) c->setDrawsBackground(on); }
std::shared_ptr<Color> TextField::textColor() const { auto c = tfc(constCell()); return c ? c->textColor() : nullptr; }
// The editor is given the cell's resolved colour, not the argument: the argument has been moved
// from, and a null one means the cell's default text colour.
void TextField::setTextColor(std::shared_ptr<Color> col) {
    auto c = textFieldCell();
    if (!c) return;
    c->setTextColor(std::move(col));
    // An open field editor shows the new colour too.
    if (editor_ && editor_->isInSession()) editor_->setTextColor(c->textColor());
}
std::shared_ptr<Color> TextField::backgroundColor() const { auto c = tfc(constCell()); return c ? c->backgroundColor() : nullptr; }
void TextField::setBackgroundColor(std::shared_ptr<Color> col) { if (auto c = textFieldCell()) c->setBackgroundColor(std::move(col)); }
std::string TextField::placeholderString() const { auto c = tfc(constCell()); return c ? c->placeholderString() : std::string(); }
void TextField::setPlaceholderString(std::string s) { if (auto c = textFieldCell()) c->setPlaceholderString(std::move(s)); }
std::optional<ct::AttributedString> TextField::placeholderAttributedString() const {
    auto c = tfc(constCell());
    return c ? c->placeholderAttributedString() : std::nullopt;
}
void TextField::setPlaceholderAttributedString(std::optional<ct::AttributedString> s) {
    if (auto c = textFieldCell()) c->setPlaceholderAttributedString(std::move(s));
}
std::size_t TextField::maximumNumberOfLines() const { auto c = tfc(constCell()); return c ? c->maximumNumberOfLines() : 0; }
void TextField::setMaximumNumberOfLines(std::size_t n) { if (auto c = textFieldCell()) c->setMaximumNumberOfLines(n); }

void TextField::setPreferredMaxLayoutWidth(cg::Float w) {
    // A negative width becomes 0, which intrinsicContentSize reads as "use the frame's width".
    preferredWidth_ = std::max<cg::Float>(w, 0);
    invalidateIntrinsicContentSize();
}

cg::Float TextField::firstBaselineOffsetFromTop() const {
    auto c = tfc(constCell());
    return c ? c->firstBaselineOffset(bounds()) : 0;
}

std::shared_ptr<TextView> TextField::currentEditor() const { return editor_; }

std::string TextField::stringValue() const { return editor_ ? editor_->string() : Control::stringValue(); }

// Editor and cell are both set. When editing ends the cell takes over the editor's text, so a
// value set only in the cell would be overwritten by the old one.
void TextField::setStringValue(std::string s) {
    if (editor_) editor_->setString(s);
    Control::setStringValue(std::move(s));
}

void TextField::setAttributedStringValue(ct::AttributedString s) {
    // The editor gets the characters alone; the attributes go to the cell.
    if (editor_) editor_->setString(s.string());
    Control::setAttributedStringValue(std::move(s));
}

// One line is measured without a width limit, several lines against a width. With a preferred
// width of 200 and a widest line of 150 the result is 150 wide; with no preferred width and a
// frame 200 wide, the text wraps at 200 but only the height is reported, since the width came from
// the frame itself.
cg::Size TextField::intrinsicContentSize() const {
    const Cell& c = constCell();
    const bool multiLine = c.wraps() || maximumNumberOfLines() > 1;
    if (!multiLine) return c.cellSize();
    // Wrapping text needs a width: the preferred one, else the frame's.
    const cg::Float w = preferredWidth_ > 0 ? preferredWidth_ : frame().size.width;
    if (w <= 0) return c.cellSize();
    // The large height just means no limit.
    const cg::Size s = c.cellSize({0, 0, w, 1e9});
    return {preferredWidth_ > 0 ? s.width : viewNoIntrinsicMetric, s.height};
}

// Disabled fields and labels that can't be selected turn the keyboard down.
bool TextField::acceptsFirstResponder() const {
    // While its editor has the keyboard, a click on the field leaves the editor be.
    if (editor_) return false;
    return isEnabled() && !refusesFirstResponder() && isSelectable();
}

bool TextField::hasKeyboardFocus() const {
    auto w = window();
    return w && editor_ && w->firstResponder() == editor_;
}

// Editors are kept by window address, with a weak reference beside each to tell whether that
// window still lives. A new window may get the address of a dead one, so expired entries are
// dropped before the lookup and an old editor is never handed to it. The map owns the editors, so
// one stays until the first call after its window has gone. The window must be owned by a
// shared_ptr, or shared_from_this throws.
std::shared_ptr<TextView> TextField::sharedFieldEditor(const Window& window) {
    static std::map<const Window*, std::pair<std::weak_ptr<const Window>, std::shared_ptr<TextView>>> editors;
    std::erase_if(editors, [](auto& e) { return e.second.first.expired(); });
    auto& slot = editors[&window];
    if (!slot.second || slot.first.expired()) {
        slot.first = std::static_pointer_cast<const Window>(window.shared_from_this());
        slot.second = TextView::make();
        slot.second->setFieldEditor(true);
    }
    return slot.second;
}

std::shared_ptr<TextView> TextField::editorFor() {
    if (auto own = textFieldCell() ? textFieldCell()->fieldEditorForView(*this) : nullptr) return own;
    auto w = window();
    return w ? sharedFieldEditor(*w) : nullptr;
}

// Does nothing without a text field cell, a window or permission to edit or select. A field that
// is selectable but not editable gets an editor too, switched to read-only, so its text can be
// selected.
void TextField::selectText() {
    auto c = textFieldCell();
    if (!c || !window() || !(isEditable() || isSelectable())) return;
    auto keep = self();
    auto editor = editor_ ? editor_ : editorFor();
    if (!editor) return;
    editor_ = editor;
    editor->setEditable(isEditable());
    // The length is counted by AttributedString, not as the bytes of the std::string, as the
    // selection range is in the attributed string's units.
    const long n = ct::AttributedString(Control::stringValue()).length();
    // The cell frame, as on the platform: the cell puts the editor on its text rectangle.
    c->selectWithFrame(bounds(), *this, editor, std::static_pointer_cast<TextField>(self()), 0, n);
    // The editor may have been refused the keyboard.
    if (window()->firstResponder() != editor) {
        // Without the keyboard there is no editing pass, so the cell takes the editor out of the
        // field again and the field goes back to drawing its own text.
        c->endEditing(editor);
        editor_.reset();
    }
}

// The field passes the keyboard on to its editor within selectText, so the window's first
// responder ends up being the editor; hasKeyboardFocus therefore compares with editor_.
bool TextField::becomeFirstResponder() {
    if (!isSelectable()) return false;
    selectText();
    return true;
}

void TextField::mouseDown(const Event& e) { Control::mouseDown(e); }

void TextField::endEditing() {
    // TextMovement::other keeps textDidEndEditing from treating this as Return, which would click
    // the default button and start editing again.
    if (editor_ && editor_->isInSession()) editor_->endEditing(TextMovement::other);
    if (auto w = window(); w && editor_ && w->firstResponder() == editor_) w->makeFirstResponder(nullptr);
}

// The cell's endEditing stores the typed text, so the old value is read first and put back after.
// The delegate is cleared before that, so this path posts no end notification and sends no action.
// The local pointer keeps the editor for the first responder test after editor_ is reset.
void TextField::abortEditing() {
    if (!editor_) return;
    auto editor = editor_;
    const std::string before = Control::stringValue();
    editor->setDelegate(nullptr);
    if (auto c = textFieldCell()) c->endEditing(editor);
    Control::setStringValue(before);
    editor_.reset();
    if (auto w = window(); w && w->firstResponder() == editor) w->makeFirstResponder(nullptr);
}

// Calls the delegate first, then the notification center. A name other than begin or change is
// treated as the end of editing. The field holds itself alive throughout, as a handler may drop
// the last other reference to it.
void TextField::post(const char* name) {
    auto keep = self();
    Notification n{name, std::static_pointer_cast<const void>(shared_from_this()), std::nullopt};
    if (auto d = delegate()) {
        if (std::string_view(name) == controlnotification::textDidBeginEditing) d->controlTextDidBeginEditing(n);
        else if (std::string_view(name) == controlnotification::textDidChange) d->controlTextDidChange(n);
        else d->controlTextDidEndEditing(n);
    }
    NotificationCenter::defaultCenter()->post(n);
}

void TextField::textDidBeginEditing(TextView&) { post(controlnotification::textDidBeginEditing); }

void TextField::textDidChange(TextView&) {
    invalidateIntrinsicContentSize();
    post(controlnotification::textDidChange);
}

// The order matters: the cell takes the text and editor_ is cleared before anyone is told, so a
// handler that reads stringValue gets the final text from the cell and may start a new edit.
void TextField::textDidEndEditing(TextView& editor, TextMovement movement) {
    auto keep = self();
    auto held = editor_;
    auto w = window();
    // Must be read now, while editor_ is set and the editor is still in the field.
    const bool hadKeyboard = w && held && w->firstResponder() == held;
    if (auto c = textFieldCell()) {
        c->endEditing(held);
        editor_.reset();
    }
    post(controlnotification::textDidEndEditing);
    // Looked up again because the handlers just called may have replaced the cell.
    auto c = textFieldCell();
    bool sent = false;
    if (movement == TextMovement::return_ || (c && c->sendsActionOnEndEditing())) sent = sendAction();
    // Return in a field without an action of its own clicks the window's default button.
    if (movement == TextMovement::return_ && !sent && w)
        if (auto e = Application::shared()->currentEvent(); e && e->type() == EventType::keyDown) w->performKeyEquivalent(*e);
    // After Return the field keeps the keyboard, its text selected for the next pass.
    if (movement == TextMovement::return_ && hadKeyboard && window() == w) selectText();
    (void)editor;
}

// False leaves the command to the editor, which is also the answer when there is no delegate.
bool TextField::doCommandBySelector(TextView& editor, std::string_view selector) {
    if (auto d = delegate()) return d->control(*this, editor, selector);
    return false;
}

} // namespace ns
