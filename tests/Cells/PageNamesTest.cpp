// Page names: the shown page's atlas drawn at once, the others' from the names queue, late
// atlases dropped, and a landed atlas put on the cells standing in its slots.

#include "CellsFixture.h"

#include "Names/FolderNameText.h"
#include "Names/NamePlacement.h"
#include "Folders/FolderApps.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"

#include <filesystem>

using namespace corvane;
using namespace corvane::test;

namespace {

// Every landing is written down in order, repeats included, so a test can compare `landed` with
// the exact sequence of pages it expects. The base fixture makes the view, so the callback is set
// after its SetUp.
class PageNames : public CellsTest {
protected:
    void SetUp() override
    {
        CellsTest::SetUp();
        // The callback belongs to this one view. A test that makes another view has to set it
        // again, or `landed` stays empty.
        view->onNamesLanded = [this](long p) { landed.push_back(p); };
    }
    void TearDown() override
    {
        // Both switches are static and outlive the test's view. Resetting them here, not at the
        // end of a test, keeps an early exit through an ASSERT from leaving them set for the next
        // test.
        io::Surface::setCreationFailsForTesting(false);
        ca::Filter::resetTypes();
        CellsTest::TearDown();
    }

    // Waits for the names queue until `count` pages have landed in all, then lets any late
    // result in as well, so a duplicate would show.
    void waitForLandings(std::size_t count)
    {
        // Whether the wait succeeded is not checked here: if the limit runs out, the test's own
        // comparison of `landed` fails instead. The second wait covers requests still in flight
        // after the count is reached, and the last call runs what the main loop still has queued.
        dispatch::mainLoop().runUntil([&] { return landed.size() >= count; }, 30);
        dispatch::mainLoop().runUntil([&] { return view->cellNames().pending.empty(); }, 30);
        dispatch::mainLoop().runUntilIdle();
    }

    // Looks a cell up by where it stands, not by its key. The result is null when no cell is built
    // for the slot, so callers that use it directly must ask for a slot on a built page that has
    // content.
    std::shared_ptr<LaunchpadCell> cellAt(long slot) const
    {
        for (const auto& [key, cell] : view->cells())
            if (cell->slot == slot)
                return cell;
        return nullptr;
    }

    std::vector<long> landed;
};

} // namespace

TEST_F(PageNames, TheShownPageLandsAtOnceAndThePagesAroundFromTheQueue)
{
    // Eighteen apps make three pages of six. Page 0 is drawn inside the update, page 1 is within
    // the radius and goes to the queue, and page 2 is not built at all.
    update(apps(18));
    EXPECT_EQ(landed, (std::vector<long>{0})) << "within the update itself";
    for (long s = 0; s < 6; ++s)
        EXPECT_TRUE(cellAt(s)->name) << s;
    EXPECT_FALSE(cellAt(6)->name) << "page 1 is still being drawn";
    // Maps a page to the number of its request. Page 1 holds number 1 because drawing page 0 at
    // once used up no number.
    EXPECT_EQ(view->cellNames().pending, (std::map<long, long>{{1, 1}}));
    // The timings read the process clock, which stands still under the test clock.
    const auto shown = view->stats();
    EXPECT_GT(shown.nameBytes, 0);

    waitForLandings(2);
    EXPECT_EQ(landed, (std::vector<long>{0, 1}));
    for (long s = 6; s < 12; ++s)
        EXPECT_TRUE(cellAt(s)->name) << s;
    const auto around = view->stats();
    // Two built pages of six names; the third page adds nothing.
    EXPECT_EQ(around.names, 12);
    EXPECT_GT(around.nameBytes, shown.nameBytes);

    // Named pages are not asked for again.
    view->fillPages(false);
    // Two pages have landed already, so the first wait ends at once. The rest of the helper gives
    // a third, unwanted landing the chance to show up.
    waitForLandings(2);
    EXPECT_EQ(landed.size(), 2u);
}

TEST_F(PageNames, WithShownNamesFromTheQueueEveryPageIsAskedForOnceWhileInFlight)
{
    view->drawsShownNamesNow = false;
    update(apps(18));
    EXPECT_TRUE(landed.empty());
    // Now the shown page takes a number as well, and takes it first: request 1 for page 0, request
    // 2 for page 1.
    EXPECT_EQ(view->cellNames().pending, (std::map<long, long>{{0, 1}, {1, 2}}));
    view->fillPages(false);
    view->fillPages(false);
    EXPECT_EQ(view->cellNames().requests, 2) << "nothing asked again while in flight";

    waitForLandings(2);
    EXPECT_EQ(landed, (std::vector<long>{0, 1}));
    EXPECT_EQ(view->cellNames().requests, 2);
}

TEST_F(PageNames, OnlyPagesInTheKeepRangeStayAskedFor)
{
    view->drawsShownNamesNow = false;
    update(apps(30)); // five pages of six
    // The move asks for the shown page first, then its neighbour: page 4 gets request 3 and page 3
    // gets request 4. Requests 1 and 2 lose their entries, so their results find nothing to match.
    // The landings below come in the order of the requests, not of the pages.
    view->showPage(4);
    // Pages 0 and 1 left the keep range (2...4); their atlases will be dropped.
    EXPECT_EQ(view->cellNames().pending, (std::map<long, long>{{3, 4}, {4, 3}}));
    waitForLandings(2);
    EXPECT_EQ(landed, (std::vector<long>{4, 3}));
    EXPECT_EQ(view->stats().heldPages, (std::vector<long>{3, 4}));
}

TEST_F(PageNames, AtlasesFromBeforeDroppingEveryCellNeverLand)
{
    view->drawsShownNamesNow = false;
    update(apps(12));
    const long generation = view->cellNames().generation;
    // Requests 1 and 2 are still in flight here. Dropping the cells raises the generation, but the
    // numbering runs on, so the same pages are asked for as 3 and 4 and an old result cannot be
    // taken for a new one.
    view->dropCells();
    view->fillPages(false); // the same pages built again, asked for anew
    EXPECT_EQ(view->cellNames().generation, generation + 1);
    EXPECT_EQ(view->cellNames().pending, (std::map<long, long>{{0, 3}, {1, 4}}));
    waitForLandings(2);
    EXPECT_EQ(landed, (std::vector<long>{0, 1})) << "each page once, from the newer request";
}

TEST_F(PageNames, APageThatChangesWhileItsAtlasIsDrawnIsAskedForAgain)
{
    view->drawsShownNamesNow = false;
    update(apps(12));
    // The second update comes before the main loop has run, so the atlases of the first labels are
    // still on their way when the labels change. Each page must land once, with the newer text.
    update(apps(12, "Renamed"));
    waitForLandings(2);
    EXPECT_EQ(landed, (std::vector<long>{0, 1}));
    // The count starts at 0, so this app stands in slot 7, on page 1. The widths can be compared
    // because a limit of 1e9 leaves the name uncut.
    const auto cell = view->cells().at(app("Renamed7").key());
    ASSERT_TRUE(cell->name && cell->textWidth);
    EXPECT_DOUBLE_EQ(*cell->textWidth, FolderNameText::measure("Renamed7", 1e9)) << "the new name, not the old";
}

TEST_F(PageNames, CellsGetTheirOwnNamesDotsAndTheTintFilter)
{
    // One page with each kind of slot: a plain app, an app with an empty label, an empty slot, a
    // new app and a folder. That gives three names (slots 0, 3 and 4) and one dot (slot 3), the
    // totals checked at the end.
    Contents contents{app("Mail"), app("", false), std::nullopt, app("Maps", true), folder("Games")};
    update(contents);
    ASSERT_EQ(landed, (std::vector<long>{0}));
    const auto mail = view->cells().at(app("Mail").key());
    ASSERT_TRUE(mail->name);
    EXPECT_FALSE(mail->dot);
    EXPECT_DOUBLE_EQ(*mail->textWidth, FolderNameText::measure("Mail", 1e9));
    ASSERT_EQ(mail->name->filters().size(), 1u) << "a grey-alpha page, tinted white";
    EXPECT_EQ(mail->name->filters().front(), view->cellNames().filter);

    EXPECT_FALSE(cellAt(1)->name) << "an empty label gets no name layer";
    EXPECT_TRUE(cellAt(3)->name);
    EXPECT_TRUE(cellAt(3)->dot) << "a new app";
    const auto games = view->cells().at(folder("Games").key());
    ASSERT_TRUE(games->name);
    EXPECT_FALSE(games->dot) << "a folder is never new";
    EXPECT_DOUBLE_EQ(*games->textWidth, FolderNameText::measure("Games", 1e9));

    // The sprite stands under the icon in the cell's own coordinates, centred on it.
    const auto frame = view->slotFrame(0);
    const cg::Rect f = mail->name->frame();
    EXPECT_LT(f.minX(), frame->cell.width() / 2);
    EXPECT_GT(f.maxX(), frame->cell.width() / 2);
    EXPECT_GT(f.minY(), frame->cell.height() / 2);
    EXPECT_EQ(view->stats().names, 3);
    EXPECT_EQ(view->stats().dots, 1);
}

TEST_F(PageNames, WithoutTheTintFilterPagesAreDrawnInFullColour)
{
    // The type is gone before the new view is made, so that view ends up with no filter. SetUp's
    // callback went with the old view and is set again below.
    ca::Filter::unregisterType("colorMatrix");
    view = LaunchpadCellsView::make(icons, faces, "grid", {0, 0, 1512, 982});
    view->onNamesLanded = [this](long p) { landed.push_back(p); };
    EXPECT_FALSE(view->cellNames().filter);
    update(apps(3));
    const auto cell = cellAt(0);
    ASSERT_TRUE(cell->name);
    EXPECT_TRUE(cell->name->filters().empty());
    const auto surface = cell->name->contents().object<io::Surface>();
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->pixelFormat(), io::pixelformat::bgra);

    // Full-colour pages are what the stand-in renderer can show: white text under each cell.
    update({app("Safari"), app("Mail", true), folder("Games"), app("Wonderful Application With A Long Name")});
    {
        ca::ActionsOff off;
        // Flipped, so that the frames used below can serve as picture coordinates without turning
        // y over.
        view->layer()->setGeometryFlipped(true);
        view->layer()->setBackgroundColor(cg::Color::srgb(0.16, 0.22, 0.32));
    }
    const auto bitmap = ca::Renderer::render(view->layer(), 1);
    ASSERT_TRUE(bitmap);
    const auto image = bitmap->makeImage();
    for (long s = 0; s < 4; ++s) {
        const auto named = cellAt(s);
        ASSERT_TRUE(named->name) << s;
        const cg::Rect f = named->name->frame();
        // The name's frame is relative to its cell, so the cell's origin is added to find the
        // pixels in the whole picture.
        const cg::Point at = view->slotFrame(s)->origin;
        int brightest = 0;
        for (long y = long(at.y + f.minY()); y < long(at.y + f.maxY()); ++y)
            for (long x = long(at.x + f.minX()); x < long(at.x + f.maxX()); ++x)
                brightest = std::max(brightest, pixel(*image, x, y)[1]);
        // The backdrop's strongest channel is 0.32, about 82 of 255, so a value above 200 inside
        // the name's frame has to come from the text.
        EXPECT_GT(brightest, 200) << s;
    }
    const std::string path = std::string(CORVANE_BINARY_DIR) + "/pictures/cells-names.png";
    ASSERT_TRUE(ca::Renderer::writePNG(view->layer(), path, 1));
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(PageNames, APageWhoseNamesDrawNothingStillLandsAsNamedWithNoBytes)
{
    struct Case {
        const char* name;
        Contents contents;
        bool surfacesFail;
    };
    for (const Case& c : std::vector<Case>{
             {"blank labels", {app(""), app("   "), folder("")}, false},
             {"no surface", apps(3), true},
         }) {
        SCOPED_TRACE(c.name);
        landed.clear();
        view->clear();
        // Creation fails only during the update. It works again by the time fillPages runs, so the
        // page is left alone because it already counts as named, not because drawing would fail
        // once more.
        io::Surface::setCreationFailsForTesting(c.surfacesFail);
        update(c.contents);
        io::Surface::setCreationFailsForTesting(false);
        EXPECT_EQ(landed, (std::vector<long>{0}));
        EXPECT_EQ(view->stats().nameBytes, 0);
        EXPECT_EQ(view->stats().names, 0);
        view->fillPages(false);
        EXPECT_EQ(landed, (std::vector<long>{0})) << "not asked for again";
    }
}

// Calls finish directly with a result for page 2, request 7, and varies what the names object
// knows at that moment. A result is delivered only if its generation is current, its number is the
// one pending and its page is still held.
TEST_F(PageNames, ABackgroundAtlasIsUsedOnlyWhileItIsTheNewestRequestOfItsGeneration)
{
    struct Case {
        const char* name;
        long generation;              // of the result; the names object is at 5
        std::optional<long> pending;  // the request in flight for page 2
        bool held;
        bool delivered;
        bool entryKept;
    };
    // With an older generation (4 against 5) the entry stays even though number 7 matches, as it
    // belongs to the current generation. With 8 pending, request 7 is late and must not clear the
    // newer entry. A released page clears its entry but delivers nothing.
    for (const Case& c : std::vector<Case>{
             {"current", 5, 7, true, true, false},
             {"older generation", 4, 7, true, false, true},
             {"newer request in flight", 5, 8, true, false, true},
             {"forgotten", 5, std::nullopt, true, false, false},
             {"page released", 5, 7, false, false, false},
         }) {
        SCOPED_TRACE(c.name);
        auto names = CellNames::make();
        names->generation = 5;
        names->aroundMs = 1.5;
        if (c.pending)
            names->pending[2] = *c.pending;
        int delivered = 0;
        // The atlas handed in is nullopt and the current case still delivers it, which is how a
        // page with nothing to draw can land. The time 9.25 replaces the 1.5 set above only on
        // delivery.
        names->finish(c.generation, 2, 7, [&](long p) { return c.held && p == 2; },
                      [&](std::optional<NameAtlas::Page>) { ++delivered; }, std::nullopt, 9.25);
        EXPECT_EQ(delivered, c.delivered ? 1 : 0);
        EXPECT_EQ(names->aroundMs, c.delivered ? 9.25 : 1.5);
        EXPECT_EQ(names->pending.count(2), c.entryKept ? 1u : 0u);
    }
    EXPECT_TRUE(CellNames::keeps(3, 2, 4));
    EXPECT_TRUE(CellNames::keeps(2, 2, 4));
    EXPECT_TRUE(CellNames::keeps(4, 2, 4)) << "the upper page is kept too";
    EXPECT_FALSE(CellNames::keeps(5, 2, 4));
    EXPECT_FALSE(CellNames::keeps(1, 2, 4));
}
