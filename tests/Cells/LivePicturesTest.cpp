// Live tile pictures and badges on the grid's cells: what a cell shows as the host hands new
// surfaces and badge texts, and what the counters report.

#include "CellsFixture.h"

#include "Badges/BadgePictures.h"
#include "Platform/SurfaceBitmap.h"

namespace corvane::test {
namespace {

// Each call makes a new surface, so the tests tell surfaces apart by identity and not by their
// pixels.
std::shared_ptr<io::Surface> surface()
{
    return SurfaceBitmap::make(8, 8, cg::ColorSpace::sRGB())->surface;
}

class LivePictures : public CellsTest {
protected:
    // Gives null when the picture is not a surface, as with a drawn icon. The key must have a
    // built cell, since at() throws otherwise.
    std::shared_ptr<io::Surface> shown(const std::string& key) const
    {
        return view->cells().at(key)->pictureLayer()->contentsSurface();
    }
};

TEST_F(LivePictures, ASurfaceForAnUnbuiltCellShowsOnceTheCellIsBuilt)
{
    update(apps(3));
    const std::string later = "/Applications/App5.app";
    auto tile = surface();
    view->setLive(tile, later);
    // The count is of cells that show a live surface, not of surfaces handed in, so one that waits
    // for its cell adds nothing.
    EXPECT_EQ(view->liveShowingCount(), 0);

    // App5 is the sixth app and now gets its cell, which has to pick up the waiting surface while
    // it is being built.
    update(apps(6));
    EXPECT_EQ(shown(later), tile);
    EXPECT_EQ(view->liveShowingCount(), 1);
}

TEST_F(LivePictures, TheSameSurfaceOnlyRefreshesWhileANewOneReplacesIt)
{
    Contents contents = apps(3);
    update(contents);
    const auto key = contents[0]->key();
    auto first = surface(), second = surface();
    view->setLive(first, key);
    ASSERT_EQ(shown(key), first);

    const auto root = view->cells().at(key)->root;
    const auto layer = view->cells().at(key)->pictureLayer();
    const int before = layer->contentsChangedCount();
    // The same surface object can hold new pixels. The layer cannot notice that by itself, so it
    // is told that its contents changed.
    view->setLive(first, key);
    EXPECT_EQ(layer->contentsChangedCount(), before + 1);
    EXPECT_EQ(view->cells().at(key)->root, root) << "no rebuild";
    EXPECT_EQ(view->cells().at(key)->pictureLayer(), layer);

    // Here the contents property itself gets another value, so no extra announcement is needed and
    // the counter stays where it was.
    view->setLive(second, key);
    EXPECT_EQ(shown(key), second);
    EXPECT_EQ(layer->contentsChangedCount(), before + 1) << "a new surface is set, not announced";
    EXPECT_EQ(view->liveShowingCount(), 1);
}

TEST_F(LivePictures, NoSurfaceReappliesTheDrawnIconEvenWithoutAnEntry)
{
    Contents contents = apps(3);
    update(contents);
    const auto key = contents[1]->key();
    const auto url = contents[1]->asApp()->url;

    // A stray picture on the cell goes: the path has no entry, yet the picture is applied again.
    auto stray = surface();
    // Set on the cell directly, past the view, so the view has no live entry for this key when it
    // is told to remove one.
    view->cells().at(key)->setPicture(ns::Any::of(stray));
    view->setLive(nullptr, key);
    EXPECT_NE(shown(key), stray);
    // The test does not wait for the icon to be drawn, so it compares the cell with what the view
    // has for the app, even if both are empty.
    EXPECT_EQ(view->picture(url).isEmpty(), view->cells().at(key)->picture().isEmpty());

    view->setLive(surface(), key);
    EXPECT_EQ(view->liveShowingCount(), 1);
    view->setLive(nullptr, key);
    // Null because what comes back is not a surface, whether or not an icon has been drawn yet.
    EXPECT_EQ(shown(key), nullptr);
    EXPECT_EQ(view->liveShowingCount(), 0);
    EXPECT_FALSE(view->picture(url).is<std::shared_ptr<io::Surface>>());
}

TEST_F(LivePictures, AFolderIsNeverShownLive)
{
    update({app("A"), folder("f", {ns::URL::fileURL("/Applications/B.app", true)})});
    auto tile = surface();
    view->setLive(tile, "f");
    const auto& cell = view->cells().at("f");
    ASSERT_TRUE(cell->art && cell->art->faceLayer());
    // The folder's key does have a cell with a picture layer, so it is the face art that keeps the
    // surface out.
    EXPECT_NE(cell->pictureLayer()->contentsSurface(), tile);
    EXPECT_EQ(view->liveShowingCount(), 0);
}

TEST_F(LivePictures, BadgesNeedPicturesAndAColourSpaceAndGoOnTheNextApplication)
{
    Contents contents = apps(3);
    update(contents);
    const auto key = contents[0]->key();
    view->badgePictures = std::make_shared<TestBadges>();
    view->setBadgeLabels({{key, "1"}, {"/Applications/Unbuilt.app", "4"}}, false);
    // Two labels are set but only one has a cell, and the count is of cells that carry a badge.
    ASSERT_EQ(view->badgedCellCount(), 1);

    view->badgePictures = nullptr;
    // Forcing makes the view go over the badges again, which must take away the one already shown
    // now that there is nothing to draw it with.
    view->setBadgeLabels({{key, "1"}}, true);
    EXPECT_EQ(view->badgedCellCount(), 0) << "without badge pictures";
    EXPECT_TRUE(view->badgePicturesInUse().empty());
    EXPECT_FALSE(view->badgeLayer(key, {64, 64}, 2));

    view->badgePictures = std::make_shared<TestBadges>();
    // Passes no colour space, so badge pictures are at hand but still cannot be used.
    update(contents, layout(), false, nullptr);
    view->setBadgeLabels({{key, "1"}}, true);
    EXPECT_EQ(view->badgedCellCount(), 0) << "before the icon cache has a colour space";

    // A label for a key without a cell waits for the cell.
    update(contents);
    view->setBadgeLabels({{key, "1"}, {"/Applications/App3.app", "4"}}, false);
    EXPECT_EQ(view->badgedCellCount(), 1);
    update(apps(4));
    // App3 arrives with this update and its waiting label is applied without another
    // setBadgeLabels() call: 1 + 1 = 2.
    EXPECT_EQ(view->badgedCellCount(), 2);
    EXPECT_EQ(view->badgePicturesInUse().size(), 2u);
}

TEST_F(LivePictures, EqualUnforcedLabelsTouchNothingWhileForcedOnesRelayEveryBadge)
{
    Contents contents = apps(3);
    update(contents);
    auto badges = std::make_shared<TestBadges>();
    view->badgePictures = badges;
    const std::map<std::string, std::string> labels{{contents[0]->key(), "1"}, {contents[2]->key(), "7"}};
    view->setBadgeLabels(labels, false);
    ASSERT_EQ(badges->asked.size(), 2u);
    const auto badge = view->cells().at(contents[0]->key())->badge;
    // Moves the badge by hand to a frame the view would not choose, so any relay shows as a jump
    // back.
    badge->setFrame({1, 2, 3, 4});

    view->setBadgeLabels(labels, false);
    EXPECT_EQ(badges->asked.size(), 2u);
    EXPECT_EQ(badge->frame(), cg::Rect(1, 2, 3, 4));

    view->setBadgeLabels(labels, true);
    // Forcing asks for both pictures again, 2 + 2 = 4, although the labels are equal.
    EXPECT_EQ(badges->asked.size(), 4u);
    EXPECT_EQ(badge->frame(), view->cells().at(contents[0]->key())->badgeFrame);
    EXPECT_NE(badge->frame(), cg::Rect(1, 2, 3, 4));
}

TEST_F(LivePictures, AShownFoldersBadgeHidesWithItsFace)
{
    update({app("A"), folder("f", {ns::URL::fileURL("/Applications/B.app", true)})});
    view->badgePictures = std::make_shared<TestBadges>();
    view->setBadgeLabels({{"f", "3"}, {app("A").key(), "1"}}, false);
    const auto& cell = view->cells().at("f");
    ASSERT_TRUE(cell->badge);
    EXPECT_FALSE(cell->badge->isHidden());

    (*cell->art->faceLayer())->setHidden(true);
    // The labels are the same as before, so without forcing the view would skip them and miss that
    // the face is now hidden.
    view->setBadgeLabels({{"f", "3"}, {app("A").key(), "1"}}, true);
    EXPECT_TRUE(cell->badge->isHidden());
    EXPECT_FALSE(view->cells().at(app("A").key())->badge->isHidden()) << "an app's badge never hides";
}

TEST_F(LivePictures, ACarriedPictureGetsAFreeStandingBadge)
{
    Contents contents = apps(3);
    update(contents);
    const auto key = contents[0]->key();
    view->badgePictures = std::make_shared<TestBadges>();
    view->setBadgeLabels({{key, "2"}, {"/Applications/Unbuilt.app", "4"}}, false);

    auto layer = view->badgeLayer(key, {80, 80}, 2);
    ASSERT_TRUE(layer);
    // The test geometry: label 14 left of the box's right edge and 4 above it, 6 in from the picture.
    EXPECT_EQ(layer->frame(), cg::Rect(80 - 14 - 6, -4 - 6, 30, 30));
    EXPECT_EQ(layer->contentsScale(), 2);
    // The layer belongs to no tree yet: the caller adds it to the picture it carries.
    EXPECT_EQ(layer->superlayer(), nullptr);

    EXPECT_FALSE(view->badgeLayer(contents[1]->key(), {80, 80}, 2)) << "no label";
    // Having a label is not enough, a built cell is needed too.
    EXPECT_FALSE(view->badgeLayer("/Applications/Unbuilt.app", {80, 80}, 2)) << "no cell";
    EXPECT_FALSE(view->badgeLayer(key, {0, 80}, 2)) << "no width";
}

TEST_F(LivePictures, TheGridDrawsRealBadgesThroughTheCache)
{
    Contents contents = apps(3);
    update(contents);
    auto cache = BadgePictures::make();
    view->badgePictures = cache;
    view->setBadgeLabels({{contents[0]->key(), "5"}, {contents[1]->key(), "5"}, {contents[2]->key(), "12"}}, false);
    const auto inUse = view->badgePicturesInUse();
    // One entry for each badged cell, with repeats: the two cells that show "5" both count.
    ASSERT_EQ(inUse.size(), 3u);
    EXPECT_EQ(inUse[0], inUse[1]) << "equal texts at equal sizes share one picture";
    EXPECT_NE(inUse[2], inUse[0]);
    const auto& cell = *view->cells().at(contents[0]->key());
    EXPECT_TRUE(cell.badge->contentsSurface());
    // The badge's place comes from the art's frame, so it moves along when the art does.
    EXPECT_EQ(cell.badgeFrame, cell.badgePicture->frame(cell.art->layer()->frame()));

    // The pictures in use go back to the cache as they are; a shown picture is not set again.
    cache->keep({inUse[0]});
    // Keeping one picture drops the one for "12".
    EXPECT_EQ(cache->count(), 1u);
    const auto shown = cell.badge->contents();
    // The labels differ from the last ones, so they are applied even without forcing. The first
    // cell finds its picture in the cache, the very same object, and so its contents are left
    // alone.
    view->setBadgeLabels({{contents[0]->key(), "5"}}, false);
    EXPECT_EQ(view->cells().at(contents[0]->key())->badgePicture, inUse[0]);
    EXPECT_EQ(cell.badge->contents(), shown);
}

} // namespace
} // namespace corvane::test
