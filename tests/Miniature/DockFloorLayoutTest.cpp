/*
 * Pins the geometry of a Dock floor to worked numbers in screen points, with y growing downwards.
 * Static functions give the insets, gap and corner for a tile size; the constructor turns side,
 * app count, screen and tile size into a floor, its tiles with the trash last, and a separator.
 * The tests share no state, so they can run in any order.
 */
#include "Miniature/DockFloorLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace corvane;
using Side = LaunchpadLayout::DockSide;

namespace {

// Compares within 1e-9 because lengths such as 195.4 come out of floating-point sums; the label
// tells which rectangle failed.
void expectRect(const cg::Rect& got, const cg::Rect& want, const std::string& what)
{
    EXPECT_NEAR(got.minX(), want.minX(), 1e-9) << what;
    EXPECT_NEAR(got.minY(), want.minY(), 1e-9) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-9) << what;
    EXPECT_NEAR(got.height(), want.height(), 1e-9) << what;
}

} // namespace

TEST(DockFloorLayout, TileMetricsJoinContinuouslyAcrossTheSizeBands)
{
    using M = DockFloorLayout::Metrics;
    struct Case {
        double size;
        M metrics;
        double corner;
    };
    // Insets and gap run linearly between 24 and 48 while the corner jumps. Size 28 lies halfway
    // between 24 and 32, so 7 and 4 give 5.5, yet its corner is still 12. From 127 to 128 the
    // metrics step instead of joining.
    const std::vector<Case> cases = {
        {16, {7, 7, 7, 2}, 12},
        {24, {7, 7, 7, 2}, 12},
        {28, {7, 7, 5.5, 2}, 12},
        {32, {7, 7, 4, 2}, 15},
        {40, {8.5, 8.5, 7, 3}, 15},
        {48, {10, 10, 10, 4}, 22},
        {64, {10, 10, 10, 4}, 28},
        {127, {10, 10, 10, 4}, 28},
        {128, {12, 10, 12, 6}, 48},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockFloorLayout::metrics(c.size), c.metrics) << c.size;
        EXPECT_EQ(DockFloorLayout::corner(c.size), c.corner) << c.size;
    }
    // Just below a band's edge the numbers already reach the next band's.
    const auto below48 = DockFloorLayout::metrics(47.9999);
    EXPECT_NEAR(below48.inner, 10, 1e-3);
    EXPECT_NEAR(below48.end, 10, 1e-3);
    EXPECT_NEAR(below48.gap, 4, 1e-3);
}

TEST(DockFloorLayout, BottomDockOfTwoAppsOnAWideScreen)
{
    const DockFloorLayout fl(Side::bottom, 2, {1920, 1080}, 48);
    // The pitch is 48 + 4 = 52 and the extra room before the trash 0.45 * 52 = 23.4, so the length
    // is 3 * 52 + 23.4 + 2 * 10 - 4 = 195.4. Centred, that starts at 862.3, rounded to 862; 5
    // points stay free below the floor.
    expectRect(fl.floor, {862, 1007, 195.4, 68}, "floor");
    ASSERT_EQ(fl.tiles.size(), 3u);
    expectRect(fl.tiles[0], {872, 1017, 48, 48}, "app 0");
    expectRect(fl.tiles[1], {924, 1017, 48, 48}, "app 1");
    expectRect(fl.tiles[2], {999.4, 1017, 48, 48}, "trash");
    // Midway between app 1's end at 972 and the trash at 999.4 lies 985.7, rounded to 986. The
    // line reaches one point past the tile at both ends.
    expectRect(fl.separator, {986, 1016, 1, 50}, "separator");
    EXPECT_EQ(fl.cornerRadius, 22);
    EXPECT_EQ(fl.thickness(), 68);
    EXPECT_EQ(fl.bandThickness(), 74);
}

TEST(DockFloorLayout, SideDocksRunAlongTheScreenEdge)
{
    const DockFloorLayout left(Side::left, 2, {1920, 1080}, 48);
    expectRect(left.floor, {5, 442, 68, 195.4}, "left floor");
    expectRect(left.tiles[0], {15, 452, 48, 48}, "left app 0");
    expectRect(left.tiles[1], {15, 504, 48, 48}, "left app 1");
    expectRect(left.tiles[2], {15, 579.4, 48, 48}, "left trash");
    expectRect(left.separator, {14, 566, 50, 1}, "left separator");
    EXPECT_EQ(left.thickness(), 68);

    const DockFloorLayout right(Side::right, 2, {1920, 1080}, 16);
    EXPECT_EQ(DockFloorLayout::metrics(16), (DockFloorLayout::Metrics{7, 7, 7, 2}));
    // (1080 - 74.1) / 2 is 502.95, so 503 shows that the start is rounded to the nearest point,
    // not cut off.
    expectRect(right.floor, {1885, 503, 30, 74.1}, "right floor");
    // Towards the centre lies the inner inset: on the right that is the tile's left side.
    EXPECT_NEAR(right.tiles[0].minX(), 1885 + 7, 1e-9);
    EXPECT_EQ(right.cornerRadius, 12);
    EXPECT_EQ(right.bandThickness(), 36);
}

TEST(DockFloorLayout, TileSizesAreHeldToTheDocksRange)
{
    struct Case {
        double tileSize;
        double thickness, corner, band, tile;
    };
    // Sizes are clamped to 16...128. NaN has no place in that range and counts as 48.
    const std::vector<Case> cases = {
        {128, 150, 48, 156, 128},
        {400, 150, 48, 156, 128},
        {8, 30, 12, 36, 16},
        {-5, 30, 12, 36, 16},
        {std::nan(""), 68, 22, 74, 48},
    };
    for (const auto& c : cases) {
        const DockFloorLayout fl(Side::bottom, 2, {1920, 1080}, c.tileSize);
        EXPECT_EQ(fl.thickness(), c.thickness) << c.tileSize;
        EXPECT_EQ(fl.cornerRadius, c.corner) << c.tileSize;
        EXPECT_EQ(fl.bandThickness(), c.band) << c.tileSize;
        EXPECT_EQ(fl.tiles[0].width(), c.tile) << c.tileSize;
    }
}

TEST(DockFloorLayout, WithoutAppsOnlyTheTrashRemains)
{
    // A negative count has to act like zero and must not shorten the floor.
    for (long count : {0L, -3L}) {
        const DockFloorLayout fl(Side::bottom, count, {1920, 1080}, 48);
        ASSERT_EQ(fl.tiles.size(), 1u) << count;
        // end + 0.45 pitch along the floor, whose length is one pitch, the extra room and two ends.
        EXPECT_NEAR(fl.tiles[0].minX() - fl.floor.minX(), 10 + 0.45 * 52, 1e-9);
        // The last tile has no gap after it, hence the -4: 52 + 23.4 + 20 - 4 = 91.4.
        EXPECT_NEAR(fl.floor.width(), 52 + 0.45 * 52 + 20 - 4, 1e-9);
    }
}
