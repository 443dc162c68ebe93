#pragma once
// A point in a two-dimensional coordinate system; CGFloat is double here.

namespace cg {

using Float = double;
struct AffineTransform;

struct Point {
    Float x = 0;
    Float y = 0;

    static constexpr Point zero() { return {}; }
    Point applying(const AffineTransform& t) const;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

} // namespace cg
