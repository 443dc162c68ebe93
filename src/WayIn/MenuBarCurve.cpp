/*
 * Computes how far a fade has progressed, from one of two curve shapes. `value` picks the formula
 * by the variant held: a Bézier looks only at the fraction of the duration, a spring only at the
 * seconds elapsed. Nothing is stored between calls, so frames may be evaluated in any order.
 */
#include "WayIn/MenuBarCurve.h"

#include "QuartzCore/MediaTimingFunction.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

double bezierY(const MenuBarCurve::Bezier& b, double x) {
    // Both coordinates are cubics in t that start at 0 and end at 1. The default points give cx =
    // 0, bx = 3, ax = -2 and the same for y, so the result equals x.
    const double cx = 3 * b.x1, bx = 3 * (b.x2 - b.x1) - cx, ax = 1 - cx - bx;
    const double cy = 3 * b.y1, by = 3 * (b.y2 - b.y1) - cy, ay = 1 - cy - by;
    auto curveX = [&](double t) { return ((ax * t + bx) * t + cx) * t; };
    auto curveY = [&](double t) { return ((ay * t + by) * t + cy) * t; };
    auto slopeX = [&](double t) { return (3 * ax * t + 2 * bx) * t + cx; };

    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = curveX(t) - x;
        if (std::fabs(error) < 1e-6) return curveY(t);
        const double slope = slopeX(t);
        // A nearly flat slope would throw the next Newton step far away, so bisection takes over.
        if (std::fabs(slope) < 1e-6) break;
        t -= error / slope;
    }
    // Newton did not settle: bisect.
    double lower = 0, upper = 1;
    // Relies on x rising with t. Halving from width 1 reaches the 1e-7 limit after 24 rounds at
    // most.
    t = x;
    while (lower < upper) {
        const double at = curveX(t);
        if (std::fabs(at - x) < 1e-6) break;
        if (at < x) lower = t;
        else upper = t;
        t = (lower + upper) / 2;
        if (upper - lower <= 1e-7) break;
    }
    return curveY(t);
}

double springProgress(const MenuBarCurve::Spring& s, double elapsed) {
    if (elapsed <= 0) return 0;
    // Also keeps the division by `omega` below from dividing by zero.
    if (s.stiffness <= 0) return 1;
    const double omega = std::sqrt(s.stiffness);
    // The damping ratio chooses the case: stiffness 100 with damping 20 gives omega 10 and zeta 1.
    // Below 1 the spring overshoots its target and swings back.
    const double zeta = s.damping / (2 * omega);
    if (zeta < 1) {
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * elapsed) *
                       (std::cos(wd * elapsed) + (zeta * omega / wd) * std::sin(wd * elapsed));
    }
    // Needs its own formula, as `wd` and `root` in the other two would be zero divisors here.
    if (zeta == 1) return 1 - std::exp(-omega * elapsed) * (1 + omega * elapsed);
    const double root = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - root), r2 = -omega * (zeta + root);
    return 1 - (r2 / (r2 - r1)) * std::exp(r1 * elapsed) + (r1 / (r2 - r1)) * std::exp(r2 * elapsed);
}

} // namespace

MenuBarCurve MenuBarCurve::from(const ca::MediaTimingFunction& timing) {
    const cg::Point c1 = timing.controlPoint(1), c2 = timing.controlPoint(2);
    auto asFloat = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    return bezier(asFloat(c1.x), asFloat(c1.y), asFloat(c2.x), asFloat(c2.y));
}

double MenuBarCurve::value(double fraction, double elapsed) const {
    if (const auto* s = std::get_if<Spring>(&shape)) return springProgress(*s, elapsed);
    return bezierY(std::get<Bezier>(shape), std::clamp(fraction, 0.0, 1.0));
}

} // namespace corvane
