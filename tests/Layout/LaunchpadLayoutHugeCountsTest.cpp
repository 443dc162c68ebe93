#include "Layout/LaunchpadLayout.h"

#include <gtest/gtest.h>

#include <limits>

using corvane::LaunchpadLayout;
using DockSide = LaunchpadLayout::DockSide;

// Counts so large that 2C + 1 no longer fits an integer still follow the formulas, worked out
// in floating point: the unit and the cells shrink to nothing, the icon keeps its lower clamp
// and the shift is capped by the space below.
TEST(LaunchpadLayout, HugeCountsFollowTheFormulasInFloatingPoint)
{
    const long huge[] = {std::numeric_limits<long>::max() / 2 + 1, std::numeric_limits<long>::max()};
    for (const long count : huge) {
        SCOPED_TRACE(count);
        const LaunchpadLayout l({1440, 900}, count, count, 64, DockSide::bottom, 0, 24, 36, false, 1);
        EXPECT_EQ(l.columns, count);
        EXPECT_EQ(l.rows, count);
        EXPECT_EQ(l.side, 90);
        EXPECT_EQ(l.cell, cg::Size(0, 0));
        EXPECT_EQ(l.icon, 20);
        EXPECT_EQ(l.iconTop, -43);
        EXPECT_EQ(l.labelBottom, 0);
        // z = min(round(433 * 2 / 3), 35) = 35 moves the grid from 65 to 100.
        EXPECT_EQ(l.top, 70);
        EXPECT_EQ(l.bottom, 0);
        EXPECT_EQ(l.gridRect, cg::Rect(90, 100, 0, 0));
        EXPECT_EQ(l.dotsCenterY, 463.5);
        EXPECT_EQ(LaunchpadLayout::pageCount(5, count, count), 1);
    }
}
