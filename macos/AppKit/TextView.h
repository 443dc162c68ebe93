#pragma once
// A view that shows and edits text (NSTextView) over its own text system (storage, layout
// manager, container): plain text, selection, container inset and line-fragment padding,
// select all, copy, cut and paste through the general pasteboard, and the text-input client
// that key events reach through interpretKeyEvents (insert text, marked text of a composing
// key, the editing commands). As a field editor it edits one text field at a time and tells
// its delegate when editing begins (the first change), changes and ends. Flipped; main
// thread only.
//
// Composing: an Option-key accent (Option-E, -U, -I, -N, -`) is marked text until the next key
// turns it into the accented letter (or puts both down); Return or a click commits it, Escape
// drops it. While text is marked the editing commands go to the composition, as the
// platform's input methods take them.

#include "AppKit/View.h"
#include "CoreText/AttributedString.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

class Color;
class Font;
class LayoutManager;
class TextContainer;
class TextStorage;
class TextView;

// NSTextMovement, raw.
enum class TextMovement : std::int64_t { other = 0, return_ = 0x10, tab = 0x11, backtab = 0x12, cancel = 0x17 };

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textShouldBeginEditing(TextView&) { return true; }
    virtual void textDidBeginEditing(TextView&) {}
    virtual void textDidChange(TextView&) {}
    virtual void textDidEndEditing(TextView&, TextMovement) {}
    // True when the delegate took the command ("insertNewline:", "cancelOperation:"...).
    virtual bool doCommandBySelector(TextView&, std::string_view) { return false; }
};

class TextView : public View {
public:
    static std::shared_ptr<TextView> make(cg::Rect frame = {});
    // A text view on a container that already belongs to a layout manager and storage.
    static std::shared_ptr<TextView> make(cg::Rect frame, const std::shared_ptr<TextContainer>& container);
    explicit TextView(cg::Rect frame = {});
    TextView(cg::Rect frame, const std::shared_ptr<TextContainer>& container);
    ~TextView() override;

    const std::shared_ptr<TextStorage>& textStorage() const { return storage_; }
    const std::shared_ptr<LayoutManager>& layoutManager() const { return layout_; }
    const std::shared_ptr<TextContainer>& textContainer() const { return container_; }

    const std::string& string() const;
    // Replaces the text (no delegate calls); the caret goes to the end.
    void setString(const std::string& s);
    long length() const;

    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; if (on) selectable_ = true; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on) { selectable_ = on; if (!on) editable_ = false; }
    bool isRichText() const { return richText_; }
    void setRichText(bool on) { richText_ = on; }
    bool isFieldEditor() const { return fieldEditor_; }
    void setFieldEditor(bool on) { fieldEditor_ = on; }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on) { drawsBackground_ = on; setNeedsDisplay(true); }
    std::shared_ptr<Color> backgroundColor() const { return background_; }
    void setBackgroundColor(std::shared_ptr<Color> c) { background_ = std::move(c); setNeedsDisplay(true); }
    // Applied to the whole text and to what is typed.
    std::shared_ptr<Font> font() const;
    void setFont(std::shared_ptr<Font> f);
    std::shared_ptr<Color> textColor() const;
    void setTextColor(std::shared_ptr<Color> c);
    ct::TextAlignment alignment() const { return alignment_; }
    void setAlignment(ct::TextAlignment a);
    std::shared_ptr<Color> insertionPointColor() const;
    void setInsertionPointColor(std::shared_ptr<Color> c) { insertionPoint_ = std::move(c); setNeedsDisplay(true); }
    cg::Size textContainerInset() const { return inset_; }
    void setTextContainerInset(cg::Size s);
    cg::Point textContainerOrigin() const { return {inset_.width, inset_.height}; }

    // The checking and substitution switches (recorded; the stand-in checks nothing).
    bool isContinuousSpellCheckingEnabled = false;
    bool isGrammarCheckingEnabled = false;
    bool isAutomaticSpellingCorrectionEnabled = false;
    bool isAutomaticTextReplacementEnabled = false;
    bool isAutomaticQuoteSubstitutionEnabled = false;
    bool isAutomaticDashSubstitutionEnabled = false;
    bool isAutomaticTextCompletionEnabled = false;
    // UITextInputTraits-style raw value: 0 default, 1 no, 2 yes.
    std::int64_t inlinePredictionType = 0;

    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TextViewDelegate>& d) { delegate_ = d; }

    // Selection (UTF-16 ranges, clamped to the text).
    ct::Range selectedRange() const { return selection_; }
    void setSelectedRange(ct::Range r);
    void selectAll();
    std::string selectedString() const;

    // The text-input client.
    void insertText(const std::string& text, std::optional<ct::Range> replacementRange = std::nullopt);
    void setMarkedText(const std::string& text, ct::Range selectedRange, std::optional<ct::Range> replacementRange = std::nullopt);
    void unmarkText();
    bool hasMarkedText() const { return marked_.length > 0; }
    // {NSNotFound, 0} when nothing is marked.
    ct::Range markedRange() const;
    // Runs an editing command ("deleteBackward:", "insertNewline:", "moveLeft:"...), asking the
    // delegate first.
    void doCommandBySelector(std::string_view selector);
    // Turns key events into text and commands, as the input system does.
    void interpretKeyEvents(const std::vector<std::shared_ptr<Event>>& events);

    // Undo and redo of edits (typing runs join one step); setString forgets them. Field
    // editors allow it; other text views only when asked, as on the platform.
    bool allowsUndo = false;
    bool undo();
    bool redo();
    bool canUndo() const { return allowsUndo && !undo_.empty(); }
    bool canRedo() const { return allowsUndo && !redo_.empty(); }

    // Pasteboard actions.
    void copy();
    void cut();
    void paste();

    // Ends a field-editing session with a movement (the field editor does it on Return, Tab
    // and when it loses the keyboard).
    void endEditing(TextMovement movement);
    // A new editing session: the next change tells the delegate editing began.
    void beginSession() { sessionOpen_ = true; began_ = false; }
    bool isInSession() const { return sessionOpen_; }

    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return selectable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const Event& e) override;
    // A press puts the caret (Shift extends, a triple click selects all); a drag selects.
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;
    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override;
    void setFrameSize(cg::Size s) override;
    void draw(const cg::Rect& dirtyRect) override;
    // The caret's rectangle in view coordinates.
    cg::Rect insertionPointRect() const;

private:
    void setUp();
    void replace(ct::Range range, const std::string& text, bool keepMarked = false);
    ct::Attributes typingAttributes() const;
    void applyWholeAttributes();
    void didChange();
    bool command(std::string_view selector);
    void moveBy(long delta, bool extend);
    long characterIndexForEvent(const Event& e) const;
    long clampIndex(long i) const;

    std::shared_ptr<TextStorage> storage_;
    std::shared_ptr<LayoutManager> layout_;
    std::shared_ptr<TextContainer> container_;
    bool editable_ = true, selectable_ = true, richText_ = true, fieldEditor_ = false, drawsBackground_ = true;
    std::shared_ptr<Color> background_, textColor_, insertionPoint_;
    std::shared_ptr<Font> font_;
    std::shared_ptr<const cg::Color> applied_;  // the colour the text was last given
    ct::TextAlignment alignment_ = ct::TextAlignment::natural;
    cg::Size inset_{0, 0};
    std::weak_ptr<TextViewDelegate> delegate_;
    ct::Range selection_{0, 0};
    ct::Range marked_{0, 0};
    std::string pendingAccent_;
    bool sessionOpen_ = false, began_ = false;
    long dragAnchor_ = -1;
    struct Edit {
        long location;          // where the inserted text starts
        std::string removed;    // what it replaced
        std::string inserted;
        ct::Range selectionBefore;
        bool typing;            // an insertion that later typing may join
    };
    std::vector<Edit> undo_, redo_;
};

} // namespace ns
