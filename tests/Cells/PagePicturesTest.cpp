// Page pictures: folder faces turning to their gap or kept page while the host reveals gaps, and
// the slot art a host draws a page from.

#include "CellsFixture.h"

#include "Icons/IconPlacement.h"
#include "Platform/DisplayOptions.h"
#include "Platform/SurfaceBitmap.h"

namespace corvane::test {
namespace {

using PagePictures = FacesTest;

} // namespace

// The gap is the place after a folder's last app, with nine places to a page. Eight apps leave it
// on page 0, nine push it to page 1 and eighteen to page 2. An app's key or an unknown key gives
// 0.
TEST_F(PagePictures, GapPagesFollowTheFolderSizeAndAKeptPageWinsUntilReleased)
{
    update({folder("eight", urls(8, "a")), folder("nine", urls(9, "b")), folder("eighteen", urls(18, "c")), app("X")});
    EXPECT_EQ(view->gapPage("eighteen"), 0) << "gaps are hidden";
    view->setRevealsGaps(true, false);
    struct Case {
        std::string key;
        long page;
    };
    for (const Case& c : std::vector<Case>{{"eight", 0}, {"nine", 1}, {"eighteen", 2}, {app("X").key(), 0}, {"nobody", 0}})
        EXPECT_EQ(view->gapPage(c.key), c.page) << c.key;

    view->keepGap("eight");
    // The order matters: holdFace puts the face on page 1, keepGap records the page the face is on
    // at that moment, and the null picture then ends the hold. From there the kept page 1 wins
    // over the computed page 2.
    view->holdFace("eighteen", 1, picture());
    view->keepGap("eighteen");
    view->holdFace("eighteen", 1, nullptr);
    EXPECT_EQ(view->gapPage("eighteen"), 1) << "kept";
    EXPECT_EQ(view->gapPage("eight"), 0) << "a face on its first page keeps nothing";

    // A second animated reveal does nothing; one without animation drops the kept page.
    view->setRevealsGaps(true, true);
    EXPECT_EQ(view->gapPage("eighteen"), 1);
    view->setRevealsGaps(true, false);
    EXPECT_EQ(view->gapPage("eighteen"), 2);

    view->holdFace("eighteen", 1, picture());
    view->keepGap("eighteen");
    view->holdFace("eighteen", 1, nullptr);
    view->setRevealsGaps(false, true);
    // Gaps are hidden now, yet the answer is 1, so a kept page counts even then. Only after the
    // release does the answer fall back to 0.
    EXPECT_EQ(view->gapPage("eighteen"), 1) << "hiding gaps with animation keeps the kept page";
    view->releaseKeptGap();
    EXPECT_EQ(view->gapPage("eighteen"), 0);
}

TEST_F(PagePictures, OnlyAShownVisibleFaceSlidesToItsGapPage)
{
    struct Case {
        bool reduceMotion;
        bool slides;
    };
    for (const Case& c : std::vector<Case>{{false, true}, {true, false}}) {
        SCOPED_TRACE(c.reduceMotion ? "reduce motion" : "motion");
        DisplayOptions options;
        options.reduceMotion = c.reduceMotion;
        DisplayOptions::standIn(options);
        // Three by two: "shown" on the current page, "hidden" presented, "later" on page 1.
        Contents contents{folder("shown", urls(12, "a")), folder("hidden", urls(10, "b"))};
        for (const auto& content : apps(4))
            contents.push_back(content);
        contents.push_back(folder("later", urls(11, "c")));
        // Hiding the gaps and clearing the view makes the reveal below a real change again for the
        // second case; revealing twice with animation would do nothing.
        view->setRevealsGaps(false, false);
        view->clear();
        update(contents);
        view->presentFolder("hidden");
        std::vector<double> moves;
        view->onMoves = [&](double d) { moves.push_back(d); };

        view->setRevealsGaps(true, true);
        // Each face turns once the face cache has drawn its page.
        ASSERT_TRUE(dispatch::mainLoop().runUntil(
            [&] {
                const auto pages = view->shownPageNumbers();
                return pages == std::map<std::string, long>{{"shown", 1}, {"hidden", 1}, {"later", 1}};
            },
            30));
        EXPECT_EQ(face("shown")->isSliding(), c.slides);
        EXPECT_FALSE(face("hidden")->isSliding());
        EXPECT_FALSE(face("later")->isSliding());
        // One move is reported for the one face that slides, with the length of the turn. Faces
        // that jump to their page report none.
        EXPECT_EQ(moves, c.slides ? std::vector<double>{FolderFaceLayer::turnDuration()} : std::vector<double>{});
        EXPECT_TRUE(face("later")->picture()->contentsImage()) << "the drawn page shows at once";

        clock.advance(FolderFaceLayer::turnDuration() + 0.1);
        EXPECT_FALSE(face("shown")->isSliding());
        EXPECT_EQ(view->shownPage("shown"), 1);
        // The callback holds a reference to `moves`, which ends with this pass of the loop, so it
        // has to be taken off first.
        view->onMoves = nullptr;
        view->presentFolder(std::nullopt);
    }
}

TEST_F(PagePictures, AFaceBuiltWhileGapsShowTurnsAtOnceAndGoneFacesAreForgottenOnlyOnceGapsHide)
{
    const auto early = folder("early", urls(12, "a"));
    const auto fresh = folder("fresh", urls(10, "b"));
    update({early, app("X")});
    view->setRevealsGaps(true, true);
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return view->shownPage("early") == 1; }, 30));
    // The slide of "early" has to be over before moves are recorded, so that whatever is recorded
    // later could only come from the new folder.
    clock.advance(FolderFaceLayer::turnDuration() + 0.1);
    ASSERT_FALSE(face("early")->isSliding());

    // A folder made while gaps show is turned at once: it never slides, even when its page
    // picture arrives and the refresh that follows is animated.
    std::vector<double> moves;
    view->onMoves = [&](double d) { moves.push_back(d); };
    update({early, fresh, app("X")});
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return view->shownPage("fresh") == 1; }, 30));
    EXPECT_FALSE(face("fresh")->isSliding());
    EXPECT_TRUE(moves.empty());
    view->onMoves = nullptr;

    // While gaps show, the page of a face no longer on the grid is kept; once they hide, it goes.
    update({fresh, app("X")});
    // "early" has left the grid, but its page stays in the map, even through a reveal without
    // animation.
    view->setRevealsGaps(true, false);
    EXPECT_EQ(view->shownPageNumbers(), (std::map<std::string, long>{{"early", 1}, {"fresh", 1}}));
    view->setRevealsGaps(false, false);
    // "fresh" is still on the grid, so the empty map also shows that a face back on its first page
    // is not listed.
    EXPECT_EQ(view->shownPageNumbers(), (std::map<std::string, long>{}));
}

TEST_F(PagePictures, SlotArtDescribesTheSlotsOfOneExistingPage)
{
    update({});
    EXPECT_TRUE(view->slotArt(0).empty()) << "an empty grid";

    // Eight items make two pages, slots 0 to 5 and 6 to 7. With slot 4 emptied, page 0 has five
    // entries and page 1 has two. Page 2 is the first that does not exist.
    Contents contents = apps(8);
    contents[1] = folder("F", urls(3, "a"));
    contents[4].reset();
    update(contents);
    for (long page : {-1L, 2L, 3L})
        EXPECT_TRUE(view->slotArt(page).empty()) << page;

    const auto surface = SurfaceBitmap::make(4, 4, cg::ColorSpace::sRGB())->surface;
    // A live surface set for a key takes the place of the icon in the slot art, so the host draws
    // the same surface.
    view->setLive(surface, contents[7]->key());
    const auto second = view->slotArt(1);
    ASSERT_EQ(second.size(), 2u);
    // Slots are numbered across the whole grid, while the cell frames below start again on each
    // page.
    EXPECT_EQ(second[1].slot, 7);
    // The picture can hold other kinds of content, for which `as` gives null. Comparing with
    // nullptr then fails the check instead of reading through a null pointer.
    EXPECT_EQ(second[1].picture.as<std::shared_ptr<io::Surface>>() ? *second[1].picture.as<std::shared_ptr<io::Surface>>()
                                                                   : nullptr,
              surface);
    EXPECT_EQ(second[0].cell, layout().cellFrame(0, 0)) << "relative to its own page";

    const auto first = view->slotArt(0);
    ASSERT_EQ(first.size(), 5u) << "the empty slot is left out";
    const auto& face = first[1];
    EXPECT_EQ(face.slot, 1);
    ASSERT_TRUE(face.face);
    EXPECT_TRUE(face.box.contains(face.face->plate));
    EXPECT_TRUE(face.face->plate.contains(face.face->minis));
    // The corner grows with the plate: a plate 100 wide has a corner of 26.
    EXPECT_DOUBLE_EQ(face.face->corner, face.face->plate.width() * 0.26);
    ASSERT_TRUE(face.line);
    EXPECT_GT(face.line->minY(), face.box.maxY()) << "the name sits under the icon";
    EXPECT_NEAR(face.line->midX(), face.cell.midX(), 1e-9);
    EXPECT_FALSE(first[0].face);

    update(contents, layout(3, 2, 1512, true));
    EXPECT_FALSE(view->slotArt(0)[0].line) << "large icons have no names";
}

} // namespace corvane::test
