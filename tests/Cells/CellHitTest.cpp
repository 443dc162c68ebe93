/*
 * Checks how a point becomes a slot, first through the free CellHit functions and then through a
 * live grid. The page and cell under the point are worked out from the layout and scroll offset,
 * and the result is narrowed to the tile, made of the icon's body and the band behind the name.
 * The view adds what geometry alone cannot know: whether the slot is filled, whether its cell is
 * hidden, and where a moving cell is drawn.
 */
#include "CellsFixture.h"

#include "Cells/CellHit.h"
#include "QuartzCore/MediaTime.h"
#include <cmath>
#include "Cells/CellSelection.h"
#include "Icons/IconPlacement.h"

namespace corvane::test {
namespace {

using CellHit::Tile;

// The icon's box on a cell, as the grid draws it.
cg::Rect iconOf(const cg::Rect& cell, const LaunchpadLayout& grid)
{
    return IconPlacement::frame(cell, grid, 2);
}

TEST(CellHit, SlotsCountAcrossPagesFromThePagersEdge)
{
    const auto grid = layout(7, 5);
    const double stride = grid.pageStride();
    const cg::Rect first = grid.cellFrame(0, 0);
    const cg::Point inFirst{first.midX(), first.midY()};
    // Scrolled by two strides, the first cell on screen is slot 2 x 35 + 0 = 70.
    EXPECT_EQ(CellHit::slot(inFirst, grid, 2 * stride), 70);
    EXPECT_EQ(CellHit::slot(inFirst, grid, 0), 0);
    const cg::Rect last = grid.cellFrame(4, 6);
    // Row 4, column 6 is 4 x 7 + 6 = 34 within its page, and one page of 35 comes before it.
    EXPECT_EQ(CellHit::slot({last.midX(), last.midY()}, grid, stride), 35 + 34);
    // Left of the first page, above the grid, and numbers that are no numbers.
    EXPECT_EQ(CellHit::slot({grid.pager.minX() - 1, first.midY()}, grid, 0), std::nullopt);
    EXPECT_EQ(CellHit::slot({first.midX(), grid.gridRect.minY() - 1}, grid, 0), std::nullopt);
    EXPECT_EQ(CellHit::slot({std::nan(""), first.midY()}, grid, 0), std::nullopt);
    // Neither NaN nor a value this large can be converted to an integer slot with a defined
    // result, so they have to be turned away before the conversion.
    EXPECT_EQ(CellHit::slot({1e300, first.midY()}, grid, 0), std::nullopt);
    EXPECT_EQ(CellHit::cellFrame(70, grid, 2 * stride), first);
}

TEST(CellHit, TheBandFollowsTheNameWidthUpToTheCell)
{
    const auto grid = layout(7, 5);
    const cg::Rect cell = grid.cellFrame(0, 0);
    struct Case {
        std::optional<double> width;
        double band;
    };
    const double body = CellSelection::iconBox(cell, grid, 2).width();
    // The band is the name plus 10: 40 gives 50. A very long name is first cut to the cell width
    // less 16, and an unmeasured name uses the body's width instead.
    for (const Case& c : std::vector<Case>{{40, 50}, {1e4, cell.width() - 16 + 10}, {std::nullopt, body + 10}}) {
        const Tile tile(cell, c.width, grid, 2);
        ASSERT_TRUE(tile.band);
        EXPECT_NEAR(tile.band->width(), c.band, 0.5) << c.width.value_or(-1);
        EXPECT_NEAR(tile.band->midX(), cell.midX(), 0.5);
        EXPECT_EQ(tile.band->height(), 18);
        // The body reaches down to the band.
        EXPECT_EQ(tile.body.maxY(), tile.band->maxY());
    }
    // A width of zero means there is no name and so no band, unlike a missing width, which still
    // gets one.
    EXPECT_FALSE(Tile(cell, 0.0, grid, 2).band);
    const auto large = layout(7, 5, 1512, true);
    const Tile big(large.cellFrame(0, 0), 40.0, large, 2);
    EXPECT_FALSE(big.band);
    EXPECT_EQ(big.bounds(), big.body);
}

TEST(CellHit, BesideTheIconIsBackgroundUntilTheSlopReachesIt)
{
    const auto grid = layout(7, 5);
    const cg::Rect cell = grid.cellFrame(0, 0);
    const cg::Rect icon = iconOf(cell, grid);
    const cg::Point beside{icon.minX() - 4, icon.midY()};
    ASSERT_TRUE(cell.contains(beside));
    const auto width = [](long, const cg::Rect&) { return std::optional<double>(20); };
    EXPECT_EQ(CellHit::slot({icon.midX(), icon.midY()}, grid, 0, 2, 0, width), 0);
    // The point is 4 left of the icon, so it misses with no slop and hits with a slop of 6.
    EXPECT_EQ(CellHit::slot(beside, grid, 0, 2, 0, width), std::nullopt);
    EXPECT_EQ(CellHit::slot(beside, grid, 0, 2, 6, width), 0);
    // Below the name band.
    const Tile tile(cell, 20.0, grid, 2);
    const cg::Point besideName{tile.band->midX(), tile.band->maxY() + 3};
    EXPECT_FALSE(tile.contains(besideName));
    EXPECT_TRUE(tile.contains(besideName, 4));
}

class GridHit : public CellsTest {
protected:
    LaunchpadLayout grid = layout(7, 5);
    cg::Point centre(long slot) const
    {
        // Uses the view's current offset, so the point is only right until the grid scrolls.
        const cg::Rect icon = iconOf(CellHit::cellFrame(slot, grid, view->offset()), grid);
        return {icon.midX(), icon.midY()};
    }
};

TEST_F(GridHit, EmptySlotsAndViewsWithoutLayoutsHitNothing)
{
    EXPECT_EQ(view->hitSlot({100, 100}), std::nullopt);
    EXPECT_EQ(view->hitTest({10, 10}), nullptr);
    Contents contents = apps(3);
    contents[1].reset();
    update(contents, grid);
    EXPECT_EQ(view->hitSlot(centre(0)), 0);
    EXPECT_EQ(view->hitSlot(centre(1)), std::nullopt);
    EXPECT_EQ(view->hitSlot(centre(5)), std::nullopt); // past the contents
    // The view accepts points anywhere inside its bounds once it has a layout, even where hitSlot
    // finds no cell.
    EXPECT_EQ(view->hitTest({10, 10}), view);
    EXPECT_EQ(view->hitTest({-10, 10}), nullptr);
    view->setHidden(true);
    EXPECT_EQ(view->hitTest({10, 10}), nullptr);
    EXPECT_TRUE(view->acceptsFirstMouse(nullptr));
}

TEST_F(GridHit, AMovingCellIsHitWhereItIsDrawnNotWhereItGoes)
{
    update(apps(3), grid);
    auto cell = view->cells().at(apps(3)[1]->key());
    // Drawn over slot 2's place while it heads for slot 1.
    const auto there = view->slotFrame(2);
    cell->root->setPosition(there->origin);
    cell->movesUntil = ca::currentMediaTime() + 1;
    // Hidden so that slot 2's own cell cannot compete for the point where the moving cell is
    // drawn.
    view->cells().at(apps(3)[2]->key())->root->setHidden(true);
    EXPECT_EQ(view->hitSlot(centre(2)), 1);
    EXPECT_EQ(view->hitSlot(centre(1)), std::nullopt);
    clock.advance(2);
    // The move ran for one second and the clock has gone on by two, so the cell counts as resting
    // in slot 1 although its layer was never put back.
    EXPECT_EQ(view->hitSlot(centre(1)), 1);
    // Pinned counts as moving however late it is.
    cell->isPinned = true;
    EXPECT_EQ(view->hitSlot(centre(1)), std::nullopt);
}

} // namespace
} // namespace corvane::test
