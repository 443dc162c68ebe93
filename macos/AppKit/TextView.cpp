/*
 * Edits, selects and draws text, either as a view of its own or as a field editor. Key events
 * become inserted text, a composing accent or a named command, which the delegate sees before the
 * view acts on it. Typing, deleting and pasting meet in replace(), which records undo, changes the
 * storage, moves the caret and notifies the delegate through didChange(); undo and redo write to
 * the storage themselves. Selection, marked range and undo locations are UTF-16 offsets, while the
 * strings passed around are UTF-8. For a field editor, endEditing() closes the session and reports
 * which movement ended it.
 */
#include "AppKit/TextView.h"

#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/LayoutManager.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Context.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>

namespace ns {

namespace {

// Ranges count UTF-16 units but std::string::size() counts bytes, so the two must not be mixed:
// "é" is 2 bytes and 1 unit, and an emoji above U+FFFF is 4 bytes and 2 units.
long utf16Length(const std::string& s) { return ct::AttributedString(s).length(); }

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The grapheme-cluster boundary after (or before) a UTF-16 index: what the caret steps over
// and Delete removes, as a user sees one character (a letter with its marks, a flag, an emoji
// with its skin tone). Without ICU's iterator, a whole code point.
long clusterStep(const std::u16string& text, long index, bool forward) {
    const long size = long(text.size());
    index = std::clamp(index, 0L, size);
    if (forward ? index >= size : index <= 0) return index;
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes 32-bit lengths, so a longer text gets no iterator and uses the plain step below.
    // unique_ptr does not call ubrk_close on a null iterator.
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> it(
        size <= INT32_MAX ? ubrk_open(UBRK_CHARACTER, nullptr, text.data(), int32_t(size), &status) : nullptr, &ubrk_close);
    if (it && U_SUCCESS(status)) {
        const int32_t next = forward ? ubrk_following(it.get(), int32_t(index)) : ubrk_preceding(it.get(), int32_t(index));
        if (next != UBRK_DONE) return next;
    }
    long next = index + (forward ? 1 : -1);
    // Keeps the index out of the middle of a surrogate pair. With a pair at 1 and 2, stepping
    // forward from 1 reaches 2, a low surrogate, and goes on to 3; stepping back from 3 goes on to
    // 1.
    if (next > 0 && next < size && isLowSurrogate(text[std::size_t(next)])) next += forward ? 1 : -1;
    return next;
}

// Option-key accents and the letters they combine with.
const std::map<std::string, std::string>& accentKeys() {
    static const std::map<std::string, std::string> m{{"e", "\u00B4"}, {"u", "\u00A8"}, {"i", "\u02C6"}, {"n", "\u02DC"}, {"`", "`"}};
    return m;
}

// Pairs are case-sensitive. One not in the table gives nullopt, and the caller then inserts the
// accent followed by the letter.
std::optional<std::string> compose(const std::string& accent, const std::string& letter) {
    static const std::map<std::pair<std::string, std::string>, std::string> table{
        {{"\u00B4", "a"}, "\u00E1"}, {{"\u00B4", "e"}, "\u00E9"}, {{"\u00B4", "i"}, "\u00ED"}, {{"\u00B4", "o"}, "\u00F3"},
        {{"\u00B4", "u"}, "\u00FA"}, {{"\u00B4", "E"}, "\u00C9"}, {{"\u00B4", "A"}, "\u00C1"},
        {{"\u00A8", "a"}, "\u00E4"}, {{"\u00A8", "e"}, "\u00EB"}, {{"\u00A8", "i"}, "\u00EF"}, {{"\u00A8", "o"}, "\u00F6"},
        {{"\u00A8", "u"}, "\u00FC"}, {{"\u00A8", "y"}, "\u00FF"}, {{"\u00A8", "O"}, "\u00D6"}, {{"\u00A8", "U"}, "\u00DC"},
        {{"\u00A8", "A"}, "\u00C4"},
        {{"\u02C6", "a"}, "\u00E2"}, {{"\u02C6", "e"}, "\u00EA"}, {{"\u02C6", "i"}, "\u00EE"}, {{"\u02C6", "o"}, "\u00F4"},
        {{"\u02C6", "u"}, "\u00FB"},
        {{"\u02DC", "a"}, "\u00E3"}, {{"\u02DC", "n"}, "\u00F1"}, {{"\u02DC", "o"}, "\u00F5"}, {{"\u02DC", "N"}, "\u00D1"},
        {{"`", "a"}, "\u00E0"}, {{"`", "e"}, "\u00E8"}, {{"`", "i"}, "\u00EC"}, {{"`", "o"}, "\u00F2"}, {{"`", "u"}, "\u00F9"}};
    auto it = table.find({accent, letter});
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// The location markedRange() reports when nothing is marked. It is the largest signed 64-bit
// value, so it cannot be mistaken for a real index such as 0.
constexpr long notFound = 0x7fffffffffffffffL;

} // namespace

std::shared_ptr<TextView> TextView::make(cg::Rect frame) { return std::make_shared<TextView>(frame); }

std::shared_ptr<TextView> TextView::make(cg::Rect frame, const std::shared_ptr<TextContainer>& container) {
    return std::make_shared<TextView>(frame, container);
}

TextView::TextView(cg::Rect frame) : View(frame, "NSTextView") {
    storage_ = TextStorage::make();
    layout_ = LayoutManager::make();
    // The width follows the frame and the height is unbounded, so long text wraps and grows
    // downwards.
    container_ = TextContainer::make({frame.size.width, TextContainer::unbounded});
    layout_->addTextContainer(container_);
    // The storage holds its layout managers weakly; layout_ is what keeps this one alive for the
    // view.
    storage_->addLayoutManager(layout_);
}

TextView::TextView(cg::Rect frame, const std::shared_ptr<TextContainer>& container) : View(frame, "NSTextView") {
    container_ = container ? container : TextContainer::make({frame.size.width, TextContainer::unbounded});
    // Works back from the container to its layout manager and then to the storage, and makes just
    // the links that are absent. A container already wired into a text system therefore brings its
    // existing text with it.
    layout_ = container_->layoutManager();
    if (!layout_) {
        layout_ = LayoutManager::make();
        layout_->addTextContainer(container_);
    }
    storage_ = layout_->textStorage();
    if (!storage_) {
        storage_ = TextStorage::make();
        storage_->addLayoutManager(layout_);
    }
}

TextView::~TextView() = default;

const std::string& TextView::string() const { return storage_->string(); }
long TextView::length() const { return storage_->length(); }

// Replaces the text without going through replace(): the delegate is not told, and it works on a
// view that is not editable. Both undo stacks are emptied because their locations refer to the old
// text.
void TextView::setString(const std::string& s) {
    const ct::Attributes a = typingAttributes();
    // draw() compares run colours with this one to tell text in the view's own colour from colours
    // set on rich text.
    applied_ = a.foregroundColor;
    storage_->setAttributedString(ct::AttributedString(s, a));
    undo_.clear();
    redo_.clear();
    marked_ = {0, 0};
    pendingAccent_.clear();
    selection_ = {storage_->length(), 0};
    setNeedsDisplay(true);
}

std::shared_ptr<Font> TextView::font() const { return font_ ? font_ : Font::systemFont(Font::systemFontSize()); }

void TextView::setFont(std::shared_ptr<Font> f) {
    font_ = std::move(f);
    applyWholeAttributes();
}

std::shared_ptr<Color> TextView::textColor() const { return textColor_ ? textColor_ : Color::textColor(); }

void TextView::setTextColor(std::shared_ptr<Color> c) {
    textColor_ = std::move(c);
    applyWholeAttributes();
}

void TextView::setAlignment(ct::TextAlignment a) {
    alignment_ = a;
    applyWholeAttributes();
}

std::shared_ptr<Color> TextView::insertionPointColor() const { return insertionPoint_ ? insertionPoint_ : textColor(); }

void TextView::setTextContainerInset(cg::Size s) {
    inset_ = s;
    // The size is unchanged, but the call works out the container's width again from the new
    // inset.
    setFrameSize(frame().size);
    setNeedsDisplay(true);
}

void TextView::setFrameSize(cg::Size s) {
    View::setFrameSize(s);
    // The inset is taken off both sides: a frame 200 wide with an inset of 5 leaves 190. The width
    // stops at 0 when the insets exceed the frame, and the height is left alone.
    if (container_->widthTracksTextView)
        container_->setSize({std::max<cg::Float>(s.width - 2 * inset_.width, 0), container_->size().height});
}

// Rich text starts from the attributes of the character before the selection, or the first
// character when the selection is at 0. The view's font, colour and alignment then override those,
// while the rest of the paragraph style carries over.
ct::Attributes TextView::typingAttributes() const {
    ct::Attributes a;
    if (richText_ && storage_->length() > 0)
        a = storage_->attributedString().attributes(std::max(selection_.location - 1, 0L));
    a.font = font()->ctFont();
    a.foregroundColor = textColor()->cgColor();
    ct::ParagraphStyle p = a.paragraphStyle.value_or(ct::ParagraphStyle{});
    p.alignment = alignment_;
    a.paragraphStyle = p;
    return a;
}

void TextView::applyWholeAttributes() {
    ct::Attributes a = typingAttributes();
    applied_ = a.foregroundColor;
    // With no text there is nothing to restyle; the next insertion picks up the new values through
    // typingAttributes().
    if (storage_->length() > 0) storage_->setAttributes({0, storage_->length()}, a);
    setNeedsDisplay(true);
}

long TextView::clampIndex(long i) const { return std::clamp(i, 0L, storage_->length()); }

// Both ends are clamped separately, so the stored selection fits the text: with length 10, {8, 5}
// becomes {8, 2}. A negative length counts as 0.
void TextView::setSelectedRange(ct::Range r) {
    const long a = clampIndex(r.location);
    const long b = clampIndex(r.location + std::max(r.length, 0L));
    selection_ = {a, b - a};
    setNeedsDisplay(true);
}

void TextView::selectAll() {
    if (!selectable_) return;
    setSelectedRange({0, storage_->length()});
}

std::string TextView::selectedString() const {
    return storage_->attributedString().substring(selection_).string();
}

ct::Range TextView::markedRange() const { return hasMarkedText() ? marked_ : ct::Range{notFound, 0}; }

// The common path for edits by the user. `keepMarked` is true while an accent is still being
// composed: the change is then left out of the undo history, and setMarkedText() sets the new
// marked range itself.
void TextView::replace(ct::Range range, const std::string& text, bool keepMarked) {
    if (!editable_) return;
    auto d = delegate();
    // The delegate can refuse until the first change goes through; didChange() then sets began_,
    // and it is not asked again until began_ is cleared.
    if (!began_ && d && !d->textShouldBeginEditing(*this)) return;
    const long a = clampIndex(range.location);
    const long b = clampIndex(range.location + std::max(range.length, 0L));
    const bool replacingMarked = hasMarkedText() && marked_.location == a && marked_.end() == b;
    if (allowsUndo && !keepMarked) {
        // What composing put down was never an edit of its own: it is not given back by undo.
        const std::string removed = replacingMarked ? std::string() : storage_->attributedString().substring({a, b - a}).string();
        const long at = a;
        const bool typing = removed.empty() && !text.empty();
        // Redo entries hold locations in the text as it was before this edit, so they no longer
        // apply.
        redo_.clear();
        // Joins consecutive typing into one undo step. After "a" at 4, "b" at 5 meets 4 + 1 == 5
        // and the entry becomes "ab" at 4. Typing elsewhere starts a new step, and so does typing
        // over a selection, since something was removed.
        if (typing && !undo_.empty() && undo_.back().typing &&
            undo_.back().location + utf16Length(undo_.back().inserted) == at) {
            undo_.back().inserted += text;
        } else {
            undo_.push_back({at, removed, text, selection_, typing});
        }
    }
    // Read before the storage changes, while selection_ still matches the text it indexes.
    const ct::Attributes attrs = typingAttributes();
    storage_->replaceCharacters({a, b - a}, ct::AttributedString(text, attrs));
    const long n = utf16Length(text);
    selection_ = {a + n, 0};
    if (!keepMarked) marked_ = {0, 0};
    didChange();
}

bool TextView::undo() {
    if (!allowsUndo || !editable_ || undo_.empty()) return false;
    Edit e = undo_.back();
    undo_.pop_back();
    if (hasMarkedText()) unmarkText();
    // Undoing "ab" typed at 4 replaces {4, 2} with the removed text, here empty. Calling replace()
    // instead would record the undo as a new edit and clear the redo stack.
    storage_->replaceCharacters({e.location, utf16Length(e.inserted)}, ct::AttributedString(e.removed, typingAttributes()));
    setSelectedRange(e.selectionBefore);
    redo_.push_back(std::move(e));
    didChange();
    return true;
}

// Mirrors undo(): the removed text is taken out again, the inserted text goes back, and the caret
// lands after it.
bool TextView::redo() {
    if (!allowsUndo || !editable_ || redo_.empty()) return false;
    Edit e = redo_.back();
    redo_.pop_back();
    storage_->replaceCharacters({e.location, utf16Length(e.removed)}, ct::AttributedString(e.inserted, typingAttributes()));
    setSelectedRange({e.location + utf16Length(e.inserted), 0});
    e.typing = false;  // typing after a redo starts a new step
    undo_.push_back(std::move(e));
    didChange();
    return true;
}

void TextView::didChange() {
    setNeedsDisplay(true);
    // Holds the view alive through the callbacks, in which the delegate may let go of it.
    auto keep = self();
    auto d = delegate();
    if (!began_) {
        // Set before the callback, so an edit made inside textDidBeginEditing does not announce
        // the beginning twice.
        began_ = true;
        if (d) d->textDidBeginEditing(*this);
    }
    if (d) d->textDidChange(*this);
}

void TextView::insertText(const std::string& text, std::optional<ct::Range> replacementRange) {
    pendingAccent_.clear();
    // An explicit range wins, then the marked text, then the selection. This is how a composed
    // letter takes the place of its accent.
    ct::Range target = replacementRange ? *replacementRange : hasMarkedText() ? marked_ : selection_;
    replace(target, text);
}

void TextView::setMarkedText(const std::string& text, ct::Range sel, std::optional<ct::Range> replacementRange) {
    // Copied before replace() moves selection_, because the marked range below is measured from
    // the old start.
    ct::Range target = replacementRange ? *replacementRange : hasMarkedText() ? marked_ : selection_;
    replace(target, text, true);
    const long a = clampIndex(target.location);
    marked_ = {a, utf16Length(text)};
    if (marked_.length == 0) marked_ = {0, 0};
    // `sel` is relative to the marked text: one accent marked at 7 with {1, 0} puts the caret at
    // 8.
    setSelectedRange({a + sel.location, sel.length});
}

// Ends composing but leaves the marked characters in the text as they stand.
void TextView::unmarkText() {
    marked_ = {0, 0};
    pendingAccent_.clear();
    setNeedsDisplay(true);
}

void TextView::moveBy(long delta, bool extend) {
    const auto& u = storage_->attributedString().utf16();
    long caret = extend ? selection_.end() : (selection_.length && !extend ? (delta < 0 ? selection_.location : selection_.end()) : selection_.location);
    // Collapsing a selection uses up the whole move: from {3, 4}, left puts the caret at 3 and
    // right at 7, with no further step.
    if (!extend && selection_.length) {
        setSelectedRange({caret, 0});
        return;
    }
    long next = clampIndex(caret);
    for (long step = 0; step < std::abs(delta); ++step) next = clusterStep(u, next, delta > 0);
    if (extend) {
        const long anchor = selection_.location;
        setSelectedRange({std::min(anchor, next), std::abs(next - anchor)});
    } else {
        setSelectedRange({next, 0});
    }
}

// Returns whether the selector is known, not whether anything changed. Delete at the start of the
// text still returns true, so doCommandBySelector() neither passes it on nor beeps.
bool TextView::command(std::string_view s) {
    const auto& u = storage_->attributedString().utf16();
    if (s == "deleteBackward:") {
        if (selection_.length) replace(selection_, "");
        else if (selection_.location > 0) {
            // Removes a whole cluster: an "e" with a combining accent at 0 and 1 goes as {0, 2}
            // when the caret is at 2.
            const long from = clusterStep(u, selection_.location, false);
            replace({from, selection_.location - from}, "");
        }
        return true;
    }
    if (s == "deleteForward:") {
        if (selection_.length) replace(selection_, "");
        else if (selection_.location < long(u.size())) {
            const long to = clusterStep(u, selection_.location, true);
            replace({selection_.location, to - selection_.location}, "");
        }
        return true;
    }
    if (s == "moveLeft:" || s == "moveBackward:") return moveBy(-1, false), true;
    if (s == "moveRight:" || s == "moveForward:") return moveBy(1, false), true;
    if (s == "moveLeftAndModifySelection:") return moveBy(-1, true), true;
    if (s == "moveRightAndModifySelection:") return moveBy(1, true), true;
    if (s == "moveToBeginningOfDocument:" || s == "moveUp:") return setSelectedRange({0, 0}), true;
    if (s == "moveToEndOfDocument:" || s == "moveDown:") return setSelectedRange({storage_->length(), 0}), true;
    if (s == "selectAll:") return selectAll(), true;
    if (s == "insertNewline:") {
        // A field editor treats Return as the end of editing; a plain text view gets a line break.
        if (fieldEditor_) endEditing(TextMovement::return_);
        else insertText("\n");
        return true;
    }
    if (s == "insertTab:" || s == "insertBacktab:") {
        const bool back = s == "insertBacktab:";
        if (fieldEditor_) {
            // Both are fetched before endEditing(), because the delegate may take the editor out
            // of its field there, and the key view search starts from that field.
            auto w = window();
            auto field = superview();
            endEditing(back ? TextMovement::backtab : TextMovement::tab);
            if (w) w->selectKeyView(field, back);
        } else if (!back) {
            insertText("\t");
        }
        return true;
    }
    return false;
}

// The delegate comes first, so it can replace or block a command by returning true.
void TextView::doCommandBySelector(std::string_view selector) {
    auto keep = self();
    if (auto d = delegate(); d && d->doCommandBySelector(*this, selector)) return;
    if (command(selector)) return;
    // Commands the text view does not know go up the chain (cancelOperation: to the window).
    if (auto next = nextResponder(); next && next->tryToPerform(selector, nullptr)) return;
    // Escape that nothing took clicks the window's cancel button, as the window's own
    // keyDown would.
    if (selector == "cancelOperation:")
        if (auto w = window())
            if (auto e = Application::shared()->currentEvent(); e && e->type() == EventType::keyDown && w->performKeyEquivalent(*e)) return;
    if (selector != "noop:") beep();
}

// The tests run in order: Command keys go to View, a pending accent takes the key, Option may
// start a new accent, and what remains is an editing command or text.
void TextView::interpretKeyEvents(const std::vector<std::shared_ptr<Event>>& events) {
    for (auto& e : events) {
        if (!e || e->type() != EventType::keyDown) continue;
        const std::string& chars = e->characters();
        const std::string& bare = e->charactersIgnoringModifiers();
        const std::uint64_t flags = e->modifierFlags();
        const std::uint16_t code = e->keyCode();
        const bool shift = flags & modifierflag::shift;
        if (flags & modifierflag::command) {
            View::keyDown(*e);
            continue;
        }
        // A composing accent takes the next key.
        if (!pendingAccent_.empty()) {
            const std::string accent = pendingAccent_;
            if (code == 53 || chars == "\x1b" || code == 51 || chars == "\x7f") {
                pendingAccent_.clear();
                replace(marked_, "");
                continue;
            }
            // Return here accepts the accent and nothing else, so it neither breaks the line nor
            // ends the field's editing.
            if (code == 36 || chars == "\r") {
                unmarkText();
                continue;
            }
            if (!chars.empty() && static_cast<unsigned char>(chars[0]) >= 0x20) {
                // An acute followed by "e" replaces the marked accent with "é". "x" has no entry,
                // so both characters go in, accent first.
                auto c = compose(accent, chars);
                insertText(c ? *c : accent + chars);
                continue;
            }
            // A control character such as Tab accepts the accent, then goes on to its usual
            // handling below.
            unmarkText();
        }
        if ((flags & modifierflag::option) && accentKeys().count(bare)) {
            pendingAccent_ = accentKeys().at(bare);
            setMarkedText(pendingAccent_, {utf16Length(pendingAccent_), 0});
            continue;
        }
        // The order matters. Shift-Tab shares Tab's key code, so it is tested first. Arrow
        // characters such as U+F702 begin with byte 0xEF in UTF-8 and would pass the final text
        // test, so they must be caught before it.
        if (code == 36 || code == 76 || chars == "\r" || chars == "\x03") doCommandBySelector("insertNewline:");
        else if (chars == "\x19" || (code == 48 && shift)) doCommandBySelector("insertBacktab:");
        else if (code == 48 || chars == "\t") doCommandBySelector("insertTab:");
        else if (code == 51 || chars == "\x7f" || chars == "\b") doCommandBySelector("deleteBackward:");
        else if (code == 117 || chars == "\uF728") doCommandBySelector("deleteForward:");
        else if (code == 53 || chars == "\x1b") doCommandBySelector("cancelOperation:");
        else if (code == 123 || chars == "\uF702") doCommandBySelector(shift ? "moveLeftAndModifySelection:" : "moveLeft:");
        else if (code == 124 || chars == "\uF703") doCommandBySelector(shift ? "moveRightAndModifySelection:" : "moveRight:");
        else if (code == 125 || chars == "\uF701") doCommandBySelector("moveDown:");
        else if (code == 126 || chars == "\uF700") doCommandBySelector("moveUp:");
        else if (!chars.empty() && static_cast<unsigned char>(chars[0]) >= 0x20) insertText(chars);
        else View::keyDown(*e);
    }
}

void TextView::keyDown(const Event& e) {
    if (!editable_) {
        View::keyDown(e);
        return;
    }
    interpretKeyEvents({std::make_shared<Event>(e)});
}

void TextView::mouseDown(const Event& e) {
    if (!selectable_) {
        View::mouseDown(e);
        return;
    }
    if (hasMarkedText()) unmarkText();
    const long i = characterIndexForEvent(e);
    if (e.clickCount() >= 3 || (e.clickCount() == 2 && storage_->length() == 0)) {
        dragAnchor_ = 0;
        setSelectedRange({0, storage_->length()});
        return;
    }
    // Shift-click extends from the selection's start.
    dragAnchor_ = (e.modifierFlags() & modifierflag::shift) ? selection_.location : i;
    // The pointer may lie on either side of the anchor: anchor 8 and index 3 select {3, 5}.
    setSelectedRange({std::min(dragAnchor_, i), std::abs(i - dragAnchor_)});
}

void TextView::mouseDragged(const Event& e) {
    // A negative anchor means no press here started a selection, so the drag is passed on.
    if (!selectable_ || dragAnchor_ < 0) {
        View::mouseDragged(e);
        return;
    }
    const long i = characterIndexForEvent(e);
    setSelectedRange({std::min(dragAnchor_, i), std::abs(i - dragAnchor_)});
}

void TextView::mouseUp(const Event& e) {
    if (dragAnchor_ < 0) View::mouseUp(e);
    dragAnchor_ = -1;
}

long TextView::characterIndexForEvent(const Event& e) const {
    const cg::Point p = convertFrom(e.locationInWindow(), nullptr);
    // The layout measures from the container's corner, so the inset is taken off: with an inset of
    // 5, x = 12 in the view is 7 in the layout.
    return layout_->characterIndexForPoint({p.x - inset_.width, p.y - inset_.height});
}

void TextView::copy() {
    // Leaves before clearContents(), so copying with nothing selected keeps what the pasteboard
    // holds.
    if (selection_.length == 0) return;
    auto pb = Pasteboard::general();
    pb->clearContents();
    pb->setString(selectedString(), pasteboardtype::string);
}

void TextView::cut() {
    if (!editable_ || selection_.length == 0) return;
    // Must come before replace(), which deletes the selection that copy() reads.
    copy();
    replace(selection_, "");
}

void TextView::paste() {
    if (!editable_) return;
    if (auto s = Pasteboard::general()->string(pasteboardtype::string)) insertText(*s);
}

bool TextView::performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) {
    if (selector == "selectAll:" && selectable_) return selectAll(), true;
    if (selector == "copy:" && selectable_) return copy(), true;
    if (selector == "cut:" && editable_) return cut(), true;
    if (selector == "paste:" && editable_) return paste(), true;
    // With nothing to undo this falls through to View::performAction, as do actions whose flag is
    // off.
    if (selector == "undo:" && undo()) return true;
    if (selector == "redo:" && redo()) return true;
    return View::performAction(selector, sender);
}

void TextView::endEditing(TextMovement movement) {
    if (hasMarkedText()) unmarkText();
    // A field editor reports its end once per session. A plain text view has no such guard and
    // reports on each call.
    if (!sessionOpen_ && fieldEditor_) return;
    // Cleared before the delegate runs: if the delegate moves the focus, resignFirstResponder()
    // finds the session closed and does not end it again.
    sessionOpen_ = false;
    began_ = false;
    auto keep = self();
    if (auto d = delegate()) d->textDidEndEditing(*this, movement);
}

bool TextView::becomeFirstResponder() {
    // A plain text view starts a new round of editing when it gains focus, so the delegate is
    // asked again at the first change. A field editor leaves this to endEditing().
    if (!fieldEditor_) began_ = false;
    setNeedsDisplay(true);
    return true;
}

bool TextView::resignFirstResponder() {
    setNeedsDisplay(true);
    if (fieldEditor_ && sessionOpen_) endEditing(TextMovement::other);
    else if (hasMarkedText()) unmarkText();
    return true;
}

cg::Rect TextView::insertionPointRect() const {
    const cg::Rect r = layout_->insertionPointRect(selection_.location);
    return r.offsetBy(inset_.width, inset_.height);
}

// Paints from back to front: background, selection, glyphs, the underline of marked text, then the
// caret. Moving the selection after the glyphs would paint over the text.
void TextView::draw(const cg::Rect&) {
    auto gc = GraphicsContext::current();
    if (!gc) return;
    cg::Context& cg = gc->cgContext();
    // Text in the view's own colour follows the appearance it resolves in now; colours set
    // on runs of rich text stay.
    if (storage_->length() > 0) {
        auto want = textColor()->cgColor();
        auto have = storage_->attributedString().attributes(0).foregroundColor;
        const bool ours = !richText_ || !have || (applied_ && *have == *applied_);
        // Restyles just when the colour differs. applyWholeAttributes() invalidates the layout and
        // asks for another display, so calling it on each draw would keep the view redrawing.
        if (ours && want && (!have || !(*have == *want))) applyWholeAttributes();
    }
    if (drawsBackground_) {
        cg.setFillColor((background_ ? background_ : Color::controlBackgroundColor())->cgColor());
        cg.fill(bounds());
    }
    const cg::Point origin = textContainerOrigin();
    auto w = window();
    const bool focused = w && w->firstResponder().get() == this;
    if (selection_.length > 0) {
        const ct::Range glyphs = layout_->glyphRangeForCharacterRange(selection_);
        // The strong selection colour needs both focus in this view and a key window; otherwise
        // the muted one is used.
        const auto fill = focused && w->isKeyWindow() ? Color::selectedContentBackgroundColor()->withAlphaComponent(0.35)
                                                      : Color::system("unemphasizedSelectedContentBackgroundColor");
        cg.setFillColor(fill->cgColor());
        for (auto& r : layout_->enclosingRectsForGlyphRange(glyphs, *container_)) cg.fill(r.offsetBy(origin.x, origin.y));
    }
    layout_->drawGlyphs({0, layout_->numberOfGlyphs()}, origin);
    if (hasMarkedText()) {
        // The underline is the last unit of height in each rectangle: one from y 0 to 14 is
        // underlined from 13 to 14.
        cg.setFillColor(textColor()->cgColor());
        for (auto& r : layout_->enclosingRectsForGlyphRange(layout_->glyphRangeForCharacterRange(marked_), *container_))
            cg.fill({r.origin.x + origin.x, r.maxY() + origin.y - 1, r.size.width, 1});
    }
    // A caret shows for an empty selection alone, and just where typing would go.
    if (focused && editable_ && selection_.length == 0) {
        cg.setFillColor(insertionPointColor()->cgColor());
        cg.fill(insertionPointRect());
    }
}

} // namespace ns
