/*
 * Measures, lays out and draws a button, and decides how its state moves on a click. Layout starts
 * from drawingRect: imageRect places the image inside it, and titleRect puts the title beside that
 * image, so a change in one moves the others. cellSize adds up the same gap and box constants to
 * find the size a button needs. Drawing goes from drawWithFrame to the bezel and then the
 * interior, and does nothing without a current graphics context. Check boxes and radio buttons
 * skip the bezel and draw their box in the interior.
 */
#include "AppKit/ButtonCell.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "AppKit/LayoutManager.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/View.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Path.h"

#include <algorithm>
#include <cmath>

namespace ns {

namespace {

// Bezel heights per control size, as the platform draws its push buttons.
cg::Float bezelHeight(ControlSize s) {
    switch (s) {
    case ControlSize::small: return 19;
    case ControlSize::mini: return 16;
    case ControlSize::large: return 28;
    case ControlSize::extraLarge: return 36;
    default: return 22;
    }
}

// Shared by imageRect, titleRect and cellSize; if they used different gaps, a fitted button would
// no longer fit its content.
constexpr cg::Float imageTitleGap = 4;
constexpr cg::Float boxSide = 14;  // check box and radio button

} // namespace

ButtonCell::ButtonCell() : ButtonCell("NSButtonCell") {}

ButtonCell::ButtonCell(std::string_view className) : Cell(className) {
    setBordered(true);
    setAlignment(ct::TextAlignment::center);
}

// Decides both whether a click changes the state and whether the on state shows the alternate
// image and title.
bool ButtonCell::keepsState() const {
    switch (type_) {
    case ButtonType::pushOnPushOff:
    case ButtonType::toggle:
    case ButtonType::switch_:
    case ButtonType::radio:
    case ButtonType::onOff: return true;
    default: return false;
    }
}

ControlStateValue ButtonCell::nextState() const {
    // A radio button that is already on stays on when clicked; nothing here turns its neighbours
    // off.
    if (type_ == ButtonType::radio) return ControlStateValue::on;
    switch (state()) {
    case ControlStateValue::off: return ControlStateValue::on;
    // With mixed allowed the cycle is off, on, mixed, off; without it, off and on alternate.
    case ControlStateValue::on: return allowsMixed_ ? ControlStateValue::mixed : ControlStateValue::off;
    default: return ControlStateValue::off;
    }
}

bool ButtonCell::isProminent() const {
    if (prominence_ == TintProminence::primary) return true;
    // Under automatic prominence the Return key equivalent is what makes a button prominent, so
    // changing the key can change its colours.
    return prominence_ == TintProminence::automatic && keyEquivalent_ == "\r";
}

cg::Rect ButtonCell::drawingRect(const cg::Rect& b) const {
    if (!isBordered() || type_ == ButtonType::switch_ || type_ == ButtonType::radio) return b;
    if (bezel_ == BezelStyle::rounded || bezel_ == BezelStyle::automatic) {
        // The push bezel keeps its height and sits in the middle of a taller frame.
        const cg::Float h = std::min(b.size.height, bezelHeight(controlSize()));
        // A regular button in a frame 31 high gets a bezel 22 high, moved by floor(4.5) = 4. In a
        // frame lower than the bezel height the bezel shrinks to the frame and the offset is 0.
        return {b.origin.x, b.origin.y + std::floor((b.size.height - h) / 2), b.size.width, h};
    }
    return b;
}

cg::Rect ButtonCell::imageRect(const cg::Rect& b) const {
    auto img = image();
    if (!img || imagePosition_ == CellImagePosition::noImage) return cg::Rect::zero();
    const cg::Rect d = drawingRect(b);
    cg::Size s = img->size();
    // Scaling 0 shrinks an image that is too large and never enlarges one. A 40 by 20 image in a
    // 100 by 16 area takes the smaller ratio, 0.8, and becomes 32 by 16. The tests for positive
    // sides keep the divisions from meeting zero.
    if (imageScaling_ == 0 && (s.width > d.size.width || s.height > d.size.height) && s.width > 0 && s.height > 0) {
        const cg::Float k = std::min(d.size.width / s.width, d.size.height / s.height);
        s = {s.width * k, s.height * k};
    }
    const cg::Float y = std::round(d.midY() - s.height / 2);
    if (imagePosition_ == CellImagePosition::imageOnly || imagePosition_ == CellImagePosition::imageOverlaps || stringValue().empty())
        return {std::round(d.midX() - s.width / 2), y, s.width, s.height};
    const cg::Size t = size(attributedStringValue());
    // Image, gap and title are centred as one group. With an image 16 wide, a title 49.2 wide and
    // the middle at 60, the group is 16 + 4 + 50 = 70 and starts at 25. A left image sits at 25
    // with its title at 45; a right image sits at 79.
    const cg::Float whole = s.width + imageTitleGap + std::ceil(t.width);
    const cg::Float x0 = std::round(d.midX() - whole / 2);
    if (imagePosition_ == CellImagePosition::imageRight || imagePosition_ == CellImagePosition::imageTrailing)
        return {x0 + whole - s.width, y, s.width, s.height};
    return {x0, y, s.width, s.height};
}

cg::Rect ButtonCell::titleRect(const cg::Rect& b) const {
    const cg::Rect d = drawingRect(b);
    const cg::Float line = LayoutManager::defaultLineHeight(*font());
    const cg::Float y = std::round(d.midY() - line / 2);
    // The box and its gap take the first 18 points; the width stops at 0 in a frame narrower than
    // that.
    if (type_ == ButtonType::switch_ || type_ == ButtonType::radio)
        return {d.origin.x + boxSide + imageTitleGap, y, std::max<cg::Float>(d.size.width - boxSide - imageTitleGap, 0), line};
    cg::Rect r{d.origin.x, y, d.size.width, line};
    // Leaves 8 points free at each side of the bezel. An image beside the title replaces this
    // rectangle below.
    if (isBordered()) r = {d.origin.x + 8, y, std::max<cg::Float>(d.size.width - 16, 0), line};
    if (image() && imagePosition_ != CellImagePosition::noImage && imagePosition_ != CellImagePosition::imageOnly &&
        imagePosition_ != CellImagePosition::imageOverlaps) {
        // Starting from the image's final rectangle, after any shrinking and centring, keeps the
        // title exactly one gap away from it.
        const cg::Rect i = imageRect(b);
        if (imagePosition_ == CellImagePosition::imageRight || imagePosition_ == CellImagePosition::imageTrailing)
            r = {i.minX() - imageTitleGap - std::ceil(size(attributedStringValue()).width), y, std::ceil(size(attributedStringValue()).width), line};
        else
            r = {i.maxX() + imageTitleGap, y, std::max<cg::Float>(d.maxX() - i.maxX() - imageTitleGap, 0), line};
    }
    return r;
}

cg::Size ButtonCell::cellSize() const {
    const cg::Float line = LayoutManager::defaultLineHeight(*font());
    const bool imageOnly = image() && (imagePosition_ == CellImagePosition::imageOnly || stringValue().empty());
    // Only the box and the title count here; an image set on a check box or radio button adds
    // nothing to its size.
    if (type_ == ButtonType::switch_ || type_ == ButtonType::radio)
        return {boxSide + imageTitleGap + std::ceil(size(attributedStringValue()).width), std::max(line, boxSide)};
    cg::Size content;
    if (imageOnly) content = image()->size();
    else {
        const cg::Size t = size(attributedStringValue());
        content = {std::ceil(t.width), line};
        if (image() && imagePosition_ != CellImagePosition::noImage)
            content = {content.width + imageTitleGap + image()->size().width, std::max(line, image()->size().height)};
    }
    if (!isBordered()) return content;
    const cg::Float h = std::max(content.height + 6, bezelHeight(controlSize()));
    const cg::Float padding = imageOnly ? 12 : 24;
    cg::Float w = content.width + padding;
    // Widens the cell so that a circle is never narrower than it is high.
    if (borderShape() == BorderShape::circle) w = std::max(w, h);
    return {w, h};
}

cg::Float ButtonCell::bezelCornerRadius(const cg::Rect& bezel) const {
    // A border shape set explicitly wins over the bezel style, which counts only when none of
    // these cases applies. A capsule of 80 by 22 gets a radius of 11.
    switch (shape_) {
    case BorderShape::capsule:
    case BorderShape::circle: return std::min(bezel.size.width, bezel.size.height) / 2;
    case BorderShape::roundedRectangle: return std::min<cg::Float>(6, bezel.size.height / 2);
    default: break;
    }
    if (bezel_ == BezelStyle::glass || bezel_ == BezelStyle::circular || bezel_ == BezelStyle::helpButton)
        return std::min(bezel.size.width, bezel.size.height) / 2;
    if (bezel_ == BezelStyle::regularSquare || bezel_ == BezelStyle::shadowlessSquare || bezel_ == BezelStyle::smallSquare) return 0;
    return std::min<cg::Float>(5, bezel.size.height / 2);
}

void ButtonCell::drawBezel(const cg::Rect& frame, View&) {
    auto gc = GraphicsContext::current();
    if (!gc || !isBordered()) return;
    if (borderWhileInside_ && !isHighlighted()) return;
    cg::Context& cg = gc->cgContext();
    const cg::Rect r = drawingRect(frame);
    const cg::Float radius = bezelCornerRadius(r);
    std::shared_ptr<Color> fill;
    // A set bezel colour wins over the destructive red, and red over the accent colour. Without
    // prominence the bezel does not turn red; the title does, in drawInterior.
    if (isProminent()) fill = bezelColor_ ? bezelColor_ : destructive_ ? Color::systemRedColor() : Color::controlAccentColor();
    else if (prominence_ == TintProminence::secondary) fill = (bezelColor_ ? bezelColor_ : Color::controlAccentColor())->withAlphaComponent(0.2);
    else fill = bezelColor_ ? bezelColor_ : Color::system("controlColor");
    // Saved so that the half opacity of a disabled button ends with the bezel and does not reach
    // the interior.
    cg.saveGState();
    if (!isEnabled()) cg.setAlpha(0.5);
    auto path = shape_ == BorderShape::circle ? cg::Path::ellipse(r) : cg::Path::roundedRect(r, radius, radius);
    cg.beginPath();
    cg.addPath(path);
    cg.setFillColor(fill->cgColor());
    cg.fillPath();
    // Glass reads as a light rim over its tint.
    cg.beginPath();
    // The line is 1 wide and centred on its path, so moving the path in by 0.5 keeps the rim
    // inside the bezel. The radius shrinks by the same 0.5 to stay parallel to the edge.
    cg.addPath(shape_ == BorderShape::circle ? cg::Path::ellipse(r.insetBy(0.5, 0.5))
                                              : cg::Path::roundedRect(r.insetBy(0.5, 0.5), std::max<cg::Float>(radius - 0.5, 0), std::max<cg::Float>(radius - 0.5, 0)));
    cg.setStrokeColor(bezel_ == BezelStyle::glass ? Color::white(1, 0.45)->cgColor() : Color::separatorColor()->cgColor());
    cg.setLineWidth(1);
    cg.strokePath();
    // Drawn last, so the press darkens both the fill and the rim.
    if (isHighlighted()) {
        cg.beginPath();
        cg.addPath(path);
        cg.setFillColor(Color::white(0, 0.15)->cgColor());
        cg.fillPath();
    }
    cg.restoreGState();
}

void ButtonCell::drawWithFrame(const cg::Rect& frame, View& view) {
    if (type_ != ButtonType::switch_ && type_ != ButtonType::radio) drawBezel(frame, view);
    drawInterior(frame, view);
}

void ButtonCell::drawInterior(const cg::Rect& frame, View& view) {
    auto gc = GraphicsContext::current();
    if (!gc) return;
    cg::Context& cg = gc->cgContext();
    std::shared_ptr<Color> textColour;
    // The order matters: disabled overrides a content tint, which overrides the prominent colour,
    // and destructive red applies only when none of them does.
    if (!isEnabled()) textColour = Color::tertiaryLabelColor();
    else if (contentTint_) textColour = contentTint_;
    else if (isProminent()) textColour = Color::alternateSelectedControlTextColor();
    else if (destructive_) textColour = Color::systemRedColor();
    else textColour = Color::system("controlTextColor");

    if (type_ == ButtonType::switch_ || type_ == ButtonType::radio) {
        const cg::Rect d = drawingRect(frame);
        const cg::Rect box{d.origin.x, std::round(d.midY() - boxSide / 2), boxSide, boxSide};
        const bool on = state() == ControlStateValue::on;
        cg.saveGState();
        cg.beginPath();
        cg.addPath(type_ == ButtonType::radio ? cg::Path::ellipse(box) : cg::Path::roundedRect(box, 3, 3));
        cg.setFillColor((on ? Color::controlAccentColor() : Color::system("controlColor"))->cgColor());
        cg.fillPath();
        if (on) {
            cg.setFillColor(Color::whiteColor()->cgColor());
            // Insetting the 14 point box by 4.5 on each side leaves a dot 5 across.
            cg.fillEllipse(box.insetBy(4.5, 4.5));
        }
        cg.restoreGState();
    }

    const bool alternate = state() == ControlStateValue::on && (buttonType() == ButtonType::momentaryChange || keepsState());
    // Falls back to the ordinary image when no alternate one is set.
    auto img = alternate && alternateImage_ ? alternateImage_ : image();
    if (img && imagePosition_ != CellImagePosition::noImage)
        drawImage(*img, imageRect(frame), isProminent() && !contentTint_ ? Color::alternateSelectedControlTextColor() : contentTint_ ? contentTint_ : Color::system("controlTextColor"),
                  isEnabled() ? 1 : 0.5, view);
    const bool imageOnly = img && (imagePosition_ == CellImagePosition::imageOnly || stringValue().empty());
    if (imageOnly) return;
    ct::AttributedString s = attributedStringValue();
    if (alternate && !alternateTitle_.empty()) {
        // The alternate title borrows the attributes of the ordinary title's first character, so
        // it keeps that style; an empty title has none to lend.
        ct::Attributes a = s.length() ? s.attributes(0) : ct::Attributes{};
        s = ct::AttributedString(alternateTitle_, a);
    }
    // Comes after the swap above so that it works on whichever title is drawn.
    fillForegroundColor(s, textColour->cgColor());
    const cg::Rect t = titleRect(frame);
    if (image() && imagePosition_ != CellImagePosition::noImage) {
        // Beside an image the title starts at its rectangle's left edge.
        ns::setAlignment(s, ct::TextAlignment::left);
    }
    draw(s, t);
}

} // namespace ns
