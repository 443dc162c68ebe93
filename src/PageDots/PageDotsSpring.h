#pragma once
// The critically damped spring that carries the dots' window to a new page: one period is
// 0.15 s. Positions are in pages, velocities in pages per second, times in media time.

#include <numbers>

namespace corvane {

struct PageDotsSpring {
    static constexpr double omega = 2 * std::numbers::pi / 0.15;

    double from = 0;
    double velocity = 0;
    double target = 0;
    double began = 0;

    double position(double time) const;
    double velocityAt(double time) const;
};

} // namespace corvane
