#pragma once
// The cell of a text field (NSTextFieldCell): text and background colours, the placeholder,
// the text laid out in its title rectangle with a line-fragment padding of 2 (wrapping,
// truncating with an ellipsis, or clipping), and the entries that hand the text to a field
// editor. Main thread only.
//
// Renames: `selectWithFrame:inView:editor:delegate:start:length:` is selectWithFrame(...),
// `editWithFrame:inView:editor:delegate:event:` editWithFrame(...), `fieldEditorForView:`
// fieldEditorForView(view).

#include "AppKit/Cell.h"

namespace ns {

class Event;
class LayoutManager;
class TextContainer;
class TextStorage;
class TextView;
class TextViewDelegate;

class TextFieldCell : public Cell {
public:
    static constexpr cg::Float textPadding = 2;

    TextFieldCell();
    ~TextFieldCell() override;

    std::shared_ptr<Color> textColor() const;
    void setTextColor(std::shared_ptr<Color> c) { textColor_ = std::move(c); changed(); }
    std::shared_ptr<Color> backgroundColor() const;
    void setBackgroundColor(std::shared_ptr<Color> c) { background_ = std::move(c); changed(); }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on) { drawsBackground_ = on; changed(); }
    const std::string& placeholderString() const { return placeholder_; }
    void setPlaceholderString(std::string s) { placeholder_ = std::move(s); placeholderAttributed_.reset(); changed(); }
    const std::optional<ct::AttributedString>& placeholderAttributedString() const { return placeholderAttributed_; }
    void setPlaceholderAttributedString(std::optional<ct::AttributedString> s) { placeholderAttributed_ = std::move(s); changed(); }
    // 0: no limit.
    std::size_t maximumNumberOfLines() const { return maxLines_; }
    void setMaximumNumberOfLines(std::size_t n) { maxLines_ = n; changed(); }
    bool sendsActionOnEndEditing() const { return sendsOnEnd_; }
    void setSendsActionOnEndEditing(bool on) { sendsOnEnd_ = on; }

    cg::Rect drawingRect(const cg::Rect& bounds) const override;
    cg::Rect titleRect(const cg::Rect& bounds) const override;
    cg::Size cellSize() const override;
    cg::Size cellSize(const cg::Rect& bounds) const override;
    // The first baseline from the top of the bounds.
    cg::Float firstBaselineOffset(const cg::Rect& bounds) const;
    void drawWithFrame(const cg::Rect& frame, View& view) override;
    void drawInterior(const cg::Rect& frame, View& view) override;

    // The text system the cell last laid its text out in (tests compare it with what was drawn).
    const std::shared_ptr<LayoutManager>& layoutManager() const { return layout_; }
    // The lines of the value (or placeholder) laid out in a title rectangle's width.
    void layOut(const cg::Rect& titleRect, bool placeholder) const;

    // The field editor for a view: null means the window's shared one.
    virtual std::shared_ptr<TextView> fieldEditorForView(View& view);
    // Hands the value to the editor, placed on the text rectangle of the cell frame `frame` of
    // `view` (a field passes its bounds), and selects a range of it.
    virtual void selectWithFrame(const cg::Rect& frame, View& view, const std::shared_ptr<TextView>& editor,
                                 const std::shared_ptr<TextViewDelegate>& delegate, long start, long length);
    virtual void editWithFrame(const cg::Rect& frame, View& view, const std::shared_ptr<TextView>& editor,
                               const std::shared_ptr<TextViewDelegate>& delegate, const Event* event);
    // Takes the editor's text back and lets it go.
    virtual void endEditing(const std::shared_ptr<TextView>& editor);

protected:
    explicit TextFieldCell(std::string_view className);
    // Where the field editor goes for a cell frame: the title rectangle of a plain text cell.
    virtual cg::Rect fieldEditorFrame(const cg::Rect& cellFrame) const { return titleRect(cellFrame); }
    // What the cell shows: the value, or the placeholder in the placeholder colour.
    ct::AttributedString displayedString(bool& placeholder) const;

private:
    std::shared_ptr<Color> textColor_, background_;
    bool drawsBackground_ = false;
    std::string placeholder_;
    std::optional<ct::AttributedString> placeholderAttributed_;
    std::size_t maxLines_ = 0;
    bool sendsOnEnd_ = false;
    std::shared_ptr<TextStorage> storage_;
    std::shared_ptr<LayoutManager> layout_;
    std::shared_ptr<TextContainer> container_;
};

} // namespace ns
