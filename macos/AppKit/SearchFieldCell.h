#pragma once
// The cell of a search field (NSSearchFieldCell): the magnifier and cancel button cells and
// where they sit, the text rectangle between them, and whether the action waits for the
// whole search string (Return, the cancel button) or follows the typing. Main thread only.
//
// Renames: `searchTextRect(forBounds:)` is searchTextRect(bounds), and so on for the
// search button, cancel button and drawing rectangles.

#include "AppKit/ButtonCell.h"
#include "AppKit/TextFieldCell.h"

namespace ns {

class SearchFieldCell : public TextFieldCell {
public:
    // The side of the magnifier and cancel buttons and their inset from the ends.
    static constexpr cg::Float buttonSide = 16, buttonInset = 5, gap = 3;

    SearchFieldCell();

    const std::shared_ptr<ButtonCell>& searchButtonCell() const { return searchButton_; }
    void setSearchButtonCell(std::shared_ptr<ButtonCell> c) { searchButton_ = std::move(c); changed(); }
    const std::shared_ptr<ButtonCell>& cancelButtonCell() const { return cancelButton_; }
    void setCancelButtonCell(std::shared_ptr<ButtonCell> c) { cancelButton_ = std::move(c); changed(); }
    bool sendsWholeSearchString() const { return wholeString_; }
    void setSendsWholeSearchString(bool on) { wholeString_ = on; }
    bool sendsSearchStringImmediately() const { return immediately_; }
    void setSendsSearchStringImmediately(bool on) { immediately_ = on; }

    virtual cg::Rect searchTextRect(const cg::Rect& bounds) const;
    virtual cg::Rect searchButtonRect(const cg::Rect& bounds) const;
    virtual cg::Rect cancelButtonRect(const cg::Rect& bounds) const;
    // The text's line, centred vertically in the text rectangle.
    cg::Rect drawingRect(const cg::Rect& bounds) const override;
    cg::Rect titleRect(const cg::Rect& bounds) const override { return drawingRect(bounds); }
    void drawWithFrame(const cg::Rect& frame, View& view) override;
    void drawInterior(const cg::Rect& frame, View& view) override;
protected:
    // The text rectangle between the buttons, on the text's line.
    cg::Rect fieldEditorFrame(const cg::Rect& cellFrame) const override;

public:
    // Whether the cancel button shows (there is text).
    bool showsCancelButton(const View& view) const;

private:
    std::shared_ptr<ButtonCell> searchButton_, cancelButton_;
    bool wholeString_ = false, immediately_ = false;
};

} // namespace ns
