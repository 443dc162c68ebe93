/*
 * Turns a screen size and its Dock, notch, menu bar and search field into a full set of positions,
 * then answers page and cell questions. The constructor works in locals, in a fixed order: pager,
 * margins, cell, icon, downward shift, then search field and dots, and assigns the fields last.
 * regridded swaps in a caller's grid without recomputing icon or search field. slot, pageCount and
 * range share perPage, so their page boundaries agree.
 */
#include "Layout/LaunchpadLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {

namespace {

// Items per page and per row, each taken as 1 below 2 so a degenerate grid still pages.
long perPage(long columns, long rows)
{
    // An overflowing product saturates, so a huge grid becomes one enormous page instead of
    // wrapping to a small or negative count.
    long per = 0;
    if (__builtin_mul_overflow(columns, rows, &per))
        per = std::numeric_limits<long>::max();
    return per < 2 ? 1 : per;
}

// The wide-screen widening of the side margins, chosen by the screen width (not the pager's).
double wideScreenFactor(double screenWidth, LaunchpadLayout::DockSide side)
{
    const bool atBottom = side == LaunchpadLayout::DockSide::bottom;
    if (screenWidth > 1920)
        return atBottom ? 0.6 : 0.5;
    // With the Dock at a side, the factor is the double just below 0.2, which can floor one point
    // lower: a 1600-point pager gets 63, not 64.
    if (screenWidth > 1680)
        return atBottom ? 0.3 : std::nextafter(0.2, 0.0);
    if (screenWidth > 1440)
        return atBottom ? 0.2 : 0.1;
    return 0;
}

} // namespace

LaunchpadLayout::LaunchpadLayout(cg::Size screenSize, std::optional<long> givenColumns,
                                 std::optional<long> givenRows, double givenDockBand,
                                 DockSide givenDockSide, double givenNotch, double givenMenuBar,
                                 double givenFieldHeight, bool givenLargeIcons,
                                 double givenIconArtRatio)
{
    const double W = screenSize.width;
    const double H = screenSize.height;

    const double band = std::max(givenDockBand, 0.0);
    const double notchHeight = std::max(givenNotch, 0.0);
    const double menu = std::max(givenMenuBar, 0.0);
    // Written as a comparison so that a NaN height also becomes 1.
    const double field = givenFieldHeight > 1 ? givenFieldHeight : 1;
    const double ratio = std::clamp(givenIconArtRatio, 0.1, 1.0);

    const bool portrait = W < H;
    const long C = givenColumns ? std::max(*givenColumns, 2L) : (portrait ? 5 : 7);
    const long R = givenRows ? std::max(*givenRows, 2L) : (portrait ? 7 : 5);

    cg::Rect pagerRect;
    switch (givenDockSide) {
    case DockSide::bottom:
        pagerRect = {0, 0, W, std::max(H - (band + 30), 0.0)};
        break;
    case DockSide::left:
        pagerRect = {band, 0, std::max(W - band, 0.0), std::max(H - 30, 0.0)};
        break;
    case DockSide::right:
        pagerRect = {0, 0, std::max(W - band, 0.0), std::max(H - 30, 0.0)};
        break;
    }
    const double PW = pagerRect.size.width;
    const double PH = pagerRect.size.height;

    // In floating point, as every step here: 2C + 1 in integers overflows for a huge count.
    const double m = std::floor(PW / (2 * double(C) + 1));
    // For 1440 x 900 with a 70-point bottom Dock and 7 x 5, the pager is 1440 x 800, m is 1440 /
    // 15 = 96 and spare is 800 - 136 * 5 = 120. Both vertical margins then take their 35-point
    // minimum.
    const double spare = std::floor(PH - (m + 40) * double(R));
    double topSpace = std::max(std::floor(spare * 0.15), 35.0);
    const double bottomSpace = std::max(std::floor(spare * 0.25), 35.0);
    double sideSpace = std::max(std::floor(m * 0.5), 90.0);
    sideSpace = sideSpace + std::floor((PW * 0.2) * wideScreenFactor(W, givenDockSide));
    if (R > 4 && notchHeight > 0)
        topSpace = topSpace + notchHeight;

    // With a bottom Dock this is the Dock band's upper edge, 30 points below the pager's end.
    const double floorLine = givenDockSide == DockSide::bottom ? H - band : H;
    // The pager keeps a fixed 30-point lead above the grid that `top` does not count.
    const double g = pagerRect.minY() + 30 + topSpace;
    const double h = std::floor(std::max(PH - 30 - topSpace - bottomSpace, 0.0) / double(R));
    const double w = std::floor(std::max(PW - sideSpace - sideSpace, 0.0) / double(C));
    const double labelFoot = std::min(std::ceil(h * 0.125), 20.0);
    // Icon sizes move in steps of 8 before the clamp: a 180 x 140 cell gives floor(93 / 8) * 8 =
    // 88. A tiny cell still gets 20, which can make t negative.
    const double i = std::clamp(std::floor((std::min(h, w) - 47) * 0.125) * 8, 20.0, 128.0);
    const double t = h - labelFoot - 23 - i;
    const double barLine = menu + 5 + field * 0.5;
    // Art smaller than the icon box is centred in it, so half the unused height lies above the
    // art.
    const double artTop = g + t + ((1 - ratio) * i) * 0.5;
    const double gh = h * double(R);
    const double nameFoot = g + gh - labelFoot - 9;

    // Move the grid down so the free height under the names and the gap between the search
    // field and the first row's art come closer together; never up, never past `bottom`.
    const double z0 = std::round(((floorLine - nameFoot) * 0.5 - (artTop - (field * 0.5 + barLine))) * 2 / 3);
    // The 2/3 makes half the space under the names equal the gap above the art: with 46 and 22, z
    // is 16 and both become 38. The cap keeps `bottom` from going negative.
    const double z = z0 <= 0 ? 0 : std::min(z0, bottomSpace);

    // With a notch, the field is centred between the notch and the shifted first row's art, but
    // never rises above the bar line.
    const double search = notchHeight == 0
        ? barLine
        : std::max(barLine, field * 0.5 + std::round((notchHeight + artTop + z - field) * 0.5));

    // A large icon is at least the normal size and grows by at most 167/136: 88 becomes 108 in a
    // 140-point cell. It is then centred over the height of the normal icon plus its label.
    const double large = std::min(std::max(std::min(h, w) - 16, i), std::round(i * largeIconGrowth));
    const double largeTop = std::round(t + (i + 23 - large) * 0.5);

    screen = screenSize;
    columns = C;
    rows = R;
    dockBand = band;
    dockSide = givenDockSide;
    notch = notchHeight;
    menuBar = menu;
    pager = pagerRect;
    side = sideSpace;
    top = topSpace + z;
    bottom = bottomSpace - z;
    // Cell widths are floored, so any leftover points stay to the right of the grid.
    gridRect = {pagerRect.minX() + sideSpace, g + z, w * double(C), gh};
    cell = {w, h};
    icon = givenLargeIcons ? large : i;
    iconTop = givenLargeIcons ? largeTop : t;
    largeIcons = givenLargeIcons;
    labelHeight = 23;
    labelBottom = labelFoot;
    searchCenterY = search;
    barLineY = barLine;
    // Midway between the shifted name foot and the floor line, rounded to half points.
    dotsCenterY = std::round(((floorLine + (nameFoot + z)) * 0.5) * 2) * 0.5;
    fieldHeight = field;
    iconArtRatio = ratio;
}

std::pair<long, long> LaunchpadLayout::grid(cg::Size screenSize)
{
    if (screenSize.width < screenSize.height)
        return {5, 7};
    return {7, 5};
}

LaunchpadLayout LaunchpadLayout::regridded(long newColumns, long newRows, cg::Rect grid,
                                           cg::Size newCell, cg::Rect newPager,
                                           double newLabelBottom, double newDotsCenterY) const
{
    // The icon fields keep their old values even when the new cell has another size, and counts
    // down to 1 are accepted here, where the constructor's minimum is 2.
    LaunchpadLayout copy = *this;
    copy.columns = std::max(newColumns, 1L);
    copy.rows = std::max(newRows, 1L);
    copy.pager = newPager;
    copy.gridRect = grid;
    copy.cell = newCell;
    copy.labelBottom = newLabelBottom;
    copy.dotsCenterY = newDotsCenterY;
    copy.side = grid.minX() - newPager.minX();
    // Unlike the initialiser's, this `top` includes the pager's 30-point lead.
    copy.top = grid.minY() - newPager.minY();
    copy.bottom = std::max(newPager.maxY() - grid.maxY(), 0.0);
    return copy;
}

cg::Rect LaunchpadLayout::cellFrame(long row, long column) const
{
    return {gridRect.minX() + cell.width * double(column), gridRect.minY() + cell.height * double(row),
            cell.width, cell.height};
}

LaunchpadLayout::Slot LaunchpadLayout::slot(long index, long columns, long rows)
{
    const long per = perPage(columns, rows);
    const long across = columns < 2 ? 1 : columns;
    // On a 7 x 5 grid, index 40 is page 1, row 0, column 5.
    return {index / per, (index % per) / across, (index % per) % across};
}

long LaunchpadLayout::pageCount(long count, long columns, long rows)
{
    const long per = perPage(columns, rows);
    if (count <= 0)
        return 1;
    // Rounds up without adding to count first, which could overflow: 36 items at 35 per page make
    // 2 pages.
    return std::max(count / per + (count % per != 0 ? 1 : 0), 1L);
}

LaunchpadLayout::Range LaunchpadLayout::range(long page, long count) const
{
    const long per = perPage(columns, rows);
    const long p = std::max(page, 0L);
    long start = 0;
    if (__builtin_mul_overflow(p, per, &start))
        start = std::numeric_limits<long>::max();
    long end = 0;
    if (__builtin_add_overflow(start, per, &end))
        end = std::numeric_limits<long>::max();
    // Page 2 of 80 items at 35 per page is 70 to 80; a page past the end gives an empty range at
    // count.
    return {std::min(count, start), std::min(count, end)};
}

} // namespace corvane
