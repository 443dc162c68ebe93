/*
 * Puts one DesktopBackdropView in a 200 x 100 window and checks what it shows when the desktop,
 * the appearance, the blur or the dimming changes. A test sets the workspace's picture and calls
 * show(); the load works in the background and lands on the main queue, so nothing lands until
 * until() runs the main loop. Desktop records are cached, so a test that changes the picture
 * midway calls dp::invalidate() before it shows again. The last two tests drive PicturesAhead,
 * which keeps such views by display number.
 */
#include "BackdropTestSupport.h"

#include "AppKit/Appearance.h"
#include "AppKit/Color.h"
#include "Backdrop/PicturesAhead.h"
#include "Platform/DisplayOptions.h"
#include "Private/Resolver/Resolver.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

using namespace backdroptest;
using corvane::DesktopBackdropView;
using corvane::DisplayOptions;
using corvane::PicturesAhead;
using Source = DesktopBackdropView::Source;

namespace {

// Keeps the view inside a window that is ordered front, since the look's cross-fade needs a
// visible window. Tests read `changes` before and after a step to tell a real re-show from one
// that was skipped.
class BackdropView : public BackdropTest {
protected:
    void SetUp() override
    {
        BackdropTest::SetUp();
        window = makeWindow({0, 0, 200, 100});
        view = DesktopBackdropView::make({0, 0, 200, 100});
        view->onChange = [this] { ++changes; };
        window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront();
    }

    void TearDown() override
    {
        DisplayOptions::standIn(std::nullopt);
        BackdropTest::TearDown();
    }

    void show(cg::Point offset = {0, 0}) { view->show(screen, false, {200, 100}, offset, 2); }

    // Shows the desktop picture and waits for it to land.
    void showLanded()
    {
        // A failed ASSERT leaves this helper but not the test that called it, so after a timeout
        // the test is marked failed and its remaining lines still run.
        show();
        ASSERT_TRUE(until([&] { return view->source() == Source::wallpaper; }));
    }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<DesktopBackdropView> view;
    int changes = 0;
};

} // namespace

TEST_F(BackdropView, APictureLandsThenEqualShowsChangeNothing)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    show();
    // The load runs: the gradient stands in.
    EXPECT_EQ(view->source(), Source::gradient);
    ASSERT_TRUE(view->gradient());
    // The gradient checks above cannot race with the load: its result arrives on the main queue,
    // which first runs here.
    ASSERT_TRUE(until([&] { return view->source() == Source::wallpaper; }));
    EXPECT_FALSE(view->gradient());
    EXPECT_EQ(view->picture()->frame(), cg::Rect(0, 0, 200, 100));
    EXPECT_TRUE(view->picture()->contentsSurface());
    EXPECT_TRUE(view->picture()->shouldRasterize());
    EXPECT_DOUBLE_EQ(view->picture()->rasterizationScale(), 1);
    // The variant has three fields split by bars: appearance, desktop options, and blur or sharp.
    // No options were set, so the middle one is empty.
    EXPECT_EQ(view->shown()->variant, "light||blur");
    EXPECT_TRUE(view->coversOpaquely());

    // Landing has already raised the counter, so the test compares with its value now. An equal
    // show must neither report a change nor replace the contents.
    const int before = changes;
    const auto contents = view->picture()->contents();
    show();
    EXPECT_EQ(changes, before);
    EXPECT_EQ(view->picture()->contents(), contents);
    // Another offset shows again.
    show({10, 0});
    EXPECT_EQ(changes, before + 1);
    // The offset moves the picture's origin and leaves its size alone: {10, 0} turns the frame 0,
    // 0, 200, 100 into 10, 0, 200, 100.
    EXPECT_EQ(view->picture()->frame(), cg::Rect(10, 0, 200, 100));
}

TEST_F(BackdropView, BlursIsStoredBeforeAShowAndReshowsAfter)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    view->setBlurs(false);
    // With no show to repeat, setBlurs() just keeps the value: nothing is shown and onChange stays
    // silent. The first show then picks it up, as the sharp variant below proves.
    EXPECT_FALSE(view->shown());
    EXPECT_EQ(changes, 0);
    showLanded();
    EXPECT_EQ(view->shown()->variant, "light||sharp");
    EXPECT_TRUE(view->picture()->filters().empty());
    EXPECT_FALSE(view->picture()->shouldRasterize());
    view->setBlurs(true);
    // No main loop turn comes between the call and this check, so the re-show happens inside
    // setBlurs() itself.
    EXPECT_EQ(view->shown()->variant, "light||blur");
    // The blurred look cross-fades in on a visible window.
    EXPECT_TRUE(view->layer()->animation("corvane.wallpaperLook"));
}

TEST_F(BackdropView, TheVariantListsTheOptionsInOrder)
{
    ns::DesktopImageOptions options;
    options.scaling = 3;
    options.allowClipping = true;
    desktopPicture(pictureFile("Pictures/one.png"), options);
    ns::Application::shared()->setAppearance(ns::Appearance::darkAqua());
    show();
    // Clipping comes before scaling although the test sets scaling first, and true is written as
    // 1. A stable order matters because equal options must give equal variants. The variant is
    // known before the picture has landed.
    EXPECT_EQ(view->shown()->variant,
              "dark|NSWorkspaceDesktopImageAllowClippingKey=1,NSWorkspaceDesktopImageScalingKey=3|blur");
}

TEST_F(BackdropView, AProtectedPictureShowsTheLiveLayerOrTheGradient)
{
    desktopPicture(pictureFile("Documents/private.png"));
    show();
    // The file exists and is a good PNG, so it is the Documents folder, not a failed load, that
    // selects the live layer. The answer comes at once, without a turn of the main loop.
    EXPECT_EQ(view->source(), Source::live);
    ASSERT_TRUE(view->live());
    EXPECT_EQ(view->live()->frame(), cg::Rect(0, 0, 200, 100));
    EXPECT_FALSE(view->coversOpaquely());
    // Nothing was decoded: no picture load for the protected file ever ran.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(view->picture()->contents().isEmpty());
}

TEST_F(BackdropView, APendingLoadKeepsTheOldPictureThenCrossFades)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    showLanded();
    const auto old = view->picture()->contents();
    // Another picture: its load runs while the old one stays up.
    desktopPicture(pictureFile("Pictures/two.png", 80, 40));
    // Without this the cached record would still name one.png, and the show below would have no
    // new picture to load.
    dp::invalidate();
    view->show(screen, true, {200, 100}, {0, 0}, 2);
    EXPECT_EQ(view->picture()->contents(), old);
    EXPECT_EQ(view->source(), Source::wallpaper);
    // Waiting for the wallpaper source would end at once, because the old picture already counts
    // as one. Only a change of contents tells that the second load has landed.
    ASSERT_TRUE(until([&] { return !(view->picture()->contents() == old); }));
    EXPECT_TRUE(view->layer()->animation("corvane.wallpaperLook"));
}

TEST_F(BackdropView, UnderReduceMotionTheNewPictureSwitchesWithoutAFade)
{
    // The first flag is the one that stands for Reduce Motion here; the other three stay off.
    DisplayOptions::standIn(DisplayOptions{true, false, false, false});
    desktopPicture(pictureFile("Pictures/one.png"));
    showLanded();
    EXPECT_FALSE(view->layer()->animation("corvane.wallpaperLook"));
}

TEST_F(BackdropView, ALateLoadAfterAURLChangeIsIgnored)
{
    const auto slow = pictureFile("Pictures/one.png");
    desktopPicture(slow);
    show();
    // Before the first load ends the screen's picture changes to a protected one.
    desktopPicture(pictureFile("Documents/two.png"));
    dp::invalidate();
    view->show(screen, true, {200, 100}, {0, 0}, 2);
    ASSERT_EQ(view->source(), Source::live);
    // Counted after the live layer is up, so from here on just the late load could raise it.
    const int before = changes;
    // Join the first load (a blurred 200 x 100 show at scale 2 asks for 50 x 25 pixels): this
    // action runs after the view's, whose re-show must not happen.
    int ready = 0;
    // The address, gravity and size must match the view's own request, or this would start a
    // separate load and prove nothing about the first. The 50 x 25 is an eighth of the view's 400
    // x 200 pixels in each direction.
    dp::picture(slow, "resizeAspectFill", 50, 25, [&] { ++ready; });
    ASSERT_TRUE(until([&] { return ready == 1; }));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(view->source(), Source::live);
    EXPECT_EQ(changes, before);
}

TEST_F(BackdropView, DimmingBeforeTheFirstShowAddsTheLayerWithThePicture)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    view->setDimmed(true, false);
    // As with the blur, dimming asked for before the first show is only remembered; there is no
    // picture yet for a dimming layer to copy.
    EXPECT_FALSE(view->dimming());
    EXPECT_EQ(changes, 0);
    showLanded();
    ASSERT_TRUE(view->dimming());
    EXPECT_EQ(view->dimming()->opacity(), 0.5f);
    // The dimming layer is a second copy of the picture with extra filters, laid on top at half
    // opacity, so it has to carry the same contents as the picture below.
    EXPECT_EQ(view->dimming()->contents(), view->picture()->contents());
    EXPECT_GT(view->dimming()->filters().size(), view->picture()->filters().size());
    EXPECT_EQ(view->layer()->sublayers().back(), view->dimming());
}

TEST_F(BackdropView, AnUndimInterruptedByADimKeepsItsLayerAndStartsFromThePresentedOpacity)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    showLanded();
    view->setDimmed(true, true);
    const auto layer = view->dimming();
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->animation("corvane.backgroundDim"));
    clock.advance(1);
    view->setDimmed(false, true);
    clock.advance(0.05);
    // The presentation layer gives the opacity on screen in mid-spring, between the dimmed 0.5 and
    // 0. The new dim has to start from this value, or the picture would jump.
    const float midway = layer->presentation()->opacity();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 0.5f);
    view->setDimmed(true, true);
    EXPECT_EQ(view->dimming(), layer);
    auto spring = std::dynamic_pointer_cast<ca::SpringAnimation>(layer->animation("corvane.backgroundDim"));
    ASSERT_TRUE(spring);
    // So tight a tolerance works because the clock is not advanced between reading `midway` and
    // dimming again.
    EXPECT_NEAR(*spring->fromValue().number(), midway, 1e-6);
    // The undim's completion comes and finds the view dimmed again: the layer stays.
    clock.advance(2);
    // The completion must look at the view's current state before it removes the layer. If it
    // removed the layer blindly, the interrupted undim would take away the one now in use.
    EXPECT_EQ(view->dimming(), layer);
    EXPECT_EQ(layer->opacity(), 0.5f);
    // A plain undim removes it when its spring ends.
    view->setDimmed(false, true);
    clock.advance(2);
    EXPECT_FALSE(view->dimming());
}

TEST_F(BackdropView, AnAppearanceChangeWithNothingShownInvalidatesNothing)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    // Fills the cache, so the same call after the appearance change works as a probe: it raises
    // the read count just when the record was dropped.
    dp::desktop(*screen, false);
    const int reads = dp::desktopReads();
    view->viewDidChangeEffectiveAppearance();
    dp::desktop(*screen, false);
    EXPECT_EQ(dp::desktopReads(), reads);
    show();
    view->viewDidChangeEffectiveAppearance();
    dp::desktop(*screen, false);
    // The show() was served from the cache. The appearance change then dropped the record, and the
    // view's re-show and the probe together cost one read.
    EXPECT_EQ(dp::desktopReads(), reads + 1);
}

TEST_F(BackdropView, CoversOpaquelyRules)
{
    // A centred opaque picture without a fill colour leaves edges uncovered.
    ns::DesktopImageOptions centred;
    // Scaling 2 maps to the "center" gravity, which does not stretch the 64 x 48 picture over the
    // 200 x 100 view.
    centred.scaling = 2;
    desktopPicture(pictureFile("Pictures/one.png"), centred);
    showLanded();
    EXPECT_EQ(view->picture()->contentsGravity(), "center");
    EXPECT_FALSE(view->coversOpaquely());
    // With an opaque fill colour it covers.
    centred.fillColor = ns::Color::srgb(0.1, 0.2, 0.3, 1);
    desktopPicture(pictureFile("Pictures/one.png"), centred);
    dp::invalidate();
    view->show(screen, true, {200, 100}, {0, 0}, 2);
    // The source is already the wallpaper from the step before, so the wait watches the fill
    // colour, which arrives with the new look.
    EXPECT_TRUE(until([&] { return view->picture()->backgroundColor() != nullptr; }));
    EXPECT_TRUE(view->coversOpaquely());
    // A picture with alpha filling the view does not.
    desktopPicture(pictureFile("Pictures/alpha.png", 64, 48, true));
    dp::invalidate();
    view->show(screen, true, {200, 100}, {0, 0}, 2);
    // The colour of the previous step has to be gone as well; the source alone would be true
    // before the alpha picture lands.
    ASSERT_TRUE(until([&] { return view->picture()->backgroundColor() == nullptr && view->source() == Source::wallpaper; }));
    EXPECT_FALSE(view->coversOpaquely());
    // The gradient covers when it fills the bounds; hidden views never do.
    dp::resetForTesting();
    // With the workspace's picture cleared too, there is nothing to load and the view falls back
    // to the gradient.
    ns::Workspace::shared()->resetForTesting();
    view->show(screen, true, {200, 100}, {0, 0}, 2);
    EXPECT_EQ(view->source(), Source::gradient);
    EXPECT_TRUE(view->coversOpaquely());
    view->setHidden(true);
    EXPECT_FALSE(view->coversOpaquely());
}

TEST_F(BackdropView, RendersThePictureAndItsDimForAPersonToLookAt)
{
    // At 400 x 200 the picture matches the view's 200 x 100 points at scale 2. The test checks
    // that the PNG is written, not how it looks.
    desktopPicture(pictureFile("Pictures/one.png", 400, 200));
    showLanded();
    view->setDimmed(true, false);
    ca::Transaction::flush();
    ASSERT_TRUE(ca::Renderer::writePNG(view->layer(), std::string(CORVANE_BINARY_DIR) + "/pictures/backdrop-dimmed.png", 2));
}

TEST_F(BackdropView, PicturesAheadKeepsOneViewPerDisplay)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    PicturesAhead ahead;
    ahead.letGo();  // nothing to do
    ahead.prepare(screen, true);
    ASSERT_EQ(ahead.views().size(), 1u);
    const auto first = ahead.views().begin()->second;
    ahead.prepare(screen, true);
    // Preparing the same display again must reuse its view, which keeps a picture that has already
    // landed.
    EXPECT_EQ(ahead.views().begin()->second, first);
    EXPECT_EQ(first->lastShow()->size, screen->frame().size);

    // A second display, then the launcher's own display excepted.
    auto descriptions = std::vector<ns::Screen::Description>{ns::Screen::Description{}, ns::Screen::Description{}};
    descriptions[1].displayID = 2;
    descriptions[1].frame = {1512, 0, 1920, 1080};
    descriptions[1].builtIn = false;
    ns::Screen::setScreens(descriptions);
    // Display 1 is the exception here, so its earlier view is dropped and display 2 gets one.
    // `first` still holds the dropped view, which lets the test see that it was told to let go of
    // its picture.
    ahead.prepare(ns::Screen::screens(), std::uint32_t{1}, true);
    EXPECT_EQ(ahead.views().size(), 1u);
    EXPECT_EQ(ahead.views().count(2), 1u);
    EXPECT_FALSE(first->shown());
    // Unplugged: its view goes too.
    ns::Screen::setScreens({ns::Screen::Description{}});
    // No display is excepted now, so display 1 gets a view again while the one for display 2 goes,
    // leaving a single source.
    ahead.prepare(ns::Screen::screens(), std::nullopt, false);
    EXPECT_EQ(ahead.views().count(2), 0u);
    EXPECT_EQ(ahead.sources().size(), 1u);
    ahead.letGo();
    EXPECT_TRUE(ahead.views().empty());
}

TEST_F(BackdropView, AChangedBlursReshowsAPreparedView)
{
    desktopPicture(pictureFile("Pictures/one.png"));
    PicturesAhead ahead;
    ahead.prepare(screen, true);
    const auto prepared = ahead.views().begin()->second;
    ASSERT_TRUE(until([&] { return prepared->source() == Source::wallpaper; }));
    ahead.prepare(screen, false);
    // The second argument of prepare() is the blur. Changing it re-shows the view already kept,
    // before the call returns.
    EXPECT_TRUE(prepared->shown()->variant.ends_with("|sharp"));
}
