#include "Icons/IconPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;

// A scale that cannot be drawn at is drawn at 1 and leaves the origin where the cell puts it:
// never a NaN origin, whichever way the scale is unusable.
TEST(IconPlacement, UnusableScalesDrawAtOneAndLeaveTheOriginUnsnapped)
{
    const double scales[] = {0, -2, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    LaunchpadLayout layout({1440, 900}, std::nullopt, std::nullopt, 64, LaunchpadLayout::DockSide::bottom, 0,
                           24, 36, false, 1);
    layout.icon = 60.4;
    layout.iconTop = 5;
    for (const double scale : scales) {
        SCOPED_TRACE(scale);
        EXPECT_EQ(IconPlacement::pixels(layout, scale), 60);
        const cg::Rect f = IconPlacement::frame({0.3, 0.3, 100, 100}, layout, scale);
        EXPECT_NEAR(f.origin.x, 20.3, 1e-9);
        EXPECT_NEAR(f.origin.y, 5.3, 1e-9);
        EXPECT_EQ(f.size, cg::Size(60, 60));
    }
}
