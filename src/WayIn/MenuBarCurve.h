#pragma once
// The easing of a menu-bar fade: a cubic Bézier timing curve from (0, 0) to (1, 1), or a
// unit-mass spring from 0 to 1. `MenuBarFade.Curve` is MenuBarCurve; its `init(_:)` from a
// timing function is `from`, `value(at:elapsed:)` is value.

#include <variant>

namespace ca {
class MediaTimingFunction;
}

namespace corvane {

struct MenuBarCurve {
    struct Bezier {
        double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
        friend bool operator==(const Bezier&, const Bezier&) = default;
    };
    struct Spring {
        double stiffness = 0, damping = 0;
        friend bool operator==(const Spring&, const Spring&) = default;
    };
    std::variant<Bezier, Spring> shape = Bezier{};

    static MenuBarCurve bezier(double x1, double y1, double x2, double y2) { return {Bezier{x1, y1, x2, y2}}; }
    static MenuBarCurve spring(double stiffness, double damping) { return {Spring{stiffness, damping}}; }
    // The function's control points 1 and 2, read as floats.
    static MenuBarCurve from(const ca::MediaTimingFunction& timing);

    // Bézier: y at x = fraction (clamped to 0...1); spring: its progress after `elapsed` s.
    double value(double fraction, double elapsed) const;

    friend bool operator==(const MenuBarCurve&, const MenuBarCurve&) = default;
};

} // namespace corvane
