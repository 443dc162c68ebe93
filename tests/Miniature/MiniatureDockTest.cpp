/*
 * Checks the layer-backed Dock that is drawn from a DockFloorLayout: its tiles, separator and
 * glass, its trash picture, and how it fades. A test makes the dock, gives it a screen, side, tile
 * size and scale through show(), and reads the resulting layers back. The trash picture, display
 * options and Objective-C classes are set for the whole process, so the fixture puts them back
 * after each test. Time passes by the fixture's clock and the main loop, not by waiting.
 */
#include "Miniature/MiniatureDock.h"
#include "Miniature/DockFloorLayout.h"

#include "AppKit/Appearance.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/Context.h"
#include "Dispatch/Dispatch.h"
#include "ImageIO/ImageDestination.h"
#include "ObjC/Runtime.h"
#include "Platform/DisplayOptions.h"
#include "Platform/PrivateCA.h"
#include "macos/AppKit/AppKitFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;
using Side = LaunchpadLayout::DockSide;

namespace {

// A small opaque square PNG standing in for the Dock's trash picture.
bool writeTrash(const std::string& path)
{
    // A row takes 128 bytes: 32 pixels of four bytes each.
    auto context = cg::Context::make(nullptr, 32, 32, 8, 128, cg::ColorSpace::sRGB(), 8194);
    if (!context)
        return false;
    context->setFillColor(cg::Color::srgb(0.2, 0.4, 0.8, 1));
    context->fill(cg::Rect{0, 0, 32, 32});
    auto destination = cg::ImageDestination::make(ns::URL::fileURL(path, false), "public.png");
    if (!destination)
        return false;
    destination->addImage(context->makeImage());
    return destination->finalize();
}

// Gives -1 for a layer without a background colour, which no expected component between 0 and 1
// can match by accident.
double red(const ca::Layer& layer)
{
    return layer.backgroundColor() ? layer.backgroundColor()->srgbComponents()[0] : -1;
}

class MiniatureDockTest : public appkittest::AppKitTest {
protected:
    void SetUp() override
    {
        // The base fixture comes up first. The picture must be on disk before its URL is handed
        // over, and a failed write ends the set-up here.
        AppKitTest::SetUp();
        ASSERT_TRUE(writeTrash(folder.file("trash.png")));
        MiniatureDock::standInTrashPicture(ns::URL::fileURL(folder.file("trash.png"), false));
    }
    void TearDown() override
    {
        // The dock goes before the settings it was made under are taken back, and the base fixture
        // goes last. One test unregisters a class without restoring it itself, so the clean-up
        // belongs here, where it runs even after a failed assertion.
        dock.reset();
        MiniatureDock::standInTrashPicture(std::nullopt);
        DisplayOptions::standIn(std::nullopt);
        objc::unhideAll();
        AppKitTest::TearDown();
    }

    // A test that needs another trash picture or a missing class has to arrange that before
    // calling this.
    void make()
    {
        dock = MiniatureDock::make(ns::URL::fileURL(folder.file("Settings.app"), true));
    }
    void show(double tileSize = 48, double scale = 2, Side side = Side::bottom)
    {
        // The new values are stored first and then laid out explicitly, so frames can be read as
        // soon as show() returns. The app count is not passed here; the dock works with two apps
        // and the trash.
        dock->setShown(MiniatureDock::Shown{{1920, 1080}, side, tileSize, scale, cg::ColorSpace::sRGB()});
        dock->relayout();
    }

    test::TempDir folder;
    std::shared_ptr<MiniatureDock> dock;
};

TEST_F(MiniatureDockTest, TilesSitOnWholePixelsRelativeToTheFloor)
{
    make();
    ASSERT_TRUE(dock->glass());
    show(48, 2);
    // Tile frames are the layout's screen rectangles less the floor's origin: 872 - 862 = 10
    // across and 1017 - 1007 = 10 down. The trash would start at 999.4 - 862 = 137.4.
    EXPECT_EQ(dock->tiles()[0]->frame(), (cg::Rect{10, 10, 48, 48}));
    EXPECT_EQ(dock->tiles()[1]->frame(), (cg::Rect{62, 10, 48, 48}));
    // 137.4 points lie between two pixels of scale 2; the tile takes the nearer one.
    EXPECT_EQ(dock->tiles()[2]->frame(), (cg::Rect{137.5, 10, 48, 48}));
    EXPECT_EQ(dock->tiles()[0]->contentsScale(), 2);
    EXPECT_EQ(dock->separator()->frame(), (cg::Rect{124, 9, 1, 50}));
    // The glass keeps the exact length of 195.4; snapping to pixels applies to what sits on it.
    EXPECT_EQ(dock->glass()->layer()->bounds(), (cg::Rect{0, 0, 195.4, 68}));
    // Nothing of a new Dock moves into place.
    for (const auto& layer : {dock->tiles()[0], dock->tiles()[2], dock->separator(), dock->glass()->content()})
        EXPECT_TRUE(layer->animationKeys().empty());

    // 47.5 points at scale 1.5 are 71.25 pixels: the layer takes 71 of them, centred.
    show(47.5, 1.5);
    // The size is rounded in pixels and not in points, so it is the frame multiplied by the scale
    // that must come out whole.
    const auto tile = dock->tiles()[0]->frame();
    EXPECT_NEAR(tile.width() * 1.5, 71, 1e-9);
    EXPECT_NEAR(tile.minX() * 1.5, std::round(tile.minX() * 1.5), 1e-9);
    EXPECT_NEAR(tile.minY() * 1.5, std::round(tile.minY() * 1.5), 1e-9);
    // Half a pixel at scale 1.5 is 1/3 of a point, the furthest that rounding the origin can push
    // a tile off its exact centre.
    const DockFloorLayout fl(Side::bottom, 2, {1920, 1080}, 47.5);
    EXPECT_NEAR(tile.midX(), fl.tiles[0].midX() - fl.floor.minX(), 1 / 3.0); // centred to within a pixel
    EXPECT_NEAR(tile.midY(), fl.tiles[0].midY() - fl.floor.minY(), 1 / 3.0);
}

TEST_F(MiniatureDockTest, AppearanceChangesTheSeparatorAndRecipeButMovesNothing)
{
    make();
    dock->setAppearance(ns::Appearance::aqua());
    show();
    // Taken under the light appearance, to be compared after the switch to dark without another
    // show().
    const auto frames = std::vector{dock->tiles()[0]->frame(), dock->tiles()[2]->frame(), dock->separator()->frame()};
    const auto lightFilter = dock->glass()->backdrop()->filters().at(0);
    EXPECT_NEAR(red(*dock->separator()), 198.0 / 255, 1e-6);
    // The blend mode has to change together with the colour: the light separator darkens what lies
    // below it, the dark one lightens it.
    EXPECT_EQ(dock->separator()->compositingFilter(), ns::Any(std::string("plusD")));

    dock->setAppearance(ns::Appearance::darkAqua());
    EXPECT_NEAR(red(*dock->separator()), 65.0 / 255, 1e-6);
    EXPECT_EQ(dock->separator()->compositingFilter(), ns::Any(std::string("plusL")));
    EXPECT_EQ(frames, (std::vector{dock->tiles()[0]->frame(), dock->tiles()[2]->frame(), dock->separator()->frame()}));
    EXPECT_NE(dock->glass()->backdrop()->filters().at(0), lightFilter);
}

TEST_F(MiniatureDockTest, WithoutThePrivateGlassTheDockIsEmptyButReady)
{
    // Has to come before make(), because the glass is looked for while the dock is being built.
    objc::unregisterClass(PrivateCA::sdfLayerClass);
    make();
    EXPECT_FALSE(dock->glass());
    EXPECT_TRUE(dock->layer()->sublayers().empty());
    EXPECT_FALSE(dock->tiles()[0]->superlayer());
    show();
    // Without glass there is nothing to sit on, so the layout leaves the tile's frame untouched at
    // its empty default.
    EXPECT_EQ(dock->tiles()[0]->frame(), cg::Rect{});
    // A dock that cannot draw must not hold up whoever waits for it.
    EXPECT_TRUE(dock->isReady());
}

TEST_F(MiniatureDockTest, TrashIsDrawnOncePerPixelSizeAndSpace)
{
    make();
    // 96 pixels are a 48 point tile at scale 2.
    dock->loadTrash(96, cg::ColorSpace::sRGB());
    ASSERT_TRUE(dock->trash());
    const auto first = dock->trash()->image;
    EXPECT_EQ(first->width(), 96u);
    EXPECT_EQ(first->height(), 96u);
    // The same size and space must give back the very same image object; a change of either one
    // draws anew.
    dock->loadTrash(96, cg::ColorSpace::sRGB());
    EXPECT_EQ(dock->trash()->image, first);
    dock->loadTrash(96, cg::ColorSpace::named(cg::colorspacename::displayP3));
    EXPECT_NE(dock->trash()->image, first);
    dock->loadTrash(71, cg::ColorSpace::named(cg::colorspacename::displayP3));
    EXPECT_EQ(dock->trash()->image->width(), 71u);

    show();
    // The image is read again after show(), since the one before it was 71 pixels wide and in
    // another colour space.
    EXPECT_EQ(dock->tiles()[2]->contents(), ns::Any::of(dock->trash()->image));
}

TEST_F(MiniatureDockTest, AnUnreadableTrashLeavesItsTileEmptyAndTheDockNotReady)
{
    // Replaces the fixture's picture with a path that was never written.
    MiniatureDock::standInTrashPicture(ns::URL::fileURL(folder.file("missing.png"), false));
    make();
    show();
    dock->loadTrash(96, cg::ColorSpace::sRGB());
    EXPECT_FALSE(dock->trash());
    EXPECT_TRUE(dock->tiles()[2]->contents().isEmpty());
    EXPECT_FALSE(dock->isReady());
    dock->setShown(false, false);
    EXPECT_TRUE(dock->isReady()); // a hidden Dock waits for nothing
}

TEST_F(MiniatureDockTest, FadesInAWindowAndSwitchesAtOnceOutsideOne)
{
    make();
    // The dock has no window yet, so the request to animate is ignored and the end state applies
    // at once.
    dock->setShown(false, true);
    EXPECT_TRUE(dock->isHidden());
    EXPECT_EQ(dock->alphaValue(), 0);
    dock->setShown(true, true);
    EXPECT_FALSE(dock->isHidden());
    EXPECT_EQ(dock->alphaValue(), 1);

    auto window = makeWindow({0, 0, 400, 300});
    window->contentView()->addSubview(dock);
    window->orderFront();
    dock->setShown(false, true);
    EXPECT_FALSE(dock->isHidden()); // still fading
    const auto fade = dock->layer()->animation("opacity");
    ASSERT_TRUE(fade);
    EXPECT_NEAR(fade->duration(), 0.3, 1e-9);
    // Just past the 0.3 seconds of the fade. The loop then has to run, as hiding the view is left
    // to the end of the animation.
    clock.advance(0.31);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(dock->isHidden());

    // With reduced motion the dock appears at once even inside a window, though an animation is
    // asked for.
    DisplayOptions::standIn(DisplayOptions{.reduceMotion = true});
    dock->setShown(true, true);
    EXPECT_FALSE(dock->layer()->animation("opacity"));
    EXPECT_EQ(dock->alphaValue(), 1);
}

TEST_F(MiniatureDockTest, TakesNoMouseInput)
{
    make();
    // The tested point lies inside this frame, so an empty result comes from the view refusing the
    // mouse and not from a miss.
    dock->setFrame({0, 0, 200, 70});
    EXPECT_FALSE(dock->hitTest({10, 10}));
}

} // namespace
