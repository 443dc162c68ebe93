/*
 * Checks how a box of pixels is divided into a plate and a three-by-three grid of minis, and how a
 * folder's app list is cut into pages of nine. A placement is held in whole pixels and converted
 * to points through its scale, so the rows below count pixels while most rectangles are in points.
 */
#include "Folders/FolderFacePlacement.h"
#include "Folders/LaunchpadFolder.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvane;

TEST(FolderFacePlacement, WorkedValues)
{
    struct Row {
        long box;
        double share, scale;
        long plate, mini, pitch, gridSide;
        double originPixels;
    };
    // The third row traced: 64 x 0.8125 gives a plate of 52, minis of 13 at pitch 13 span 2 x 13 +
    // 13 = 39, and the origin (52 - 39) / 2 = 6.5 drops to 6.
    const Row rows[] = {
        {160, 0.8, 2, 128, 32, 32, 96, 16},
        {128, 0.8125, 2, 104, 26, 26, 78, 13},
        {64, 0.8125, 1, 52, 13, 13, 39, 6},
        {100, 1.5, 1, 100, 20, 25, 70, 15},
        // Tiny boxes: pitch raised to 1, the guess 0 becomes 1, the grid overhangs the plate.
        {0, 1, 1, 1, 1, 1, 3, -1},
        {1, 1, 1, 1, 1, 1, 3, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.box);
        const FolderFacePlacement p(r.box, r.share, r.scale);
        EXPECT_EQ(p.platePixels, r.plate);
        EXPECT_EQ(p.miniPixels, r.mini);
        EXPECT_EQ(p.pitchPixels, r.pitch);
        EXPECT_EQ(p.gridSidePixels(), r.gridSide);
        EXPECT_DOUBLE_EQ(p.gridRect().origin.x * p.scale, r.originPixels);
        EXPECT_DOUBLE_EQ(p.gridRect().size.width * p.scale, double(r.gridSide));
    }
}

TEST(FolderFacePlacement, SharesAndScalesAreKeptUsable)
{
    // A share below 0.1 counts as 0.1 and one above 1 counts as 1, so the plate cannot outgrow its
    // box.
    EXPECT_EQ(FolderFacePlacement(100, 0.05, 1), FolderFacePlacement(100, 0.1, 1));
    EXPECT_EQ(FolderFacePlacement(100, 1.5, 1), FolderFacePlacement(100, 1, 1));
    for (double bad : {0.0, -2.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(FolderFacePlacement(100, 0.8, bad).scale, 1);
}

TEST(FolderFacePlacement, RectanglesInPointsAndPixels)
{
    const FolderFacePlacement p(160, 0.8, 2);
    EXPECT_EQ(p.plateRect(), cg::Rect(8, 8, 64, 64));
    EXPECT_DOUBLE_EQ(p.corner(), 0.26 * 64);
    EXPECT_EQ(p.miniRect(0), cg::Rect(8, 8, 16, 16));
    // Mini 5 is column 2, row 1, measured in points from the plate's corner.
    EXPECT_EQ(p.miniRect(5), cg::Rect(8 + 2 * 16, 8 + 16, 16, 16));
    // Pixel rectangles start at the grid's own corner and count y from the opposite edge, so mini
    // 0 gets y = 96 - 32 = 64.
    EXPECT_EQ(p.miniPixelRect(0), cg::Rect(0, 64, 32, 32));
    EXPECT_EQ(p.miniPixelRect(8), cg::Rect(64, 0, 32, 32));
    EXPECT_EQ(p.artPoints(), 32);
    EXPECT_EQ(FolderFacePlacement(512, 0.8, 1).artPoints(), 104);
}

TEST(LaunchpadFolder, PagesMinisAndGaps)
{
    auto folderOf = [](int n) {
        LaunchpadFolder f{"id", "Games", {}};
        for (int i = 0; i < n; ++i)
            f.apps.push_back(ns::URL::fileURL("/Applications/App" + std::to_string(i) + ".app"));
        return f;
    };
    EXPECT_EQ(folderOf(9).minis().size(), 9u);
    EXPECT_EQ(folderOf(12).minis(), folderOf(9).apps);
    EXPECT_EQ(folderOf(12).page(-1), folderOf(12).page(0));
    EXPECT_TRUE(folderOf(18).page(2).empty());
    ASSERT_EQ(folderOf(10).page(1).size(), 1u);
    EXPECT_EQ(folderOf(10).page(1)[0], folderOf(10).apps[9]);
    // Multiplying this page number by nine would overflow a long, yet the result must be an empty
    // page.
    EXPECT_TRUE(folderOf(3).page(std::numeric_limits<long>::max()).empty());

    const int counts[] = {0, 8, 9, 10};
    const long pages[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(folderOf(counts[i]).gapPage(), pages[i]);
    // Ten apps fill page 0 and one slot of page 1, so the gap there is slot 1. The full page 0
    // answers its last slot, 8, and a page past the gap's own answers as the gap page does.
    EXPECT_EQ(LaunchpadFolder::gapSlot(10, 1), 1);
    EXPECT_EQ(LaunchpadFolder::gapSlot(10, 0), 8);
    EXPECT_EQ(LaunchpadFolder::gapSlot(3, 1), 3);
    EXPECT_EQ(LaunchpadFolder::gapPage(-4), 0);

    auto a = folderOf(3), b = folderOf(3);
    EXPECT_EQ(a, b);
    b.apps.pop_back();
    EXPECT_NE(a, b);
}
