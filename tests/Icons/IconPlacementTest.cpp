/*
 * Checks that icons land on whole device pixels, that unusable scales draw at 1, and that plates
 * follow the release and the scale. The frame rows pass one hand-set layout to both `pixels` and
 * `frame`, so the pixel count and the rectangle are checked from the same input.
 */
#include "Icons/IconPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;

namespace {

LaunchpadLayout layoutWithIcon(double icon, double iconTop)
{
    LaunchpadLayout l({1440, 900}, std::nullopt, std::nullopt, 64, LaunchpadLayout::DockSide::bottom,
                      0, 24, 36, false, 1);
    // Assigned after construction, so the rows do not depend on the sizes the constructor works
    // out.
    l.icon = icon;
    l.iconTop = iconTop;
    return l;
}

} // namespace

TEST(IconPlacement, FramesSnapToDevicePixelsWithHalvesAwayFromZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        double icon, scale;
        cg::Rect cell;
        long pixels;
        cg::Rect frame;
    };
    // fractionalIcon: round(61.3 * 2) = 123 pixels, or 61.5 points; x = 100 - 30.75 = 69.25, and
    // 138.5 pixels round to 139, so 69.5. tinyIconOnePixel rounds to 0 pixels and is raised to 1;
    // its x of 4.5 rounds to 5.
    const Row rows[] = {
        // Mid x 100.25: x = 70.25 unsnapped, round(140.5)/2 = 70.5.
        {"halfPixelRoundsAway", 60, 2, {0.5, 10, 199.5, 100}, 120, {70.5, 15, 60, 60}},
        {"fractionalIcon", 61.3, 2, {0, 0, 200, 100}, 123, {69.5, 5, 61.5, 61.5}},
        {"zeroScaleNoSnap", 60.4, 0, {0.3, 0.3, 100, 100}, 60, {20.3, 5.3, 60, 60}},
        {"nanScaleNoSnap", 60.4, nan, {0.3, 0.3, 100, 100}, 60, {20.3, 5.3, 60, 60}},
        {"tinyIconOnePixel", 0.2, 1, {0, 0, 10, 10}, 1, {5, 5, 1, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto layout = layoutWithIcon(r.icon, 5);
        EXPECT_EQ(IconPlacement::pixels(layout, r.scale), r.pixels);
        const cg::Rect f = IconPlacement::frame(r.cell, layout, r.scale);
        EXPECT_DOUBLE_EQ(f.size.width, r.frame.size.width);
        EXPECT_DOUBLE_EQ(f.size.height, r.frame.size.height);
        EXPECT_NEAR(f.origin.x, r.frame.origin.x, 1e-9);
        EXPECT_NEAR(f.origin.y, r.frame.origin.y, 1e-9);
    }
}

TEST(IconPlacement, PlatesAndCorners)
{
    const cg::Rect box{0, 0, 128, 128};
    // At scale 2 an inset of 12.5 points is 25 whole pixels, so the releases can differ by half a
    // point; at scale 1 both give 12.
    EXPECT_EQ(IconPlacement::plate(box, 2, GlassRelease::macOS26), box.insetBy(13, 13));
    EXPECT_EQ(IconPlacement::plate(box, 2, GlassRelease::macOS27), box.insetBy(12.5, 12.5));
    EXPECT_EQ(IconPlacement::plate(box, 1, GlassRelease::macOS26), box.insetBy(12, 12));
    EXPECT_EQ(IconPlacement::plate(box, 1, GlassRelease::macOS27), box.insetBy(12, 12));
    EXPECT_DOUBLE_EQ(IconPlacement::plateCorner({0, 0, 100, 100}), 26);
    EXPECT_EQ(IconPlacement::drawn(-1), 1);
    EXPECT_EQ(IconPlacement::drawn(std::numeric_limits<double>::infinity()), 1);
    EXPECT_EQ(IconPlacement::drawn(3), 3);
}
