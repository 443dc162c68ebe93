/*
 * Stateless arithmetic on one convention: y grows downward, and the label band is measured up from
 * the cell's bottom. The dot's diameter and gap are shares of the font size, and both the width
 * limit and the dot's frame use them, so the room kept free matches the dot drawn.
 */
#include "Names/NamePlacement.h"

#include <algorithm>
#include <cmath>

namespace corvane::NamePlacement {

double rounded(double value, double scale)
{
    return scale > 0 ? std::round(scale * value) / scale : value;
}

double dotDiameter(double fontSize, double scale)
{
    // At size 13 and scale 2, 8.67 points become 17 pixels, so 8.5 points.
    return rounded(fontSize * 8 / 12, scale);
}

double dotGap(double fontSize, double scale)
{
    return rounded(fontSize * 4.5 / 12, scale);
}

double labelWidth(bool isNew, double cellWidth, double fontSize, double scale)
{
    double width = cellWidth - sideAllowance;
    // With a dot of 8.5 and a gap of 5, a 120 point cell leaves 120 - 16 - 27 = 77.
    if (isNew)
        width -= 2 * (dotGap(fontSize, scale) + dotDiameter(fontSize, scale));
    return std::max(0.0, width);
}

double baselineOffset(const LaunchpadLayout& grid, double ascent, double scale)
{
    return rounded(ascent + grid.cell.height - grid.labelBottom - grid.labelHeight + lineNudge, scale);
}

cg::Rect textFrame(const LaunchpadLayout& grid, const cg::Rect& cell, cg::Size pictureSize, cg::Point origin,
                   double textWidth, double topOffset, double scale)
{
    const double x = rounded(cell.midX() - textWidth / 2, scale) - origin.x;
    // Here the offset inside the cell is rounded, not the cell's own top.
    const double y =
        cell.minY() + rounded(topOffset + grid.cell.height - grid.labelBottom - grid.labelHeight + lineNudge, scale) - origin.y;
    return {x, y, pictureSize.width, pictureSize.height};
}

cg::Rect dotFrame(double textLeft, double baseline, double ascent, double descent, double fontSize, double scale)
{
    const double d = dotDiameter(fontSize, scale), g = dotGap(fontSize, scale);
    const double y = rounded(baseline - (ascent - descent) / 2 - d / 2, scale);
    return {textLeft - g - d, y, d, d};
}

LaunchpadLayout::Slot slot(long index, long columns, long rows)
{
    return LaunchpadLayout::slot(index, columns, rows);
}

} // namespace corvane::NamePlacement
