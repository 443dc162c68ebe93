/*
 * Measures and draws a text value or its placeholder, and sets up and takes down the text view
 * that edits it. One private chain of storage, layout manager and container serves sizing,
 * baseline and drawing: layOut loads it, and the caller reads the result before the next layOut
 * replaces it. For editing, selectWithFrame dresses an editor in the cell's settings and puts it
 * into the view, drawInterior steps aside while its session runs, and endEditing copies the text
 * back and removes it.
 */
#include "AppKit/TextFieldCell.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/LayoutManager.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "AppKit/TextView.h"
#include "AppKit/View.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Path.h"

#include <algorithm>
#include <cmath>

namespace ns {

TextFieldCell::TextFieldCell() : TextFieldCell("NSTextFieldCell") {}

TextFieldCell::TextFieldCell(std::string_view className)
    : Cell(className), storage_(TextStorage::make()), layout_(LayoutManager::make()), container_(TextContainer::make()) {
    // selectWithFrame gives the editor the same padding, so the text doesn't shift sideways when
    // editing starts.
    container_->setLineFragmentPadding(textPadding);
    layout_->addTextContainer(container_);
    storage_->addLayoutManager(layout_);
}

TextFieldCell::~TextFieldCell() = default;

// A null colour stands for the system one, which is looked up at each call.
std::shared_ptr<Color> TextFieldCell::textColor() const { return textColor_ ? textColor_ : Color::system("controlTextColor"); }
std::shared_ptr<Color> TextFieldCell::backgroundColor() const { return background_ ? background_ : Color::controlBackgroundColor(); }

// The placeholder stands in only while the value is empty, and the attributed one wins over the
// plain one. A plain placeholder gets the cell's font here; drawInterior picks its colour.
ct::AttributedString TextFieldCell::displayedString(bool& placeholder) const {
    placeholder = false;
    if (stringValue().empty() && (placeholderAttributed_ || !placeholder_.empty())) {
        placeholder = true;
        if (placeholderAttributed_) return *placeholderAttributed_;
        ct::Attributes a;
        a.font = font()->ctFont();
        return ct::AttributedString(placeholder_, a);
    }
    return attributedStringValue();
}

// Const, yet it rewrites the shared layout objects, so fragments from an earlier call no longer
// hold. A title width of 0 or less means unbounded, and the height is always unbounded.
void TextFieldCell::layOut(const cg::Rect& title, bool placeholder) const {
    bool isPlaceholder = false;
    ct::AttributedString s = displayedString(isPlaceholder);
    (void)placeholder;
    const bool multiLine = wraps() || maxLines_ > 1;
    // Truncation needs a last line to act on, so it applies only with a line limit.
    container_->setLineBreakMode(wraps() && truncatesLastVisibleLine() && maxLines_ > 0 ? ct::LineBreakMode::byTruncatingTail
                                                                                         : lineBreakMode());
    // A wrapping cell with a limit of 3 gets 3 and one with 0 gets 0, no limit; single-line mode,
    // or a cell that neither wraps nor allows more than one line, gets 1.
    container_->setMaximumNumberOfLines(multiLine && !usesSingleLineMode() ? maxLines_ : 1);
    container_->setSize({title.size.width > 0 ? title.size.width : TextContainer::unbounded, TextContainer::unbounded});
    storage_->setAttributedString(std::move(s));
}

cg::Rect TextFieldCell::drawingRect(const cg::Rect& b) const {
    // The bezel wins over the border. A bezeled 100 by 22 frame leaves 94 by 16, and one only 4
    // wide leaves 0, not -2.
    if (isBezeled()) return {b.origin.x + 3, b.origin.y + 3, std::max<cg::Float>(b.size.width - 6, 0), std::max<cg::Float>(b.size.height - 6, 0)};
    if (isBordered()) return {b.origin.x + 1, b.origin.y + 1, std::max<cg::Float>(b.size.width - 2, 0), std::max<cg::Float>(b.size.height - 2, 0)};
    return b;
}

cg::Rect TextFieldCell::titleRect(const cg::Rect& b) const { return drawingRect(b); }

namespace {
// Both sides together, so it must stay twice the inset drawingRect takes off: 3 a side for a
// bezel, 1 for a border.
cg::Float insetOf(const Cell& c) { return c.isBezeled() ? 6 : c.isBordered() ? 2 : 0; }
} // namespace

cg::Size TextFieldCell::cellSize() const {
    layOut({0, 0, 0, 0}, false);
    const cg::Rect used = layout_->usedRectForTextContainer(*container_);
    const cg::Float line = LayoutManager::defaultLineHeight(*font());
    // With no line fragments, the size falls back to the padding at both ends and one line of the
    // font, so an empty cell keeps its height. Otherwise sizes round up: a used width of 40.2
    // becomes 41, or 47 with a bezel.
    const cg::Float w = layout_->lineFragments().empty() ? 2 * textPadding : std::ceil(used.size.width);
    const cg::Float h = layout_->lineFragments().empty() ? line : std::ceil(used.size.height);
    return {w + insetOf(*this), h + insetOf(*this)};
}

cg::Size TextFieldCell::cellSize(const cg::Rect& b) const {
    const cg::Rect t = titleRect(b);
    // At least 1, because layOut takes 0 as unbounded: a bezeled cell 6 wide has no room left for
    // text and would otherwise be measured as if it had endless room.
    layOut({t.origin.x, t.origin.y, std::max<cg::Float>(t.size.width, 1), 0}, false);
    const cg::Rect used = layout_->usedRectForTextContainer(*container_);
    const cg::Float line = LayoutManager::defaultLineHeight(*font());
    const cg::Float w = layout_->lineFragments().empty() ? 2 * textPadding : std::ceil(used.size.width);
    const cg::Float h = layout_->lineFragments().empty() ? line : std::ceil(used.size.height);
    return {w + insetOf(*this), h + insetOf(*this)};
}

cg::Float TextFieldCell::firstBaselineOffset(const cg::Rect& b) const {
    const cg::Rect t = titleRect(b);
    layOut(t, false);
    const auto& f = layout_->lineFragments();
    const cg::Float baseline = f.empty() ? LayoutManager::defaultBaselineOffset(*font()) : f.front().baseline;
    // The layout counts from the top of the title rectangle, so its distance from the top of the
    // bounds is added: 3 for a bezel.
    return t.origin.y - b.origin.y + baseline;
}

void TextFieldCell::drawWithFrame(const cg::Rect& frame, View& view) {
    auto gc = GraphicsContext::current();
    if (!gc) return;
    cg::Context& cg = gc->cgContext();
    // A bezel is filled even when drawsBackground_ is off.
    if (drawsBackground_ || isBezeled()) {
        cg.setFillColor(backgroundColor()->cgColor());
        if (isBezeled()) {
            cg.beginPath();
            cg.addPath(cg::Path::roundedRect(frame, 5, 5));
            cg.fillPath();
        } else {
            cg.fill(frame);
        }
    }
    if (isBezeled() || isBordered()) {
        cg.setStrokeColor(Color::separatorColor()->cgColor());
        cg.setLineWidth(1);
        cg.beginPath();
        // A stroke of width 1 is centred on its path, so half a point inwards keeps it inside the
        // frame; the radius shrinks from 5 to 4.5 to match the fill.
        cg.addPath(cg::Path::roundedRect(frame.insetBy(0.5, 0.5), isBezeled() ? 4.5 : 0, isBezeled() ? 4.5 : 0));
        cg.strokePath();
    }
    drawInterior(frame, view);
}

void TextFieldCell::drawInterior(const cg::Rect& frame, View& view) {
    // While a field editor edits the value, the editor draws it.
    for (auto& sub : view.subviews())
        if (auto tv = std::dynamic_pointer_cast<TextView>(sub); tv && tv->isFieldEditor() && tv->isInSession()) return;
    const cg::Rect t = titleRect(frame);
    bool placeholder = false;
    ct::AttributedString s = displayedString(placeholder);
    // Disabled wins over placeholder, and placeholder over the text colour.
    fillForegroundColor(s, (!isEnabled() ? Color::tertiaryLabelColor()
                            : placeholder ? Color::system("placeholderTextColor") : textColor())->cgColor());
    layOut(t, placeholder);
    // layOut stored a string without this colour, so the coloured one has to go in after it; the
    // container settings stay as layOut left them.
    storage_->setAttributedString(std::move(s));
    auto gc = GraphicsContext::current();
    if (!gc) return;
    gc->cgContext().saveGState();
    gc->cgContext().clip(t);
    layout_->drawGlyphs({0, layout_->numberOfGlyphs()}, t.origin);
    gc->cgContext().restoreGState();
}

// Null makes the text field use its window's shared editor; a subclass can return its own.
std::shared_ptr<TextView> TextFieldCell::fieldEditorForView(View&) { return nullptr; }

// The window's editor passes from field to field, so each setting that may be left from the last
// one is set again here.
void TextFieldCell::selectWithFrame(const cg::Rect& frame, View& view, const std::shared_ptr<TextView>& editor,
                                    const std::shared_ptr<TextViewDelegate>& delegate, long start, long length) {
    if (!editor) return;
    editor->setFieldEditor(true);
    editor->allowsUndo = true;
    editor->setRichText(false);
    editor->setDrawsBackground(false);
    editor->setFont(font());
    editor->setTextColor(textColor());
    editor->setAlignment(alignment());
    editor->textContainer()->setLineFragmentPadding(textPadding);
    editor->textContainer()->widthTracksTextView = wraps();
    editor->textContainer()->setMaximumNumberOfLines(wraps() ? 0 : 1);
    editor->textContainer()->setLineBreakMode(wraps() ? ct::LineBreakMode::byWordWrapping : ct::LineBreakMode::byClipping);
    // With no width limit a long single line keeps its full length rather than being cut at the
    // field's edge.
    if (!wraps()) editor->textContainer()->setSize({TextContainer::unbounded, TextContainer::unbounded});
    // No delegate while the editor is moved and filled, so loading the value isn't reported as
    // typing. It is set again before the session and the keyboard, so what follows does reach the
    // field.
    editor->setDelegate(nullptr);
    if (editor->superview().get() != &view) view.addSubview(editor);
    editor->setFrame(fieldEditorFrame(frame));
    editor->setString(stringValue());
    editor->setDelegate(delegate);
    editor->setSelectedRange({start, length});
    editor->beginSession();
    if (auto w = view.window()) w->makeFirstResponder(editor);
    view.setNeedsDisplay(true);
}

void TextFieldCell::editWithFrame(const cg::Rect& frame, View& view, const std::shared_ptr<TextView>& editor,
                                  const std::shared_ptr<TextViewDelegate>& delegate, const Event*) {
    // An empty selection at the end of the text: the caret sits after the last character.
    selectWithFrame(frame, view, editor, delegate, long(ct::AttributedString(stringValue()).length()), 0);
}

void TextFieldCell::endEditing(const std::shared_ptr<TextView>& editor) {
    if (!editor) return;
    // Stored before the editor leaves the view. The delegate is cleared before the removal, so
    // nothing that sets off is reported to the field.
    setStringValue(editor->string());
    editor->setDelegate(nullptr);
    if (auto v = editor->superview()) v->setNeedsDisplay(true);
    editor->removeFromSuperview();
}

} // namespace ns
