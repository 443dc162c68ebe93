/*
 * Evaluates the spring's closed-form solution, so a moment is computed directly from the four
 * fields without stepping through earlier ones.
 */
#include "PageDots/PageDotsSpring.h"

#include <algorithm>
#include <cmath>

namespace corvane {

double PageDotsSpring::position(double time) const
{
    const double tau = std::max(time - began, 0.0);
    const double d = from - target;
    // This coefficient makes the speed at `began` equal `velocity`.
    const double c = velocity + d * omega;
    return target + std::exp(-omega * tau) * (d + c * tau);
}

double PageDotsSpring::velocityAt(double time) const
{
    const double tau = std::max(time - began, 0.0);
    const double d = from - target;
    const double c = velocity + d * omega;
    return std::exp(-omega * tau) * (velocity - c * omega * tau);
}

} // namespace corvane
