// Points, sizes, rectangles and affine transforms.

#include "CoreGraphics/AffineTransform.h"
#include "Foundation/Value.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cg {

namespace {
// Plain value arithmetic on points, sizes, rectangles and affine transforms. Rectangles may have
// negative sizes, which are standardised before edges are compared, and a null rectangle, marked
// by an origin coordinate at plus infinity, is handled apart from an empty one. Points act as row
// vectors, so in a.concatenating(b) the transform a is applied first, and the rest of the
// transform code follows from that order.
constexpr Float inf = std::numeric_limits<Float>::infinity();
// The platform's infinite rectangle: origin at -max/2, size max.
constexpr Float big = std::numeric_limits<Float>::max();
} // namespace

Point Point::applying(const AffineTransform& t) const {
    return {t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
}

Size Size::applying(const AffineTransform& t) const {
    // A size has no position, so the translation is left out.
    return {t.a * width + t.c * height, t.b * width + t.d * height};
}

Rect Rect::null() { return {inf, inf, 0, 0}; }
Rect Rect::infinite() { return {-big / 2, -big / 2, big, big}; }

bool Rect::isNull() const { return (std::isinf(origin.x) && origin.x > 0) || (std::isinf(origin.y) && origin.y > 0); }
bool Rect::isInfinite() const {
    const Rect s = standardized();
    return !isNull() && s.size.width >= big && s.size.height >= big && s.origin.x <= -big / 2 && s.origin.y <= -big / 2;
}
// Only a zero side counts as empty; a negative one still spans an area.
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

Rect Rect::standardized() const {
    if (isNull()) return null();
    Rect r = *this;
    // The origin moves to the lower edge before the sign is turned: {10, 0, -4, 5} becomes {6, 0,
    // 4, 5}.
    if (r.size.width < 0) { r.origin.x += r.size.width; r.size.width = -r.size.width; }
    if (r.size.height < 0) { r.origin.y += r.size.height; r.size.height = -r.size.height; }
    return r;
}

Float Rect::minX() const { return standardized().origin.x; }
Float Rect::minY() const { return standardized().origin.y; }
Float Rect::maxX() const { const Rect s = standardized(); return s.origin.x + s.size.width; }
Float Rect::maxY() const { const Rect s = standardized(); return s.origin.y + s.size.height; }
Float Rect::midX() const { const Rect s = standardized(); return s.origin.x + s.size.width / 2; }
Float Rect::midY() const { const Rect s = standardized(); return s.origin.y + s.size.height / 2; }
Float Rect::width() const { return isNull() ? 0 : std::fabs(size.width); }
Float Rect::height() const { return isNull() ? 0 : std::fabs(size.height); }

Rect Rect::integral() const {
    if (isNull() || isInfinite()) return *this;
    const Rect s = standardized();
    const Float x0 = std::floor(s.origin.x), y0 = std::floor(s.origin.y);
    // The edges are rounded outwards, not the size: x 0.5 with width 1 runs from 0 to 2, so the
    // width becomes 2.
    const Float x1 = std::ceil(s.origin.x + s.size.width);
    const Float y1 = std::ceil(s.origin.y + s.size.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::insetBy(Float dx, Float dy) const {
    if (isNull()) return null();
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    // Insetting a width of 10 by 5 leaves a valid rectangle of width 0; by 6 it gives null.
    // Negative insets grow the rectangle.
    if (s.size.width < 0 || s.size.height < 0) return null();
    return s;
}

Rect Rect::offsetBy(Float dx, Float dy) const {
    if (isNull()) return null();
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    return s;
}

Rect Rect::union_(const Rect& other) const {
    // Null adds nothing to a union, whereas an empty rectangle still stretches it to its position.
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    const Float x0 = std::min(minX(), other.minX()), y0 = std::min(minY(), other.minY());
    const Float x1 = std::max(maxX(), other.maxX()), y1 = std::max(maxY(), other.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull()) return null();
    const Float x0 = std::max(minX(), other.minX()), y0 = std::max(minY(), other.minY());
    const Float x1 = std::min(maxX(), other.maxX()), y1 = std::min(maxY(), other.maxY());
    // Rectangles that only touch give one of zero width or height, not null; intersects asks for a
    // real area and so says no to them.
    if (x1 < x0 || y1 < y0) return null();
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Rect::intersects(const Rect& other) const {
    const Rect i = intersection(other);
    return !i.isNull() && i.size.width > 0 && i.size.height > 0;
}

bool Rect::contains(Point p) const {
    if (isNull()) return false;
    // Half open: the point x = 10 belongs to a rectangle from 10 to 20 but not to its neighbour
    // from 0 to 10.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const {
    if (isNull() || other.isNull()) return false;
    // If the other lies inside, the union grows by nothing. Shared edges are allowed here, unlike
    // for points.
    return union_(other).equalTo(*this);
}

bool Rect::equalTo(const Rect& other) const {
    if (isNull() || other.isNull()) return isNull() && other.isNull();
    const Rect a = standardized(), b = other.standardized();
    return a.origin == b.origin && a.size == b.size;
}

Rect Rect::applying(const AffineTransform& t) const {
    // Corner arithmetic on infinite or huge values would give NaN or overflow, so these pass
    // through unchanged.
    if (isNull() || isInfinite()) return *this;
    const Rect s = standardized();
    const Point corners[4] = {{s.minX(), s.minY()}, {s.maxX(), s.minY()}, {s.minX(), s.maxY()}, {s.maxX(), s.maxY()}};
    // Starts inside out, so the first corner sets all four bounds. The result is the upright box
    // round the moved corners, larger than the shape under most rotations.
    Float x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    for (const Point& c : corners) {
        const Point p = c.applying(t);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

std::pair<Rect, Rect> Rect::divided(Float atDistance, RectEdge from) const {
    if (isNull()) return {null(), null()};
    const Rect s = standardized();
    const bool horizontal = from == RectEdge::minXEdge || from == RectEdge::maxXEdge;
    const Float extent = horizontal ? s.size.width : s.size.height;
    // A distance beyond the extent takes the whole rectangle and leaves a rest of zero width or
    // height; a negative one gives an empty slice.
    const Float d = std::clamp(atDistance, Float{0}, extent);
    Rect slice = s, rest = s;
    switch (from) {
    case RectEdge::minXEdge: slice.size.width = d; rest.origin.x += d; rest.size.width -= d; break;
    // Cutting 5 off the far side of x 0 to 20 gives a slice from 15 to 20 and a rest from 0 to 15.
    case RectEdge::maxXEdge: slice.origin.x = s.maxX() - d; slice.size.width = d; rest.size.width -= d; break;
    case RectEdge::minYEdge: slice.size.height = d; rest.origin.y += d; rest.size.height -= d; break;
    case RectEdge::maxYEdge: slice.origin.y = s.maxY() - d; slice.size.height = d; rest.size.height -= d; break;
    }
    return {slice, rest};
}

ns::Value Rect::dictionaryRepresentation() const {
    ns::Value::Dictionary d;
    // The stored fields go out as they are, so a negative size survives the trip through make.
    d.emplace("X", ns::Value(origin.x));
    d.emplace("Y", ns::Value(origin.y));
    d.emplace("Width", ns::Value(size.width));
    d.emplace("Height", ns::Value(size.height));
    return ns::Value(std::move(d));
}

std::optional<Rect> Rect::make(const ns::Value& dict) {
    if (!dict.isDictionary()) return std::nullopt;
    const ns::Value* x = dict.find("X");
    const ns::Value* y = dict.find("Y");
    const ns::Value* w = dict.find("Width");
    const ns::Value* h = dict.find("Height");
    if (!x || !y || !w || !h) return std::nullopt;
    const auto fx = x->numberAsDouble(), fy = y->numberAsDouble(), fw = w->numberAsDouble(), fh = h->numberAsDouble();
    // Booleans are refused by name, even where they would read as numbers.
    if (!fx || !fy || !fw || !fh || x->isBool() || y->isBool() || w->isBool() || h->isBool()) return std::nullopt;
    return Rect{*fx, *fy, *fw, *fh};
}

AffineTransform AffineTransform::makeRotation(Float radians) {
    const Float c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concatenating(const AffineTransform& t) const {
    return {a * t.a + b * t.c,           a * t.b + b * t.d,
            c * t.a + d * t.c,           c * t.b + d * t.d,
            tx * t.a + ty * t.c + t.tx,  tx * t.b + ty * t.d + t.ty};
}

// The new step comes before the existing transform. After a scale of 2, translatedBy(3, 0) takes x
// = 1 to (1 + 3) * 2 = 8.
AffineTransform AffineTransform::translatedBy(Float x, Float y) const { return makeTranslation(x, y).concatenating(*this); }
AffineTransform AffineTransform::scaledBy(Float sx, Float sy) const { return makeScale(sx, sy).concatenating(*this); }
AffineTransform AffineTransform::rotated(Float radians) const { return makeRotation(radians).concatenating(*this); }

AffineTransform AffineTransform::inverted() const {
    const Float det = a * d - b * c;
    // A transform with no usable inverse is returned unchanged, so callers get no sign of failure.
    if (det == 0 || !std::isfinite(det)) return *this;
    const Float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The translation is undone in the inverse's own scale: for x * 2 + 6 the inverse is x * 0.5 -
    // 3, which takes 8 back to 1.
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

} // namespace cg
