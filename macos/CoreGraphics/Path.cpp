// Paths: subpaths of lines and Bézier curves.

#include "CoreGraphics/Path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cg {

namespace {
// Builds paths as a flat list of elements and answers questions by walking that list. An optional
// transform is applied to each point as it is added, so stored points are already in the path's
// own coordinates. The shape builders reduce to moves, lines, cubic curves and closes, and the
// adders put a move first when there is no current point. Queries for the current point and the
// control-point box read the elements directly, while the tight box and the hit test first flatten
// curves into polygons.
Point tr(Point p, const AffineTransform* t) { return t ? p.applying(*t) : p; }
constexpr Float kappa = 0.5522847498307936;  // 4/3 (sqrt 2 - 1): a quarter circle as one cubic

// Gives a at t = 0 and b at t = 1; flatten nests it to evaluate Bézier curves.
Point lerp(Point a, Point b, Float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
} // namespace

bool operator==(const PathElement& a, const PathElement& b) {
    if (a.type != b.type) return false;
    // Only the points the element type uses are compared: three for a cubic, two for a quadratic,
    // none for a close and one for a move or line. Leftover slots cannot make equal elements
    // differ.
    const int n = a.type == PathElementType::addCurveToPoint ? 3 : a.type == PathElementType::addQuadCurveToPoint ? 2
                  : a.type == PathElementType::closeSubpath ? 0 : 1;
    for (int i = 0; i < n; ++i)
        if (!(a.points[std::size_t(i)] == b.points[std::size_t(i)])) return false;
    return true;
}

// Equality means the same elements in the same order; the same outline drawn from another starting
// corner compares unequal.
bool operator==(const Path& a, const Path& b) { return a.elements_ == b.elements_; }

Path Path::rect(const Rect& r, const AffineTransform* t) { Path p; p.addRect(r, t); return p; }
Path Path::ellipse(const Rect& in, const AffineTransform* t) { Path p; p.addEllipse(in, t); return p; }
Path Path::roundedRect(const Rect& r, Float cw, Float ch, const AffineTransform* t) {
    Path p;
    p.addRoundedRect(r, cw, ch, t);
    return p;
}

void Path::move(Point to, const AffineTransform* t) {
    const Point p = tr(to, t);
    elements_.push_back({PathElementType::moveToPoint, {p}});
    start_ = p;
    // This stays set after closeSubpath, so a line may follow a close without a new move;
    // currentPoint and flatten then continue from the subpath's start.
    hasCurrent_ = true;
}

void Path::addLine(Point to, const AffineTransform* t) {
    if (!hasCurrent_) return move(to, t);  // the platform warns and starts a subpath
    elements_.push_back({PathElementType::addLineToPoint, {tr(to, t)}});
}

void Path::addLines(const std::vector<Point>& points, const AffineTransform* t) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0) move(points[i], t);
        else addLine(points[i], t);
    }
}

void Path::addQuadCurve(Point to, Point control, const AffineTransform* t) {
    // With no current point the curve starts at its own control point. This keeps a move ahead of
    // every curve, which flatten needs because it appends to the last polygon.
    if (!hasCurrent_) move(control, t);
    // Arguments come end point first, but elements are stored in drawing order, controls first and
    // end last. currentPoint, addPath and flatten rely on that order.
    elements_.push_back({PathElementType::addQuadCurveToPoint, {tr(control, t), tr(to, t)}});
}

void Path::addCurve(Point to, Point c1, Point c2, const AffineTransform* t) {
    if (!hasCurrent_) move(c1, t);
    elements_.push_back({PathElementType::addCurveToPoint, {tr(c1, t), tr(c2, t), tr(to, t)}});
}

void Path::closeSubpath() {
    // Closing an empty path or closing twice in a row adds nothing.
    if (!hasCurrent_ || elements_.empty() || elements_.back().type == PathElementType::closeSubpath) return;
    elements_.push_back({PathElementType::closeSubpath, {}});
}

void Path::addArc(Point center, Float radius, Float startAngle, Float endAngle, bool clockwise, const AffineTransform* t) {
    // Sweep in the y-up sense: clockwise means decreasing angle.
    Float sweep = endAngle - startAngle;
    constexpr Float twoPi = 2 * M_PI;
    if (clockwise) {
        // Brings the sweep into the asked direction. From 0 to π/2 clockwise becomes π/2 - 2π =
        // -3π/2, the long way round; the mirrored case below turns -π/2 into 3π/2. Larger sweeps
        // are cut to one full turn.
        if (sweep > 0) sweep = std::fmod(sweep, twoPi) - twoPi;
        if (sweep < -twoPi) sweep = -twoPi;
    } else {
        if (sweep < 0) sweep = twoPi + std::fmod(sweep, twoPi);
        if (sweep > twoPi) sweep = twoPi;
    }
    const Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    // An arc added to an open path is joined to it by a straight line; addArc with two tangent
    // points depends on this for its leading edge.
    if (hasCurrent_) addLine(start, t);
    else move(start, t);
    // Each cubic covers at most a quarter turn. The small slack stops rounding noise from adding a
    // piece, so 3π/2 gives three. A zero sweep still gives one curve, of no length.
    const int segments = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    const Float step = sweep / segments;
    // The handle length for one piece as a fraction of the radius: a quarter turn gives 4/3 *
    // tan(π/8), about 0.5523, the same as kappa. A clockwise step is negative and so is k, which
    // turns the handles round.
    const Float k = 4.0 / 3.0 * std::tan(step / 4);
    Float a0 = startAngle;
    for (int i = 0; i < segments; ++i) {
        const Float a1 = a0 + step;
        const Point p0{center.x + radius * std::cos(a0), center.y + radius * std::sin(a0)};
        const Point p1{center.x + radius * std::cos(a1), center.y + radius * std::sin(a1)};
        const Point c1{p0.x - k * radius * std::sin(a0), p0.y + k * radius * std::cos(a0)};
        const Point c2{p1.x + k * radius * std::sin(a1), p1.y - k * radius * std::cos(a1)};
        elements_.push_back({PathElementType::addCurveToPoint, {tr(c1, t), tr(c2, t), tr(p1, t)}});
        a0 = a1;
    }
}

// Rounds the corner at p1 between the edge from the current point and the edge towards p2. It
// finds the circle touching both edges and passes it to the centre-based addArc. With (0, 0), p1 =
// (10, 0), p2 = (10, 10) and radius 2, the arc runs from (8, 0) to (10, 2) about (8, 2).
void Path::addArc(Point p1, Point p2, Float radius, const AffineTransform* t) {
    // Works in untransformed coordinates: the current point is taken back through the inverse.
    auto cur = currentPoint();
    if (!cur) return move(p1, t);
    // Stored points are already transformed while p1 and p2 are not, so all three must be brought
    // into one space before measuring. The transform is applied again when the arc is added.
    const Point p0 = t ? cur->applying(t->inverted()) : *cur;
    const Float ux = p0.x - p1.x, uy = p0.y - p1.y, vx = p2.x - p1.x, vy = p2.y - p1.y;
    const Float lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    const Float cross = ux * vy - uy * vx;
    // With a missing edge, no radius or edges in one line there is no corner to round, and the
    // divisions below would fail, so a plain line to p1 is drawn.
    if (lu == 0 || lv == 0 || radius == 0 || std::fabs(cross) < 1e-12) return addLine(p1, t);
    const Float cosA = (ux * vx + uy * vy) / (lu * lv);
    // Rounding can push the cosine slightly past 1, where acos gives NaN; hence the clamp. The
    // result is half the angle between the edges.
    const Float half = std::acos(std::clamp(cosA, -1.0, 1.0)) / 2;
    // Distance from the corner to each touching point. At a right angle the half angle is 45
    // degrees, so this equals the radius, and the centre lies about 1.414 radii from the corner.
    const Float dist = radius / std::tan(half);
    const Point t1{p1.x + ux / lu * dist, p1.y + uy / lu * dist};
    const Point t2{p1.x + vx / lv * dist, p1.y + vy / lv * dist};
    // Centre along the bisector.
    const Float bx = ux / lu + vx / lv, by = uy / lu + vy / lv, lb = std::hypot(bx, by);
    const Float cd = radius / std::sin(half);
    const Point c{p1.x + bx / lb * cd, p1.y + by / lb * cd};
    const Float a0 = std::atan2(t1.y - c.y, t1.x - c.x), a1 = std::atan2(t2.y - c.y, t2.x - c.x);
    // The sign of the cross product tells which way the path turns. In the example above it is
    // -100, a left turn with y up, so the arc runs counter-clockwise from -π/2 to 0.
    addArc(c, radius, a0, a1, cross > 0, t);
}

void Path::addRect(const Rect& r0, const AffineTransform* t) {
    // Negative sizes are normalised first, so the corners run in the same order, and with the same
    // winding, however the rectangle was given.
    const Rect r = r0.standardized();
    move({r.minX(), r.minY()}, t);
    addLine({r.maxX(), r.minY()}, t);
    addLine({r.maxX(), r.maxY()}, t);
    addLine({r.minX(), r.maxY()}, t);
    closeSubpath();
}

void Path::addRects(const std::vector<Rect>& rects, const AffineTransform* t) {
    for (const Rect& r : rects) addRect(r, t);
}

void Path::addEllipse(const Rect& r0, const AffineTransform* t) {
    const Rect r = r0.standardized();
    const Float cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    // Scaling kappa separately for each axis stretches the circle approximation into an ellipse.
    const Float kx = kappa * rx, ky = kappa * ry;
    // Starts at the right-hand end and runs counter-clockwise (y up), as on the platform.
    move({cx + rx, cy}, t);
    addCurve({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry}, t);
    addCurve({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky}, t);
    addCurve({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry}, t);
    addCurve({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky}, t);
    closeSubpath();
}

void Path::addRoundedRect(const Rect& r, Float cw, Float ch, const AffineTransform* t) {
    if (cw <= 0 || ch <= 0) return addRect(r, t);
    const Rect s = r.standardized();
    // Corners may take at most half of each side, or neighbours would overlap. On a 100 by 40
    // rectangle a corner height of 30 becomes 20, and the vertical edges shrink to zero length.
    cw = std::min(cw, s.width() / 2);
    ch = std::min(ch, s.height() / 2);
    // Elliptical corners: emit directly so width and height may differ.
    const Float x0 = s.minX(), y0 = s.minY(), x1 = s.maxX(), y1 = s.maxY();
    const Float kx = kappa * cw, ky = kappa * ch;
    move({x0 + cw, y0}, t);
    addLine({x1 - cw, y0}, t);
    // Each handle runs from its end of the curve towards the sharp corner, along the edge it
    // leaves, so the corner meets both edges smoothly.
    addCurve({x1, y0 + ch}, {x1 - cw + kx, y0}, {x1, y0 + ch - ky}, t);
    addLine({x1, y1 - ch}, t);
    addCurve({x1 - cw, y1}, {x1, y1 - ch + ky}, {x1 - cw + kx, y1}, t);
    addLine({x0 + cw, y1}, t);
    addCurve({x0, y1 - ch}, {x0 + cw - kx, y1}, {x0, y1 - ch + ky}, t);
    addLine({x0, y0 + ch}, t);
    addCurve({x0 + cw, y0}, {x0, y0 + ch - ky}, {x0 + cw - kx, y0}, t);
    closeSubpath();
}

void Path::addRoundedRect(const Rect& r, const CornerRadii& radii, const AffineTransform* t) {
    const Rect s = r.standardized();
    // One limit, half the shorter side, serves all four radii, so two corners on one side cannot
    // overlap. On a 100 by 40 rectangle a radius of 30 becomes 20, and a negative one becomes 0.
    const Float lim = std::min(s.width(), s.height()) / 2;
    const Float a = std::clamp(radii.minXMinY, 0.0, lim), b = std::clamp(radii.maxXMinY, 0.0, lim);
    const Float c = std::clamp(radii.maxXMaxY, 0.0, lim), d = std::clamp(radii.minXMaxY, 0.0, lim);
    const Float x0 = s.minX(), y0 = s.minY(), x1 = s.maxX(), y1 = s.maxY();
    move({x0 + a, y0}, t);
    addLine({x1 - b, y0}, t);
    // A zero radius adds no curve; the lines on either side then meet in a sharp corner.
    if (b > 0) addCurve({x1, y0 + b}, {x1 - b + kappa * b, y0}, {x1, y0 + b - kappa * b}, t);
    addLine({x1, y1 - c}, t);
    if (c > 0) addCurve({x1 - c, y1}, {x1, y1 - c + kappa * c}, {x1 - c + kappa * c, y1}, t);
    addLine({x0 + d, y1}, t);
    if (d > 0) addCurve({x0, y1 - d}, {x0 + d - kappa * d, y1}, {x0, y1 - d + kappa * d}, t);
    addLine({x0, y0 + a}, t);
    if (a > 0) addCurve({x0 + a, y0}, {x0, y0 + a - kappa * a}, {x0 + a - kappa * a, y0}, t);
    closeSubpath();
}

void Path::addPath(const Path& other, const AffineTransform* t) {
    for (const PathElement& e : other.elements_) {
        switch (e.type) {
        case PathElementType::moveToPoint: move(e.points[0], t); break;
        case PathElementType::addLineToPoint: addLine(e.points[0], t); break;
        // Stored order is controls first, while the adders take the end point first, so the
        // indices are rearranged here. Going through the adders also applies the transform and
        // keeps the current-point flag right.
        case PathElementType::addQuadCurveToPoint: addQuadCurve(e.points[1], e.points[0], t); break;
        case PathElementType::addCurveToPoint: addCurve(e.points[2], e.points[0], e.points[1], t); break;
        case PathElementType::closeSubpath: closeSubpath(); break;
        }
    }
}

Path Path::copy(const AffineTransform& t) const {
    Path p;
    p.addPath(*this, &t);
    return p;
}

// Replays the whole list, so the cost grows with the path. A close returns to the point of the
// latest move, which is why the start is tracked too.
std::optional<Point> Path::currentPoint() const {
    if (elements_.empty()) return std::nullopt;
    Point start{};
    Point cur{};
    for (const PathElement& e : elements_) {
        switch (e.type) {
        case PathElementType::moveToPoint: start = cur = e.points[0]; break;
        case PathElementType::addLineToPoint: cur = e.points[0]; break;
        case PathElementType::addQuadCurveToPoint: cur = e.points[1]; break;
        case PathElementType::addCurveToPoint: cur = e.points[2]; break;
        case PathElementType::closeSubpath: cur = start; break;
        }
    }
    return cur;
}

// Accepts a move and three lines, optionally with a fourth line back to the start and a final
// close, which is where the limits of 4 and 6 come from. An open outline counts too, and `out` is
// written only on success.
bool Path::isRect(Rect* out) const {
    if (elements_.size() < 4 || elements_.size() > 6 || elements_[0].type != PathElementType::moveToPoint) return false;
    std::vector<Point> pts{elements_[0].points[0]};
    for (std::size_t i = 1; i < elements_.size(); ++i) {
        if (elements_[i].type == PathElementType::addLineToPoint) pts.push_back(elements_[i].points[0]);
        else if (elements_[i].type != PathElementType::closeSubpath || i + 1 != elements_.size()) return false;
    }
    if (pts.size() == 5 && pts[4] == pts[0]) pts.pop_back();
    if (pts.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        const Point a = pts[std::size_t(i)], b = pts[std::size_t((i + 1) % 4)];
        // Each side, including the one from the last point back to the first, must be exactly
        // horizontal or vertical; there is no tolerance, so a slightly rotated rectangle fails.
        if (a.x != b.x && a.y != b.y) return false;
    }
    // Points 0 and 2 are taken as opposite corners; min and max make the result independent of the
    // drawing direction and starting corner.
    const Float x0 = std::min({pts[0].x, pts[2].x}), x1 = std::max({pts[0].x, pts[2].x});
    const Float y0 = std::min({pts[0].y, pts[2].y}), y1 = std::max({pts[0].y, pts[2].y});
    if (out) *out = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

// Control points count here, so the box can be larger than the visible curve; boundingBoxOfPath
// measures the flattened curve instead.
Rect Path::boundingBox() const {
    if (elements_.empty()) return Rect::null();
    Float x0 = std::numeric_limits<Float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const PathElement& e : elements_) {
        const int n = e.type == PathElementType::addCurveToPoint ? 3 : e.type == PathElementType::addQuadCurveToPoint ? 2
                      : e.type == PathElementType::closeSubpath ? 0 : 1;
        for (int i = 0; i < n; ++i) {
            const Point p = e.points[std::size_t(i)];
            x0 = std::min(x0, p.x); y0 = std::min(y0, p.y); x1 = std::max(x1, p.x); y1 = std::max(y1, p.y);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {
// Flattens into polygons (one per subpath, closed implicitly for filling).
std::vector<std::vector<Point>> flatten(const std::vector<PathElement>& elements) {
    std::vector<std::vector<Point>> polys;
    Point cur{};
    for (const PathElement& e : elements) {
        switch (e.type) {
        case PathElementType::moveToPoint:
            polys.push_back({e.points[0]});
            cur = e.points[0];
            break;
        case PathElementType::addLineToPoint:
            polys.back().push_back(e.points[0]);
            cur = e.points[0];
            break;
        case PathElementType::addQuadCurveToPoint:
            // A fixed 16 steps for a quadratic and 24 for a cubic, whatever the curve's size. Step
            // 0 is left out because the current point is already in the polygon.
            for (int i = 1; i <= 16; ++i) {
                const Float t = i / 16.0;
                polys.back().push_back(lerp(lerp(cur, e.points[0], t), lerp(e.points[0], e.points[1], t), t));
            }
            cur = e.points[1];
            break;
        case PathElementType::addCurveToPoint:
            for (int i = 1; i <= 24; ++i) {
                const Float t = i / 24.0;
                const Point a = lerp(cur, e.points[0], t), b = lerp(e.points[0], e.points[1], t), c = lerp(e.points[1], e.points[2], t);
                polys.back().push_back(lerp(lerp(a, b, t), lerp(b, c, t), t));
            }
            cur = e.points[2];
            break;
        case PathElementType::closeSubpath:
            if (!polys.empty() && !polys.back().empty()) {
                cur = polys.back().front();
                // Opens a new polygon at the subpath's start for lines that follow a close without
                // a move. If a move comes next, a one-point polygon is left behind: contains skips
                // it, and it cannot enlarge the box since that point was already counted.
                polys.push_back({cur});
            }
            break;
        }
    }
    return polys;
}
} // namespace

// Takes the extremes of the sampled points from flatten, so handles that reach beyond the curve do
// not widen the box. A path of a single move gives a box of zero size at that point.
Rect Path::boundingBoxOfPath() const {
    if (elements_.empty()) return Rect::null();
    Float x0 = std::numeric_limits<Float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const auto& poly : flatten(elements_))
        for (const Point& p : poly) {
            x0 = std::min(x0, p.x); y0 = std::min(y0, p.y); x1 = std::max(x1, p.x); y1 = std::max(y1, p.y);
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Path::contains(Point p, PathFillRule rule, const AffineTransform* t) const {
    if (t) p = p.applying(t->inverted());
    int winding = 0, crossings = 0;
    for (const auto& poly : flatten(elements_)) {
        if (poly.size() < 2) continue;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Point a = poly[i], b = poly[(i + 1) % poly.size()];
            // Counts edges crossed by a ray going right from the point. The half-open test counts
            // a vertex shared by two edges once when the outline passes through it, and skips
            // horizontal edges, so the division below never has a zero height.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const Float x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
                if (x > p.x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    // Inside two nested squares drawn in the same direction, the winding count is 2, so the
    // winding rule says inside, while the 2 crossings are even, so the other rule says outside.
    return rule == PathFillRule::winding ? winding != 0 : (crossings % 2) == 1;
}

} // namespace cg
