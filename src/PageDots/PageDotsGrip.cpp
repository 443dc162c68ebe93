/*
 * Works out the band that takes the pointer from the slot count, pitch and grip scale.
 */
#include "PageDots/PageDotsGrip.h"

#include <cmath>

namespace corvane::PageDotsGrip {

std::optional<cg::Rect> rect(long slots, double pitch, double grip, cg::Point center, double scale)
{
    if (slots < 2)
        return std::nullopt;
    // Halves are rounded before doubling, so both sides stay equally far from the centre.
    const double halfWidth = std::round(((slots - 1) * 0.5 * pitch + 15.5 * grip) * scale) / scale;
    const double halfHeight = std::round(15 * grip * scale) / scale;
    return cg::Rect{center.x - halfWidth, center.y - halfHeight, 2 * halfWidth, 2 * halfHeight};
}

double height(double grip, double scale)
{
    return std::round(30 * grip * scale) / scale;
}

} // namespace corvane::PageDotsGrip
