#include "CellsFixture.h"

#include "Cells/LaunchpadCell.h"
#include "Icons/AppBundles.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// The framework makes a new fixture object for each test, so each one starts with a fresh cell
// from the initialiser below.
class CellLayers : public appkittest::AppKitTest {
protected:
    std::shared_ptr<LaunchpadCell> cell = LaunchpadCell::make("/Applications/A.app", 3, {10, 20}, {100, 120});
    // The picture's place in the cell, centred across its width: (100 - 64) / 2 = 18.
    const cg::Rect box{18, 10, 64, 64};

    std::shared_ptr<ca::Layer> layer(const std::string& name = {}) const
    {
        auto l = ca::Layer::make();
        l->setName(name);
        return l;
    }

    std::shared_ptr<FolderFaceLayer> face() const
    {
        return FolderFaceLayer::make(FolderFacePlacement(128, 1, 2), false, std::nullopt, nullptr, box, 2);
    }

    // Sublayers come back to front, so a later name is drawn above an earlier one at equal
    // zPosition. Layers without a name give empty strings.
    std::vector<std::string> order() const
    {
        std::vector<std::string> names;
        for (const auto& sub : cell->root->sublayers())
            names.push_back(sub->name());
        return names;
    }

    // The default capsule lies 6 in from each edge of the picture: 6 + 18 + 6 = 30. Tests pass
    // other sizes to make the horizontal and vertical scales differ.
    static std::shared_ptr<const BadgePicture> badge(cg::Rect capsule = {6, 6, 18, 18}, cg::Size size = {30, 30})
    {
        return testBadge(size, capsule, capsule, cg::Point{50, -4});
    }
};

// Asks for exactly one filter, so a pressed filter added twice fails as well.
bool pressedFilterOn(const ca::Layer& layer)
{
    return layer.filters().size() == 1 && layer.filters()[0] == LaunchpadCell::pressedFilter();
}

} // namespace

TEST_F(CellLayers, ARootAtTheOriginWithNoActions)
{
    EXPECT_EQ(cell->root->anchorPoint(), (cg::Point{0, 0}));
    EXPECT_EQ(cell->root->position(), (cg::Point{10, 20}));
    EXPECT_EQ(cell->root->bounds(), (cg::Rect{0, 0, 100, 120}));
    EXPECT_EQ(cell->root->value("allowsGroupBlending").boolean(), false);
    const auto& actions = LaunchpadCell::noActions();
    // The count and the 13 names checked below together prove that the table holds these keys and
    // no others.
    EXPECT_EQ(actions.size(), 13u);
    for (const char* key : {"position", "bounds", "frame", "contents", "opacity", "hidden", "sublayers", "onOrderIn",
                            "onOrderOut", "transform", "filters", "cornerRadius", "backgroundColor"}) {
        ASSERT_TRUE(actions.count(key)) << key;
        // The key must be there with a null value. In Core Animation a null entry ends the search
        // for an action, while a missing key would let the implicit animation run.
        EXPECT_EQ(actions.at(key), nullptr) << key;
    }
    EXPECT_EQ(cell->root->actions(), actions);
}

TEST_F(CellLayers, ArtGoesDirectlyAbovePlateAndBand)
{
    struct Case {
        bool plate, band;
        // The art's expected place, which equals the number of layers that lie beneath it.
        std::size_t index;
    };
    for (const Case c : {Case{true, true, 2}, Case{true, false, 1}, Case{false, true, 1}, Case{false, false, 0}}) {
        cell = LaunchpadCell::make("k", 0, {}, {100, 120});
        if (c.plate) {
            cell->plate = layer("plate");
            cell->root->insertSublayer(cell->plate, 0);
        }
        if (c.band) {
            cell->band = layer("band");
            cell->root->insertSublayer(cell->band, c.plate ? 1 : 0);
        }
        // Name, dot and badge go in before the art, so the art has to be inserted at a worked-out
        // index. If it were simply appended it would cover them.
        cell->setName(layer("name"), layer("dot"));
        cell->setBadge(badge(), {1, 2, 30, 30});
        cell->badge->setName("badge");

        auto art = layer("art");
        cell->setArt(LaunchpadCell::Art::icon(art), art, nullptr);
        EXPECT_EQ(cell->root->sublayers()[c.index], art) << c.plate << c.band;
        const auto names = order();
        EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), (std::vector<std::string>{"name", "dot", "badge"}));
        // Raises the badge above siblings at the default zPosition of 0, whatever their order in
        // the sublayers.
        EXPECT_EQ(cell->badge->zPosition(), 1);

        // New art replaces the old at the same place.
        auto next = layer("next");
        cell->setArt(LaunchpadCell::Art::icon(next), next, nullptr);
        // The old layer must leave the root, or it would stay visible under the new one and shift
        // later indices.
        EXPECT_EQ(art->superlayer(), nullptr);
        EXPECT_EQ(cell->root->sublayers()[c.index], next);
    }
}

TEST_F(CellLayers, ThePressedLookSurvivesNewArt)
{
    ASSERT_TRUE(LaunchpadCell::pressedFilter());
    EXPECT_DOUBLE_EQ(LaunchpadCell::pressedBrightness(), 0.4);
    cell->makeIcon({}, box, 2);
    // The flag and the look are set in two steps here, as showPressed() acts on the art that is
    // there at the moment.
    cell->isPressed = true;
    cell->showPressed(true);
    EXPECT_TRUE(pressedFilterOn(*cell->pictureLayer()));

    cell->makeIcon({}, box, 2);
    EXPECT_TRUE(pressedFilterOn(*cell->pictureLayer())) << "new art shows pressed at once";

    auto f = face();
    cell->setArt(LaunchpadCell::Art::face(f), f->root(), nullptr);
    // A face shows the press with its own shade, an icon with a filter on its picture layer, so
    // changing the kind of art must also change the kind of look.
    EXPECT_TRUE(f->hasShade());

    cell->showPressed(false);
    EXPECT_FALSE(f->hasShade());
    cell->makeIcon({}, box, 2);
    cell->isPressed = false;
    // The icon is made once more after the flag is lowered, so the check sees art that was created
    // for a cell no longer pressed.
    cell->makeIcon({}, box, 2);
    EXPECT_TRUE(cell->pictureLayer()->filters().empty());
}

TEST_F(CellLayers, PicturesGoToThePictureLayer)
{
    const auto image = filledImage(8, 8, cg::ColorSpace::sRGB(), 1, 0, 0);
    cell->setPicture(ns::Any::of(image)); // no art: nothing
    EXPECT_TRUE(cell->picture().isEmpty());

    auto glass = IconGlass::make(std::nullopt);
    ASSERT_TRUE(glass);
    cell->setArt(LaunchpadCell::Art::icon(glass->layer()), glass->layer(), glass);
    cell->setPicture(ns::Any::of(image));
    // With glass the picture becomes the mask's contents, and picture() below has to read it back
    // from there.
    EXPECT_EQ(glass->mask()->contentsImage(), image);
    EXPECT_TRUE(glass->layer()->contents().isEmpty()) << "the glass's own layer keeps no picture";
    // as() gives null when the value is of another type. Testing it first turns a wrong type into
    // a failed comparison rather than a null dereference.
    EXPECT_EQ(cell->picture().as<std::shared_ptr<cg::Image>>() ? *cell->picture().as<std::shared_ptr<cg::Image>>() : nullptr,
              image);

    auto f = face();
    cell->setArt(LaunchpadCell::Art::face(f), f->root(), nullptr);
    // Setting art without glass must also drop the glass of the former art, or later pictures
    // would go to a mask that is no longer shown.
    EXPECT_EQ(cell->glass, nullptr);
    cell->setPicture(ns::Any::of(image));
    EXPECT_EQ(f->picture()->contentsImage(), image);

    // takeArt() hands the layer over detached from the root and empties the art, so the caller can
    // place it elsewhere.
    EXPECT_EQ(cell->takeArt(), f->root());
    EXPECT_EQ(f->root()->superlayer(), nullptr);
    EXPECT_FALSE(cell->art);
}

TEST_F(CellLayers, ASurfaceChangeIsToldOnlyToTheIconShowingIt)
{
    // Both surfaces have the same size and colour space, so only their identity can tell them
    // apart.
    auto shown = SurfaceBitmap::make(8, 8, cg::ColorSpace::sRGB())->surface;
    auto other = SurfaceBitmap::make(8, 8, cg::ColorSpace::sRGB())->surface;
    cell->makeIcon(ns::Any::of(shown), box, 2);
    const int before = cell->pictureLayer()->contentsChangedCount();
    EXPECT_FALSE(cell->surfaceChanged(other));
    EXPECT_TRUE(cell->surfaceChanged(shown));
    EXPECT_GT(cell->pictureLayer()->contentsChangedCount(), before);

    auto f = face();
    // The face really holds this surface, so the refusal below comes from the kind of art and not
    // from a mismatch.
    f->picture()->setContents(ns::Any::of(shown));
    cell->setArt(LaunchpadCell::Art::face(f), f->root(), nullptr);
    EXPECT_FALSE(cell->surfaceChanged(shown)) << "faces are never live";
}

TEST_F(CellLayers, TheSameBadgeTwiceKeepsItsContentsUntilAStandInWasShown)
{
    cell->makeIcon({}, box, 2);
    const auto first = badge();
    cell->setBadge(first, {40, -4, 30, 30});
    EXPECT_EQ(cell->badgeFrame, (cg::Rect{40, -4, 30, 30}));
    // A planted value: if setBadge() wrote the contents again, the string would be gone.
    cell->badge->setContents(ns::Any(std::string("marker")));
    cell->setBadge(first, {41, -4, 30, 30});
    EXPECT_TRUE(cell->badge->contents().isString()) << "the same picture object does not reset the contents";
    EXPECT_EQ(cell->badge->frame(), (cg::Rect{41, -4, 30, 30}));

    cell->standInBadge(badge({4, 4, 36, 18}, {44, 26}));
    ASSERT_TRUE(cell->badgeStandIn);
    cell->setBadge(first, {41, -4, 30, 30});
    EXPECT_EQ(cell->badge->contentsSurface(), first->surface());
    EXPECT_FALSE(cell->badgeStandIn);

    cell->setBadge(nullptr, {});
    EXPECT_FALSE(cell->badge);
    EXPECT_FALSE(cell->badgePicture);
    // Only the icon is left under the root.
    EXPECT_EQ(cell->root->sublayers().size(), 1u);
}

TEST_F(CellLayers, ABadgeOnAHiddenFaceIsHidden)
{
    auto f = face();
    f->setHidden(true);
    cell->setArt(LaunchpadCell::Art::face(f), f->root(), nullptr);
    cell->setBadge(badge(), {40, -4, 30, 30});
    EXPECT_TRUE(cell->badge->isHidden());
    f->setHidden(false);
    // The picture is unchanged, yet setting it again must still bring the hidden state into line
    // with the face.
    cell->setBadge(cell->badgePicture, {40, -4, 30, 30});
    EXPECT_FALSE(cell->badge->isHidden());
}

TEST_F(CellLayers, AStandInBadgeCoversTheCurrentCapsuleExactly)
{
    cell->makeIcon({}, box, 2);
    // Current: capsule (6, 6, 18, 18) at frame origin (40, -4), so on the cell at (46, 2, 18, 18).
    cell->setBadge(badge(), {40, -4, 30, 30});
    // New: a 44 x 26 picture whose capsule is (4, 4, 36, 18): x scale 18/36 = 0.5, y scale 1.
    const auto wide = badge({4, 4, 36, 18}, {44, 26});
    cell->standInBadge(wide);
    // The frame is chosen so that the new capsule lands on the old one: origin (44, -2), size 22 x
    // 26. The capsule then starts at 44 + 0.5 * 4 = 46 and -2 + 4 = 2 and measures 18 x 18.
    EXPECT_EQ(cell->badge->frame(), (cg::Rect{46 - 0.5 * 4, 2 - 1.0 * 4, 0.5 * 44, 1.0 * 26}));
    EXPECT_EQ(cell->badge->contentsSurface(), wide->surface());
    EXPECT_EQ(cell->badgeStandIn, wide);

    // What it skips: a capsule without width, the current picture itself, no badge at all.
    const auto frame = cell->badge->frame();
    // A capsule of width 0 has to be skipped, because the x scale would divide by it.
    cell->standInBadge(badge({4, 4, 0, 18}));
    cell->standInBadge(cell->badgePicture);
    EXPECT_EQ(cell->badge->frame(), frame);
    EXPECT_EQ(cell->badgeStandIn, wide);
    auto bare = LaunchpadCell::make("k", 0, {}, {100, 120});
    bare->standInBadge(wide);
    EXPECT_FALSE(bare->badgeStandIn);
}

TEST_F(CellLayers, TheBadgeInkFrameFollowsTheTransformAndPrefersTheStandIn)
{
    EXPECT_FALSE(cell->badgeInkFrame({}));
    cell->makeIcon({}, box, 2);
    cell->setBadge(badge(), {40, -4, 30, 30});
    // Identity: the capsule on the cell.
    EXPECT_EQ(cell->badgeInkFrame({}), (cg::Rect{46, 2, 18, 18}));
    // Doubled and moved by (10, 20) about the layer's centre anchor.
    const ca::Transform3D t = ca::Transform3D::makeScale(2, 2).concat(ca::Transform3D::makeTranslation(10, 20));
    // The centre is at (40 + 15, -4 + 15) = (55, 11) and the doubled side is 60. The move comes
    // after the scaling and is not doubled, so the corner is at (35, 1) and the capsule at (47,
    // 13).
    const double w = 60, x = 55 + 10 - 0.5 * w, y = 11 + 20 - 0.5 * w;
    EXPECT_EQ(cell->badgeInkFrame(t), (cg::Rect{x + 2 * 6, y + 2 * 6, 36, 36}));

    const auto wide = badge({4, 4, 36, 18}, {44, 26});
    cell->standInBadge(wide);
    const cg::Rect f = cell->badge->frame();
    EXPECT_EQ(cell->badgeInkFrame({}), (cg::Rect{f.minX() + f.width() / 44 * 4, f.minY() + f.height() / 26 * 4,
                                                 f.width() / 44 * 36, f.height() / 26 * 18}));
}

TEST_F(CellLayers, ClearingDecorationsKeepsNameDotAndBadge)
{
    cell->makeIcon({}, box, 2);
    cell->plate = layer("plate");
    cell->root->insertSublayer(cell->plate, 0);
    cell->band = layer("band");
    cell->root->insertSublayer(cell->band, 1);
    // The cell gets no pointer to this layer or to the glow below, so clearing has to find both
    // among the root's sublayers.
    auto fallback = layer("fallback");
    fallback->setCompositingFilter(ns::Any(std::string("plusL")));
    cell->root->addSublayer(fallback);
    cell->root->addSublayer(layer("corvane.SBIconFolderImage.glow"));
    cell->setName(layer("name"), layer("dot"));
    cell->setBadge(badge(), {40, -4, 30, 30});
    cell->badge->setName("badge");
    cell->bandLook = SelectionBand::Look(SelectionBand::StandOff{{1, 0, 0}, 0.2, 0.5});

    cell->clearDecorations();
    // The empty name is the icon's layer: the art stays too.
    EXPECT_EQ(order(), (std::vector<std::string>{"", "name", "dot", "badge"}));
    EXPECT_FALSE(cell->plate);
    EXPECT_FALSE(cell->band);
    // The remembered look must go with the band, as it would otherwise describe a layer that is
    // gone.
    EXPECT_FALSE(cell->bandLook);
}

TEST_F(CellLayers, LayerCounts)
{
    EXPECT_EQ(cell->layerCount(), 1);
    cell->makeIcon({}, box, 2);
    auto dot = layer("dot");
    dot->addSublayer(layer("inner"));
    cell->setName(layer("name"), dot);
    cell->setBadge(badge(), {40, -4, 30, 30});
    // Root, icon, name and badge count 1 each, and the dot counts 2 with its inner layer: 6.
    // Nested layers are included.
    EXPECT_EQ(cell->layerCount(), 6);

    const auto taken = cell->takeName();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1], dot);
    // Taking the name takes the dot with it: 6 - 1 - 2 = 3.
    EXPECT_EQ(cell->layerCount(), 3);

    auto f = face();
    cell->setArt(LaunchpadCell::Art::face(f), f->root(), nullptr);
    // Root and badge, plus whatever the face counts for itself.
    EXPECT_EQ(cell->layerCount(), 2 + f->layerCount());
}

TEST_F(CellLayers, FiguresRoundToHundredthsAwayFromZero)
{
    auto l = layer();
    // 10.125 is exact in binary and so a true tie: 1012.5 hundredths become 1013, while rounding
    // ties to even would give 1012.
    l->setBounds({0, 0, 10.125, 4});
    l->setAnchorPoint({0.5, 0});
    l->setPosition({-1.25, 2.375});
    // x = 1 - 1.25 - 5.0625 = -5.3125, y = 0.5 + 2.375 = 2.875.
    EXPECT_EQ(LaunchpadCellsView::figures(*l, {1, 0.5}), (std::vector<double>{-5.31, 2.88, 10.13, 4}));
}
