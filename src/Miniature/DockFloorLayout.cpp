/*
 * Lays the Dock out along one axis first, then maps it to the chosen edge. The tile size is
 * cleaned up and gives the paddings, from which come offsets along the floor, its length and its
 * thickness. The bottom case uses the offsets as x, the two side cases as y.
 */
#include "Miniature/DockFloorLayout.h"

#include <algorithm>
#include <cmath>

namespace corvane {

using Side = LaunchpadLayout::DockSide;

DockFloorLayout::Metrics DockFloorLayout::metrics(double s)
{
    // Below 32 the end padding grows again, from 4 at 32 to 7 at 24 and smaller. From 32 to 48 all
    // four values slide: 40 gives 8.5, 8.5, 7 and 3.
    if (s < 32)
        return {7, 7, 4 + 3 * std::min((32 - s) / 8, 1.0), 2};
    if (s < 48) {
        const double a = std::clamp((s - 32) / 16, 0.0, 1.0);
        return {3 * a + 7, 3 * a + 7, 6 * a + 4, 2 * a + 2};
    }
    if (s <= 127)
        return {10, 10, 10, 4};
    return {12, 10, 12, 6};
}

double DockFloorLayout::corner(double s)
{
    if (s > 127)
        return 48;
    if (s > 63)
        return 28;
    if (s > 47)
        return 22;
    if (s > 31)
        return 15;
    return 12;
}

DockFloorLayout::DockFloorLayout(Side side, long count, cg::Size display, double tileSize) : side(side)
{
    // The NaN test comes first because clamp would not replace a NaN.
    const double s = std::isnan(tileSize) ? 48 : std::clamp(tileSize, 16.0, 128.0);
    const long n = std::max(count, 0L);
    const Metrics m = metrics(s);
    const double pitch = s + m.gap;

    std::vector<double> offsets;
    for (long i = 0; i < n; ++i)
        offsets.push_back(m.end + pitch * double(i));
    // The trash sits 0.45 pitch further on, which leaves the separator its room.
    offsets.push_back(m.end + pitch * double(n) + 0.45 * pitch);

    const double thick = s + m.inner + m.outer;
    // Equals the trash's offset plus one tile and the end padding. Tile 48 with two apps: pitch
    // 52, trash at 137.4, length 195.4.
    const double length = pitch * double(n + 1) + 0.45 * pitch + 2 * m.end - m.gap;
    const double line = std::max(thick - 2 * std::ceil(thick / 8), 0.0);
    // The middle of the space between the last app tile and the trash: 123.7 in that example,
    // between 110 and 137.4.
    const double lineAt = m.end - m.gap / 2 + pitch * double(n) + 0.225 * pitch;
    cornerRadius = corner(s);

    const double W = display.width, H = display.height;
    if (side == Side::bottom) {
        floor = cg::Rect(std::round((W - length) / 2), H - edgeGap - thick, length, thick);
        for (double offset : offsets)
            tiles.push_back(cg::Rect(floor.minX() + offset, floor.minY() + m.inner, s, s));
        separator = cg::Rect(std::round(floor.minX() + lineAt), floor.midY() - line / 2, 1, line);
        return;
    }
    const double x = side == Side::left ? edgeGap : W - edgeGap - thick;
    floor = cg::Rect(x, std::round((H - length) / 2), thick, length);
    // The outer padding faces the screen's edge, so it comes first on the left and last on the
    // right.
    const double across = side == Side::left ? m.outer : m.inner;
    for (double offset : offsets)
        tiles.push_back(cg::Rect(floor.minX() + across, floor.minY() + offset, s, s));
    separator = cg::Rect(floor.midX() - line / 2, std::round(floor.minY() + lineAt), line, 1);
}

double DockFloorLayout::thickness() const
{
    return side == Side::bottom ? floor.height() : floor.width();
}

double DockFloorLayout::bandThickness() const
{
    return std::ceil(thickness() + edgeGap + bandPad);
}

} // namespace corvane
