/*
 * Moves a grid of six slots a page and 1512 a stride through page changes, and checks which pages
 * have cells and where the strip stands. Pages within the radius of the current page are built,
 * and pages built earlier survive one page further out; a passing range widens both. showPage
 * builds and settles the offset, setPage builds but leaves the offset alone, and setOffset only
 * moves the strip.
 */
#include "CellsFixture.h"

using namespace corvane;
using namespace corvane::test;
using PageRange = LaunchpadCellsView::PageRange;

namespace {

class PageStrip : public CellsTest {};

// Has to give the same key as the fixture's apps(), which count from 0: keyOf(6) is the first app
// of page 1.
std::string keyOf(int i)
{
    return ns::URL::fileURL("/Applications/App" + std::to_string(i) + ".app", true).path();
}

} // namespace

TEST_F(PageStrip, BuiltPagesFollowTheRadiusAndThePassingRange)
{
    struct Case {
        const char* name;
        long around;
        std::function<void(LaunchpadCellsView&)> move;
        std::vector<long> held;
    };
    // Five pages of six apps.
    const std::vector<Case> cases = {
        {"radius 1 on page 0", 1, [](auto&) {}, {0, 1}},
        {"radius 1 on page 2 keeps page 0", 1, [](auto& v) { v.showPage(2); }, {0, 1, 2, 3}},
        {"radius 0 keeps a neighbour built earlier", 0, [](auto& v) { v.showPage(1); }, {0, 1}},
        {"radius 0 lets it go two pages away", 0, [](auto& v) { v.showPage(1); v.showPage(2); }, {1, 2}},
        {"radius 0 after three steps", 0, [](auto& v) { v.showPage(1); v.showPage(2); v.showPage(3); }, {2, 3}},
        {"a passing range widens the build", 0, [](auto& v) { v.setPage(1, PageRange{1, 3}); }, {0, 1, 2, 3}},
        {"radius 1 keeps up to five pages", 1,
         [](auto& v) { v.showPage(1); v.showPage(2); v.showPage(3); }, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // Each case needs a new view, because pages held from the case before would count.
        // GoogleTest also runs SetUp before the body and TearDown after it, so both have to bear
        // being called more than once.
        SetUp();
        view->setPagesAround(c.around);
        update(apps(30));
        c.move(*view);
        EXPECT_EQ(heldPages(), c.held) << c.name;
        // Every built cell stands on a held page.
        for (const auto& [key, cell] : view->cells())
            EXPECT_TRUE(std::count(c.held.begin(), c.held.end(), cell->slot / 6)) << c.name << ": " << key;
        TearDown();
    }
}

TEST_F(PageStrip, APassingRangeIsCutToTheExistingPages)
{
    update(apps(18)); // three pages
    view->showPage(0);
    view->setPage(2, PageRange{1, 3});
    // Build 1...2 with radius 1; keep 0...2 holds page 0, built before.
    EXPECT_EQ(heldPages(), (std::vector<long>{0, 1, 2}));
    // The answer covers the current page plus the radius, joined with the stored passing range and
    // cut to the existing pages. The passing range itself is not widened by the radius, or page 0
    // would be included here.
    EXPECT_EQ(view->pageRange(1), (PageRange{1, 2}));
    EXPECT_EQ(view->pageRange(0), (PageRange{1, 2})) << "the stored range is 1...2";

    view->setPage(2, PageRange{-4, -9});
    // The stored range becomes 0...0, and joined with the current page 2 it spans 0...2.
    EXPECT_EQ(view->pageRange(0), (PageRange{0, 2})) << "lower clamped to 0, upper raised to it";
    EXPECT_EQ(view->offset(), 0) << "setPage leaves the offset alone";
}

TEST_F(PageStrip, ShowPageClampsAndSettlesOnlyWhenItMustMove)
{
    update(apps(18));
    view->showPage(-3);
    EXPECT_EQ(view->currentPage(), 0);
    view->showPage(99);
    EXPECT_EQ(view->currentPage(), 2);
    EXPECT_EQ(view->offset(), 2 * 1512);

    // At rest on the page: nothing at all, not even a refill (which would build the dropped
    // cells again).
    view->dropCells();
    view->showPage(2);
    EXPECT_TRUE(view->cells().empty());

    // A drag left the offset between pages: the same page settles the strip again.
    view->setOffset(2 * 1512 - 300);
    EXPECT_EQ(view->strip()->bounds().minX(), 2 * 1512 - 300);
    view->showPage(2);
    EXPECT_EQ(view->offset(), 2 * 1512);
    EXPECT_EQ(view->strip()->bounds().minX(), 2 * 1512);
    EXPECT_FALSE(view->cells().empty());
}

TEST_F(PageStrip, SetOffsetMovesTheStripWithoutBuilding)
{
    update(apps(30));
    const auto before = heldPages();
    view->setOffset(-120);
    EXPECT_EQ(view->strip()->bounds(), (cg::Rect{-120, 0, 1512, 982}));
    // The offset is not clamped: the last of five pages starts at 4 * 1512 = 6048, well before
    // 9000. The current page does not follow it either.
    view->setOffset(9000);
    EXPECT_EQ(view->strip()->bounds().minX(), 9000);
    EXPECT_EQ(view->visibleOffset(), 9000) << "nothing animates the strip";
    EXPECT_EQ(heldPages(), before);
    EXPECT_EQ(view->currentPage(), 0);
}

TEST_F(PageStrip, APinnedCellSurvivesItsPageLeavingTheKeepRange)
{
    update(apps(30));
    // The test shares ownership of the cell, so the comparison below proves that the same cell
    // survived and not one built again. It is pinned before the move, which is when page 0 leaves
    // the keep range.
    auto pinned = view->cells().at(keyOf(1));
    pinned->isPinned = true;
    view->showPage(4);
    // Page 0 is not listed as held, although its pinned cell is still there.
    EXPECT_EQ(heldPages(), (std::vector<long>{3, 4}));
    ASSERT_TRUE(view->cells().count(keyOf(1)));
    EXPECT_EQ(view->cells().at(keyOf(1)), pinned);
    EXPECT_EQ(pinned->root->superlayer(), view->strip());
    EXPECT_FALSE(view->cells().count(keyOf(2))) << "its unpinned neighbour went";
    EXPECT_EQ(view->stats().moving, 1) << "a pinned cell counts as moving";
}

TEST_F(PageStrip, CellsStandOnTheStripAtTheirPages)
{
    update(apps(13));
    // Page 1's first cell lies one stride to the right of page 0's.
    const auto& a = view->cells().at(keyOf(0))->root;
    const auto& b = view->cells().at(keyOf(6))->root;
    EXPECT_EQ(a->superlayer(), view->strip());
    EXPECT_DOUBLE_EQ(b->position().x - a->position().x, 1512);
    EXPECT_EQ(view->strip()->anchorPoint(), (cg::Point{0, 0}));
    EXPECT_EQ(view->strip()->superlayer(), view->layer());
}

TEST_F(PageStrip, EmptySlotsGetNoCell)
{
    Contents contents = apps(3);
    contents[1].reset();
    update(contents);
    EXPECT_EQ(view->cells().size(), 2u);
    EXPECT_FALSE(view->cells().count(keyOf(1)));
}
