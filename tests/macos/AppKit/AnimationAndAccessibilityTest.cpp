// Animation groups and animators, caching display, display links, accessibility elements,
// contextual menus and the key-view loop.

#include "AppKitFixture.h"

#include "CoreGraphics/Context.h"
#include "Foundation/NotificationCenter.h"
#include "QuartzCore/DisplayLink.h"

using namespace appkittest;

namespace {

// Time moves only when the test advances the fixture's clock, so the state halfway through the
// animation can be checked without waiting.
TEST_F(AppKitTest, AnimatorChangesAnimateWithTheGroupAndItsCompletionRunsOnTheClock) {
    auto w = makeWindow();
    auto v = std::make_shared<ns::View>(cg::Rect(0, 0, 50, 50));
    w->contentView()->addSubview(v);
    int completions = 0;
    ns::AnimationContext::runAnimationGroup(
        [&](ns::AnimationContext& context) {
            context.setDuration(0.5);
            v->animator().setAlphaValue(0);
            v->setFrameOrigin({10, 10});  // not through the animator: no animation
        },
        [&] { ++completions; });
    auto layer = v->layer();
    // The layer's own value jumps to the target at once; the running value is seen only in the
    // presentation layer, checked further down.
    EXPECT_FLOAT_EQ(layer->opacity(), 0);
    // Opacity is the sole key, which also proves that the direct change of origin added no
    // animation.
    ASSERT_EQ(layer->animationKeys(), (std::vector<std::string>{"opacity"}));
    EXPECT_DOUBLE_EQ(layer->animation("opacity")->duration(), 0.5);
    clock.advance(0.25);
    EXPECT_EQ(completions, 0);
    EXPECT_GT(layer->presentation()->opacity(), 0.0f);
    // Brings the total to 0.75 seconds, past the 0.5 second duration. The main loop is then
    // drained before the completion is counted, and it must have run exactly once.
    clock.advance(0.5);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(completions, 1);

    // A group that allows implicit animation animates plain changes too.
    ns::AnimationContext::runAnimationGroup([&](ns::AnimationContext& context) {
        context.setAllowsImplicitAnimation(true);
        // Set on the view itself and not through the animator; the opacity animation expected
        // below comes from the group allowing implicit ones.
        v->setAlphaValue(1);
    });
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"opacity"}));
}

TEST_F(AppKitTest, CachingDisplayDrawsARectangleOfTheTreeAtTheWindowScale) {
    // Paints only the left half of its bounds and leaves the rest clear, so a picture of part of
    // the view shows which part was taken.
    class Half : public ns::View {
    public:
        using ns::View::View;
        void draw(const cg::Rect&) override {
            auto& cg = ns::GraphicsContext::current()->cgContext();
            cg.setFillColor(cg::Color::srgb(0, 0, 1));
            cg.fill(cg::Rect(0, 0, bounds().width() / 2, bounds().height()));
        }
    };
    auto w = makeWindow();
    auto v = std::make_shared<Half>(cg::Rect(0, 0, 100, 50));
    w->contentView()->addSubview(v);
    auto rep = v->bitmapImageRepForCachingDisplay(cg::Rect(25, 0, 50, 50));
    ASSERT_NE(rep, nullptr);
    // 50 points become 100 pixels: the window's scale here is 2.
    EXPECT_EQ(rep->pixelsWide(), 100u);
    v->cacheDisplay(cg::Rect(25, 0, 50, 50), *rep);
    auto image = rep->cgImage();
    // Pixel 10 is 5 points into the rectangle, so point 30 of the view and left of the edge at 50.
    // Pixel 90 is point 70, where alpha must be 0.
    EXPECT_FLOAT_EQ(image->pixel(10, 50).value()[2], 1);  // points 25...50 are blue
    EXPECT_FLOAT_EQ(image->pixel(90, 50).value()[3], 0);  // 50...75 are not
}

TEST_F(AppKitTest, AScreensDisplayLinkTicksAtItsRefreshRate) {
    auto screen = ns::Screen::main();
    int frames = 0;
    auto link = screen->displayLink([&](ca::DisplayLink&) { ++frames; });
    EXPECT_DOUBLE_EQ(link->maximumFramesPerSecond(), 120);
    link->add();
    clock.advance(0.1);
    // 120 frames per second over 0.1 seconds is 12 ticks; one more or less is accepted at the ends
    // of the interval.
    EXPECT_GE(frames, 11);
    EXPECT_LE(frames, 13);
    // The callback refers to the local `frames`, so the link is stopped before that goes out of
    // scope.
    link->invalidate();
}

TEST_F(AppKitTest, AccessibilityElementsPlaceTheirFramesThroughTheirParents) {
    // Borderless, so the content view starts at the window's own origin and no title bar enters
    // the sums below.
    auto w = makeWindow({100, 100, 400, 300}, ns::windowstyle::borderless);
    auto grid = std::make_shared<ns::View>(cg::Rect(10, 20, 200, 100));
    w->contentView()->addSubview(grid);
    grid->setAccessibilityElement(true);
    grid->setAccessibilityRole(ns::accessibilityrole::grid);
    auto cell = ns::AccessibilityElement::make(ns::accessibilityrole::button, cg::Rect(5, 5, 30, 30), "Mail", grid);
    EXPECT_EQ(cell->className(), "NSAccessibilityElement");
    // Window origin, grid origin and the cell's offset add up: 100 + 10 + 5 = 115 and 100 + 20 + 5
    // = 125.
    EXPECT_EQ(cell->accessibilityFrame(), cg::Rect(115, 125, 30, 30));
    grid->setAccessibilityChildren(std::vector<std::shared_ptr<objc::Object>>{cell});
    EXPECT_EQ(grid->accessibilityChildren().size(), 1u);
    EXPECT_EQ(cell->parent(), grid);
    // Without explicit children a view lists its element subviews, looking through plain ones.
    auto plain = std::make_shared<ns::View>(cg::Rect(0, 0, 10, 10));
    auto label = std::make_shared<ns::View>(cg::Rect(0, 0, 10, 10));
    label->setAccessibilityElement(true);
    w->contentView()->addSubview(plain);
    plain->addSubview(label);
    auto children = w->contentView()->accessibilityChildren();
    // The label stands in for `plain`, which is no element itself, and the order follows that of
    // the subviews.
    EXPECT_EQ(children, (std::vector<std::shared_ptr<objc::Object>>{grid, label}));
    // Hit testing by screen point finds the grid (its inner plain views would answer it too).
    auto inner = std::make_shared<ns::View>(cg::Rect(0, 0, 50, 50));
    grid->addSubview(inner);
    // Screen point (130, 140) is (30, 40) in the window and (20, 20) in the grid. That lies in
    // `inner`, which is no element, and also within the cell's frame, yet the grid is the answer.
    EXPECT_EQ(w->contentView()->accessibilityHitTest({130, 140}), grid);
    // Screen point (5, 5) lies outside the window, which starts at (100, 100), so nothing is hit.
    EXPECT_EQ(w->contentView()->accessibilityHitTest({5, 5}), nullptr);
}

TEST_F(AppKitTest, ARightClickShowsTheViewsContextualMenu) {
    // The last pop-up is remembered across tests; clearing it means the one found below can only
    // come from this click.
    ns::Menu::clearPopUpsForTesting();
    auto w = makeWindow();
    auto v = std::make_shared<ns::View>(cg::Rect(0, 0, 100, 100));
    w->contentView()->addSubview(v);
    w->makeKeyAndOrderFront();
    auto menu = ns::Menu::make("Context");
    v->setMenu(menu);
    // Sent through the application, so the test covers the whole way from event dispatch to the
    // view under (30, 40).
    ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::rightMouseDown, {30, 40}, w));
    auto shown = ns::Menu::lastPopUp();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->menu, menu);
    // The record holds its view weakly, so it has to be locked before comparing.
    EXPECT_EQ(shown->view.lock(), v);
}

TEST_F(AppKitTest, TabMovesThroughTheKeyViewLoop) {
    class Field : public ns::View {
    public:
        using ns::View::View;
        // Makes these views able to take the keyboard focus, which the test moves between them.
        bool acceptsFirstResponder() const override { return true; }
    };
    auto w = makeWindow();
    auto a = std::make_shared<Field>(cg::Rect(0, 0, 10, 10));
    auto b = std::make_shared<Field>(cg::Rect(20, 0, 10, 10));
    w->contentView()->addSubview(a);
    w->contentView()->addSubview(b);
    w->setInitialFirstResponder(a);
    w->makeKeyAndOrderFront();
    EXPECT_EQ(w->firstResponder(), a);
    auto app = ns::Application::shared();
    // 48 is the key code of Tab. With two views in the loop the first press goes from a to b and
    // the second wraps round to a.
    app->sendEvent(ns::Event::key(ns::EventType::keyDown, "\t", 48, w));
    EXPECT_EQ(w->firstResponder(), b);
    app->sendEvent(ns::Event::key(ns::EventType::keyDown, "\t", 48, w));
    EXPECT_EQ(w->firstResponder(), a);
    // Shift-Tab arrives as the back-tab character 0x19 and walks the loop backwards, so from a it
    // wraps to b.
    app->sendEvent(ns::Event::key(ns::EventType::keyDown, "\x19", 48, w, ns::modifierflag::shift));
    EXPECT_EQ(w->firstResponder(), b);
}

TEST_F(AppKitTest, OrderingAWindowInAndOutChangesItsOcclusionState) {
    auto w = makeWindow();
    int changes = 0;
    // Observes this window alone, so changes in other windows are not counted. The block refers to
    // a local counter, hence the removal at the end of the test.
    auto token = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string(ns::windownotification::didChangeOcclusionState), w, std::nullopt, [&](const ns::Notification&) { ++changes; });
    // A window that has not been ordered in has no occlusion bits set, the visible one included.
    EXPECT_EQ(w->occlusionState(), 0u);
    w->orderFrontRegardless();
    EXPECT_EQ(w->occlusionState() & ns::occlusionstate::visible, ns::occlusionstate::visible);
    w->orderOut();
    // One notice for becoming visible and one for being hidden again.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(w->value("_cornerRadius").number(), std::optional<double>(26));
    ns::NotificationCenter::defaultCenter()->removeObserver(token);
}

// Titled windows are rounded by their corner radius, so a picture of one leaves its corners
// clear; borderless and full-screen windows stay square.
TEST_F(AppKitTest, ATitledWindowsFrameViewLayerIsRoundedByItsCornerRadius) {
    auto titled = makeWindow();
    const auto layer = titled->frameView()->layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->cornerRadius(), 26);
    EXPECT_TRUE(layer->masksToBounds());
    titled->setCornerRadius(16);
    EXPECT_EQ(layer->cornerRadius(), 16);
    // Full screen is added to the existing style bits. The layer fetched at the start must be
    // updated in place, since the checks keep using it.
    titled->setStyleMask(titled->styleMask() | ns::windowstyle::fullScreen);
    EXPECT_EQ(layer->cornerRadius(), 0);
    EXPECT_FALSE(layer->masksToBounds());

    auto borderless = makeWindow({0, 0, 100, 100}, ns::windowstyle::borderless);
    EXPECT_EQ(borderless->frameView()->layer()->cornerRadius(), 0);
    EXPECT_FALSE(borderless->frameView()->layer()->masksToBounds());
    // The corner pixel is the probe: opaque in a square window, clear in a rounded one.
    const auto corner = borderless->snapshot()->makeImage()->pixel(0, 0);
    ASSERT_TRUE(corner);
    EXPECT_GT((*corner)[3], 0.99f);
    // Replaces the whole mask, which drops the full-screen bit, so the rounding has to come back.
    titled->setStyleMask(ns::windowstyle::titled);
    const auto rounded = titled->snapshot()->makeImage()->pixel(0, 0);
    ASSERT_TRUE(rounded);
    EXPECT_LT((*rounded)[3], 0.01f);
}

// A view made layer-backed while its superview had no layer joins that layer once the
// superview gets one (here by moving into a window), so it is composited with the rest.
TEST_F(AppKitTest, ALayerMadeBeforeItsSuperviewsJoinsItWhenThatComes) {
    auto parent = std::make_shared<ns::View>(cg::Rect{0, 0, 100, 50});
    auto early = std::make_shared<ns::View>(cg::Rect{10, 10, 20, 20});
    // Gives this view a layer while its parent has none, so there is no superlayer to join yet.
    early->setWantsLayer(true);
    auto plain = std::make_shared<ns::View>(cg::Rect{40, 10, 20, 20});
    parent->addSubview(early);
    parent->addSubview(plain);
    ASSERT_NE(early->layer(), nullptr);
    EXPECT_EQ(parent->layer(), nullptr);

    auto w = makeWindow();
    // Entering the window gives the parent its layer, and `plain` one too. The layer `early`
    // already had must then be attached.
    w->contentView()->addSubview(parent);
    ASSERT_NE(parent->layer(), nullptr);
    EXPECT_EQ(early->layer()->superlayer(), parent->layer());
    ASSERT_EQ(parent->layer()->sublayers().size(), 2u);
    // Sublayers follow the order of the subviews, so the earlier view stays beneath the later one.
    EXPECT_EQ(parent->layer()->sublayers()[0], early->layer());
    EXPECT_EQ(parent->layer()->sublayers()[1], plain->layer());
}

} // namespace
