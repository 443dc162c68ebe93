// Cell glass on the grid: which cells carry a glass tree and with what mask, the backdrop groups,
// glass minis on faces, glass after a relayout hold and after a change of look.

#include "CellsFixture.h"

#include "Folders/FolderApps.h"
#include "Icons/IconPlacement.h"
#include "ObjC/Runtime.h"
#include "Platform/PrivateCA.h"
#include "Platform/SurfaceBitmap.h"
#include "Private/IconServices/IconServices.h"
#include "Private/SkyLight/IconAppearance.h"

namespace corvane::test {
namespace {

// Every call makes a separate surface, so comparing pointers shows exactly which one a mask or
// picture layer received.
std::shared_ptr<io::Surface> tile()
{
    return SurfaceBitmap::make(8, 8, cg::ColorSpace::sRGB())->surface;
}

// The backdrop group a glass tree was made with; empty for none.
std::string groupOf(const IconGlass& glass)
{
    // Looks at direct sublayers only and stops at the first string. A missing name and one that is
    // not a string both end as the empty result.
    for (const auto& sub : glass.layer()->sublayers()) {
        const ns::Any name = sub->value("groupName");
        if (name.isString())
            return *name.string();
    }
    return {};
}

class CellGlass : public CellsTest {
protected:
    void SetUp() override
    {
        CellsTest::SetUp();
        // The tinted glass style: icons are drawn with their glass art.
        skylight::setCurrentIconAppearance({7, false, std::array<double, 4>{0.2, 0.5, 0.9, 1}});
    }
    void TearDown() override
    {
        // The view's fixture is taken down first. The calls after it restore state shared by the
        // whole process, which would otherwise carry over into the next test.
        CellsTest::TearDown();
        objc::unhideAll();
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
    }


    // `count` real bundles as app contents.
    Contents drawnApps(int count, const std::string& prefix = "G")
    {
        Contents contents;
        for (const auto& url : bundles.make(prefix, count))
            contents.emplace_back(Content::app(url, url.lastPathComponent()));
        return contents;
    }

    // The face geometry the view derives from the default layout at scale 2.
    static FolderFacePlacement facePlacement()
    {
        // Matches only a view updated without a grid of its own. A test that passes another layout
        // needs a placement built from that layout.
        const auto grid = layout();
        return FolderFacePlacement(IconPlacement::pixels(grid, 2), grid.iconArtRatio, 2);
    }

    // Throws when the content has no cell. The reference points into the view's map, so it must
    // not be used after an update that drops the cell.
    const std::shared_ptr<LaunchpadCell>& cell(const Content& content) const { return view->cells().at(content.key()); }

    FolderApps bundles;
};

} // namespace

// Follows two cells, one with glass art and one without, as live surfaces come and go. Art alone
// gives glass, a surface alone also gives glass, and with neither the cell falls back to a plain
// icon.
TEST_F(CellGlass, EachCellShowsItsGlassArtItsSurfaceThroughGlassOrAPlainIcon)
{
    Contents contents = drawnApps(1);
    contents.emplace_back(app("NoArt")); // no bundle: no picture and no glass art
    update(contents);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(icons->glassLook());
    const auto& drawn = *contents[0];
    const auto& bare = *contents[1];
    const auto art = icons->glass(drawn.asApp()->url);
    ASSERT_TRUE(art);

    ASSERT_TRUE(cell(drawn)->glass);
    EXPECT_EQ(cell(drawn)->glass->mask()->contentsImage(), art->mask());
    // The glass layer stands in for the icon layer rather than lying on top of it, so code that
    // moves or sizes the icon also reaches the glass.
    EXPECT_EQ(*cell(drawn)->art->iconLayer(), cell(drawn)->glass->layer());
    EXPECT_FALSE(cell(bare)->glass) << "neither glass art nor a surface";
    EXPECT_EQ(view->glassCellCount(), 1);

    // A live tile replaces the mask of the same glass, and gives the bare app glass of the look.
    const auto glass = cell(drawn)->glass;
    const auto surface = tile(), other = tile();
    view->setLive(surface, drawn.key());
    view->setLive(other, bare.key());
    // Same object as before: a surface only swaps the mask contents, and clearing it later puts
    // the art's mask back on that same glass.
    EXPECT_EQ(cell(drawn)->glass, glass);
    EXPECT_EQ(glass->mask()->contentsSurface(), surface);
    ASSERT_TRUE(cell(bare)->glass);
    EXPECT_EQ(cell(bare)->glass->mask()->contentsSurface(), other);
    EXPECT_EQ(cell(bare)->glass->blend(), icons->glassLook()->blend());
    EXPECT_EQ(view->glassCellCount(), 2);
    EXPECT_EQ(view->liveShowingCount(), 2);

    // Without its surface the bare app has nothing for glass: a plain icon takes its place.
    view->setLive(nullptr, bare.key());
    EXPECT_FALSE(cell(bare)->glass);
    ASSERT_TRUE(cell(bare)->art && cell(bare)->art->iconLayer());
    // Sublayers run from back to front, so the plain icon must return at the very back of the
    // cell, where glass would be.
    EXPECT_EQ(cell(bare)->root->sublayers().front(), *cell(bare)->art->iconLayer());
    view->setLive(nullptr, drawn.key());
    EXPECT_EQ(cell(drawn)->glass, glass);
    EXPECT_EQ(glass->mask()->contentsImage(), art->mask());
}

TEST_F(CellGlass, WithoutThePrivateGlassPiecesCellsShowPlainPictures)
{
    // Has to come before the update, so that the cells are built with the backdrop class already
    // gone.
    objc::unregisterClass(PrivateCA::backdropLayerClass);
    Contents contents = drawnApps(2);
    update(contents);
    ASSERT_TRUE(settle());
    for (const auto& content : contents) {
        EXPECT_FALSE(cell(*content)->glass);
        ASSERT_TRUE(icons->image(content->asApp()->url));
        EXPECT_EQ(cell(*content)->pictureLayer()->contentsImage(), icons->image(content->asApp()->url))
            << "never an empty cell";
    }
    const auto surface = tile();
    view->setLive(surface, contents[0]->key());
    // With no glass mask to feed, the live surface goes straight to the picture layer.
    EXPECT_EQ(cell(*contents[0])->pictureLayer()->contentsSurface(), surface);
}

TEST_F(CellGlass, ARefreshDuringARelayoutHoldWaitsUntilJustAfterTheHold)
{
    Contents contents = drawnApps(1);
    update(contents);
    ASSERT_TRUE(settle());
    const auto key = contents[0]->key();
    const auto glass = cell(*contents[0])->glass;
    ASSERT_TRUE(glass);
    const auto before = glass->mask()->contents();
    view->holdPictures(key, clock.now() + 0.1);

    view->setLive(tile(), key);
    // The surface is not applied, but the key is remembered as waiting, so the cell can be brought
    // up to date once the hold is over.
    EXPECT_EQ(view->waitingForRelayout(), std::set<std::string>{key});
    EXPECT_EQ(glass->mask()->contents(), before) << "the held cell keeps its picture";

    // The hold ends at 0.1. This step lands at 0.14, which is 0.04 past the end and still refused;
    // the next lands at 0.16, 0.06 past it, and is let through. The slack therefore ends between
    // those two.
    clock.advance(0.1 + 0.04);
    auto late = tile();
    view->setLive(late, key);
    EXPECT_EQ(glass->mask()->contents(), before) << "still inside the slack after the hold";

    clock.advance(0.02);
    auto through = tile();
    view->setLive(through, key);
    EXPECT_EQ(glass->mask()->contentsSurface(), through);
}

TEST_F(CellGlass, GlassGroupsFollowThePageOfTheSlotOrSpanAllPages)
{
    // 30 slots a page; the apps have no art, so live surfaces alone give them glass.
    const auto grid = layout(6, 5);
    Contents contents = apps(70);
    // With 30 slots a page, slot 3 is on page 0 and slot 65 on page 2 (65 / 30, rounded down). The
    // surfaces are set before the update, so the view must keep them for cells it has not built
    // yet.
    for (int slot : {3, 65})
        view->setLive(tile(), contents[std::size_t(slot)]->key());
    update(contents, grid);
    ASSERT_TRUE(icons->glassLook());
    view->showPage(2);

    struct Case {
        bool groups, allPages;
        std::string want;
    };
    // Grouping by page adds the page number to the name, spanning all pages drops it, and
    // switching groups off leaves no name at all.
    for (const Case& c : std::vector<Case>{
             {true, false, "corvane.folders.2"}, {true, true, "corvane.folders"}, {false, false, ""}}) {
        view->setGroupsGlass(c.groups);
        view->setGroupsAllPages(c.allPages);
        // Read again for each case, because a tree is made with its group and a switch may replace
        // the glass.
        const auto& glass = cell(*contents[65])->glass;
        ASSERT_TRUE(glass);
        EXPECT_EQ(groupOf(*glass), c.want);
    }
    view->showPage(0);
    // The last case of the loop left grouping off, so both switches are set again here.
    view->setGroupsGlass(true);
    view->setGroupsAllPages(false);
    EXPECT_EQ(groupOf(*cell(*contents[3])->glass), "corvane.folders.0");
}

TEST_F(CellGlass, FacesShowNineGlassMinisUnlessAnAppOfThePageLacksGlassArt)
{
    auto full = bundles.make("full", 12);
    auto mixed = bundles.make("mixed", 3, 3);
    // Placed second among four apps, so the missing art falls in the middle of the face and not at
    // its end.
    mixed.insert(mixed.begin() + 1, ns::URL::fileURL("/Applications/Nothing.app", true));
    Contents contents{folder("full", full), folder("mixed", mixed)};
    // The apps inside folders reach the icon cache through another of the host's views.
    std::vector<ns::URL> inside = full;
    inside.insert(inside.end(), mixed.begin(), mixed.end());
    icons->show(inside, "folder");
    update(contents);
    ASSERT_TRUE(settle());
    // Passing no set of paths leaves the refresh unrestricted, unlike the calls further down that
    // name single apps. It comes after settling, when the glass art is there to be used.
    view->refreshGlassMinis(std::nullopt);

    const auto face = [&](const std::string& id) { return *view->cells().at(id)->art->faceLayer(); };
    ASSERT_TRUE(face("full")->glass()) << "plate glass";
    ASSERT_EQ(face("full")->glassMinis().size(), 9u);
    const auto glass0 = face("full")->glassMinis()[0];
    // Minis are placed by the same geometry as the plain face, so mini 0 sits exactly in the first
    // place.
    EXPECT_EQ(glass0->frame(), facePlacement().miniRect(0));
    // Each mini is masked by its app's small mini picture, not by the full mask.
    for (std::size_t i = 0; i < 9; ++i) {
        const auto art = icons->glass(full[i]);
        ASSERT_TRUE(art && art->mini()) << i;
        std::vector<std::shared_ptr<cg::Image>> shown;
        // Gathers every image in the mini's whole layer tree. Comparing with a list of one proves
        // both that the small picture is there and that the full mask is nowhere in the tree.
        eachLayer(*face("full")->glassMinis()[i], [&](const ca::Layer& layer) {
            if (auto image = layer.contentsImage())
                shown.push_back(std::move(image));
        });
        EXPECT_EQ(shown, std::vector<std::shared_ptr<cg::Image>>{art->mini()}) << i;
    }
    // It is all or nothing: one app without art leaves the other three without glass as well, so a
    // face never mixes both kinds.
    EXPECT_TRUE(face("mixed")->glassMinis().empty());
    EXPECT_EQ(view->glassMiniCount(), 9);

    // Every mini of a face shares the face's own backdrop group.
    for (const auto& mini : face("full")->glassMinis()) {
        const ns::Any name = mini->sublayers().front()->value("groupName");
        EXPECT_EQ(name.isString() ? *name.string() : "", "corvane.minis.full");
    }

    // An empty list and no value mean different things. No apps gives an empty set of layers,
    // while an app without art gives no value, which tells the caller that this face cannot use
    // glass minis.
    EXPECT_EQ(view->glassMinis({}, "full", facePlacement()), FolderFaceLayer::Layers{});
    EXPECT_EQ(view->glassMinis(mixed, "mixed", facePlacement()), std::nullopt);

    // A refresh for apps a face does not show leaves its minis alone.
    const auto before = face("full")->glassMinis();
    view->refreshGlassMinis(std::set<std::string>{mixed[0].path()});
    EXPECT_EQ(face("full")->glassMinis(), before);
    // The fifth app is among the nine shown, so this refresh does replace layers, though the count
    // stays at nine.
    view->refreshGlassMinis(std::set<std::string>{full[4].path()});
    EXPECT_NE(face("full")->glassMinis(), before);
    EXPECT_EQ(face("full")->glassMinis().size(), 9u);

    view->setGlassMinis(false);
    EXPECT_EQ(view->glassMiniCount(), 0);
}

TEST_F(CellGlass, FreshGlassOnlyForAnAppCellWithoutGlassUnderAGlassLook)
{
    Contents contents = drawnApps(1);
    contents.emplace_back(app("NoArt"));
    contents.emplace_back(folder("f", {}));
    update(contents);
    ASSERT_TRUE(settle());
    const auto& withGlass = cell(*contents[0]);
    const auto glass = withGlass->glass;
    ASSERT_TRUE(glass);
    const auto source = tile();

    // A cell that already has glass is refused and left as it was: same glass object, and the
    // offered source does not reach its mask.
    EXPECT_FALSE(view->freshGlass(withGlass, ns::Any::of(source)));
    EXPECT_EQ(withGlass->glass, glass);
    EXPECT_NE(glass->mask()->contentsSurface(), source);
    EXPECT_FALSE(view->freshGlass(cell(*contents[2]), ns::Any::of(source))) << "a folder";

    const auto& plain = cell(*contents[1]);
    // Copied before the call, since the new glass takes over the icon layer's place and must end
    // up with the same frame.
    const cg::Rect frame = (*plain->art->iconLayer())->frame();
    ASSERT_TRUE(view->freshGlass(plain, ns::Any::of(source)));
    ASSERT_TRUE(plain->glass);
    EXPECT_EQ(plain->glass->mask()->contentsSurface(), source);
    EXPECT_EQ(plain->glass->layer()->frame(), frame);
    EXPECT_EQ(*plain->art->iconLayer(), plain->glass->layer());
}

TEST_F(CellGlass, AChangeOfLookReappliesRecipesAndKeepsMasks)
{
    Contents contents = drawnApps(2);
    update(contents);
    ASSERT_TRUE(settle());
    const auto glass = cell(*contents[0])->glass;
    ASSERT_TRUE(glass && glass->recipe());
    const auto mask = glass->mask()->contents();
    const auto look = icons->glass(contents[0]->asApp()->url)->look();
    // A copy, because the recipe is changed on the same glass object and a reference would show
    // the new values.
    const auto old = *glass->recipe();

    auto values = icons->glassEnvironment()->values();
    values.diffusion = 0.25;
    // Flipped rather than set to a fixed value, so it differs from whatever the environment held
    // before.
    values.reduceTransparency = !values.reduceTransparency;
    icons->glassEnvironment()->override(values);
    // Guards the checks below: if the new values gave the same recipe, they would pass without
    // anything having been reapplied.
    ASSERT_NE(icons->glassRecipe(look, 2), old);
    // No update or settle comes in between, so overriding the environment must reach existing
    // glass at once.
    EXPECT_EQ(*glass->recipe(), icons->glassRecipe(look, 2));
    EXPECT_EQ(cell(*contents[0])->glass, glass);
    EXPECT_EQ(glass->mask()->contents(), mask);
}

TEST_F(CellGlass, AStandAloneGlassNeedsGlassArt)
{
    Contents contents = drawnApps(1);
    update(contents);
    ASSERT_TRUE(settle());
    const auto url = contents[0]->asApp()->url;
    const auto glass = view->glass(url, {}, {40, 40}, 3);
    ASSERT_TRUE(glass);
    // The glass starts at the origin with just the size asked for; placing it is left to the
    // caller.
    EXPECT_EQ(glass->layer()->frame(), (cg::Rect{0, 0, 40, 40}));
    EXPECT_EQ(glass->mask()->contentsImage(), icons->glass(url)->mask());
    EXPECT_EQ(groupOf(*glass), "");
    const auto surface = tile();
    view->setLive(surface, url.path());
    // An app's live surface is stored under its path, so glass made outside any cell also prefers
    // it to the art's mask.
    EXPECT_EQ(view->glass(url, {}, {40, 40}, 3)->mask()->contentsSurface(), surface);
    EXPECT_FALSE(view->glass(ns::URL::fileURL("/Applications/Nothing.app", true), {}, {40, 40}, 3));
}

} // namespace corvane::test
