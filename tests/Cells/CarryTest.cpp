// The grid's side of a carry: the lifted cell, the carried copy of a cell's picture, where a
// slot's icon stands on any page, the drop glow under the target, the spring-load blink, the
// name probes, the hand-off grow, and the name rolls that every one of these cuts short.

#include "CellsFixture.h"

#include "Folders/FolderApps.h"
#include "Icons/IconPlacement.h"
#include "ObjC/Runtime.h"
#include "Private/IconServices/IconServices.h"
#include "Private/SkyLight/IconAppearance.h"
#include "Names/NameFade.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DisplayOptions.h"
#include "Platform/LetterRoll.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"

#include <cmath>

namespace corvane::test {
namespace {

// A small surface that stands for a live icon tile. Tests compare its identity, not its pixels.
std::shared_ptr<io::Surface> tile()
{
    return SurfaceBitmap::make(8, 8, cg::ColorSpace::sRGB())->surface;
}

// Adds to the cells fixture a record of the durations the view reports through onMoves, so a test
// can tell both that a movement began and how long it lasts.
class Carry : public CellsTest {
protected:
    void SetUp() override
    {
        CellsTest::SetUp();
        view->onMoves = [this](double d) { moves.push_back(d); };
    }
    void TearDown() override
    {
        DisplayOptions::standIn(std::nullopt);
        CellsTest::TearDown();
    }

    // Null means that no cell is built for the key at present, either because its page is not
    // filled or because the key is unknown. Look the cell up again after pages are rebuilt, since
    // an older pointer may be to a dropped cell.
    std::shared_ptr<LaunchpadCell> cell(const std::string& key) const
    {
        const auto found = view->cells().find(key);
        return found == view->cells().end() ? nullptr : found->second;
    }
    // Turns "App0" into "/Applications/App0.app", the key under which the test apps are listed.
    static std::string key(const std::string& name) { return "/Applications/" + name + ".app"; }

    // The icon box of a built cell in its root's coordinates.
    cg::Rect box(const LaunchpadCell& c, const LaunchpadLayout& grid = layout()) const
    {
        // The slot's frame carries the origin of the cell's root. Subtracting it moves the icon
        // box from the grid's coordinates into the root's, where the name and icon layers are
        // placed. The slot must exist, as the result is dereferenced unchecked.
        const auto frame = view->slotFrame(c.slot);
        const cg::Rect b = IconPlacement::frame(frame->cell, grid, 2);
        return b.offsetBy(-frame->origin.x, -frame->origin.y);
    }

    // One entry per onMoves call, in order, in the clock's seconds.
    std::vector<double> moves;
};

TEST_F(Carry, LiftingHidesOneCellAtATimeInOneQuietTransaction)
{
    update(apps(6));
    clock.advance(0);
    view->setLiftedKey(key("App0"));
    EXPECT_TRUE(cell(key("App0"))->root->isHidden());

    // Taken after the first lift, so the two calls below are measured alone: none for the same
    // key, one for a new key.
    const int commits = ca::Transaction::commitCount();
    view->setLiftedKey(key("App0"));
    EXPECT_EQ(ca::Transaction::commitCount(), commits) << "the same key changes nothing";

    view->setLiftedKey(key("App1"));
    // Showing the old cell and hiding the new one share a commit, so no frame can show both cells
    // or neither.
    EXPECT_EQ(ca::Transaction::commitCount(), commits + 1);
    EXPECT_FALSE(cell(key("App0"))->root->isHidden());
    EXPECT_TRUE(cell(key("App1"))->root->isHidden());
    // Core Animation may animate a change of the hidden flag by itself. No keys on either root
    // means that the switch was immediate.
    EXPECT_TRUE(cell(key("App0"))->root->animationKeys().empty());
    EXPECT_TRUE(cell(key("App1"))->root->animationKeys().empty());
    EXPECT_EQ(view->lifted(), key("App1"));

    // A page rebuilt meanwhile keeps the lifted cell hidden.
    view->dropCells();
    // This builds new cells, so the lift has to be applied again from the stored key. The lookups
    // below fetch the new cell.
    view->fillPages(false);
    EXPECT_TRUE(cell(key("App1"))->root->isHidden());
    view->setLiftedKey(std::nullopt);
    EXPECT_FALSE(cell(key("App1"))->root->isHidden());
}

TEST_F(Carry, APlainAppIsCarriedAsItsPictureWithNameAndBadge)
{
    auto badges = std::make_shared<TestBadges>();
    view->badgePictures = badges;
    update(apps(6));
    const auto picture = tile();
    // The live tile is what gives this app a picture, as no icon has been drawn for it.
    view->setLive(picture, key("App4"));
    view->setBadgeLabels({{key("App4"), "3"}}, true);
    view->showPage(0);

    const auto c = cell(key("App4"));
    ASSERT_TRUE(c && c->name);
    const auto carried = view->carriedPicture(key("App4"));
    ASSERT_TRUE(carried);
    const cg::Rect b = box(*c);
    // The carried layer is the size of the icon box with its origin at zero, so its children are
    // placed relative to the box's corner.
    EXPECT_EQ(carried->layer->bounds(), (cg::Rect{0, 0, b.width(), b.height()}));
    EXPECT_EQ(carried->layer->contents(), ns::Any::of(picture));
    // The box is in the root's coordinates. Adding the root's position gives its place on the
    // strip, which is also the place seen while the offset is 0.
    EXPECT_EQ(carried->frame, b.offsetBy(c->root->position().x, c->root->position().y));
    const double side = layout().iconArtRatio * b.width();
    // The art is a centred square inside the box, smaller than it by iconArtRatio. A plain picture
    // rounds it by 0.225 of its side, where glass plates and folders use 0.26.
    EXPECT_EQ(carried->artBox, (cg::Rect{b.width() / 2 - side / 2, b.height() / 2 - side / 2, side, side}));
    EXPECT_DOUBLE_EQ(carried->corner, side * 0.225);

    ASSERT_EQ(carried->nameLayers.size(), 1u);
    const auto& name = carried->nameLayers[0];
    EXPECT_EQ(name->superlayer(), carried->layer);
    // The name moves from the root's coordinates into those of the carried layer, which starts at
    // the icon box's corner. Without the shift it would sit too far off by that corner.
    EXPECT_EQ(name->frame(), c->name->frame().offsetBy(-b.minX(), -b.minY()));
    EXPECT_EQ(name->contents(), c->name->contents());
    // The contents rectangle must be copied along with the contents, or the copy could show
    // another part of the same image.
    EXPECT_EQ(name->contentsRect(), c->name->contentsRect());

    // The badge layer is found through a value stored on the carried layer, and is also its
    // sublayer, so it travels with the picture.
    const auto badge = carried->layer->value(LaunchpadCellsView::badgeKey).object<ca::Layer>();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->superlayer(), carried->layer);

    // The frame follows the strip as it is seen.
    view->setOffset(100);
    // Scrolling the strip by 100 moves the cell 100 to the left on screen, and a picture made now
    // starts there.
    EXPECT_EQ(view->carriedPicture(key("App4"))->frame.minX(), carried->frame.minX() - 100);
}

TEST_F(Carry, NothingToCarryGivesNoPicture)
{
    // Three different reasons for no picture: App1 has a cell but nothing drawn, App11 has no
    // cell, and the last key is not in the contents.
    update(apps(12));
    EXPECT_FALSE(view->carriedPicture(key("App1"))) << "no drawn icon and no live tile";
    EXPECT_FALSE(view->carriedPicture(key("App11"))) << "not built";
    EXPECT_FALSE(view->carriedPicture("nothing"));
}

TEST_F(Carry, ACarriedFolderShowsItsFaceInThePlateSquare)
{
    update({folder("F", {ns::URL::fileURL("/Applications/A.app", true)}), app("B")});
    const auto carried = view->carriedPicture("F");
    ASSERT_TRUE(carried);
    ASSERT_FALSE(carried->layer->sublayers().empty());
    const auto c = cell("F");
    // Sizes are worked out in pixels at scale 2 and halved into points. With a box of 128 pixels
    // and a plate of 100, the side is 50 points and the inset is 28 / 2 = 14 pixels, or 7 points.
    const auto placement = FolderFacePlacement(IconPlacement::pixels(layout(), 2), layout().iconArtRatio, 2);
    const double side = double(placement.platePixels) / 2;
    const double inset = double((placement.boxPixels - placement.platePixels) / 2) / 2;
    EXPECT_EQ(carried->artBox, (cg::Rect{inset, inset, side, side}));
    // For a plate of 50 points this is the smaller of 25 and 13, so 13.
    EXPECT_DOUBLE_EQ(carried->corner, std::min(side / 2, side * 0.26));
}

// Runs the carry tests with tinted glass icons and real app bundles, where the picture sits in
// glass layers and not in the layer's own contents.
class GlassCarry : public Carry {
protected:
    // The appearance is set before a test fills the grid, so the cells are drawn with glass from
    // the start.
    void SetUp() override
    {
        Carry::SetUp();
        // The tinted glass style: icons are drawn with their glass art.
        skylight::setCurrentIconAppearance({7, false, std::array<double, 4>{0.2, 0.5, 0.9, 1}});
    }
    // The view is taken down first, so it is gone when the shared appearance and icon state change
    // back.
    void TearDown() override
    {
        Carry::TearDown();
        objc::unhideAll();
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
    }
    FolderApps bundles;
};

// The group name is held by a sublayer of the glass, not by the glass itself. Gives the first
// string found, or an empty one for a layer that is no grouped glass.
std::string groupName(const ca::Layer& glass)
{
    for (const auto& sub : glass.sublayers())
        if (const ns::Any name = sub->value("groupName"); name.isString())
            return *name.string();
    return {};
}

TEST_F(GlassCarry, ACarriedFolderShowsItsGlassMinisInACarriedGroup)
{
    const auto inside = bundles.make("four", 4);
    icons->show(inside, "folder");
    update({folder("four", inside), app("B")});
    // The icons must be drawn before the carry, otherwise there would be no minis to copy.
    ASSERT_TRUE(settle());
    const auto carried = view->carriedPicture("four");
    ASSERT_TRUE(carried);
    std::vector<std::shared_ptr<ca::Layer>> minis;
    // A mini is recognised as an unnamed layer whose group name begins with "corvane.minis.".
    // Calling rfind with position 0 matches the prefix at the start and nowhere else.
    eachLayer(*carried->layer, [&](const ca::Layer& layer) {
        if (layer.name().empty() && groupName(layer).rfind("corvane.minis.", 0) == 0)
            minis.push_back(std::const_pointer_cast<ca::Layer>(
                std::static_pointer_cast<const ca::Layer>(layer.shared_from_this())));
    });
    ASSERT_EQ(minis.size(), 4u);
    // The copy's group has "carried" before the folder's key, which keeps its glass apart from the
    // group of the cell still on the strip.
    for (const auto& mini : minis)
        EXPECT_EQ(groupName(*mini), "corvane.minis.carried.four");
}

TEST_F(GlassCarry, AnAppWithGlassArtIsCarriedThroughGlassOnItsPlate)
{
    const auto drawn = bundles.make("glassy", 1);
    update({Content::app(drawn[0], "glassy"), app("B")});
    ASSERT_TRUE(settle());
    const auto carried = view->carriedPicture(drawn[0].path());
    ASSERT_TRUE(carried);
    // A picture left in the contents as well would be drawn a second time beside the glass.
    EXPECT_TRUE(carried->layer->contents().isEmpty()) << "the picture is in the glass";
    ASSERT_FALSE(carried->layer->sublayers().empty());
    const cg::Rect bounds = carried->layer->bounds();
    EXPECT_EQ(carried->artBox, IconPlacement::plate(bounds, 2, currentGlassRelease()));
    EXPECT_DOUBLE_EQ(carried->corner, carried->artBox.width() * 0.26);
}

// Seven columns by five rows make 35 slots a page, so slot 40 is 35 + 5: page 1, row 0, column 5.
TEST_F(Carry, SlotIconsStandWhereTheirPageIsShown)
{
    const auto grid = layout(7, 5);
    update(apps(50), grid);
    // Slot 40 is the sixth slot of page 1's first row.
    const cg::Rect onPage1 = IconPlacement::frame(grid.cellFrame(0, 5), grid, 2);
    EXPECT_EQ(view->iconFrame(40, 1), onPage1);
    // Seen from page 0, page 1 stands one stride to the right.
    EXPECT_EQ(view->iconFrame(40, 0), onPage1.offsetBy(grid.pageStride(), 0));
    EXPECT_EQ(view->iconFrame(40, std::nullopt), view->iconFrame(40, 0)) << "the strip stands at page 0";
    view->showPage(1);
    EXPECT_EQ(view->iconFrame(40, std::nullopt), onPage1);
    EXPECT_EQ(view->slot(key("App40")), 40);
    // With page 1 shown, the slot is still answered for an app on page 0, so callers need no built
    // cell. An unknown key gives nothing.
    EXPECT_EQ(view->slot(key("App2")), 2) << "from the contents when not built";
    EXPECT_FALSE(view->slot("nothing"));
}

// Follows a glow through its life: it fades in, ignores a repeated target, fades out and takes its
// plate off the strip, and a second one is removed without a fade.
TEST_F(Carry, TheDropGlowMovesFadesAndIsRemoved)
{
    update(apps(6));
    view->setDropGlow(key("App1"));
    const auto glow = view->dropGlow();
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->key, key("App1"));
    EXPECT_EQ(moves, (std::vector<double>{0.225}));
    const auto c = cell(key("App1"));
    const cg::Rect b = box(*c);
    const double side = layout().iconArtRatio * b.width();
    // The frame before the plate grew.
    EXPECT_EQ(glow->plate->bounds().size, (cg::Size{side, side}));
    EXPECT_EQ(glow->plate->position(), (cg::Point{b.midX(), b.midY()}));
    EXPECT_DOUBLE_EQ(glow->plate->cornerRadius(), side * 0.225);
    EXPECT_EQ(glow->plate->opacity(), 1);

    clock.advance(0.1);
    // The running animation is compared by identity. A restart would install a new object and make
    // the glow flicker while the pointer rests on one target.
    const auto running = glow->plate->animation("opacity");
    view->setDropGlow(key("App1"));
    EXPECT_EQ(view->dropGlow(), glow);
    EXPECT_EQ(glow->plate->animation("opacity"), running) << "not restarted";
    EXPECT_EQ(moves.size(), 1u);

    view->setDropGlow(std::nullopt);
    // The view forgets the glow at once, though its plate is still fading. The local pointer keeps
    // the plate within reach for the checks that follow.
    EXPECT_FALSE(view->dropGlow());
    EXPECT_EQ(moves, (std::vector<double>{0.225, 0.225}));
    // This is the model value, which takes its end value immediately. What is seen on screen still
    // runs down over 0.225 s.
    EXPECT_EQ(glow->plate->opacity(), 0);
    // 0.3 s outlasts the 0.225 s fade, after which the plate leaves its parent and the name is
    // back.
    clock.advance(0.3);
    EXPECT_FALSE(glow->plate->superlayer());
    EXPECT_EQ(c->name->opacity(), 1);

    view->setDropGlow(key("App2"));
    const auto second = view->dropGlow();
    ASSERT_TRUE(second);
    // No clock step follows: the plate must be gone and the icon restored when the call returns.
    view->removeDropGlow();
    EXPECT_FALSE(view->dropGlow());
    EXPECT_FALSE(second->plate->superlayer());
    EXPECT_EQ((*cell(key("App2"))->art->iconLayer())->opacity(), 1);
}

TEST_F(Carry, SpringLoadingBlinksTwiceToAFifth)
{
    update(apps(6));
    // With six apps there is no App9, so this call has to pass without effect.
    view->springLoad(key("App9"));
    view->springLoad(key("App0"));
    const auto& icon = *cell(key("App0"))->art->iconLayer();
    auto blink = std::dynamic_pointer_cast<ca::BasicAnimation>(icon->animation("springLoad"));
    ASSERT_TRUE(blink);
    EXPECT_EQ(blink->fromValue().number(), 1);
    EXPECT_EQ(blink->toValue().number(), 0.2);
    EXPECT_DOUBLE_EQ(blink->duration(), 0.1);
    EXPECT_TRUE(blink->autoreverses());
    EXPECT_EQ(blink->repeatCount(), 2);
    // One leg of the blink takes 0.1 s, so the icon stands at its lowest here.
    clock.advance(0.1);
    EXPECT_NEAR(icon->presentation()->opacity(), 0.2, 1e-3);
    // Two repeats of 0.1 s down and 0.1 s back take 0.4 s. The clock is now at 0.41 s and the
    // animation has been removed.
    clock.advance(0.31);
    EXPECT_FALSE(icon->animation("springLoad"));
}

TEST_F(Carry, SpringLoadingAGlowingFolderHidesItsPlateGlassForTheBlink)
{
    update({folder("F", {ns::URL::fileURL("/Applications/A.app", true)}), app("B")});
    const auto face = *cell("F")->art->faceLayer();
    ASSERT_TRUE(face->glass());
    const auto glass = face->glowLayers();
    ASSERT_EQ(glass.size(), 2u);

    view->springLoad("F");
    EXPECT_TRUE(face->root()->animation("springLoad"));
    // The glass under the face joins in only while it glows, so the first blink leaves it alone.
    for (const auto& layer : glass)
        EXPECT_FALSE(layer->animation("springLoad")) << "no glow under the face";

    // Clears the first blink, so the face is free of it when the glow is set and the second one
    // starts.
    face->root()->removeAnimation("springLoad");
    view->setDropGlow("F");
    view->springLoad("F");
    for (const auto& layer : glass) {
        auto hide = std::dynamic_pointer_cast<ca::BasicAnimation>(layer->animation("springLoad"));
        ASSERT_TRUE(hide);
        // Running from 0 to 0 holds the glass invisible instead of fading it. The 0.4 s match the
        // icon's blink of two repeats of 0.2 s, so the glass returns when the blink ends.
        EXPECT_EQ(hide->fromValue().number(), 0);
        EXPECT_EQ(hide->toValue().number(), 0);
        EXPECT_DOUBLE_EQ(hide->duration(), 0.4);
    }
}

TEST_F(Carry, NameProbesReportTheHiddenNamesBlurAndScale)
{
    update(apps(6));
    EXPECT_EQ(view->blurredNameCount(), 0);
    const auto before = view->nameProbe(key("App1"));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->blur, 0);
    EXPECT_EQ(before->opacity, 1);
    EXPECT_EQ(before->scale, 1);
    const auto c = cell(key("App1"));
    // The probe gives the frame on the strip, so the root's position is added to the name's frame.
    EXPECT_EQ(before->frame, c->name->frame().offsetBy(c->root->position().x, c->root->position().y));

    view->setDropGlow(key("App1"));
    // Less than half of the 0.225 s move, so blur and scale are caught between their end values.
    clock.advance(0.1);
    const auto during = view->nameProbe(key("App1"));
    ASSERT_TRUE(during);
    const auto shown = c->name->presentation();
    // The probe must report what is on screen, hence the presentation layer. A missing blur
    // becomes -1, which cannot pass the next check.
    EXPECT_DOUBLE_EQ(during->blur, shown->valueForKeyPath(NameFade::blurKeyPath).number().value_or(-1));
    EXPECT_GT(during->blur, 0);
    EXPECT_LT(during->blur, 7);
    EXPECT_LT(during->scale, 1);
    EXPECT_GT(during->scale, 0.9);
    EXPECT_EQ(view->blurredNameCount(), 1);

    view->setLiftedKey(key("App1"));
    // A lifted cell still has a probe, with its hidden flag set. No probe at all means an unknown
    // key.
    EXPECT_TRUE(view->nameProbe(key("App1"))->cellHidden);
    EXPECT_FALSE(view->nameProbe("nothing"));
}

// A hand-off for a key that is not the lifted one returns 0 seconds and leaves the lift as it was,
// so the hidden cell does not reappear early.
TEST_F(Carry, HandingOffAnotherKeyStartsNothing)
{
    update(apps(6));
    EXPECT_EQ(view->handOff(key("App0")), 0) << "nothing lifted";
    view->setLiftedKey(key("App0"));
    EXPECT_EQ(view->handOff(key("App1")), 0);
    EXPECT_EQ(view->lifted(), key("App0"));
    EXPECT_TRUE(cell(key("App0"))->root->isHidden());
    EXPECT_TRUE(cell(key("App1"))->root->animationKeys().empty());
}

TEST_F(Carry, TheHandedOffCellFadesInAndGrowsAboutItsIcon)
{
    update(apps(6));
    view->setLiftedKey(key("App4"));
    const double seconds = view->handOff(key("App4"));
    // The lift ends when the animation starts, not when it settles, so the cell is visible from
    // here on.
    EXPECT_FALSE(view->lifted());
    const auto c = cell(key("App4"));
    EXPECT_FALSE(c->root->isHidden());

    auto fade = std::dynamic_pointer_cast<ca::BasicAnimation>(c->root->animation("corvane.handOff.fade"));
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->fromValue().number(), 0);
    EXPECT_EQ(fade->toValue().number(), 1);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.15);
    auto grow = std::dynamic_pointer_cast<ca::SpringAnimation>(c->root->animation("corvane.handOff.grow"));
    ASSERT_TRUE(grow);
    // Both values follow from the response of 0.35 s with mass 1. The frequency is 2 pi / 0.35 =
    // 17.95, its square is 322.27, and a damping of 28.72 is 0.8 of the critical 2 x 17.95 =
    // 35.90.
    EXPECT_NEAR(grow->stiffness(), 322.27, 0.01);
    EXPECT_NEAR(grow->damping(), 28.72, 0.01);
    EXPECT_EQ(grow->mass(), 1);
    // The caller gets the spring's settling time as the length of the whole hand-off. It is also
    // set as the duration, so the spring is not cut off before it rests.
    EXPECT_DOUBLE_EQ(seconds, grow->settlingDuration());
    EXPECT_DOUBLE_EQ(grow->duration(), seconds);
    // Filling backwards shows the small start scale even before the animation begins, so the cell
    // does not flash at full size.
    EXPECT_EQ(grow->fillMode(), ca::FillMode::backwards);

    // The start scales by 0.3 about the icon's centre.
    const auto* from = grow->fromValue().as<ca::Transform3D>();
    ASSERT_TRUE(from);
    const cg::Rect b = box(*c);
    EXPECT_DOUBLE_EQ(from->m11, 0.3);
    EXPECT_DOUBLE_EQ(from->m22, 0.3);
    // The translation has to make up for the scaling, so that the icon's centre stays put. For a
    // centre at 50 it is 35, as 50 x 0.3 + 35 = 50.
    EXPECT_NEAR(b.midX() * from->m11 + from->m41, b.midX(), 1e-9);
    EXPECT_NEAR(b.midY() * from->m22 + from->m42, b.midY(), 1e-9);
    EXPECT_EQ(grow->toValue(), ns::Any::of(ca::Transform3D::identity()));
}

TEST_F(Carry, AHandOffUnderReducedMotionOnlyFades)
{
    DisplayOptions options;
    options.reduceMotion = true;
    DisplayOptions::standIn(options);
    update(apps(6));
    view->setLiftedKey(key("App2"));
    // Without the spring the returned time is the length of the fade, 0.2 s here against 0.15 s
    // beside the spring.
    EXPECT_DOUBLE_EQ(view->handOff(key("App2")), 0.2);
    const auto c = cell(key("App2"));
    ASSERT_TRUE(c->root->animation("corvane.handOff.fade"));
    EXPECT_DOUBLE_EQ(c->root->animation("corvane.handOff.fade")->duration(), 0.2);
    EXPECT_FALSE(c->root->animation("corvane.handOff.grow"));
}

TEST_F(Carry, HandOffNumbersAreReadOnceAndKeptInBounds)
{
    // The numbers are read once per process, so stored ones are tried in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 when four things hold. The stored fade of 0.5 is used and returned, a
    // response of 0 is refused for the built-in 0.35, a start scale of 1 is accepted, and storing
    // 0.3 afterwards does not change the fade already read.
    EXPECT_EXIT(
        {
            auto defaults = ns::UserDefaults::standard();
            defaults->set("corvane.handOffGrowFade", ns::Value(0.5));
            defaults->set("corvane.handOffGrowResponse", ns::Value(0.0));
            defaults->set("corvane.handOffGrowFrom", ns::Value(1.0));
            Tuning::forgetKeptForTesting(); // the parent may have read them already
            DisplayOptions options;
            options.reduceMotion = true;
            DisplayOptions::standIn(options);
            update(apps(6));
            view->setLiftedKey(key("App2"));
            const double reduced = view->handOff(key("App2"));
            const auto& grow = LaunchpadCellsView::handOffGrow();
            defaults->set("corvane.handOffGrowFade", ns::Value(0.3));
            const bool once = LaunchpadCellsView::handOffGrow().fade == 0.5;
            std::exit(reduced == 0.5 && grow.response == 0.35 && grow.from == 1 && once ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Carry, AHandOffOfAReleasedCellOnlyEndsTheLift)
{
    update(apps(30));
    view->setLiftedKey(key("App0"));
    // Going to page 3 releases the cell of App0, but the lift is kept by key and survives it.
    view->showPage(3);
    ASSERT_FALSE(cell(key("App0")));
    // With no cell there is nothing to animate, so the time is 0. The lift must end all the same,
    // or the cell would be hidden when its page is built again.
    EXPECT_EQ(view->handOff(key("App0")), 0);
    EXPECT_FALSE(view->lifted());
}

class NameRolls : public Carry {
protected:
    // The name layer another cell shows stands in for an ungrouped folder's former name.
    std::shared_ptr<ca::Layer> formerName() const { return cell(key("App5"))->name; }
    // Null once a roll has ended or been cut short, since the view then drops it from its table.
    std::shared_ptr<ca::Layer> rollOf(const std::string& k) const
    {
        const auto found = view->nameRolls().find(k);
        return found == view->nameRolls().end() ? nullptr : found->second;
    }
};

// The roll is a layer of its own on the strip, at the cell's position. The cell's real name waits
// at opacity 0 and comes back when the roll ends.
TEST_F(NameRolls, AChangedNameRollsOnTheStripWhileTheCellsNameWaits)
{
    update(apps(6));
    const auto c = cell(key("App1"));
    // The former name is App5's layer, but the text given is what is compared with the cell's
    // name. An equal text starts no roll and reports no move.
    view->rollName(c, formerName(), {"App1", false});
    EXPECT_TRUE(view->nameRolls().empty()) << "an equal name rolls nothing";
    EXPECT_TRUE(moves.empty());

    view->rollName(c, formerName(), {"App5", false});
    const auto roll = rollOf(key("App1"));
    ASSERT_TRUE(roll);
    EXPECT_EQ(roll->superlayer(), view->strip());
    EXPECT_EQ(roll->position(), c->root->position());
    EXPECT_GE(roll->sublayers().size(), 2u);
    EXPECT_EQ(c->name->opacity(), 0);
    ASSERT_EQ(moves.size(), 1u);
    const double d = moves[0];
    EXPECT_GT(d, 0);

    // Steps to just before and then just after the reported duration, so the roll must last
    // exactly as long as onMoves was told.
    clock.advance(d - 0.01);
    EXPECT_EQ(rollOf(key("App1")), roll);
    clock.advance(0.02);
    EXPECT_FALSE(rollOf(key("App1")));
    EXPECT_FALSE(roll->superlayer());
    EXPECT_EQ(c->name->opacity(), 1);
}

TEST_F(NameRolls, ASecondRollEndsTheFirstWhoseEndThenDoesNothing)
{
    update(apps(6));
    const auto c = cell(key("App1"));
    view->rollName(c, formerName(), {"App5", false});
    const auto first = rollOf(key("App1"));
    ASSERT_TRUE(first);
    // The first roll's length, needed to step past the moment when its end is due.
    const double d = moves.at(0);
    clock.advance(0.2);
    view->rollName(c, formerName(), {"Another name", false});
    const auto second = rollOf(key("App1"));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->superlayer());

    // 0.2 s have passed, so this lands 0.01 s after the first roll's end. That end must notice it
    // has been replaced; otherwise it would remove the second roll and show the name too early.
    clock.advance(d - 0.2 + 0.01); // the first roll's end comes and goes
    EXPECT_EQ(rollOf(key("App1")), second);
    EXPECT_EQ(c->name->opacity(), 0);
    // The second roll began at 0.2 s, so another full length from here is past its end.
    clock.advance(moves.at(1));
    EXPECT_FALSE(rollOf(key("App1")));
}

// Three ways to cut a roll short: lifting the cell, glowing it and dropping the cells. In each
// case the roll must leave the table at once, without waiting for its timed end.
TEST_F(NameRolls, LiftingOrGlowingARollingCellEndsItsRoll)
{
    update(apps(6));
    const auto c = cell(key("App1"));
    view->rollName(c, formerName(), {"App5", false});
    const auto roll = rollOf(key("App1"));
    view->setLiftedKey(key("App1"));
    EXPECT_FALSE(rollOf(key("App1")));
    EXPECT_FALSE(roll->superlayer());
    // The name is back at full opacity with no animation on it, ready for when the cell is shown
    // again.
    EXPECT_EQ(c->name->opacity(), 1);
    EXPECT_TRUE(c->name->animationKeys().empty());

    const auto d = cell(key("App2"));
    view->rollName(d, formerName(), {"App5", false});
    ASSERT_TRUE(rollOf(key("App2")));
    view->setDropGlow(key("App2"));
    EXPECT_FALSE(rollOf(key("App2")));

    const auto e = cell(key("App3"));
    view->rollName(e, formerName(), {"App5", false});
    // Dropping the cells must end their rolls too, or a roll would stay on the strip with no cell
    // beneath it.
    view->dropCells();
    EXPECT_TRUE(view->nameRolls().empty());
}

} // namespace
} // namespace corvane::test
