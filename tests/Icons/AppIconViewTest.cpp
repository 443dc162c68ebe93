/*
 * Puts an icon view into a real window and checks when it shows a plain picture and when a glass
 * layer takes over. Glass needs a window's backing scale, a width above zero, a glass style and an
 * icon services picture; when one of these is absent, the picture stays visible. The tests then
 * resize the view or move its window to another screen and compare glass pointers to see whether
 * it was rebuilt. Screens, style and icon services are process-wide, so the fixture resets them
 * around each test.
 */
#include "Icons/AppIconView.h"

#include "AppKit/AppKit.h"
#include "Dispatch/Dispatch.h"
#include "Dispatch/TestClock.h"
#include "ObjC/Runtime.h"
#include "Private/IconServices/IconServices.h"
#include "Private/SkyLight/IconAppearance.h"

#include "AppBundles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;

namespace {

// The first screen keeps the default description, which the tests rely on having scale 2. The
// second starts at x 1512 with scale 1, so moving a window to x 1700 changes its backing scale.
const std::vector<ns::Screen::Description> twoScreens = [] {
    ns::Screen::Description builtIn;
    ns::Screen::Description external;
    external.displayID = 2;
    external.frame = {1512, 0, 1920, 1080};
    external.backingScaleFactor = 1;
    external.localizedName = "External Display";
    external.safeAreaInsets = {};
    external.dockHeight = 0;
    external.builtIn = false;
    external.colorSpaceName = "kCGColorSpaceSRGB";
    return std::vector<ns::Screen::Description>{builtIn, external};
}();

// A clean application and screen set, the tinted glass style, and one app bundle.
class AppIconViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because it also clears the icon appearance, which the next line
        // sets to a glass style.
        reset();
        skylight::setCurrentIconAppearance({7, false, std::array<double, 4>{0.2, 0.5, 0.9, 1}});
        app = apps.make("Corvane Settings");
        window = ns::Window::make(cg::Rect{100, 100, 400, 300}, ns::windowstyle::titled);
        // The fixture's shared pointer owns the window, so closing it in TearDown must not release
        // it as well.
        window->setReleasedWhenClosed(false);
    }
    void TearDown() override
    {
        window->close();
        window.reset();
        objc::unhideAll();
        reset();
    }
    static void reset()
    {
        ns::Application::shared()->resetForTesting();
        ns::Screen::resetToDefault();
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
        // Runs last, so that work still queued on the main loop is served here and not during the
        // next test.
        dispatch::mainLoop().runUntilIdle();
    }

    // The glass layers hanging in the view's own layer.
    static long glassLayersIn(const AppIconView& view, const std::shared_ptr<IconGlass>& glass)
    {
        const auto& subs = view.layer()->sublayers();
        return std::count(subs.begin(), subs.end(), glass ? glass->layer() : nullptr);
    }
    static long maskPixels(const IconGlass& glass)
    {
        // The width is in pixels, not points: 64 points at scale 2 give 128. A mask without
        // contents counts as 0, so a comparison fails without a null access.
        const auto image = glass.mask()->contentsImage();
        return image ? long(image->width()) : 0;
    }

    test::TempHome home;
    dispatch::TestClock clock;
    test::AppBundles apps;
    ns::URL app;
    std::shared_ptr<ns::Window> window;
};

} // namespace

TEST_F(AppIconViewTest, ThePictureFillsTheViewAndTheViewIsNoAccessibilityElement)
{
    const auto image = ns::Image::make({32, 32});
    const auto view = AppIconView::make(app, image, {0, 0, 64, 64});
    EXPECT_EQ(view->url(), app);
    EXPECT_TRUE(view->wantsLayer());
    EXPECT_FALSE(view->isAccessibilityElement());
    ASSERT_TRUE(view->picture());
    EXPECT_EQ(view->picture()->superview(), view);
    EXPECT_EQ(view->picture()->frame(), (cg::Rect{0, 0, 64, 64}));
    EXPECT_EQ(view->picture()->image(), image);
    EXPECT_EQ(view->picture()->imageScaling(), ns::ImageScaling::proportionallyUpOrDown);
    EXPECT_EQ(view->picture()->autoresizingMask(), ns::autoresizing::widthSizable | ns::autoresizing::heightSizable);
    // Outside a window there is no backing scale to make glass for.
    EXPECT_FALSE(view->glass());
    EXPECT_FALSE(view->picture()->isHidden());
}

TEST_F(AppIconViewTest, AZeroWidthViewShowsOnlyThePictureUntilItHasAWidthInAWindow)
{
    const auto view = AppIconView::make(app, ns::Image::make({32, 32}), {0, 0, 0, 0});
    window->contentView()->addSubview(view);
    window->orderFront();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(view->glass());
    EXPECT_FALSE(view->picture()->isHidden());

    // The glass is expected straight after the resize, with no turn of the main loop in between.
    // Its mask is 128 pixels wide, from 64 points at the window's scale of 2.
    view->setFrameSize({64, 64});
    ASSERT_TRUE(view->glass());
    EXPECT_TRUE(view->picture()->isHidden());
    EXPECT_EQ(glassLayersIn(*view, view->glass()), 1);
    EXPECT_EQ(view->layer()->sublayers().back(), view->glass()->layer());
    EXPECT_EQ(maskPixels(*view->glass()), 128);
    EXPECT_EQ(view->picture()->frame(), (cg::Rect{0, 0, 64, 64}));
}

TEST_F(AppIconViewTest, GlassIsRebuiltOnlyWhenTheScaleOrTheWidthChanges)
{
    ns::Screen::setScreens(twoScreens);
    // No picture is given here, so the glass has to come from the application's URL alone.
    const auto view = AppIconView::make(app, nullptr, {10, 10, 64, 64});
    window->contentView()->addSubview(view);
    window->orderFront();
    dispatch::mainLoop().runUntilIdle();
    const auto first = view->glass();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->recipe()->state().scale, 2);

    // Laying out again at the same scale and width keeps the glass.
    view->setNeedsLayout(true);
    view->layoutSubtreeIfNeeded();
    // Only the height changes, from 64 to 80. The width and the scale decide whether glass is
    // rebuilt, so the same object must remain.
    view->setFrameSize({64, 80});
    view->viewDidChangeBackingProperties();
    EXPECT_EQ(view->glass(), first);

    // Another display with another scale: rebuilt once.
    window->setFrameOrigin({1700, 200});
    dispatch::mainLoop().runUntilIdle();
    ASSERT_EQ(window->backingScaleFactor(), 1);
    const auto second = view->glass();
    ASSERT_TRUE(second);
    // The test still holds the first glass, so the new one cannot reuse its address and the
    // pointer comparison is reliable.
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->layer()->superlayer());
    EXPECT_EQ(second->recipe()->state().scale, 1);
    EXPECT_EQ(maskPixels(*second), 64);
    view->setNeedsLayout(true);
    view->layoutSubtreeIfNeeded();
    EXPECT_EQ(view->glass(), second);

    // Wider: the old glass layer leaves before the new one comes.
    view->setFrameSize({128, 128});
    const auto third = view->glass();
    ASSERT_TRUE(third);
    EXPECT_NE(third, second);
    EXPECT_EQ(glassLayersIn(*view, second), 0);
    EXPECT_EQ(glassLayersIn(*view, third), 1);
    EXPECT_EQ(maskPixels(*third), 128);
    EXPECT_TRUE(view->picture()->isHidden());

    // Leaving the window keeps the glass.
    view->removeFromSuperview();
    EXPECT_EQ(view->glass(), third);
}

TEST_F(AppIconViewTest, WithoutGlassThePictureStaysVisible)
{
    struct Case {
        const char* what;
        std::function<void()> breakGlass;
    };
    const std::vector<Case> cases = {
        {"no backdrop layer class", [] { objc::unregisterClass("CABackdropLayer"); }},
        {"a style without a glass look", [] { skylight::setCurrentIconAppearance({1, false, std::nullopt}); }},
        {"no icon services picture", [] {
             // Reads the current switches and changes one, so the others keep their values.
             auto s = iconservices::switches();
             s.squareOutput = false;
             iconservices::setSwitches(s);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakGlass();
        const auto view = AppIconView::make(app, ns::Image::make({32, 32}), {0, 0, 64, 64});
        window->contentView()->addSubview(view);
        dispatch::mainLoop().runUntilIdle();
        EXPECT_FALSE(view->glass());
        EXPECT_FALSE(view->picture()->isHidden());
        // A new width and a backing change are both moments at which the view could make glass, so
        // each must leave the picture visible.
        view->setFrameSize({96, 96});
        view->viewDidChangeBackingProperties();
        EXPECT_FALSE(view->glass());
        EXPECT_FALSE(view->picture()->isHidden());
        view->removeFromSuperview();
        // The cases share one fixture, so each is undone before the next. A class left
        // unregistered would otherwise keep glass away in later cases and hide what they check.
        objc::unhideAll();
        skylight::setCurrentIconAppearance({7, false, std::array<double, 4>{0.2, 0.5, 0.9, 1}});
        iconservices::resetForTesting();
    }
}
