/*
 * Lays out and draws a search field as a row: magnifier, text, cancel button. The two button
 * rectangles come straight from the bounds, the text rectangle is what remains between them, and
 * both the drawn line and the field editor's frame derive from that. Drawing and hit testing
 * therefore agree as long as they start from the same bounds.
 */
#include "AppKit/SearchFieldCell.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "AppKit/LayoutManager.h"
#include "AppKit/TextField.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Path.h"

#include <algorithm>
#include <cmath>

namespace ns {

namespace {
// Borderless and image-only, so the cell serves as a holder for the symbol that drawInterior
// paints.
std::shared_ptr<ButtonCell> imageCell(const char* symbol) {
    auto c = std::make_shared<ButtonCell>();
    c->setBordered(false);
    c->setImage(Image::systemSymbol(symbol));
    c->setImagePosition(CellImagePosition::imageOnly);
    c->setButtonType(ButtonType::momentaryChange);
    return c;
}
} // namespace

SearchFieldCell::SearchFieldCell() : TextFieldCell("NSSearchFieldCell") {
    setBezeled(true);
    setEditable(true);
    setDrawsBackground(true);
    setScrollable(true);
    searchButton_ = imageCell("magnifyingglass");
    cancelButton_ = imageCell("xmark.circle.fill");
}

cg::Rect SearchFieldCell::searchButtonRect(const cg::Rect& b) const {
    // A field lower than buttonSide shrinks the button to its own height. In 200 by 22 bounds at
    // the origin the side stays 16, giving x 5 and y 3, and the cancel button starts at x 179.
    const cg::Float side = std::min(buttonSide, b.size.height);
    return {b.minX() + buttonInset, std::round(b.midY() - side / 2), side, side};
}

cg::Rect SearchFieldCell::cancelButtonRect(const cg::Rect& b) const {
    const cg::Float side = std::min(buttonSide, b.size.height);
    return {b.maxX() - buttonInset - side, std::round(b.midY() - side / 2), side, side};
}

cg::Rect SearchFieldCell::searchTextRect(const cg::Rect& b) const {
    const cg::Float x0 = searchButtonRect(b).maxX() + gap;
    const cg::Float x1 = cancelButtonRect(b).minX() - gap;
    // In the same 200-point bounds the text runs from 24 to 176, 152 wide. A field too narrow for
    // both buttons gets width 0 rather than a negative one.
    return {x0, b.minY(), std::max<cg::Float>(x1 - x0, 0), b.size.height};
}

cg::Rect SearchFieldCell::drawingRect(const cg::Rect& b) const {
    const cg::Rect t = searchTextRect(b);
    const cg::Float line = LayoutManager::defaultLineHeight(*font());
    return {t.origin.x, std::round(t.midY() - line / 2), t.size.width, line};
}

cg::Rect SearchFieldCell::fieldEditorFrame(const cg::Rect& b) const {
    const cg::Rect text = searchTextRect(b), line = drawingRect(b);
    return {text.minX(), line.minY(), text.width(), line.height()};
}

bool SearchFieldCell::showsCancelButton(const View& view) const {
    // The field is asked first, falling back to the cell's own string when the view is not a text
    // field.
    if (auto f = dynamic_cast<const TextField*>(&view)) return !f->stringValue().empty();
    return !stringValue().empty();
}

void SearchFieldCell::drawWithFrame(const cg::Rect& frame, View& view) {
    auto gc = GraphicsContext::current();
    if (gc && isBezeled()) {
        cg::Context& cg = gc->cgContext();
        const cg::Float r = frame.size.height / 2;
        cg.beginPath();
        cg.addPath(cg::Path::roundedRect(frame, r, r));
        cg.setFillColor(backgroundColor()->cgColor());
        cg.fillPath();
        cg.beginPath();
        // Insetting by half the line width keeps the 1-point border inside the frame; the radius
        // shrinks by the same half point so the curves stay parallel.
        cg.addPath(cg::Path::roundedRect(frame.insetBy(0.5, 0.5), r - 0.5, r - 0.5));
        cg.setStrokeColor(Color::separatorColor()->cgColor());
        cg.setLineWidth(1);
        cg.strokePath();
    } else if (gc && drawsBackground()) {
        gc->cgContext().setFillColor(backgroundColor()->cgColor());
        gc->cgContext().fill(frame);
    }
    drawInterior(frame, view);
}

void SearchFieldCell::drawInterior(const cg::Rect& frame, View& view) {
    const auto grey = Color::secondaryLabelColor();
    if (searchButton_ && searchButton_->image()) drawImage(*searchButton_->image(), searchButtonRect(frame), grey, 1, view);
    TextFieldCell::drawInterior(frame, view);
    if (cancelButton_ && cancelButton_->image() && showsCancelButton(view)) {
        // A pressed button shows its alternate image only if it has one.
        auto img = cancelButton_->isHighlighted() && cancelButton_->alternateImage() ? cancelButton_->alternateImage() : cancelButton_->image();
        drawImage(*img, cancelButtonRect(frame), grey, 1, view);
    }
}

} // namespace ns
