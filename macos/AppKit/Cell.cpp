/*
 * Holds a control's value as plain or attributed text and draws it inside a frame. Setters store
 * their field and call changed(), which asks the control view for a redraw and a new measurement.
 * Drawing runs from drawWithFrame through drawInterior, which takes the text from
 * attributedStringValue and its place from titleRect. Those steps are virtual, so a subclass can
 * replace one and keep the others.
 */
#include "AppKit/Cell.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "CoreGraphics/Context.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/View.h"
#include "AppKitClasses.h"

#include <cmath>
#include <cstdlib>

namespace ns {

Cell::Cell() : Cell("NSCell") {}
Cell::Cell(std::string_view className) : objc::Object(appkitClass(className)) {}
Cell::~Cell() = default;

std::string Cell::stringValue() const { return attributed_ ? attributed_->string() : string_; }

void Cell::setStringValue(std::string s) {
    string_ = std::move(s);
    // Must go, since stringValue prefers the attributed value and would keep returning the old
    // text.
    attributed_.reset();
    changed();
}

ct::AttributedString Cell::attributedStringValue() const {
    if (attributed_) return *attributed_;
    ct::Attributes a;
    a.font = font()->ctFont();
    ct::ParagraphStyle p;
    p.alignment = alignment_;
    p.lineBreakMode = lineBreak_;
    a.paragraphStyle = p;
    return ct::AttributedString(string_, a);
}

void Cell::setAttributedStringValue(ct::AttributedString s) {
    // Copies the text out before the move on the next line empties s.
    string_ = s.string();
    attributed_ = std::move(s);
    changed();
}

double Cell::doubleValue() const {
    const std::string s = stringValue();
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // Parses the leading number, so "12.5 kg" gives 12.5. Text with no number gives 0, as do
    // "inf", "nan" and an overflow such as "1e999".
    return end == s.c_str() || !std::isfinite(v) ? 0 : v;
}

std::shared_ptr<Font> Cell::font() const { return font_ ? font_ : Font::systemFont(systemFontSize(controlSize_)); }

void Cell::setWraps(bool on) {
    // Replaces whichever mode was set before, including a truncating one or wrapping by character.
    lineBreak_ = on ? ct::LineBreakMode::byWordWrapping : ct::LineBreakMode::byClipping;
    changed();
}

double Cell::systemFontSize(ControlSize s) {
    switch (s) {
    case ControlSize::small: return 11;
    case ControlSize::mini: return 9;
    default: return 13;
    }
}

cg::Rect Cell::drawingRect(const cg::Rect& b) const {
    const cg::Float inset = bezeled_ ? 3 : bordered_ ? 1 : 0;
    const cg::Rect r = b.insetBy(inset, inset);
    // A frame too small for the inset on both sides yields an empty rectangle at its origin, so
    // callers never get a null one.
    return r.isNull() ? cg::Rect{b.origin, {0, 0}} : r;
}

cg::Rect Cell::titleRect(const cg::Rect& b) const { return drawingRect(b); }

cg::Rect Cell::imageRect(const cg::Rect& b) const { return drawingRect(b); }

cg::Size Cell::cellSize() const {
    const cg::Size text = size(attributedStringValue());
    // Twice the inset of drawingRect; keep the two in step. Bezeled text of 40.2 by 15.5 needs 47
    // by 22, which drawingRect cuts back to 41 by 16.
    const cg::Float inset = bezeled_ ? 6 : bordered_ ? 2 : 0;
    return {std::ceil(text.width) + inset, std::ceil(text.height) + inset};
}

cg::Size Cell::cellSize(const cg::Rect&) const { return cellSize(); }

void Cell::drawWithFrame(const cg::Rect& frame, View& view) { drawInterior(frame, view); }

void Cell::drawInterior(const cg::Rect& frame, View&) {
    ct::AttributedString s = attributedStringValue();
    // Colours the local copy, so the stored value keeps its own attributes and the enabled state
    // is looked up at each draw.
    fillForegroundColor(s, (enabled_ ? Color::labelColor() : Color::tertiaryLabelColor())->cgColor());
    draw(s, titleRect(frame));
}

void Cell::drawImage(const Image& image, const cg::Rect& in, const std::shared_ptr<Color>& tint, double fraction,
                     const View& view) {
    auto gc = GraphicsContext::current();
    if (!gc || in.isEmpty()) return;
    const bool tinted = tint && image.isTemplate() && image.symbolConfiguration().paletteColors.empty();
    if (!tinted) {
        image.draw(in, fraction, true);
        return;
    }
    auto mask = image.cgImage(&in, gc.get(), view.backingScaleFactor());
    if (!mask) return;
    cg::Context& cg = gc->cgContext();
    cg.saveGState();
    // Mirrors about the rectangle's middle, so it maps onto itself: with y from 10 to 30, 10 and
    // 30 trade places. The saved state confines this, the clip and the alpha to this image.
    if (gc->isFlipped()) {
        // The mask's top row goes to the rectangle's top, which is its minY here.
        cg.translateBy(0, in.midY());
        cg.scaleBy(1, -1);
        cg.translateBy(0, -in.midY());
    }
    cg.clip(in, *mask);
    cg.setAlpha(fraction);
    cg.setFillColor(tint->cgColor());
    cg.fill(in);
    cg.restoreGState();
}

void Cell::changed() {
    // A cell without a view, or one that outlived it, changes silently.
    if (auto v = controlView_.lock()) {
        v->setNeedsDisplay(true);
        v->invalidateIntrinsicContentSize();
    }
}

} // namespace ns
