#include "Icons/IconPlacement.h"

#include <algorithm>
#include <cmath>

namespace corvane::IconPlacement {

double drawn(double scale)
{
    return scale > 0 && std::isfinite(scale) ? scale : 1;
}

long pixels(const LaunchpadLayout& layout, double scale)
{
    return std::max(std::lround(drawn(scale) * layout.icon), 1L);
}

cg::Rect frame(cg::Rect cell, const LaunchpadLayout& layout, double scale)
{
    const double s = drawn(scale);
    const double p = std::max(std::round(s * layout.icon), 1.0);
    const double side = p / s;
    double x = cell.midX() - side / 2;
    double y = cell.minY() + layout.iconTop;
    // NaN fails this test too, so an unusable scale leaves the origin unsnapped; so does an
    // infinite one, which would otherwise snap the origin to inf / inf = NaN.
    if (scale > 0 && std::isfinite(scale)) {
        x = std::round(x * scale) / scale;
        y = std::round(y * scale) / scale;
    }
    return {x, y, side, side};
}

cg::Rect plate(cg::Rect box, double scale, GlassRelease release)
{
    double inset = (scale > 1 ? 25.0 : 24.0) * box.width() / 256;
    if (release == GlassRelease::macOS26)
        inset = std::round(inset);
    return box.insetBy(inset, inset);
}

double plateCorner(cg::Rect box)
{
    return box.width() * 0.26;
}

} // namespace corvane::IconPlacement
