// The current path and what is made of it: fills, strokes, clips and the rectangle and
// ellipse shorthands over them.

#include "CoreGraphics/Context.h"
#include "CoreGraphics/ContextInternal.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace cg {

using namespace detail;

namespace detail {

// Collects a current path and turns it into fills, strokes and clips through Cairo. Points are
// transformed by the CTM as they are added, so the stored path is in device space and a later CTM
// change does not move it; reading it back goes through the inverse. Painting and clipping take
// the path and leave an empty one. The rectangle and ellipse shorthands start a new path, so they
// drop one in progress. Clips add up in the Cairo context, with st.pixelClip and st.clipMask kept
// beside it.
void appendPath(cairo_t* c, const Path& p) {
    cairo_new_path(c);
    for (const PathElement& e : p.elements()) {
        switch (e.type) {
        case PathElementType::moveToPoint: cairo_move_to(c, e.points[0].x, e.points[0].y); break;
        case PathElementType::addLineToPoint: cairo_line_to(c, e.points[0].x, e.points[0].y); break;
        case PathElementType::addQuadCurveToPoint: {
            double x0, y0;
            cairo_get_current_point(c, &x0, &y0);
            // Cairo has only cubics, so both control points lie two thirds of the way from an end
            // to q. From (0,0) by way of (3,3) to (6,0) they are (2,2) and (4,2).
            const Point q = e.points[0], to = e.points[1];
            cairo_curve_to(c, x0 + 2.0 / 3 * (q.x - x0), y0 + 2.0 / 3 * (q.y - y0), to.x + 2.0 / 3 * (q.x - to.x),
                           to.y + 2.0 / 3 * (q.y - to.y), to.x, to.y);
            break;
        }
        case PathElementType::addCurveToPoint:
            cairo_curve_to(c, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case PathElementType::closeSubpath: cairo_close_path(c); break;
        }
    }
}

// A path that is one rectangle with whole-pixel corners, in device rows from the top: what
// Cairo would cover fully inside and not at all outside.
std::optional<Box> pixelRect(const Path& path, int height) {
    const auto& e = path.elements();
    // Just a move, three lines and a close. The size test comes first, so an empty path never has
    // its elements read.
    if (e.size() != 5 || e[0].type != PathElementType::moveToPoint || e[4].type != PathElementType::closeSubpath)
        return std::nullopt;
    Float xs[4], ys[4];
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0 && e[i].type != PathElementType::addLineToPoint) return std::nullopt;
        xs[i] = e[i].points[0].x;
        ys[i] = e[i].points[0].y;
        // The comparison is negated so that NaN fails too; the limit keeps the conversions to int
        // below in range.
        if (!(std::fabs(xs[i]) <= 1e6 && std::fabs(ys[i]) <= 1e6) || xs[i] != std::floor(xs[i]) || ys[i] != std::floor(ys[i]))
            return std::nullopt;
    }
    // The first side may run along x or along y, as a quarter turn in the CTM swaps the two.
    const bool across = ys[0] == ys[1] && xs[1] == xs[2] && ys[2] == ys[3] && xs[3] == xs[0];
    const bool up = xs[0] == xs[1] && ys[1] == ys[2] && xs[2] == xs[3] && ys[3] == ys[0];
    if (!across && !up) return std::nullopt;
    // Corners 0 and 2 are opposite in either order, so they alone give the extent, whatever the
    // direction of travel.
    const Float x0 = std::min(xs[0], xs[2]), x1 = std::max(xs[0], xs[2]);
    const Float y0 = std::min(ys[0], ys[2]), y1 = std::max(ys[0], ys[2]);
    // Path y grows upwards and rows count downwards, so the top edge comes from y1: at height 100,
    // y from 10 to 30 becomes rows 70 to 90.
    return Box{int(x0), height - int(y1), int(x1), height - int(y0)};
}

} // namespace detail

void Context::beginPath() { impl_->path = Path(); }
void Context::move(Point to) { impl_->path.move(to, &impl_->st.ctm); }
void Context::addLine(Point to) { impl_->path.addLine(to, &impl_->st.ctm); }
void Context::addCurve(Point to, Point c1, Point c2) { impl_->path.addCurve(to, c1, c2, &impl_->st.ctm); }
void Context::addQuadCurve(Point to, Point c) { impl_->path.addQuadCurve(to, c, &impl_->st.ctm); }
void Context::addArc(Point center, Float radius, Float a0, Float a1, bool clockwise) {
    impl_->path.addArc(center, radius, a0, a1, clockwise, &impl_->st.ctm);
}
void Context::addRect(const Rect& r) { impl_->path.addRect(r, &impl_->st.ctm); }
void Context::addEllipse(const Rect& in) { impl_->path.addEllipse(in, &impl_->st.ctm); }
void Context::addPath(const Path& path) { impl_->path.addPath(path, &impl_->st.ctm); }
void Context::closePath() { impl_->path.closeSubpath(); }
bool Context::isPathEmpty() const { return impl_->path.isEmpty(); }
Rect Context::boundingBoxOfPath() const {
    if (impl_->path.isEmpty()) return Rect::null();
    // This is the box of a transformed box, so under rotation it can exceed the tight one: a unit
    // square added under a 45 degree turn comes back as 2 by 2.
    return impl_->path.boundingBox().applying(impl_->st.ctm.inverted());
}
std::optional<Path> Context::path() const {
    if (impl_->path.isEmpty()) return std::nullopt;
    // The result is in the user space of now, not that in force when the points were added.
    return impl_->path.copy(impl_->st.ctm.inverted());
}

void Context::fillPath(PathFillRule rule) {
    const Path p = std::move(impl_->path);
    // A moved-from path has no promised content, so it is replaced outright, before any return.
    impl_->path = Path();
    if (p.isEmpty()) return;
    Impl& m = *impl_;
    // When this returns true the fill is finished. The rule is not passed on, so it may only
    // accept paths that both rules fill alike.
    if (m.fillPixelRect(p, m.st.fillSolid, m.st.blend, m.st.alpha, m.st.shadowColor && m.st.shadowColor->alpha() > 0)) return;
    // drawShadow runs a shape on a recording context of its own, so the callback sets the path and
    // the rule itself instead of relying on the state of m.cr.
    m.draw([&m, &p, rule](cairo_t* c) {
        m.emitDevicePath(c, p);
        cairo_set_fill_rule(c, rule == PathFillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(c);
    }, m.st.fillSolid);
}

void Context::strokePath() {
    const Path p = std::move(impl_->path);
    impl_->path = Path();
    if (p.isEmpty()) return;
    Impl& m = *impl_;
    // Strokes are made in user space so the line width scales with the CTM.
    const Path user = p.copy(m.st.ctm.inverted());
    m.draw([&m, &user](cairo_t* c) {
        // Must precede appendPath, whose points are in user space here. Under a scale of (2, 1) a
        // line of width 1 is 2 pixels thick when vertical and 1 when horizontal.
        m.userMatrix(c);
        appendPath(c, user);
        cairo_set_line_width(c, m.st.lineWidth);
        cairo_set_line_cap(c, m.st.cap == LineCap::round ? CAIRO_LINE_CAP_ROUND : m.st.cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(c, m.st.join == LineJoin::round ? CAIRO_LINE_JOIN_ROUND : m.st.join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(c, m.st.miterLimit);
        // An empty dash list passes a count of 0, which Cairo takes as a solid line.
        cairo_set_dash(c, m.st.dashes.data(), int(m.st.dashes.size()), m.st.dashPhase);
        cairo_stroke(c);
    }, m.st.strokeSolid);
}

void Context::drawPath(PathDrawingMode mode) {
    // Kept because fillPath uses up the current path, and the combined modes need it again for the
    // stroke, which goes over the fill.
    const Path p = impl_->path;
    switch (mode) {
    case PathDrawingMode::fill: fillPath(PathFillRule::winding); break;
    case PathDrawingMode::eoFill: fillPath(PathFillRule::evenOdd); break;
    case PathDrawingMode::stroke: strokePath(); break;
    case PathDrawingMode::fillStroke:
    case PathDrawingMode::eoFillStroke:
        fillPath(mode == PathDrawingMode::eoFillStroke ? PathFillRule::evenOdd : PathFillRule::winding);
        impl_->path = p;
        strokePath();
        break;
    }
}

void Context::clip(PathFillRule rule) {
    const Path p = std::move(impl_->path);
    impl_->path = Path();
    Impl& m = *impl_;
    if (p.isEmpty()) {
        // Clipping to nothing clips everything out.
        m.st.pixelClip = Box{};
        cairo_new_path(m.cr);
        cairo_rectangle(m.cr, 0, 0, 0, 0);
        cairo_clip(m.cr);
        m.applyMatrix();
        return;
    }
    const auto rect = pixelRect(p, m.H());
    // The box survives only while each clip is a whole-pixel rectangle. After any other shape it
    // is unset, and a later rectangle does not bring it back, since the true clip is then no
    // longer a box.
    m.st.pixelClip = rect && m.st.pixelClip ? std::optional<Box>(intersect(*rect, *m.st.pixelClip)) : std::nullopt;
    m.emitDevicePath(m.cr, p);
    cairo_set_fill_rule(m.cr, rule == PathFillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(m.cr);
    m.applyMatrix();
}

void Context::clip(const Rect& r) {
    beginPath();
    addRect(r);
    clip();
}

void Context::clip(const std::vector<Rect>& rects) {
    beginPath();
    // All rectangles go into one path, so the clip is their union; clipping to each in turn would
    // leave the intersection. An empty list clips everything out.
    for (const Rect& r : rects) addRect(r);
    clip();
}

void Context::clip(const Rect& r, const Image& mask) {
    Impl& m = *impl_;
    // The mask's coverage: alpha of images with alpha, the grey value of grey images.
    const bool useGrey = mask.alphaInfo() == ImageAlphaInfo::none && mask.colorSpace() &&
                         mask.colorSpace()->model() == ColorSpaceModel::monochrome;
    auto coverage = own(cairo_image_surface_create(CAIRO_FORMAT_A8, int(mask.width()), int(mask.height())));
    unsigned char* cd = cairo_image_surface_get_data(coverage.get());
    const int cs = cairo_image_surface_get_stride(coverage.get());
    for (std::size_t y = 0; y < mask.height(); ++y)
        for (std::size_t x = 0; x < mask.width(); ++x) {
            const auto px = *mask.pixel(x, y);
            // Rows are addressed by stride, which can exceed the width. A coverage of 0.5 gives
            // 127.5 and is stored as 128.
            cd[std::ptrdiff_t(y) * cs + std::ptrdiff_t(x)] = std::uint8_t(std::lround(std::clamp(useGrey ? px[0] : px[3], 0.0f, 1.0f) * 255));
        }
    // Cairo has to be told of bytes written behind its back before it reads the surface.
    cairo_surface_mark_dirty(coverage.get());
    auto next = own(cairo_image_surface_create(CAIRO_FORMAT_A8, m.W(), m.H()));
    cairo_t* c = cairo_create(next.get());
    // Set before the source, because Cairo fixes a pattern to the user space in force at
    // cairo_set_source.
    m.userMatrix(c);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(coverage.get());
    const Rect s = r.standardized();
    cairo_matrix_t pm;
    // Maps user space to mask pixels, flipping y because image rows run downwards. For a 10 by 20
    // mask over a 20 by 40 rectangle at (100,50), the point (100,90) maps to pixel (0,0) and
    // (120,50) to (10,20).
    cairo_matrix_init(&pm, double(mask.width()) / s.width(), 0, 0, -double(mask.height()) / s.height(),
                      -s.minX() * double(mask.width()) / s.width(), s.maxY() * double(mask.height()) / s.height());
    cairo_pattern_set_matrix(pat, &pm);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);  // the rectangle clip below bounds it
    cairo_set_source(c, pat);
    cairo_pattern_destroy(pat);
    cairo_paint(c);
    // DEST_IN multiplies the new coverage by the old, so masks add up: 0.5 under 0.5 leaves 0.25.
    // The old mask is already in device pixels, hence the identity matrix.
    if (m.st.clipMask) {
        cairo_identity_matrix(c);
        cairo_set_operator(c, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_surface(c, m.st.clipMask.get(), 0, 0);
        cairo_paint(c);
    }
    cairo_destroy(c);
    cairo_surface_flush(next.get());
    // A new surface replaces the old one, so any other holder of the old mask still sees it
    // unchanged.
    m.st.clipMask = next;
    // Outside the rectangle nothing is drawn.
    clip(r);
}

Rect Context::clipBoundingBox() const {
    double x0, y0, x1, y1;
    // Only the Cairo clip is measured: a mask counts through its rectangle, not through its
    // coverage.
    cairo_clip_extents(impl_->cr, &x0, &y0, &x1, &y1);
    return Rect(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
}

void Context::fill(const Rect& r) {
    beginPath();
    addRect(r);
    fillPath();
}

void Context::fill(const std::vector<Rect>& rects) {
    beginPath();
    // One fill for all, so a translucent colour is not laid twice where rectangles overlap.
    for (const Rect& r : rects) addRect(r);
    fillPath();
}

void Context::stroke(const Rect& r) {
    beginPath();
    addRect(r);
    strokePath();
}

void Context::stroke(const Rect& r, Float width) {
    saveGState();
    setLineWidth(width);
    stroke(r);
    restoreGState();
}

void Context::fillEllipse(const Rect& in) {
    beginPath();
    addEllipse(in);
    fillPath();
}

void Context::strokeEllipse(const Rect& in) {
    beginPath();
    addEllipse(in);
    strokePath();
}

void Context::strokeLineSegments(const std::vector<Point>& points) {
    beginPath();
    // Points are taken in pairs and an odd last one is ignored: five points give two segments.
    // Adding to i, not subtracting from size(), keeps an empty list from wrapping round.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        move(points[i]);
        addLine(points[i + 1]);
    }
    strokePath();
}

void Context::clear(const Rect& r) {
    Impl& m = *impl_;
    // A path of its own, so clearing leaves the current path alone, unlike fill.
    Path p;
    p.addRect(r, &m.st.ctm);
    // Blend mode, alpha and shadow are given outright, so those of the graphics state have no
    // effect.
    if (m.fillPixelRect(p, Solid{{0, 0, 0, 0}}, BlendMode::clear, 1.0, false)) return;
    m.draw([&m, &p](cairo_t* c) {
        m.emitDevicePath(c, p);
        cairo_fill(c);
    }, Solid{{0, 0, 0, 0}}, BlendMode::clear);
}

} // namespace cg
