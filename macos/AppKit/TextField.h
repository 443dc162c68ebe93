#pragma once
// A text field (NSTextField): as a label (plain or attributed value, wrapping or truncating
// with an ellipsis, selectable, a preferred maximum layout width that sets where it wraps and
// so its fitting size, the first-baseline offset) and as an editable field whose text a field
// editor edits while it has the keyboard. The delegate hears begin (the first change), change
// and end of editing; Return ends an editing pass and sends the action. Main thread only.
//
// Renames: `control(_:textView:doCommandBy:)` is control(control, textView, selector);
// `labelWithString` / `wrappingLabelWithString` / `textFieldWithString` are label, wrappingLabel
// and textField.

#include "AppKit/Control.h"
#include "AppKit/TextFieldCell.h"
#include "AppKit/TextView.h"
#include "Foundation/NotificationCenter.h"

namespace ns {

namespace controlnotification {
inline constexpr const char* textDidBeginEditing = "NSControlTextDidBeginEditingNotification";
inline constexpr const char* textDidChange = "NSControlTextDidChangeNotification";
inline constexpr const char* textDidEndEditing = "NSControlTextDidEndEditingNotification";
}

class ControlTextEditingDelegate {
public:
    virtual ~ControlTextEditingDelegate() = default;
    virtual void controlTextDidBeginEditing(const Notification&) {}
    virtual void controlTextDidChange(const Notification&) {}
    virtual void controlTextDidEndEditing(const Notification&) {}
    // True when the delegate took the editing command.
    virtual bool control(Control&, TextView&, std::string_view selector) { (void)selector; return false; }
};

class TextField : public Control, public TextViewDelegate {
public:
    static std::shared_ptr<TextField> label(std::string s);
    static std::shared_ptr<TextField> label(ct::AttributedString s);
    static std::shared_ptr<TextField> wrappingLabel(std::string s);
    static std::shared_ptr<TextField> textField(std::string s);
    explicit TextField(cg::Rect frame = {});
    ~TextField() override;

    std::shared_ptr<TextFieldCell> textFieldCell();

    std::shared_ptr<ControlTextEditingDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ControlTextEditingDelegate>& d) { delegate_ = d; }

    bool isEditable() const;
    void setEditable(bool on);
    bool isSelectable() const;
    void setSelectable(bool on);
    bool isBezeled() const;
    void setBezeled(bool on);
    bool isBordered() const;
    void setBordered(bool on);
    bool drawsBackground() const;
    void setDrawsBackground(bool on);
    std::shared_ptr<Color> textColor() const;
    void setTextColor(std::shared_ptr<Color> c);
    std::shared_ptr<Color> backgroundColor() const;
    void setBackgroundColor(std::shared_ptr<Color> c);
    std::string placeholderString() const;
    void setPlaceholderString(std::string s);
    std::optional<ct::AttributedString> placeholderAttributedString() const;
    void setPlaceholderAttributedString(std::optional<ct::AttributedString> s);
    std::size_t maximumNumberOfLines() const;
    void setMaximumNumberOfLines(std::size_t n);
    // 0: wrap at the frame's width.
    cg::Float preferredMaxLayoutWidth() const { return preferredWidth_; }
    void setPreferredMaxLayoutWidth(cg::Float w);
    // From the top of the bounds to the first line's baseline.
    cg::Float firstBaselineOffsetFromTop() const;

    // The value, live while editing.
    std::string stringValue() const override;
    void setStringValue(std::string s) override;
    void setAttributedStringValue(ct::AttributedString s) override;

    // The editor while the field is being edited; null otherwise.
    std::shared_ptr<TextView> currentEditor() const;
    // Starts editing with the whole text selected.
    void selectText();
    // Ends editing, keeping what was typed.
    void endEditing();
    // Ends editing, dropping what was typed.
    void abortEditing();

    cg::Size intrinsicContentSize() const override;
    bool acceptsFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool needsPanelToBecomeKey() const override { return isEditable(); }
    bool hasKeyboardFocus() const override;
    void mouseDown(const Event& e) override;

    // TextViewDelegate (the field editor reports here).
    void textDidBeginEditing(TextView& editor) override;
    void textDidChange(TextView& editor) override;
    void textDidEndEditing(TextView& editor, TextMovement movement) override;
    bool doCommandBySelector(TextView& editor, std::string_view selector) override;

    // The window's shared field editor (made on first use; one per window).
    static std::shared_ptr<TextView> sharedFieldEditor(const Window& window);

protected:
    TextField(cg::Rect frame, std::string_view className);
    std::shared_ptr<Cell> makeCell() override { return std::make_shared<TextFieldCell>(); }
    void post(const char* name);
    // The editor the cell asks for, else the window's.
    std::shared_ptr<TextView> editorFor();

private:
    std::weak_ptr<ControlTextEditingDelegate> delegate_;
    cg::Float preferredWidth_ = 0;
    std::shared_ptr<TextView> editor_;
};

} // namespace ns
