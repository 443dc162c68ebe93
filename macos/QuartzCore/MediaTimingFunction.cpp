/*
 * Builds cubic pacing curves and solves them for y. The fixed curves go through the make that
 * takes a name, and both make overloads end in the constructor, which sets the four control
 * values. evaluate first inverts x(s) to find the curve parameter s, then reads y at that s; it
 * keeps no state between calls.
 */
#include "QuartzCore/MediaTimingFunction.h"

#include <algorithm>
#include <cmath>

namespace ca {

// Only the x's are clamped, which gives evaluate a single s for each x; a y outside 0...1 is kept,
// so the curve can overshoot.
MediaTimingFunction::MediaTimingFunction(std::string name, double c1x, double c1y, double c2x, double c2y)
    : name_(std::move(name)), points_{std::clamp(c1x, 0.0, 1.0), c1y, std::clamp(c2x, 0.0, 1.0), c2y} {}

std::shared_ptr<MediaTimingFunction> MediaTimingFunction::make(const std::string& name) {
    if (name == "linear") return std::make_shared<MediaTimingFunction>(name, 0, 0, 1, 1);
    if (name == "easeIn") return std::make_shared<MediaTimingFunction>(name, 0.42, 0, 1, 1);
    if (name == "easeOut") return std::make_shared<MediaTimingFunction>(name, 0, 0, 0.58, 1);
    if (name == "easeInEaseOut") return std::make_shared<MediaTimingFunction>(name, 0.42, 0, 0.58, 1);
    if (name == "default") return std::make_shared<MediaTimingFunction>(name, 0.25, 0.1, 0.25, 1);
    // Names match exactly, case included; any other name gives null.
    return nullptr;
}

std::shared_ptr<MediaTimingFunction> MediaTimingFunction::make(double c1x, double c1y, double c2x, double c2y) {
    return std::make_shared<MediaTimingFunction>(std::string(), c1x, c1y, c2x, c2y);
}

std::shared_ptr<MediaTimingFunction> MediaTimingFunction::linear() { return make("linear"); }
std::shared_ptr<MediaTimingFunction> MediaTimingFunction::easeIn() { return make("easeIn"); }
std::shared_ptr<MediaTimingFunction> MediaTimingFunction::easeOut() { return make("easeOut"); }
std::shared_ptr<MediaTimingFunction> MediaTimingFunction::easeInEaseOut() { return make("easeInEaseOut"); }
std::shared_ptr<MediaTimingFunction> MediaTimingFunction::defaultCurve() { return make("default"); }

cg::Point MediaTimingFunction::controlPoint(int index) const {
    switch (index) {
    case 0: return {0, 0};
    case 1: return {points_[0], points_[1]};
    case 2: return {points_[2], points_[3]};
    default: return {1, 1};
    }
}

namespace {
// One coordinate of the Bézier with ends 0 and 1: 3(1-s)²s·p1 + 3(1-s)s²·p2 + s³.
double bezier(double s, double p1, double p2) {
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}
// The derivative of bezier by s, which Newton's step divides by.
double bezierSlope(double s, double p1, double p2) {
    const double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
}
} // namespace

double MediaTimingFunction::evaluate(double x) const {
    x = std::clamp(x, 0.0, 1.0);
    if (x == 0 || x == 1) return x;
    const double x1 = points_[0], y1 = points_[1], x2 = points_[2], y2 = points_[3];
    // x(s) is monotonic because the control x's lie in 0...1: Newton first, bisection when it
    // stalls on a flat stretch.
    double s = x;
    // For easeIn at x = 0.5, the first guess s = 0.5 gives x(s) = 0.6575 and slope 1.185, so s
    // moves to about 0.367.
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(s, x1, x2) - x;
        if (std::fabs(error) < 1e-12) return bezier(s, y1, y2);
        const double slope = bezierSlope(s, x1, x2);
        if (std::fabs(slope) < 1e-9) break;
        s -= error / slope;
        // A step outside 0...1 has left the curve, so bisection restarts from the full interval.
        if (s < 0 || s > 1) break;
    }
    double lo = 0, hi = 1;
    s = x;
    // The count bounds the loop, since rounding may keep the error above the tolerance.
    for (int i = 0; i < 100; ++i) {
        s = (lo + hi) / 2;
        const double v = bezier(s, x1, x2);
        if (std::fabs(v - x) < 1e-14) break;
        (v < x ? lo : hi) = s;
    }
    return bezier(s, y1, y2);
}

} // namespace ca
