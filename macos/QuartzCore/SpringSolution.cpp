/*
 * Evaluates the spring's remaining distance in closed form, so any time can be asked for directly
 * without stepping through earlier ones. The frequency and damping ratio derived from the fields
 * choose one of three formulas. The settling search picks its bound and step by the same three
 * cases, so a change to one must be matched in the other. Nothing is cached, so changed fields
 * count from the next call.
 */
#include "QuartzCore/SpringSolution.h"

#include <algorithm>
#include <cmath>

namespace ca {

double SpringSolution::naturalFrequency() const {
    if (mass <= 0 || stiffness <= 0) return 0;
    return std::sqrt(stiffness / mass);
}

// Negative damping counts as zero. The defaults give 10 / (2 · √100) = 0.5, an under-damped
// spring.
double SpringSolution::dampingRatio() const {
    if (mass <= 0 || stiffness <= 0) return 1;
    return std::max(0.0, damping) / (2 * std::sqrt(stiffness * mass));
}

// e(t) = 1 − progress solves e'' + 2ζω0 e' + ω0² e = 0 with e(0) = 1, e'(0) = −v0.
double SpringSolution::error(double t) const {
    const double w0 = naturalFrequency();
    // Without a positive mass and stiffness there is no motion to solve: the value jumps to the
    // target right after t = 0.
    if (w0 == 0) return t > 0 ? 0 : 1;
    if (t <= 0) return 1;
    const double z = dampingRatio(), v0 = initialVelocity;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        const double b = (z * w0 - v0) / wd;
        return std::exp(-z * w0 * t) * (std::cos(wd * t) + b * std::sin(wd * t));
    }
    if (z == 1) {
        const double b = w0 - v0;
        return (1 + b * t) * std::exp(-w0 * t);
    }
    const double s = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - s), r2 = -w0 * (z + s);
    // c1 + c2 = 1 gives e(0) = 1, and c1·r1 + c2·r2 = −v0 gives the starting slope.
    const double c2 = (-v0 - r1) / (r2 - r1), c1 = 1 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

double SpringSolution::progress(double t) const { return 1 - error(t); }

double SpringSolution::settlingDuration() const {
    const double w0 = naturalFrequency();
    if (w0 == 0) return 0;
    const double z = dampingRatio(), v0 = initialVelocity, eps = settlingTolerance;
    // A time after which the envelope keeps |e| inside the band.
    double bound;
    double step;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        const double b = (z * w0 - v0) / wd;
        const double amplitude = std::sqrt(1 + b * b);
        if (z == 0) return INFINITY;  // undamped: it never settles
        // With the defaults this is ln(1.155 / 0.001) / 5, about 1.41 s.
        bound = std::max(0.0, std::log(amplitude / eps) / (z * w0));
        step = (2 * M_PI / wd) / 64;
    } else if (z == 1) {
        const double b = std::fabs(w0 - v0);
        // From 1 / w0 on this envelope only falls, so once it is inside the band it stays there.
        bound = 1 / w0;
        while ((1 + b * bound) * std::exp(-w0 * bound) > eps) bound *= 1.5;
        step = 1 / (w0 * 64);
    } else {
        const double s = std::sqrt(z * z - 1);
        const double r1 = -w0 * (z - s), r2 = -w0 * (z + s);
        const double c2 = (-v0 - r1) / (r2 - r1), c1 = 1 - c2;
        bound = std::max(0.0, std::log((std::fabs(c1) + std::fabs(c2)) / eps) / -r1);
        step = 1 / (-r2 * 64);
        // Keeps the scan to about 200000 steps when the two decay rates lie far apart.
        step = std::max(step, bound / 200000);
    }
    // Scan back from the bound for the last moment outside the band.
    double t = bound;
    while (t > 0 && std::fabs(error(t)) <= eps) t -= step;
    if (t <= 0 && std::fabs(error(0)) <= eps) return 0;
    double lo = std::max(0.0, t), hi = std::min(bound, lo + step);
    if (std::fabs(error(hi)) > eps) return hi;
    // lo stays outside the band and hi inside it, so the returned hi is on the settled side.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (std::fabs(error(mid)) > eps ? lo : hi) = mid;
    }
    return hi;
}

} // namespace ca
