/*
 * Drives the small preview of a launcher screen through its life: made for a screen, put in a
 * window, edited, flown in and retired. A canvas is laid out in the screen's own points and shrunk
 * into the preview box; on it lie the backdrop, the grid of cells, the page dots and the miniature
 * Dock. Layout starts once the view is in a window, and edits made before that are merely stored.
 * Screens, Dock preferences and the fixture's clock stand for the machine, and they have to be set
 * before the miniature is made.
 */
#include "Miniature/ViewMiniature.h"
#include "Miniature/DockFloorLayout.h"

#include "AppKit/Window.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/Context.h"
#include "ImageIO/ImageDestination.h"
#include "Cells/RelayoutMove.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Preferences.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"
#include "Platform/DisplayOptions.h"
#include "macos/AppKit/AppKitFixture.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace corvane;
using Side = LaunchpadLayout::DockSide;
using Content = LaunchpadCellsView::Content;

namespace {

// A dockHeight of 0 describes a screen on which no Dock shows, which sends the code to the Dock's
// preferences for its side. 74 is the band of a Dock with 48 point tiles: 68 for the floor and 6
// more.
ns::Screen::Description screenOf(cg::Size size, double dockHeight)
{
    ns::Screen::Description d;
    d.frame = cg::Rect(0, 0, size.width, size.height);
    d.dockHeight = dockHeight;
    d.safeAreaInsets = {};
    d.builtIn = false;
    return d;
}

void dockPreference(const char* key, std::optional<ns::Value> value)
{
    // A fatal assertion in a helper leaves just the helper. The test is marked as failed, but its
    // body goes on.
    ASSERT_TRUE(cf::Preferences::setAppValue(key, std::move(value), "com.apple.dock"));
}

std::string picturePath(const std::string& name)
{
    // Snapshots go to the build folder and not to the fixture's temporary one, so that they
    // outlast the test and can be looked at.
    const std::string folder = std::string(CORVANE_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

// Holds one miniature and its window for a test. Members are destroyed in reverse order, so the
// window and the view go before the folder with the app bundles they show.
class ViewMiniatureTest : public appkittest::AppKitTest {
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        // make() takes the first of these screens, so a test that needs another replaces the list
        // before calling it.
        ns::Screen::setScreens({screenOf({1920, 1080}, 74)});
    }
    void TearDown() override
    {
        // Tests that never call putInWindow() have no window to close.
        if (window)
            window->close();
        miniature.reset();
        window.reset();
        // Display options and screens hold for the whole process and would leak into the next
        // test.
        DisplayOptions::standIn(std::nullopt);
        ns::Screen::resetToDefault();
        AppKitTest::TearDown();
    }

    // Can be called again within one test; the earlier miniature is let go once the new one has
    // been made. The page is empty unless the test passes one.
    std::shared_ptr<ViewMiniature> make(ViewMiniature::Page page = {}, bool showsDock = true)
    {
        miniature = ViewMiniature::make(ns::Screen::screens().front(), std::move(page), false, showsDock, true,
                                        ns::URL::fileURL(folder.file("Settings.app"), true));
        return miniature;
    }
    // A window holding the miniature at its preview box's size.
    void putInWindow()
    {
        // The height follows from the aspect, so a test picks its box just by choosing the screen
        // and the Dock's side. 20 points are left around the view on each side.
        const double width = miniature->previewWidth();
        const double height = width / miniature->previewAspect();
        window = makeWindow({100, 100, width + 40, height + 40});
        miniature->setFrame({20, 20, width, height});
        window->contentView()->addSubview(miniature);
        window->orderFront();
        // The layout is forced here instead of waiting for a display pass, and the loop is then
        // drained so that work queued by it is done before the test looks.
        miniature->layoutSubtreeIfNeeded();
        miniature->layout();
        dispatch::mainLoop().runUntilIdle();
    }

    // A page of `count` small app bundles and three pages in all.
    ViewMiniature::Page appsPage(int count)
    {
        ViewMiniature::Page page;
        for (int i = 0; i < count; ++i) {
            const std::string name = "App " + std::to_string(i);
            const std::string app = folder.file(name + ".app");
            // The folder has to exist first, since an output stream creates the file but not its
            // parents.
            std::filesystem::create_directories(app + "/Contents");
            // The stream is a temporary, so the file is written out and closed at the end of this
            // statement, before the bundle's URL is used.
            std::ofstream(app + "/Contents/Info.plist")
                << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key><string>" << name
                << "</string></dict></plist>";
            page.contents.push_back(Content::app(ns::URL::fileURL(app, true), name));
        }
        page.count = 3;
        return page;
    }

    test::TempHome home;
    test::TempDir folder;
    std::shared_ptr<ViewMiniature> miniature;
    std::shared_ptr<ns::Window> window;
};

// The box is the scaled screen plus an 8 point strip on the Dock's side. For 1920 x 1080 at 363
// wide that is 204.1875 + 8 = 212.1875 high. With the Dock at the side the strip goes into the
// width: 167 + 8 = 175.
TEST_F(ViewMiniatureTest, PreviewBoxAndStageFollowTheScreenAndTheDocksSide)
{
    struct Case {
        const char* name;
        cg::Size screen;
        const char* orientation;
        double width, height;
        cg::Rect stage;
    };
    // The stage is the whole box measured in screen points. With a bottom Dock it grows downwards,
    // with one on the left its origin turns negative, and with one on the right it grows
    // rightwards from 0. A screen without size gives a square box and an empty stage, not a
    // division by zero.
    const std::vector<Case> cases = {
        {"wide screen, Dock at the bottom", {1920, 1080}, "bottom", 363, 212.1875, {0, 0, 1920, 1080 * 212.1875 / 204.1875}},
        {"tall screen, Dock on the left", {1080, 1920}, "left", 175, 1920.0 * 167 / 1080,
         {1080 - 175 * 1920 / (1920.0 * 167 / 1080), 0, 175 * 1920 / (1920.0 * 167 / 1080), 1920}},
        {"tall screen, Dock on the right", {1080, 1920}, "right", 175, 1920.0 * 167 / 1080,
         {0, 0, 175 * 1920 / (1920.0 * 167 / 1080), 1920}},
        {"tall screen, Dock at the bottom", {1080, 1920}, "bottom", 162, 1920.0 * 162 / 1080 + 8, {}},
        {"a screen without size", {0, 0}, "bottom", 363, 363, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The Dock hides on every screen, so its side comes from its preferences.
        ns::Screen::setScreens({screenOf(c.screen, 0)});
        dockPreference("orientation", ns::Value(c.orientation));
        // Made anew for each case, since the side is fixed when the miniature is made.
        make();
        EXPECT_EQ(miniature->previewWidth(), c.width) << c.name;
        EXPECT_NEAR(miniature->previewWidth() / miniature->previewAspect(), c.height, 0.3) << c.name;
        // The tall screen with a bottom Dock lists no stage and is skipped here. The screen
        // without size is let through, as its empty stage is the expected result.
        if (c.stage.width() > 0 || c.screen.width == 0) {
            const auto stage = ViewMiniature::stageBounds(miniature->dockSide(), c.screen, {c.width, c.height});
            EXPECT_NEAR(stage.minX(), c.stage.minX(), 1e-6) << c.name;
            EXPECT_NEAR(stage.width(), c.stage.width(), 1e-6) << c.name;
            EXPECT_NEAR(stage.height(), c.stage.height(), 1e-6) << c.name;
        }
    }
    EXPECT_NEAR(ViewMiniature::stageBounds(Side::bottom, {1920, 1080}, {363, 212.1875}).height(), 1122.31, 0.01);
    // 175 points at 1920 / 296.89 screen points each are 1131.74, which is 51.74 more than the
    // screen's 1080. The surplus lies to the left of the screen.
    EXPECT_NEAR(ViewMiniature::stageBounds(Side::left, {1080, 1920}, {175, 296.89}).minX(), -51.74, 0.01);
}

// Shows the two coordinate systems meeting in the canvas: its frame is the view's box, its bounds
// are the stage of 1920 x 1122.31. Children can therefore use the screen's real numbers.
TEST_F(ViewMiniatureTest, LaysTheLauncherOutInScreenPoints)
{
    make();
    putInWindow();
    ASSERT_TRUE(miniature->drawing());
    EXPECT_EQ(miniature->canvas()->frame(), miniature->bounds());
    EXPECT_NEAR(miniature->canvas()->bounds().height(), 1122.31, 0.01);
    // The grid covers the screen alone, while the backdrop also fills the strip below it.
    EXPECT_EQ(miniature->cells()->frame(), (cg::Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(miniature->backdrop()->frame(), miniature->canvas()->bounds());
    // The screen's own Dock band: 74 points at the bottom, and the floor sits 5 points above the edge.
    ASSERT_TRUE(miniature->gridLayout());
    EXPECT_EQ(miniature->gridLayout()->dockBand, 74);
    EXPECT_EQ(miniature->dock()->frame(), (cg::Rect{862, 1007, 195.4, 68}));
    // A page holds as many items as the grid has places.
    EXPECT_EQ(miniature->capacity(), miniature->gridLayout()->columns * miniature->gridLayout()->rows);
    // Default drawing: rasterised at the screen's scale.
    EXPECT_EQ(*miniature->drawing(), (ViewMiniature::Drawing{2, true}));
    EXPECT_TRUE(miniature->canvas()->layer()->shouldRasterize());
    EXPECT_EQ(miniature->canvas()->layer()->minificationFilter(), "trilinear");
    // 48 points at the screen's scale of 2.
    EXPECT_EQ(miniature->dock()->icons()->pixels(1), 96);
    // This machine has no desktop picture: the backdrop keeps its gradient, so nothing is settled.
    EXPECT_EQ(miniature->backdropSourceName(), "gradient");
    EXPECT_FALSE(miniature->isSettled());
    // Out of the window there is nothing left to wait for, so the miniature counts as settled even
    // with its gradient.
    miniature->removeFromSuperview();
    EXPECT_TRUE(miniature->isSettled());
}

TEST_F(ViewMiniatureTest, AScreenWithoutTheDockLeavesRoomForTheMiniatureOne)
{
    // The Dock shows on the first screen only; the second gets a band as thick as the
    // miniature Dock's floor for the Dock's tile size, on the preferred side.
    auto second = screenOf({1920, 1080}, 0);
    // A second screen needs its own identifier and a frame that starts where the first one ends.
    second.displayID = 2;
    second.frame = cg::Rect(1920, 0, 1920, 1080);
    ns::Screen::setScreens({screenOf({1920, 1080}, 74), second});
    dockPreference("tilesize", ns::Value(64));
    dockPreference("orientation", ns::Value("right"));
    const auto screens = ns::Screen::screens();
    const DockFloorLayout floor(Side::right, 2, {1920, 1080}, 64);
    // A tile of 64 gives 64 + 10 + 10 = 84 for the floor and 84 + 6 = 90 for the band.
    EXPECT_EQ(ViewMiniature::dockBandThickness(*screens[1]), floor.bandThickness());
    EXPECT_EQ(floor.bandThickness(), 90);
    const auto grid = ViewMiniature::gridLayout(*screens[1], true, false);
    EXPECT_EQ(grid.dockBand, 90);
    EXPECT_EQ(grid.dockSide, Side::right);
    // Without a Dock in the miniature no room is kept, whatever the preferences say.
    EXPECT_EQ(ViewMiniature::gridLayout(*screens[1], false, false).dockBand, 0);
    // The screen that shows the Dock keeps what it shows.
    EXPECT_EQ(ViewMiniature::dockBandThickness(*screens[0]), 74);
    // The preferences now ask for tiles of 64 on the right, yet neither value reaches a screen
    // with a Dock of its own.
    EXPECT_EQ(ViewMiniature::gridLayout(*screens[0], true, false).dockSide, Side::bottom);
}

TEST_F(ViewMiniatureTest, ColourSpaceComesFromTheWindowElseSRGB)
{
    // Compares the spaces by value and not by pointer.
    EXPECT_EQ(*ViewMiniature::colorSpace(nullptr), *cg::ColorSpace::sRGB());
    auto description = screenOf({1920, 1080}, 74);
    description.colorSpaceName = "kCGColorSpaceDisplayP3";
    // The colour space has to be part of the screen before the window opens on it, because the
    // window takes its space from there.
    ns::Screen::setScreens({description});
    make();
    putInWindow();
    const auto space = ViewMiniature::colorSpace(window.get());
    ASSERT_TRUE(space);
    EXPECT_EQ(*space, *window->colorSpace());
    EXPECT_EQ(space->name(), "kCGColorSpaceDisplayP3");
}

// The setting is a number from 0 to 1 that is split at 0.5. A value out of range is not clamped
// but dropped for the default: -1 would become 0 and draw as a view, yet the case expects
// rasterising.
TEST_F(ViewMiniatureTest, DrawingModeFollowsTheTunableAndFallsBackOnBadValues)
{
    struct Case {
        const char* name;
        std::optional<ns::Value> stored;
        bool rasterized;
    };
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, true},
        {"zero draws as a view", ns::Value(0), false},
        {"0.4 draws as a view", ns::Value(0.4), false},
        {"0.5 rasterises", ns::Value(0.5), true},
        {"above the bounds", ns::Value(3), true},
        {"below the bounds", ns::Value(-1), true},
        {"not a number", ns::Value("soon"), true},
    };
    make();
    putInWindow();
    // One miniature serves all cases. The setting is read again at each relayout, so no new view
    // is needed.
    for (const auto& c : cases) {
        auto defaults = ns::UserDefaults::standard();
        // Each case either overwrites or removes the stored value, so nothing of the case before
        // it remains.
        if (c.stored)
            defaults->set("corvane.previewDrawnAsView", *c.stored);
        else
            defaults->removeObject("corvane.previewDrawnAsView");
        miniature->relayout();
        ASSERT_TRUE(miniature->drawing()) << c.name;
        EXPECT_EQ(miniature->drawing()->rasterized, c.rasterized) << c.name;
        EXPECT_EQ(miniature->canvas()->layer()->shouldRasterize(), c.rasterized) << c.name;
        // As a view, pixels per screen point are the box's own: the window's scale shrunk by the stage.
        const double expected = c.rasterized ? 2 : 2 * 363 / 1920.0;
        EXPECT_NEAR(miniature->drawing()->scale, expected, 1e-9) << c.name;
    }
}

TEST_F(ViewMiniatureTest, HidingTheDockInAWindowFadesItAndMovesTheDots)
{
    make();
    putInWindow();
    // Taken before the edit, as the new frame is already in place when setDockShown() returns and
    // only the animation still shows the old one.
    const auto before = miniature->dots()->frame();
    miniature->setDockShown(false);
    EXPECT_FALSE(miniature->dockShown());
    const auto fade = miniature->dock()->layer()->animation("opacity");
    ASSERT_TRUE(fade);
    EXPECT_NEAR(fade->duration(), 0.3, 1e-9);
    // The grid gets the room at once, while the Dock itself is still fading.
    EXPECT_EQ(miniature->gridLayout()->dockBand, 0);
    EXPECT_NE(miniature->dots()->frame(), before);
    EXPECT_TRUE(miniature->dots()->layer()->animation(RelayoutMove::key));
    // The request to move is used up by the relayout that the edit caused; left standing, it would
    // animate a later, unrelated one.
    EXPECT_FALSE(miniature->movesNextShow());
    // Lets the 0.3 second fade run out. The Dock counts as gone only after its completion has run
    // on the main loop.
    clock.advance(0.31);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(miniature->isDockVisible());

    // The same edit again changes nothing.
    const auto layout = miniature->gridLayout();
    miniature->setDockShown(false);
    EXPECT_EQ(miniature->gridLayout(), layout);
}

TEST_F(ViewMiniatureTest, HidingTheDockFliesTheGridsCellsToTheirNewPlaces)
{
    // The page needs real items, since an empty grid would have no cells to move.
    make(appsPage(6));
    putInWindow();
    // Each flight gets a higher number, so a greater id proves that a new one began and not that
    // an old one is still there.
    const long before = miniature->cells()->currentFlight().id;
    miniature->setDockShown(false);
    // The armed relayout ran as a flight of its own over the cells.
    EXPECT_FALSE(miniature->cells()->relayoutArmed());
    EXPECT_GT(miniature->cells()->currentFlight().id, before);
    EXPECT_FALSE(miniature->cells()->currentFlight().boxes.empty());
}

TEST_F(ViewMiniatureTest, OutsideAWindowEditsAreOnlyStored)
{
    make();
    // Without a window there is no layout to change and nothing to fade, so the Dock is gone at
    // once.
    miniature->setDockShown(false);
    EXPECT_FALSE(miniature->dockShown());
    EXPECT_FALSE(miniature->movesNextShow());
    EXPECT_FALSE(miniature->gridLayout());
    EXPECT_FALSE(miniature->isDockVisible());
    putInWindow();
    // The stored edit takes effect with the first layout, and that layout places the dots without
    // a move.
    EXPECT_EQ(miniature->gridLayout()->dockBand, 0);
    EXPECT_FALSE(miniature->dots()->layer()->animation(RelayoutMove::key));
}

// Uses the dots' frame as a probe for layout: it is set to a place no layout would choose and
// stays there exactly as long as none runs.
TEST_F(ViewMiniatureTest, TheSamePageTwiceLaysOutOnce)
{
    make();
    putInWindow();
    // One app followed by an empty place, so the comparison of pages also meets an absent entry.
    const ViewMiniature::Contents contents = {Content::app(ns::URL::fileURL(folder.file("One.app"), true), "One"),
                                              std::nullopt};
    miniature->setPage(contents, 0, 3);
    EXPECT_EQ(miniature->shownPage().count, 3);
    // A relayout would put the dots back on their grip frame.
    const cg::Rect elsewhere{1, 2, 3, 4};
    miniature->dots()->setFrame(elsewhere);
    miniature->setPage(contents, 0, 3);
    EXPECT_EQ(miniature->dots()->frame(), elsewhere);
    // The contents and the count are the same; the changed second argument alone has to bring a
    // relayout.
    miniature->setPage(contents, 1, 3);
    EXPECT_NE(miniature->dots()->frame(), elsewhere);
}

// A grid fly-in the test ends by hand.
struct FakeFlight {
    bool flying = false;
    std::vector<std::function<void()>> ends;
    ViewMiniature::Flight flight()
    {
        return {[this](std::function<void()> done, double first, double second) {
                    // The two times the miniature passes on are checked at each start.
                    EXPECT_EQ(first, 0.45);
                    EXPECT_EQ(second, 0.25);
                    flying = true;
                    ends.push_back(std::move(done));
                },
                [this] { return flying; }, [] { return 0.8; }, [this] { flying = false; }};
    }
    // The flag drops before the completion runs, so code called from there already sees the grid
    // at rest. An index that was never started throws.
    void end(std::size_t i)
    {
        flying = false;
        ends.at(i)();
    }
};

TEST_F(ViewMiniatureTest, FlyInCompletesAtOnceWhenItCannotRun)
{
    FakeFlight fake;
    make();
    // Put in before the window, so that the first call too would reach the fake if it wrongly
    // started a flight.
    miniature->gridFlight = fake.flight();
    int done = 0;
    // A caller always gets its completion. Where no flight can start it runs inside the call, so
    // nobody is left waiting.
    miniature->flyIn([&] { ++done; }); // no window
    EXPECT_EQ(done, 1);
    putInWindow();
    DisplayOptions::standIn(DisplayOptions{.reduceMotion = true});
    miniature->flyIn([&] { ++done; });
    EXPECT_EQ(done, 2);
    DisplayOptions::standIn(std::nullopt);
    miniature->flyIn([&] { ++done; });
    EXPECT_EQ(done, 2);
    // While flying, the grid is raised above its siblings so that cells pass over them.
    EXPECT_EQ(miniature->cells()->layer()->zPosition(), 1);
    miniature->flyIn([&] { ++done; }); // while flying
    EXPECT_EQ(done, 3);
    // Four calls, one flight: those without a window, with reduced motion and during a running
    // flight are not counted.
    EXPECT_EQ(miniature->flights(), 1);
}

TEST_F(ViewMiniatureTest, OnlyTheLaterFlyInPutsTheGridBack)
{
    FakeFlight fake;
    make();
    putInWindow();
    miniature->gridFlight = fake.flight();
    int done = 0;
    miniature->flyIn([&] { ++done; });
    // Clearing the flag by hand lets the second call through, which would otherwise be refused as
    // in the test above.
    fake.flying = false; // the grid lets a new flight replace the running one
    miniature->flyIn([&] { ++done; });
    fake.flying = true;
    EXPECT_EQ(miniature->flights(), 2);
    // The first flight ends late. Its caller is told, but the grid stays raised, because lowering
    // it now would cut into the second flight.
    fake.end(0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(miniature->cells()->layer()->zPosition(), 1);
    fake.end(1);
    EXPECT_EQ(done, 2);
    // The latest flight is the one that lowers the grid.
    EXPECT_EQ(miniature->cells()->layer()->zPosition(), 0);
}

// The strip is fixed when the miniature is made, so a moved Dock does not resize the preview box.
// The Dock inside it does follow the preference.
TEST_F(ViewMiniatureTest, TheBoxKeepsItsStripWhileTheDockMoves)
{
    // A screen without a Dock is needed here, because one that shows a Dock keeps its own side
    // whatever the preference says.
    ns::Screen::setScreens({screenOf({1920, 1080}, 0)});
    dockPreference("orientation", ns::Value("bottom"));
    make();
    putInWindow();
    const double width = miniature->previewWidth();
    dockPreference("orientation", ns::Value("left"));
    miniature->relayout();
    EXPECT_EQ(miniature->dockSide(), Side::bottom);
    EXPECT_EQ(miniature->previewWidth(), width);
    EXPECT_NEAR(miniature->canvas()->bounds().height(), 1122.31, 0.01);
    // The floor of a Dock on the left: 5 points from the edge and 68 wide, while the canvas still
    // has its strip below.
    EXPECT_EQ(miniature->dock()->frame().minX(), 5);
    EXPECT_EQ(miniature->dock()->frame().width(), 68);
}

TEST_F(ViewMiniatureTest, IsOneImageToAccessibilityAndTakesNoClicks)
{
    make();
    EXPECT_TRUE(miniature->isAccessibilityElement());
    EXPECT_EQ(miniature->accessibilityRole(), "AXImage");
    EXPECT_EQ(miniature->accessibilityLabel(), "Preview of Corvane over your desktop picture");
    // No children are offered, so the cells inside are not read out one by one as if they could be
    // used.
    EXPECT_TRUE(miniature->accessibilityChildren().empty());
    // A frame around the tested point, so that the empty result means refusal and not a miss.
    miniature->setFrame({0, 0, 363, 212});
    EXPECT_FALSE(miniature->hitTest({10, 10}));
}

TEST_F(ViewMiniatureTest, RetiringLeavesTheWindowAndLetsThePicturesGo)
{
    FakeFlight fake;
    make();
    putInWindow();
    miniature->gridFlight = fake.flight();
    // An empty completion is allowed.
    miniature->flyIn({});
    miniature->retire();
    EXPECT_FALSE(miniature->superview());
    // The test never ends this flight itself, so the flag can have dropped only through the stop
    // callback that retire() calls.
    EXPECT_FALSE(fake.flying);
    EXPECT_EQ(miniature->cells()->layer()->zPosition(), 0);
    // No part of the cells is left to draw, which releases their pictures.
    EXPECT_EQ(miniature->cells()->parts(), LaunchpadCellsView::Parts{0});
    EXPECT_TRUE(miniature->isSettled());
}

// Runs the grid's own animation in place of the fake, so the completion comes by way of the clock
// and the main loop.
TEST_F(ViewMiniatureTest, TheGridsOwnFlyInLiftsItUntilItLands)
{
    make(appsPage(6));
    putInWindow();
    int done = 0;
    miniature->flyIn([&] { ++done; });
    EXPECT_TRUE(miniature->cells()->isFlying());
    EXPECT_EQ(miniature->cells()->layer()->zPosition(), 1);
    EXPECT_EQ(done, 0);
    // Read while the flight is on, so that the clock can be moved just past its end whatever its
    // length.
    const double flight = miniature->cells()->flightTime();
    EXPECT_GT(flight, 0);
    clock.advance(flight + 0.1);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(miniature->cells()->isFlying());
    EXPECT_EQ(miniature->cells()->layer()->zPosition(), 0);
}

// Draws two example screens to files for a person to look at. The test itself checks that the
// files can be written, not what is on them.
TEST_F(ViewMiniatureTest, PictureForReview)
{
    const ViewMiniature::Page page = appsPage(9);
    // The Dock's own trash picture is not on this system: a plain grey bin stands in.
    auto context = cg::Context::make(nullptr, 64, 64, 8, 256, cg::ColorSpace::sRGB(), 8194);
    context->setFillColor(cg::Color::srgb(0.75, 0.77, 0.8, 1));
    // The origin is at the bottom left: a body from y 4 to 54 and a wider lid from 52 to 58,
    // overlapping by 2 so that no seam shows.
    context->fill(cg::Rect{14, 4, 36, 50});
    context->fill(cg::Rect{8, 52, 48, 6});
    auto destination = cg::ImageDestination::make(ns::URL::fileURL(folder.file("trash.png"), false), "public.png");
    destination->addImage(context->makeImage());
    ASSERT_TRUE(destination->finalize());
    // Set before the first make(). This fixture does not take the picture back in its tear-down,
    // so the end of the test does.
    MiniatureDock::standInTrashPicture(ns::URL::fileURL(folder.file("trash.png"), false));
    struct Shot {
        const char* file;
        ns::Screen::Description screen;
        const char* orientation;
    };
    // A wide screen with its Dock at the bottom, and a tall one whose hidden Dock keeps to the left.
    for (const auto& shot : {Shot{"miniature-bottom-dock.png", screenOf({1920, 1080}, 74), "bottom"},
                             Shot{"miniature-left-dock.png", screenOf({1080, 1920}, 0), "left"}}) {
        ns::Screen::setScreens({shot.screen});
        dockPreference("orientation", ns::Value(shot.orientation));
        // From the second shot on, the window of the shot before is still open.
        if (window)
            window->close();
        make(page);
        putInWindow();
        // Icons arrive on the main loop, so the snapshot waits until none is outstanding, with a
        // limit in case one never comes.
        dispatch::mainLoop().runUntil([&] { return miniature->iconStats().waiting == 0; }, 10);
        dispatch::mainLoop().runUntilIdle();
        EXPECT_TRUE(window->writeSnapshotPNG(picturePath(shot.file)));
    }
    MiniatureDock::standInTrashPicture(std::nullopt);
}

} // namespace
