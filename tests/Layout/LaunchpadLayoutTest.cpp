/*
 * Checks the launchpad page geometry against numbers worked out by hand. Each test builds a layout
 * from screen size, optional counts, Dock band and side, notch, menu bar and search field, then
 * reads the finished values, with no drawing involved. Worked examples pin whole layouts, and the
 * other tests isolate one rule each: side margins, clamps, Dock side, notch, regridding and the
 * page arithmetic. Comparisons are exact, so a change of rounding in the layout shows up here at
 * once.
 */
#include "Layout/LaunchpadLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using corvane::LaunchpadLayout;
using DockSide = LaunchpadLayout::DockSide;

namespace {

// One layout with its inputs first and its expected values after them. Rows are filled by
// position, so a new field must go in at the same place in every row.
struct Worked {
    const char* name;
    cg::Size screen;
    double band;
    DockSide dock;
    double notch, menu, field;
    bool large;
    double ratio;
    // expectations
    long columns, rows;
    cg::Rect pager, grid;
    cg::Size cell;
    // A negative top, bottom, iconTop or labelBottom means that value is not checked for the row.
    double side, top, bottom, icon, iconTop, labelBottom, barLineY, searchCenterY, dotsCenterY;
};

// Cells are floored to whole points. In wide2560 the margins leave 2560 - 2 * 397 = 1766, and 1766
// / 7 = 252.28 gives cells of 252 and a grid of 1764. In the first two rows the parts fill the
// cell exactly: 12 + 88 + 23 + 18 = 141 and 10 + 96 + 23 + 19 = 148.
const Worked workedExamples[] = {
    {"laptop1440", {1440, 900}, 64, DockSide::bottom, 0, 24, 36, false, 1,
     7, 5, {0, 0, 1440, 806}, {90, 88, 1260, 705}, {180, 141}, 90, 58, 12, 88, 12, 18, 47, 47, 801},
    {"notched1512", {1512, 982}, 64, DockSide::bottom, 32, 37, 36, false, 0.8,
     7, 5, {0, 0, 1512, 888}, {150, 108, 1211, 740}, {173, 148}, 150, 78, 36, 96, 10, 19, 60, 80, 869},
    {"wide2560", {2560, 1440}, 0, DockSide::bottom, 0, 24, 36, false, 1,
     7, 5, {0, 0, 2560, 1410}, {397, 84, 1764, 1235}, {252, 247}, 397, -1, -1, 128, -1, 20, 47, 47, 1365},
    {"portraitLeftDockLarge", {1080, 1920}, 80, DockSide::left, 0, 24, 36, true, 1,
     5, 7, {80, 0, 1000, 1890}, {170, 177, 820, 1463}, {164, 209}, 90, -1, -1, 138, 53, -1, 47, 47, 1765.5},
};

} // namespace

TEST(LaunchpadLayout, WorkedExamplesAreReproducedExactly)
{
    for (const auto& w : workedExamples) {
        SCOPED_TRACE(w.name);
        // Without counts the layout picks the grid itself, which gives 7 by 5 on the landscape
        // screens and 5 by 7 on the portrait one.
        const LaunchpadLayout l(w.screen, std::nullopt, std::nullopt, w.band, w.dock, w.notch, w.menu,
                                w.field, w.large, w.ratio);
        EXPECT_EQ(l.columns, w.columns);
        EXPECT_EQ(l.rows, w.rows);
        EXPECT_EQ(l.pager, w.pager);
        EXPECT_EQ(l.gridRect, w.grid);
        EXPECT_EQ(l.cell, w.cell);
        EXPECT_EQ(l.side, w.side);
        if (w.top >= 0) {
            EXPECT_EQ(l.top, w.top);
        }
        if (w.bottom >= 0) {
            EXPECT_EQ(l.bottom, w.bottom);
        }
        EXPECT_EQ(l.icon, w.icon);
        if (w.iconTop >= 0) {
            EXPECT_EQ(l.iconTop, w.iconTop);
        }
        if (w.labelBottom >= 0) {
            EXPECT_EQ(l.labelBottom, w.labelBottom);
        }
        EXPECT_EQ(l.barLineY, w.barLineY);
        EXPECT_EQ(l.searchCenterY, w.searchCenterY);
        EXPECT_EQ(l.dotsCenterY, w.dotsCenterY);
        EXPECT_EQ(l.labelHeight, 23);
        // A page moves by the pager's width, not the screen's: 1000 rather than 1080 beside the
        // left Dock.
        EXPECT_EQ(l.pageStride(), w.pager.size.width);
    }
}

TEST(LaunchpadLayout, WideScreenFactorUsesTheLowerRowAtExactWidths)
{
    // Side margin = max(floor(m/2), 90) + floor(PW * 0.2 * f); with no Dock PW = W.
    struct Row { double width; DockSide dock; double factor; };
    // Each limit belongs to the row below it, so 1440 still adds nothing while 1441 adds
    // floor(1441 * 0.04) = 57 to the 90. A Dock at the side takes 0.1 off the factor; 0.3 - 0.1 in
    // doubles lands just under 0.2, hence nextafter.
    const Row rows[] = {
        {1440, DockSide::bottom, 0}, {1441, DockSide::bottom, 0.2},
        {1680, DockSide::bottom, 0.2}, {1681, DockSide::bottom, 0.3},
        {1920, DockSide::bottom, 0.3}, {1921, DockSide::bottom, 0.6},
        {1680, DockSide::left, 0.1}, {1920, DockSide::right, std::nextafter(0.2, 0.0)},
        {1921, DockSide::left, 0.5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.width);
        const LaunchpadLayout l({r.width, 1000}, 7L, 5L, 0, r.dock, 0, 24, 36, false, 1);
        // At these widths half of m is 64 at most, so the minimum of 90 decides the first term.
        const double m = std::floor(r.width / 15);
        const double expected = std::max(std::floor(m * 0.5), 90.0) + std::floor(r.width * 0.2 * r.factor);
        EXPECT_EQ(l.side, expected);
    }
}

TEST(LaunchpadLayout, DegenerateScreensFollowTheFormulasWithoutCrashing)
{
    // Empty, tiny, very narrow, negative and huge screens, each with a 2000-point band that is
    // larger than most of them.
    const cg::Size screens[] = {{0, 0}, {10, 10}, {100, 5000}, {-50, -50}, {100000, 80000}};
    for (auto s : screens) {
        for (auto dock : {DockSide::bottom, DockSide::left, DockSide::right}) {
            const LaunchpadLayout l(s, std::nullopt, std::nullopt, 2000, dock, 40, 24, 0, true, 5);
            // A bottom Dock keeps the screen width as it is, even a nonsensical negative one.
            if (s.width >= 0 || dock != DockSide::bottom) {
                EXPECT_GE(l.pager.size.width, 0);
            }
            EXPECT_GE(l.pager.size.height, 0);
            EXPECT_GE(l.icon, 20);
            EXPECT_LE(l.icon, 160);
            EXPECT_EQ(std::fmod(l.icon, 1.0), 0.0);
            EXPECT_EQ(l.fieldHeight, 1);      // 0 is raised to 1
            EXPECT_EQ(l.iconArtRatio, 1);     // 5 is kept inside 0.1...1
            EXPECT_TRUE(std::isfinite(l.dotsCenterY));
        }
    }
    // A tiny screen still gives the 20-point icon, so its top can be negative.
    const LaunchpadLayout tiny({200, 150}, std::nullopt, std::nullopt, 0, DockSide::bottom, 0, 24, 36, false, 1);
    // The icon does not shrink below 20 with its cell, so here it is taller than the cell.
    EXPECT_EQ(tiny.icon, 20);
    EXPECT_LT(tiny.iconTop, 0);
    EXPECT_LT(tiny.cell.height, tiny.icon);
}

TEST(LaunchpadLayout, TheDockSideKeepsThePagerOffItsBandAndANotchLowersOnlyTallGrids)
{
    // A bottom band takes height, 900 - 30 - 64 = 806. A side band takes width instead, 1440 - 64
    // = 1376, and only the left one moves the origin.
    struct Row { DockSide dock; cg::Rect pager; };
    const Row rows[] = {
        {DockSide::bottom, {0, 0, 1440, 806}},
        {DockSide::left, {64, 0, 1376, 870}},
        {DockSide::right, {0, 0, 1376, 870}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.dock));
        const LaunchpadLayout l({1440, 900}, std::nullopt, std::nullopt, 64, r.dock, 0, 24, 36, false, 1);
        EXPECT_EQ(l.pager, r.pager);
        EXPECT_EQ(l.gridRect.minX(), r.pager.minX() + l.side);
    }
    // The notch adds to the top space of grids of five rows or more, never of four. (The grid's
    // move down shifts space from the bottom to the top, so their sum shows the top space.)
    for (const long rowCount : {4L, 5L, 6L}) {
        SCOPED_TRACE(rowCount);
        // The two layouts differ in the notch alone, so the difference of their sums is what the
        // notch adds.
        const LaunchpadLayout flat({1512, 982}, 7L, rowCount, 64, DockSide::bottom, 0, 37, 36, false, 1);
        const LaunchpadLayout notched({1512, 982}, 7L, rowCount, 64, DockSide::bottom, 32, 37, 36, false, 1);
        EXPECT_EQ((notched.top + notched.bottom) - (flat.top + flat.bottom), rowCount > 4 ? 32 : 0);
    }
}

TEST(LaunchpadLayout, CountsAreRaisedAndGridChoiceFollowsOrientation)
{
    // The constructor raises counts to at least 2, while regridded accepts a single row or column
    // and raises 0 to 1.
    const LaunchpadLayout l({1440, 900}, 1L, 0L, 64, DockSide::bottom, 0, 24, 36, false, 1);
    EXPECT_EQ(l.columns, 2);
    EXPECT_EQ(l.rows, 2);
    // The margins are derived from the two rectangles: side 100 - 10 = 90, top 120 - 20 = 100,
    // bottom (20 + 700) - (120 + 400) = 200. The icon is carried over from the old layout.
    const auto r = l.regridded(0, 0, {100, 120, 500, 400}, {250, 200}, {10, 20, 1000, 700}, 5, 600);
    EXPECT_EQ(r.columns, 1);
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.side, 90);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.bottom, 200);
    EXPECT_EQ(r.labelBottom, 5);
    EXPECT_EQ(r.dotsCenterY, 600);
    EXPECT_EQ(r.icon, l.icon);

    EXPECT_EQ(LaunchpadLayout::grid({1080, 1920}), std::make_pair(5L, 7L));
    // A square screen counts as landscape.
    EXPECT_EQ(LaunchpadLayout::grid({1000, 1000}), std::make_pair(7L, 5L));
}

TEST(LaunchpadLayout, PagesSlotsAndRanges)
{
    // No items still make one page.
    EXPECT_EQ(LaunchpadLayout::pageCount(0, 7, 5), 1);
    EXPECT_EQ(LaunchpadLayout::pageCount(35, 7, 5), 1);
    EXPECT_EQ(LaunchpadLayout::pageCount(36, 7, 5), 2);
    // Rounding up with (n + 34) / 35 would overflow here, so the count must be reached another
    // way.
    EXPECT_EQ(LaunchpadLayout::pageCount(std::numeric_limits<long>::max(), 7, 5),
              std::numeric_limits<long>::max() / 35 + 1);
    // Item 36 is one past the 35 of page 0, so it sits on page 1, row 0, column 1. Zero counts act
    // as 1, which gives each item its own page.
    EXPECT_EQ(LaunchpadLayout::slot(36, 7, 5), (LaunchpadLayout::Slot{1, 0, 1}));
    EXPECT_EQ(LaunchpadLayout::slot(5, 0, 0), (LaunchpadLayout::Slot{5, 0, 0}));

    const LaunchpadLayout l({1440, 900}, std::nullopt, std::nullopt, 64, DockSide::bottom, 0, 24, 36, false, 1);
    // Negative pages read as page 0, and pages past the end give an empty range at the item count.
    EXPECT_EQ(l.range(-1, 50), l.range(0, 50));
    EXPECT_EQ(l.range(0, 50), (LaunchpadLayout::Range{0, 35}));
    EXPECT_EQ(l.range(1, 50), (LaunchpadLayout::Range{35, 50}));
    EXPECT_EQ(l.range(9, 50), (LaunchpadLayout::Range{50, 50}));
    // A huge page saturates instead of overflowing.
    EXPECT_EQ(l.range(std::numeric_limits<long>::max(), 50), (LaunchpadLayout::Range{50, 50}));
    // Row comes before column: two cells of 180 to the right and one of 141 down.
    EXPECT_EQ(l.cellFrame(1, 2), cg::Rect(90 + 360, 88 + 141, 180, 141));
}
