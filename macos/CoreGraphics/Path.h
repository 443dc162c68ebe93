#pragma once
// A path: subpaths of lines and Bézier curves (CGPath / CGMutablePath). A value type here:
// copying it is the platform's copy of an immutable path. Angles are radians; `clockwise` is
// in the path's own coordinates with y up, as on the platform.

#include "CoreGraphics/AffineTransform.h"

#include <array>
#include <optional>
#include <vector>

namespace cg {

enum class PathFillRule { winding, evenOdd };

enum class PathElementType { moveToPoint, addLineToPoint, addQuadCurveToPoint, addCurveToPoint, closeSubpath };

struct PathElement {
    PathElementType type;
    // moveTo/lineTo: points[0]; quad: control, end; cubic: control1, control2, end.
    std::array<Point, 3> points{};
};

struct CornerRadii {
    Float minXMinY = 0, maxXMinY = 0, maxXMaxY = 0, minXMaxY = 0;
};

class Path final {
public:
    Path() = default;
    static Path rect(const Rect& r, const AffineTransform* t = nullptr);
    static Path ellipse(const Rect& in, const AffineTransform* t = nullptr);
    static Path roundedRect(const Rect& r, Float cornerWidth, Float cornerHeight, const AffineTransform* t = nullptr);

    void move(Point to, const AffineTransform* t = nullptr);
    void addLine(Point to, const AffineTransform* t = nullptr);
    void addLines(const std::vector<Point>& points, const AffineTransform* t = nullptr);
    void addQuadCurve(Point to, Point control, const AffineTransform* t = nullptr);
    void addCurve(Point to, Point control1, Point control2, const AffineTransform* t = nullptr);
    void addArc(Point center, Float radius, Float startAngle, Float endAngle, bool clockwise,
                const AffineTransform* t = nullptr);
    // CGPathAddArcToPoint: a corner rounded with the radius between the lines to p1 and on to p2.
    void addArc(Point tangent1End, Point tangent2End, Float radius, const AffineTransform* t = nullptr);
    void addRect(const Rect& r, const AffineTransform* t = nullptr);
    void addRects(const std::vector<Rect>& rects, const AffineTransform* t = nullptr);
    void addEllipse(const Rect& in, const AffineTransform* t = nullptr);
    // Radii are clamped to half the width and height; zero radii add a plain rectangle.
    void addRoundedRect(const Rect& r, Float cornerWidth, Float cornerHeight, const AffineTransform* t = nullptr);
    void addRoundedRect(const Rect& r, const CornerRadii& radii, const AffineTransform* t = nullptr);
    void addPath(const Path& other, const AffineTransform* t = nullptr);
    void closeSubpath();

    bool isEmpty() const { return elements_.empty(); }
    bool isRect(Rect* out = nullptr) const;
    // The current point (the start of the subpath after a close); absent for an empty path.
    std::optional<Point> currentPoint() const;
    // Every point including control points; null for an empty path.
    Rect boundingBox() const;
    // The tight box of the curves.
    Rect boundingBoxOfPath() const;
    bool contains(Point p, PathFillRule rule = PathFillRule::winding, const AffineTransform* t = nullptr) const;
    Path copy(const AffineTransform& t) const;

    const std::vector<PathElement>& elements() const { return elements_; }
    friend bool operator==(const Path&, const Path&);

private:
    std::vector<PathElement> elements_;
    Point start_{};
    bool hasCurrent_ = false;
};

bool operator==(const PathElement& a, const PathElement& b);

} // namespace cg
