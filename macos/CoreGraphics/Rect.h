#pragma once
// A rectangle with the platform's semantics: every query works on the standardised rectangle
// (negative sizes flipped), the null rectangle (origin at +infinity) is the result of an empty
// intersection and the identity of union, and the infinite rectangle contains everything.
// `union` is a C++ keyword, so it is `union_`.

#include "CoreGraphics/Size.h"

#include <optional>
#include <utility>

namespace ns { class Value; }

namespace cg {

enum class RectEdge { minXEdge, minYEdge, maxXEdge, maxYEdge };

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(Float x, Float y, Float w, Float h) : origin{x, y}, size{w, h} {}

    static constexpr Rect zero() { return {}; }
    static Rect null();
    static Rect infinite();

    Float minX() const;
    Float midX() const;
    Float maxX() const;
    Float minY() const;
    Float midY() const;
    Float maxY() const;
    // Absolute values, as CGRectGetWidth/Height report them.
    Float width() const;
    Float height() const;

    bool isNull() const;
    bool isEmpty() const;    // null, or zero width or height
    bool isInfinite() const;

    Rect standardized() const;
    // Origin rounded down, far corner rounded up: the smallest integer rectangle containing
    // this one (null stays null, infinite stays infinite; an empty rectangle at a fractional
    // position grows to a pixel there).
    Rect integral() const;
    // Null when the inset makes a negative width or height.
    Rect insetBy(Float dx, Float dy) const;
    Rect offsetBy(Float dx, Float dy) const;
    Rect union_(const Rect& other) const;
    // Null when the rectangles do not overlap (touching edges give a zero-size result).
    Rect intersection(const Rect& other) const;
    // A positive-area overlap: rectangles that only touch do not intersect.
    bool intersects(const Rect& other) const;
    // Half-open: minX <= x < maxX.
    bool contains(Point p) const;
    bool contains(const Rect& other) const;
    // Equality of the standardised rectangles; every null rectangle equals every other.
    bool equalTo(const Rect& other) const;
    // The bounding box of the transformed corners.
    Rect applying(const AffineTransform& t) const;
    // {slice, remainder}, as CGRectDivide.
    std::pair<Rect, Rect> divided(Float atDistance, RectEdge from) const;

    // {"X", "Y", "Width", "Height"} as reals; the inverse gives nothing for anything else.
    ns::Value dictionaryRepresentation() const;
    static std::optional<Rect> make(const ns::Value& dictionaryRepresentation);

    friend bool operator==(const Rect& a, const Rect& b) { return a.equalTo(b); }
};

} // namespace cg
