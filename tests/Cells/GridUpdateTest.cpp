/*
 * Checks how the grid view answers new contents, layouts, colour spaces, scales and settings: it
 * leaves all as it was, reflows the built pages, or makes the cells anew. The tests drive the view
 * through the fixture's update() and tell these outcomes apart by comparing roots(), the root
 * layers by key, and the counters in stats() before and after. The later ones follow state that
 * hangs on the contents, such as the current page and its offset, the glass groups, the order
 * names are drawn in and the selection.
 */
#include "CellsFixture.h"

#include "QuartzCore/Transaction.h"

#include <cmath>

using namespace corvane;
using namespace corvane::test;

namespace {

class GridUpdate : public CellsTest {};

} // namespace

TEST_F(GridUpdate, AnUnchangedUpdateTouchesNothing)
{
    update(apps(10));
    const auto before = roots();
    const auto stats = view->stats();
    const auto iconStats = icons->stats();
    // The commit count belongs to the class and not to this view, so it is compared with a reading
    // taken just before the second update.
    const int commits = ca::Transaction::commitCount();
    ASSERT_EQ(before.size(), 10u);

    update(apps(10));

    EXPECT_EQ(ca::Transaction::commitCount(), commits) << "no transaction was opened";
    EXPECT_EQ(roots(), before);
    EXPECT_EQ(view->stats().heldPages, stats.heldPages);
    // Zero rather than the saved value: filling an empty grid is no reflow either.
    EXPECT_EQ(view->stats().reflows, 0);
    EXPECT_EQ(icons->stats().apps, iconStats.apps);
}

TEST_F(GridUpdate, WhatChangedDecidesBetweenReflowAndRebuild)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        // This also decides below whether kept keys must keep their root layers (1) or must all
        // have new ones (0).
        long reflows;
    };
    // Each change meets a grid that already shows apps(10). The fifth one changes both grid and
    // contents, to show that a new grid wins and the contents do not turn it into a reflow.
    const std::vector<Case> cases = {
        {"a new colour space rebuilds without a reflow",
         [this] { update(apps(10), layout(), false, cg::ColorSpace::named(cg::colorspacename::displayP3)); }, 0},
        {"new contents on built pages reflow", [this] { update(apps(11)); }, 1},
        {"new contents animated reflow too", [this] { update(apps(9), layout(), true); }, 1},
        {"a new grid rebuilds", [this] { update(apps(10), layout(4, 2)); }, 0},
        {"a new grid with new contents rebuilds", [this] { update(apps(12), layout(4, 2)); }, 0},
        {"a new scale rebuilds", [this] { update(apps(10), layout(), false, cg::ColorSpace::sRGB(), 1); }, 0},
    };
    for (const auto& c : cases) {
        // The framework has already called SetUp for this test and calls TearDown again after the
        // loop, so both must bear repeated calls. The extra pair gives each case a new view whose
        // reflow count starts at zero.
        SetUp();
        update(apps(10));
        const auto before = roots();
        c.change();
        EXPECT_EQ(view->stats().reflows, c.reflows) << c.name;
        // A reflow keeps the cell of every key that stays; a rebuild makes every cell anew.
        for (const auto& [key, root] : roots())
            EXPECT_EQ(before.count(key) && before.at(key) == root, c.reflows == 1 && before.count(key))
                << c.name << ": " << key;
        // Without any cells the loop above would pass without having compared anything.
        EXPECT_FALSE(roots().empty()) << c.name;
        TearDown();
    }
}

TEST_F(GridUpdate, CountsFollowTheContents)
{
    Contents contents = apps(5);
    contents.emplace_back(std::nullopt);
    contents.emplace_back(folder("f1"));
    contents.emplace_back(folder("f2"));
    update(contents);
    const auto s = view->stats();
    EXPECT_EQ(s.apps, 5);
    EXPECT_EQ(s.folders, 2);
    // The empty slot is no app, folder or cell, but it still takes a place, which is why the page
    // count below works with 8 slots and not 7.
    EXPECT_EQ(s.cells, 7);
    EXPECT_EQ(s.pages, 2); // 8 slots, 6 per page
    // Page 1 is next to the current page 0, so both pages are built and each filled slot has its
    // cell.
    EXPECT_EQ(s.made, 7);
}

TEST_F(GridUpdate, ARebuildToFewerPagesClampsThePageAndTheOffset)
{
    update(apps(30)); // 5 pages of 6
    view->showPage(4);
    ASSERT_EQ(view->offset(), 4 * 1512);

    // More pages leave the page alone.
    update(apps(36), layout(3, 2, 1400));
    // 36 apps make 6 pages, so page 4 still exists. Only its offset moves, because the stride is
    // now 1400: 4 * 1400 = 5600.
    EXPECT_EQ(view->currentPage(), 4);
    EXPECT_EQ(view->offset(), 4 * 1400);

    // 13 apps fill 6 + 6 + 1 slots, so the last page is 2 and page 4 is clamped to it. The offset
    // and the strip's bounds must both move to 3024, or the strip would show a place past the last
    // page.
    update(apps(13), layout(3, 2, 1512));
    EXPECT_EQ(view->currentPage(), 2);
    EXPECT_EQ(view->offset(), 2 * 1512);
    EXPECT_EQ(view->strip()->bounds().minX(), 2 * 1512);
    EXPECT_EQ(view->stats().pages, 3);
}

TEST_F(GridUpdate, ClearingEmptiesTheGridAndLeavesTheStripAtRest)
{
    view->clear(); // an empty view: nothing to do
    EXPECT_EQ(view->stats().pages, 1);

    update(apps(20));
    // Moves the offset away from 0 first, so the zeros below prove that clear() resets it.
    view->showPage(2);
    view->clear();
    const auto s = view->stats();
    // An empty grid still counts as one page, which keeps page 0 a valid current page.
    EXPECT_EQ(s.pages, 1);
    EXPECT_EQ(s.cells, 0);
    EXPECT_EQ(s.made, 0);
    EXPECT_TRUE(s.heldPages.empty());
    EXPECT_EQ(view->offset(), 0);
    EXPECT_EQ(view->strip()->bounds().minX(), 0);
    EXPECT_TRUE(view->strip()->sublayers().empty());
    EXPECT_EQ(icons->stats().apps, 0u);
}

TEST_F(GridUpdate, DroppingCellsLeavesEveryCellCounterAtZero)
{
    Contents contents = apps(4);
    contents.emplace_back(folder("f"));
    update(contents);
    // The zeros below only mean something if layers were counted before.
    ASSERT_GT(view->stats().layers, 0);
    view->dropCells();
    const auto s = view->stats();
    EXPECT_EQ(s.made, 0);
    EXPECT_EQ(s.layers, 0);
    EXPECT_EQ(s.icons, 0);
    EXPECT_EQ(s.faces, 0);
    EXPECT_EQ(s.plates, 0);
    EXPECT_TRUE(s.heldPages.empty());
    EXPECT_EQ(s.cells, 5) << "the contents stay";
}

TEST_F(GridUpdate, DerivedGeometry)
{
    EXPECT_EQ(view->pageCount(), 1);
    EXPECT_EQ(view->lastPage(), 0);
    EXPECT_FALSE(view->slotFrame(0)) << "no grid yet";

    const auto grid = layout();
    // With scale 3 the rounding of origins falls on thirds of a point, so a view that rounded to
    // whole points would be found out.
    update(apps(13), grid, false, cg::ColorSpace::sRGB(), 3);
    EXPECT_EQ(view->pageCount(), 3);
    EXPECT_EQ(view->lastPage(), 2);
    // Slot 7: page 1, row 0, column 1.
    const auto frame = view->slotFrame(7);
    ASSERT_TRUE(frame);
    const cg::Rect cell = grid.cellFrame(0, 1);
    // Slot frames are in strip coordinates: page 1 adds one stride to the position within the
    // page.
    EXPECT_DOUBLE_EQ(frame->cell.minX(), cell.minX() + grid.pageStride());
    EXPECT_DOUBLE_EQ(frame->cell.minY(), cell.minY());
    EXPECT_EQ(frame->cell.size, cell.size);
    // Only the origin is rounded to whole pixels, not the cell frame. A corner at 10.4 would give
    // round(31.2) / 3, about 10.33.
    EXPECT_DOUBLE_EQ(frame->origin.x, std::round(frame->cell.minX() * 3) / 3);
    EXPECT_DOUBLE_EQ(frame->origin.y, std::round(frame->cell.minY() * 3) / 3);
    const auto& root = view->cells().at(ns::URL::fileURL("/Applications/App7.app", true).path())->root;
    EXPECT_EQ(root->position(), frame->origin);
    EXPECT_EQ(root->bounds().size, cell.size);
}

TEST_F(GridUpdate, GlassGroupsFollowTheSettings)
{
    update(apps(13));
    EXPECT_EQ(view->glassGroup(0), "corvane.folders.0");
    // glassGroup() takes a slot, not a page: slot 7 is on page 7 / 6 = 1.
    EXPECT_EQ(view->glassGroup(7), "corvane.folders.1");
    view->setGroupsAllPages(true);
    EXPECT_EQ(view->glassGroup(7), "corvane.folders");
    view->setGroupsGlass(false);
    // Turning the glass off wins, although grouping over all pages is still on.
    EXPECT_EQ(view->glassGroup(0), std::nullopt);
}

TEST_F(GridUpdate, PartsSwitchPicturesAndRebuildCells)
{
    Contents contents = apps(3);
    contents.emplace_back(folder("f"));
    update(contents);
    auto before = roots();

    view->setParts(view->parts()); // the same set: nothing
    EXPECT_EQ(roots(), before);

    view->setParts({LaunchpadCellsView::Parts::icons | LaunchpadCellsView::Parts::faces});
    // The contents have not changed, so each key is also in the older map and at() finds it.
    for (const auto& [key, root] : roots())
        EXPECT_NE(before.at(key), root) << key;

    view->setParts({LaunchpadCellsView::Parts::names | LaunchpadCellsView::Parts::faces});
    auto s = view->stats();
    // Parts decide what a cell carries, not whether it exists: 3 apps and 1 folder stay 4 made
    // cells.
    EXPECT_EQ(s.made, 4);
    EXPECT_EQ(s.icons, 0) << "app cells without pictures";
    EXPECT_EQ(s.faces, 1);

    view->setParts({LaunchpadCellsView::Parts::icons});
    s = view->stats();
    EXPECT_EQ(s.icons, 3);
    EXPECT_EQ(s.faces, 0) << "a folder cell without a face";
    EXPECT_EQ(s.made, 4);
}

TEST_F(GridUpdate, NamesAreAskedForInFillOrderAndNotInLargeIconMode)
{
    // Every page from the names queue, so the landing order is the asking order.
    view->drawsShownNamesNow = false;
    std::vector<long> landed;
    view->onNamesLanded = [&](long p) { landed.push_back(p); };
    update(apps(30));
    // 30 apps make 5 pages, but around page 0 only pages 0 and 1 are built, so two landings are
    // all there is to wait for.
    dispatch::mainLoop().runUntil([&] { return landed.size() == 2; }, 30);
    EXPECT_EQ(landed, (std::vector<long>{0, 1}));

    landed.clear();
    view->showPage(3);
    dispatch::mainLoop().runUntil([&] { return landed.size() == 3; }, 30);
    EXPECT_EQ(landed, (std::vector<long>{3, 2, 4})) << "the current page first, then nearer ones, lower first";

    landed.clear();
    update(apps(30), layout(3, 2, 1512, true));
    // There is no landing to wait for here, so the loop runs until idle to show that none comes.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(landed.empty());
    EXPECT_EQ(view->stats().names, 0);
}

TEST_F(GridUpdate, TheSelectionStaysWhileAnySlotStillHoldsItsKey)
{
    // Letters are apps; a key may stand in two slots. Each case updates built pages (a reflow)
    // and then, with a new scale, rebuilds: both must keep or clear the selection alike.
    struct Case {
        const char* name;
        // One letter per slot: "AABC" puts the same key in slots 0 and 1.
        std::string before, after;
        long selected;
        std::optional<long> expected; // the selected slot afterwards
    };
    // The selection follows the key and ends on the first slot that holds it. In "ABC" to "BAA",
    // slot 0 selects A; afterwards A stands in slots 1 and 2, so slot 1 is selected.
    const std::vector<Case> cases = {
        {"the key's first slot replaced, its second kept", "AABC", "XABC", 0, 1},
        {"the key's second slot replaced, its first kept", "ABAC", "ABXC", 0, 0},
        {"the only slot replaced", "ABC", "XBC", 0, std::nullopt},
        {"both slots replaced", "AABC", "XYBC", 0, std::nullopt},
        {"a key moved elsewhere", "ABC", "BCA", 0, 2},
        {"a key that comes to stand twice", "ABC", "BAA", 0, 1},
        {"a key gone from a list that repeats another", "ABBC", "XBBC", 0, std::nullopt},
    };
    const auto contentsOf = [](const std::string& letters) {
        Contents contents;
        for (const char c : letters)
            contents.emplace_back(app(std::string(1, c)));
        return contents;
    };
    for (const bool rebuild : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rebuild ? ", rebuilt" : ", reflowed"));
            // Starting from an empty grid keeps one case's selection out of the next. The reflow
            // count runs on over the cases, so it is read again before each second update.
            view->clear();
            update(contentsOf(c.before));
            view->select(c.selected);
            ASSERT_EQ(view->selectedSlot(), c.selected);
            const long reflows = view->stats().reflows;
            // Scale 2 is the one already in use, so only the contents differ and the pages reflow;
            // scale 1 forces the rebuild.
            update(contentsOf(c.after), layout(), false, cg::ColorSpace::sRGB(), rebuild ? 1 : 2);
            EXPECT_EQ(view->stats().reflows, reflows + (rebuild ? 0 : 1));
            EXPECT_EQ(view->selectedSlot(), c.expected);
            EXPECT_EQ(view->stats().selected, c.expected);
            if (c.expected) {
                const auto& cell = view->cells().at(app(std::string(1, c.after[std::size_t(*c.expected)])).key());
                EXPECT_TRUE(cell->plate) << "the kept key's cell carries the ring";
            }
        }
    }
}
