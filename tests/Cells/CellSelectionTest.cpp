/*
 * Checks keyboard selection at two levels. The first tests call the pure functions, which work out
 * the next slot for a step and the shapes drawn around a selected cell. The fixture tests then
 * select slots on a real view and look at the plate and band layers of its cells. That view holds
 * twelve apps with a gap at slot 3, so both skipping a gap and selecting an empty slot can be
 * tried.
 */
#include "CellsFixture.h"

#include "Cells/CellHit.h"
#include "Cells/CellSelection.h"

#include "QuartzCore/Transaction.h"

namespace corvane::test {
namespace {

using CellSelection::Step;

TEST(CellSelection, StepsFollowTheGridAndStopAtItsEdges)
{
    const auto all = [](long) { return true; };
    // The starting slot is put to this test too. Slot 8 is even, so a step up from it counts as
    // having no selection and lands on 33, the last odd slot, although slot 1 lies right above.
    const auto odd = [](long s) { return s % 2 == 1; };
    // Column 0 and the slot the step starts from.
    const auto firstColumnAnd = [](long from) { return [from](long s) { return s % 7 == 0 || s == from; }; };
    struct Case {
        Step step;
        std::optional<long> from;
        long page, count;
        std::function<bool(long)> selectable;
        std::optional<long> to;
    };
    // On the 7 by 5 grid, up and down move by 7 and then search left within that row. Down from 24
    // with 30 slots aims at 31, passes 30 and lands on 29. Up from 9 among odd slots aims at 2 and
    // lands on 1. Left and right run on across rows, so right from 6 gives 7, and no step leaves
    // the page.
    const std::vector<Case> cases{
        {Step::left, std::nullopt, 0, 35, all, 34},
        {Step::right, std::nullopt, 0, 35, all, 0},
        {Step::up, std::nullopt, 0, 35, all, 34},
        {Step::down, std::nullopt, 0, 35, all, 0},
        {Step::right, 6, 0, 35, all, 7},
        {Step::right, 34, 0, 35, all, std::nullopt},
        {Step::left, 0, 0, 35, all, std::nullopt},
        {Step::up, 0, 0, 35, all, std::nullopt},
        {Step::up, 10, 0, 35, all, 3},
        {Step::down, 10, 0, 35, all, 17},
        {Step::down, 24, 0, 30, all, 29},
        {Step::up, 9, 0, 35, odd, 1},
        {Step::up, 8, 0, 35, odd, 33},
        {Step::down, std::nullopt, 1, 40, all, 35},
        {Step::up, 37, 1, 40, all, std::nullopt},
        {Step::right, 3, 1, 40, all, 35},  // off the page: lands on it
        {Step::right, std::nullopt, 2, 40, all, std::nullopt},
        {Step::down, 34, 0, 35, all, std::nullopt},
        // Up and down search leftwards all the way to column 0.
        {Step::up, 9, 0, 35, firstColumnAnd(9), 0},
        {Step::up, 27, 0, 35, firstColumnAnd(27), 14},
        {Step::down, 2, 0, 35, firstColumnAnd(2), 7},
        {Step::down, 13, 0, 35, firstColumnAnd(13), 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellSelection::step(c.step, c.from, c.page, c.count, 7, 5, c.selectable), c.to)
            << int(c.step) << " from " << c.from.value_or(-1) << " page " << c.page;
    // Page 1's candidates are 35...39.
    std::vector<long> asked;
    CellSelection::step(Step::right, std::nullopt, 1, 40, 7, 5, [&](long s) {
        asked.push_back(s);
        return true;
    });
    // Slot 35 alone would settle this step, yet each slot of the page is asked about once, in
    // order. The count of 40 cuts the page short at 39.
    EXPECT_EQ(asked, (std::vector<long>{35, 36, 37, 38, 39}));
    // Degenerate grids count as one column and row.
    EXPECT_EQ(CellSelection::step(Step::right, std::nullopt, -3, 5, 0, 0, all), 0);
}

TEST(CellSelection, RingShapes)
{
    const auto grid = layout(7, 5);
    const cg::Rect cell = grid.cellFrame(0, 0);
    // No band without a measured name, with a name of zero width, or with large icons.
    EXPECT_FALSE(CellSelection::nameBox(cell, std::nullopt, grid, 2));
    EXPECT_FALSE(CellSelection::nameBox(cell, 0.0, grid, 2));
    EXPECT_FALSE(CellSelection::nameBox(cell, 40.0, layout(7, 5, 1512, true), 2));
    EXPECT_EQ(CellSelection::nameBox(cell, 40.0, grid, 2), CellHit::Tile(cell, 40.0, grid, 2).band);
    // A cell 16 points wide holds the band to 10, far less than the 40 points of text.
    EXPECT_EQ(CellSelection::nameBox({0, 0, 16, 100}, 40.0, grid, 2)->width(), 10);
    EXPECT_EQ(CellSelection::cornerRadius(86), 13);
    EXPECT_EQ(CellSelection::cornerRadius(43), 7); // 6.5 rounds away from zero
}

class GridSelection : public CellsTest {
protected:
    void SetUp() override
    {
        CellsTest::SetUp();
        // The names match those that cell() builds again, so its keys find these cells. Clearing
        // slot 3 leaves the later apps at their own slots.
        Contents contents = apps(12);
        contents[3].reset();
        update(contents, grid);
    }
    LaunchpadLayout grid = layout(7, 5);
    // Not for slot 3: it has no content, so no cell is built under that key and at() throws.
    std::shared_ptr<LaunchpadCell> cell(long slot) const { return view->cells().at(apps(12)[std::size_t(slot)]->key()); }
};

TEST_F(GridSelection, SelectingMovesThePlateAndClearsOnBadSlots)
{
    view->select(2);
    EXPECT_EQ(view->selectedSlot(), 2);
    EXPECT_TRUE(cell(2)->plate);
    view->select(4);
    EXPECT_FALSE(cell(2)->plate);
    EXPECT_FALSE(cell(2)->band);
    EXPECT_TRUE(cell(4)->plate);
    // An empty slot, one below the range, one above it and no slot at all: each clears the
    // selection.
    for (const std::optional<long> bad : {std::optional<long>(3), std::optional<long>(-1), std::optional<long>(99),
                                          std::optional<long>()}) {
        // Selects slot 4 again on each round, so that there is a plate for the bad slot to clear.
        view->select(4);
        view->select(bad);
        EXPECT_EQ(view->selectedSlot(), std::nullopt) << bad.value_or(-2);
        EXPECT_FALSE(cell(4)->plate);
    }
}

TEST_F(GridSelection, SelectingTheSelectedSlotOpensNoTransaction)
{
    view->select(1);
    // Counted after the first selection, which may commit. The second must return before it opens
    // a transaction.
    const long before = ca::Transaction::commitCount();
    view->select(1);
    EXPECT_EQ(ca::Transaction::commitCount(), before);
}

TEST_F(GridSelection, KeyboardStepsSkipEmptySlotsAndStayOnThePage)
{
    EXPECT_TRUE(view->moveSelection(Step::right));
    EXPECT_EQ(view->selectedSlot(), 0);
    view->select(2);
    EXPECT_TRUE(view->moveSelection(Step::right));
    // Slot 3 is empty, so the step from 2 passes over it.
    EXPECT_EQ(view->selectedSlot(), 4);
    view->select(11);
    EXPECT_TRUE(view->moveSelection(Step::right)); // the key is used even at the edge
    EXPECT_EQ(view->selectedSlot(), 11);
    view->selectFirst(0);
    EXPECT_EQ(view->selectedSlot(), 0);
    // Page 1 starts at slot 35, past the twelve slots in use, so the selection is cleared.
    view->selectFirst(1);
    EXPECT_EQ(view->selectedSlot(), std::nullopt);
    // A page with nothing filled answers false and leaves the selection alone.
    Contents onlyLater(40);
    // Slot 36 is on page 1, which leaves all 35 slots of the current page 0 empty.
    onlyLater[36] = app("Later");
    update(onlyLater, grid);
    view->select(36);
    ASSERT_EQ(view->currentPage(), 0);
    EXPECT_FALSE(view->moveSelection(Step::left));
    EXPECT_EQ(view->selectedSlot(), 36);
}

TEST_F(GridSelection, LargeIconsGetThePlateOnlyAndNamesGetABand)
{
    // Set by hand before selecting, as the band's width is worked out from it: 30 points of text
    // give a band of 40.
    cell(1)->textWidth = 30;
    view->select(1);
    ASSERT_TRUE(cell(1)->band);
    EXPECT_EQ(cell(1)->band->frame().width(), 40);
    EXPECT_EQ(cell(1)->root->sublayers().at(1), cell(1)->band); // directly above the plate
    // Drops the selection first, since selecting slot 1 while it is still selected would change
    // nothing.
    view->select(std::nullopt);
    update(apps(12), layout(7, 5, 1512, true));
    cell(1)->textWidth = 30;
    view->select(1);
    EXPECT_TRUE(cell(1)->plate);
    EXPECT_FALSE(cell(1)->band);
}

} // namespace
} // namespace corvane::test
