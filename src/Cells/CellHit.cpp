/*
 * Turns points into slots and slots into shapes, and moves the keyboard selection within a page. A
 * hit test first finds the cell under the point by arithmetic on page, column and row, then builds
 * that cell's `Tile` and tests the point against it. The tile takes its icon box and name band
 * from the same functions as the selection ring, so changing one of those shapes changes both.
 * Edges are snapped to the pixel grid as the last step, after all insets and margins.
 */
#include "Cells/CellHit.h"

#include "Cells/CellClick.h"
#include "Cells/CellSelection.h"
#include "Icons/IconPlacement.h"
#include "Platform/Tuning.h"

#include <cmath>
#include <limits>

namespace corvane {

double CellHit::snap(double v, double scale)
{
    return scale > 0 ? std::round(scale * v) / scale : v;
}

namespace {

cg::Rect edges(double left, double top, double right, double bottom, double scale)
{
    // The size comes from the rounded edges and is not rounded by itself, so both sides land on
    // pixels. At scale 2, left 10.3 and right 20.4 become 10.5 and 20.5, and the width is 10.
    left = CellHit::snap(left, scale);
    top = CellHit::snap(top, scale);
    right = CellHit::snap(right, scale);
    bottom = CellHit::snap(bottom, scale);
    return {left, top, right - left, bottom - top};
}

// A finite floor that fits a long, else nothing.
std::optional<long> wholeFloor(double v)
{
    const double f = std::floor(v);
    // NaN and infinity stop at the first test. The upper test is `>=` because the largest 64-bit
    // long rounds up to 2^63 as a double, which no longer fits.
    if (!std::isfinite(f) || f < double(std::numeric_limits<long>::min()) || f >= double(std::numeric_limits<long>::max()))
        return std::nullopt;
    return long(f);
}

} // namespace

cg::Rect CellSelection::iconBox(cg::Rect cell, const LaunchpadLayout& layout, double scale)
{
    const cg::Rect box = IconPlacement::frame(cell, layout, scale);
    return edges(box.minX() + 1, box.minY() + 1, box.maxX() - 1, box.maxY() - 1, scale);
}

cg::Rect CellSelection::band(cg::Rect cell, double textWidth, const LaunchpadLayout& layout, double scale)
{
    // The name gets the cell's width less 16 points, and the band adds 5 points on each side. A
    // 120 point name in a 100 point cell has room 84, so half is 42 and the band is 94 wide before
    // snapping.
    const double room = cell.width() - 16;
    const double half = room <= 0 ? 0 : std::min(room, textWidth) / 2;
    // The layout's cell height, not the given rectangle's: a moving cell keeps its name line.
    const double top = cell.minY() + layout.cell.height - layout.labelBottom - layout.labelHeight + 2;
    return edges(cell.midX() - half - 5, top - 1, cell.midX() + half + 5, top + 17, scale);
}

std::optional<cg::Rect> CellSelection::nameBox(cg::Rect cell, std::optional<double> textWidth,
                                               const LaunchpadLayout& layout, double scale)
{
    if (layout.largeIcons || !textWidth || !(*textWidth > 0))
        return std::nullopt;
    return band(cell, *textWidth, layout, scale);
}

double CellSelection::cornerRadius(double width)
{
    // The radius grows with the width and is rounded to whole points: 86 gives 13, 60 gives 9.
    return std::round(width * 13 / 86);
}

CellHit::Tile::Tile(cg::Rect cell, std::optional<double> textWidth, const LaunchpadLayout& layout, double scale)
    : body(CellSelection::iconBox(cell, layout, scale))
{
    // A name without a measured width is taken to be as wide as the icon body, so it can still be
    // hit, whereas `nameBox` draws nothing for it. A measured width of 0 leaves the tile without a
    // band.
    const double w = textWidth.value_or(body.width());
    if (layout.largeIcons || !(w > 0))
        return;
    band = CellSelection::band(cell, w, layout, scale);
    // The body reaches down to the band so the gap between icon and name is hit too.
    if (band->maxY() > body.maxY())
        body.size.height = band->maxY() - body.minY();
}

bool CellHit::Tile::contains(cg::Point p, double slop) const
{
    // A negative or NaN slop counts as 0, so the tile never shrinks.
    const double s = slop > 0 ? slop : 0;
    if (body.insetBy(-s, -s).contains(p))
        return true;
    return band && band->insetBy(-s, -s).contains(p);
}

double CellHit::tileHitSlop()
{
    static const Tuning::Kept slop("tileHitSlop", 0, {0, 24});
    return slop.get();
}

double CellClick::pagePointerSlop()
{
    static const Tuning::Kept slop("pagePointerSlop", 3, {0, 50});
    return slop.get();
}

std::optional<long> CellHit::slot(cg::Point p, const LaunchpadLayout& layout, double offset)
{
    const double stride = layout.pageStride();
    // The comparisons are negated so that a NaN size is turned away too, before anything is
    // divided by it.
    if (!(stride > 0) || !(layout.cell.width > 0) || !(layout.cell.height > 0) || layout.columns <= 0 ||
        layout.rows <= 0)
        return std::nullopt;
    // Adding the offset turns the view position into one along the whole row of pages. With a
    // stride of 1000, the pager at 0 and an offset of 2000, a point at x 50 lies at 2050: page 2,
    // whose column is then counted from 50 again.
    const double x = p.x + offset;
    const auto page = wholeFloor((x - layout.pager.minX()) / stride);
    if (!page || *page < 0)
        return std::nullopt;
    const auto column = wholeFloor((x - double(*page) * stride - layout.gridRect.minX()) / layout.cell.width);
    const auto row = wholeFloor((p.y - layout.gridRect.minY()) / layout.cell.height);
    if (!column || !row || *column < 0 || *column >= layout.columns || *row < 0 || *row >= layout.rows)
        return std::nullopt;
    const long perPage = layout.rows * layout.columns;
    // Row and column add at most `perPage` - 1 to the product below, so this bound keeps the sum
    // within a long.
    if (*page > (std::numeric_limits<long>::max() - perPage) / perPage)
        return std::nullopt;
    return *page * perPage + *row * layout.columns + *column;
}

cg::Rect CellHit::cellFrame(long slot, const LaunchpadLayout& layout, double offset)
{
    const auto at = LaunchpadLayout::slot(slot, layout.columns, layout.rows);
    return layout.cellFrame(at.row, at.column).offsetBy(double(at.page) * layout.pageStride() - offset, 0);
}

cg::Point CellHit::snappedOrigin(const cg::Rect& r, double scale)
{
    return {snap(r.minX(), scale), snap(r.minY(), scale)};
}

std::optional<long> CellHit::slot(cg::Point p, const LaunchpadLayout& layout, double offset, double scale, double slop,
                                  const std::function<std::optional<double>(long, const cg::Rect&)>& textWidth)
{
    // The cell is settled before the slop is applied, so slop widens a tile only inside its own
    // cell. A point just over the cell's border is tested against the neighbour's tile instead.
    const auto found = slot(p, layout, offset);
    if (!found)
        return std::nullopt;
    const cg::Rect cell = cellFrame(*found, layout, offset);
    const Tile tile(cell, textWidth ? textWidth(*found, cell) : std::nullopt, layout, scale);
    return tile.contains(p, slop) ? found : std::nullopt;
}

std::optional<long> CellSelection::step(Step step, std::optional<long> from, long page, long count, long columns,
                                        long rows, const std::function<bool(long)>& selectable)
{
    // At least one column and row keep the divisions below valid. `end` is never below `first`, so
    // a page past the contents is an empty range: with 35 slots a page and 40 items, page 1 covers
    // 35 to 39 and page 3 nothing.
    const long cols = std::max(columns, 1L), rws = std::max(rows, 1L);
    const long per = cols * rws;
    const long first = std::max(page, 0L) * per;
    const long end = std::max(first, std::min(count, first + per));
    auto ok = [&](long s) { return s >= first && s < end && (!selectable || selectable(s)); };

    std::optional<long> firstCandidate, lastCandidate;
    for (long s = first; s < end; ++s)
        if (ok(s)) {
            if (!firstCandidate)
                firstCandidate = s;
            lastCandidate = s;
        }
    if (!firstCandidate)
        return std::nullopt;
    // With no usable starting slot (none, on another page or not selectable) the selection enters
    // the page from the side the step comes from: left and up take the last candidate, right and
    // down the first.
    if (!from || !ok(*from))
        return step == Step::left || step == Step::up ? lastCandidate : firstCandidate;

    const long current = *from;
    switch (step) {
    // Left and right follow slot order and so run over row ends: with 7 columns, right from slot 6
    // goes to 7. They stop at the page's ends.
    case Step::right:
        for (long s = current + 1; s < end; ++s)
            if (ok(s))
                return s;
        return std::nullopt;
    case Step::left:
        for (long s = current - 1; s >= first; --s)
            if (ok(s))
                return s;
        return std::nullopt;
    case Step::up:
    case Step::down: {
        const long column = (current - first) % cols;
        const long row = (current - first) / cols;
        const long searchColumn = std::min(column, std::max(columns - 1, 0L));
        const long lastRow = rws - 1;
        const int direction = step == Step::up ? -1 : 1;
        if ((step == Step::up && row == 0) || (step == Step::down && row >= lastRow))
            return std::nullopt;
        // Never move right: the search column first, then leftwards.
        for (long r = row + direction; r >= 0 && r <= lastRow; r += direction)
            for (long c = searchColumn; c >= 0; --c)
                if (const long s = first + r * cols + c; ok(s))
                    return s;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

} // namespace corvane
