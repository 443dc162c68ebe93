#pragma once
// The name geometry the grid shares: the widest a name may be in a cell, the new-app dot's
// measures, and where a name's baseline, picture and dot sit in a cell. Lengths are rounded to
// the pixel grid of a scale (halves away from zero); a scale of 0 or below leaves them as they
// are. Any thread.

#include "CoreGraphics/Rect.h"
#include "Layout/LaunchpadLayout.h"

namespace corvane::NamePlacement {

// A name keeps 12 + 4 points of the cell's width free beside it.
inline constexpr double sideAllowance = 16;
// It sits this far below the top of the label band.
inline constexpr double lineNudge = 2;

double rounded(double value, double scale);
double dotDiameter(double fontSize, double scale);
double dotGap(double fontSize, double scale);
// Never below 0; a new app's name also leaves room for the dot on both sides, so it stays centred.
double labelWidth(bool isNew, double cellWidth, double fontSize, double scale);
// From the top of a cell to its name's baseline.
double baselineOffset(const LaunchpadLayout& grid, double ascent, double scale);
cg::Rect textFrame(const LaunchpadLayout& grid, const cg::Rect& cell, cg::Size pictureSize, cg::Point origin,
                   double textWidth, double topOffset, double scale);
cg::Rect dotFrame(double textLeft, double baseline, double ascent, double descent, double fontSize, double scale);
LaunchpadLayout::Slot slot(long index, long columns, long rows);

} // namespace corvane::NamePlacement
