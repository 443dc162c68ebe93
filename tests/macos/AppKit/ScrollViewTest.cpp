// Scroll views: wheel and trackpad scrolling with momentum and elastic edges on the test
// clock, bounds-change posts, insets, overlay scrollers and drawing only the visible part.

#include "AppKitFixture.h"

#include "CoreGraphics/Context.h"
#include "Foundation/NotificationCenter.h"
#include "QuartzCore/Renderer.h"

#include <limits>

using namespace appkittest;

namespace {

using ns::EventPhase;

// A flipped document painted in bands of 100 points, red and blue in turn; it records the
// rectangles it was asked to draw.
class BandedDocument : public ns::View {
public:
    using ns::View::View;
    bool isFlipped() const override { return true; }
    void draw(const cg::Rect& dirty) override {
        drawn.push_back(dirty);
        auto& cg = ns::GraphicsContext::current()->cgContext();
        for (int band = int(dirty.minY() / 100); band * 100 < dirty.maxY(); ++band) {
            cg.setFillColor(band % 2 ? cg::Color::srgb(0, 0, 1, 1) : cg::Color::srgb(1, 0, 0, 1));
            cg.fill(cg::Rect(0, band * 100.0, bounds().width(), 100));
        }
    }
    std::vector<cg::Rect> drawn;
};

// Takes the scroll events the scroll view hands up.
class Catcher : public ns::View {
public:
    using ns::View::View;
    void scrollWheel(const ns::Event&) override { ++caught; }
    int caught = 0;
};

class ScrollViewTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        window = makeWindow({100, 100, 400, 300});
        catcher = ns::View::make<Catcher>(cg::Rect(0, 0, 400, 300));
        window->contentView()->addSubview(catcher);
        scroll = ns::View::make<ns::ScrollView>(cg::Rect(0, 0, 400, 300));
        document = ns::View::make<BandedDocument>(cg::Rect(0, 0, 400, 1000));
        scroll->setDocumentView(document);
        scroll->setHasVerticalScroller(true);
        scroll->setAutohidesScrollers(true);
        catcher->addSubview(scroll);
        window->orderFront();
        posts = ns::NotificationCenter::defaultCenter()->addObserver(
            std::string("NSViewBoundsDidChangeNotification"), scroll->contentView(), std::nullopt,
            [this](const ns::Notification&) { origins.push_back(y()); });
    }
    void TearDown() override {
        ns::NotificationCenter::defaultCenter()->removeObserver(posts);
        AppKitTest::TearDown();
    }

    // A scroll event over the middle of the scroll view.
    void wheel(double dy, EventPhase phase = EventPhase::none, EventPhase momentum = EventPhase::none,
               bool precise = true, double dx = 0) {
        ns::Event::Fields f;
        f.type = ns::EventType::scrollWheel;
        f.locationInWindow = {200, 150};
        f.window = window;
        f.scrollingDeltaY = dy;
        f.scrollingDeltaX = dx;
        f.hasPreciseScrollingDeltas = precise;
        f.phase = phase;
        f.momentumPhase = momentum;
        ns::Application::shared()->sendEvent(ns::Event::make(f));
    }
    double y() const { return scroll->contentView()->bounds().origin.y; }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<Catcher> catcher;
    std::shared_ptr<ns::ScrollView> scroll;
    std::shared_ptr<BandedDocument> document;
    std::shared_ptr<ns::NotificationCenter::Token> posts;
    std::vector<double> origins;
};

TEST_F(ScrollViewTest, LineWheelEventsScrollTheDocumentAndStopAtItsEnds) {
    struct Case { double lines; double expectedY; };
    // Scrolling down is a negative delta; each line is 10 points; the range is 0...700.
    const std::vector<Case> cases{{-5, 50}, {-100, 700}, {-1, 700}, {3, 670}, {1000, 0}};
    for (const auto& c : cases) {
        wheel(c.lines, EventPhase::none, EventPhase::none, false);
        EXPECT_DOUBLE_EQ(y(), c.expectedY) << "after " << c.lines << " lines";
    }
    EXPECT_FALSE(scroll->isStretched());
    // One post per move; the two scrolls that could not move posted nothing.
    EXPECT_EQ(origins, (std::vector<double>{50, 700, 670, 0}));
    EXPECT_EQ(catcher->caught, 0);
}

TEST_F(ScrollViewTest, AScrollItCannotTakeGoesUpTheResponderChain) {
    wheel(0, EventPhase::none, EventPhase::none, false, 4);  // sideways: nothing to scroll
    EXPECT_EQ(catcher->caught, 1);
    document->setFrameSize({400, 200});                   // fits: no vertical range either
    wheel(-3, EventPhase::none, EventPhase::none, false);
    EXPECT_EQ(catcher->caught, 2);
    EXPECT_DOUBLE_EQ(y(), 0);
}

TEST_F(ScrollViewTest, ADeltaOrPointThatIsNoNumberMovesNothing) {
    wheel(-20, EventPhase::none, EventPhase::none, false);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    wheel(nan, EventPhase::none, EventPhase::none, false);
    wheel(-inf, EventPhase::none, EventPhase::none, true, nan);
    wheel(0, EventPhase::began);
    wheel(nan, EventPhase::changed);
    wheel(0, EventPhase::ended);
    scroll->contentView()->scroll({nan, inf});
    EXPECT_DOUBLE_EQ(y(), 200);
    EXPECT_DOUBLE_EQ(scroll->contentView()->bounds().origin.x, 0);
    EXPECT_FALSE(scroll->isSettling());
}

TEST_F(ScrollViewTest, AGesturePastTheTopStretchesAgainstResistanceAndSettlesBackOnTheClock) {
    wheel(0, EventPhase::began);
    wheel(60, EventPhase::changed);
    const double first = y();
    wheel(60, EventPhase::changed);
    const double second = y();
    // Pulled 120 points past the top, shown less, and each pull gives less than the last.
    EXPECT_LT(first, 0);
    EXPECT_GT(first, -60);
    EXPECT_LT(second, first);
    EXPECT_LT(first - second, -first);
    EXPECT_TRUE(scroll->isStretched());
    // Still held: nothing moves while the fingers stay.
    clock.advance(1);
    EXPECT_DOUBLE_EQ(y(), second);

    wheel(0, EventPhase::ended);
    EXPECT_TRUE(scroll->isSettling());
    origins.clear();
    clock.advance(ns::ScrollView::settleDuration / 2);
    EXPECT_GT(y(), second);
    EXPECT_LT(y(), 0);
    clock.advance(ns::ScrollView::settleDuration);
    EXPECT_DOUBLE_EQ(y(), 0);
    EXPECT_FALSE(scroll->isSettling());
    // The way back posted at every step, rising to the edge.
    ASSERT_GE(origins.size(), 5u);
    EXPECT_TRUE(std::is_sorted(origins.begin(), origins.end()));
    EXPECT_DOUBLE_EQ(origins.back(), 0);
}

TEST_F(ScrollViewTest, MomentumCarriesTheScrollOnAndBouncesOffTheEnd) {
    wheel(0, EventPhase::began);
    wheel(-200, EventPhase::changed);
    wheel(0, EventPhase::ended);
    EXPECT_DOUBLE_EQ(y(), 200);
    EXPECT_FALSE(scroll->isSettling());
    wheel(-300, EventPhase::none, EventPhase::began);
    EXPECT_DOUBLE_EQ(y(), 500);
    wheel(-300, EventPhase::none, EventPhase::changed);  // 100 past the end
    const double overshoot = y();
    EXPECT_GT(overshoot, 700);
    EXPECT_LT(overshoot, 800);
    EXPECT_TRUE(scroll->isSettling());
    // The rest of the momentum is spent on the bounce.
    wheel(-50, EventPhase::none, EventPhase::changed);
    wheel(0, EventPhase::none, EventPhase::ended);
    EXPECT_LE(y(), overshoot);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(y(), 700);
    EXPECT_FALSE(scroll->isStretched());
}

TEST_F(ScrollViewTest, AGestureOnAnInelasticAxisStopsAtTheEdge) {
    scroll->setVerticalScrollElasticity(ns::ScrollElasticity::none);
    wheel(0, EventPhase::began);
    wheel(80, EventPhase::changed);
    EXPECT_DOUBLE_EQ(y(), 0);
    wheel(-30, EventPhase::changed);  // no slack to take up first
    EXPECT_DOUBLE_EQ(y(), 30);
    wheel(0, EventPhase::ended);
    EXPECT_FALSE(scroll->isSettling());
}

TEST_F(ScrollViewTest, AnOriginSetThroughTheAnimatorGlidesThereWithPostsOnTheWay) {
    auto clip = scroll->contentView();
    ns::AnimationContext::runAnimationGroup([&](ns::AnimationContext& group) {
        group.setDuration(0.5);
        clip->animator().setBoundsOrigin({0, 400});
    });
    EXPECT_DOUBLE_EQ(y(), 0);
    clock.advance(0.25);
    EXPECT_GT(y(), 0);
    EXPECT_LT(y(), 400);
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(y(), 400);
    EXPECT_FALSE(clip->isAnimatingScroll());
    EXPECT_GE(origins.size(), 10u);
    EXPECT_TRUE(std::is_sorted(origins.begin(), origins.end()));
    // A plain set lands at once and stops a glide under way.
    clip->animator().setBoundsOrigin({0, 0});
    clip->setBoundsOrigin({0, 100});
    clock.advance(1);
    EXPECT_DOUBLE_EQ(y(), 100);
}

TEST_F(ScrollViewTest, ContentInsetsMoveTheRestingPositionAndTheRange) {
    scroll->setAutomaticallyAdjustsContentInsets(false);
    scroll->setContentInsets({52, 0, 10, 0});
    auto clip = scroll->contentView();
    clip->scroll({0, -1000});
    EXPECT_DOUBLE_EQ(y(), -52);  // the resting position: the top inset above the document
    clip->scroll({0, 5000});
    EXPECT_DOUBLE_EQ(y(), 1000 - 300 + 10);
    // The vertical scroller starts below the top inset.
    EXPECT_DOUBLE_EQ(scroll->verticalScroller()->frame().minY(), 52);

    // An unflipped document keeps its top inset at the high end.
    auto plain = ns::View::make<ns::View>(cg::Rect(0, 0, 400, 1000));
    scroll->setDocumentView(plain);
    const cg::Rect range = clip->scrollableRange();
    EXPECT_FALSE(clip->isFlipped());
    EXPECT_DOUBLE_EQ(range.minY(), -10);
    EXPECT_DOUBLE_EQ(range.maxY(), 1000 - 300 + 52);
}

TEST_F(ScrollViewTest, AnAutohidingOverlayScrollerShowsOnlyWhileThereIsSomethingToScroll) {
    auto scroller = scroll->verticalScroller();
    EXPECT_EQ(scroll->scrollerStyle(), ns::ScrollerStyle::overlay);
    EXPECT_FALSE(scroller->isHidden());
    EXPECT_DOUBLE_EQ(scroller->knobProportion(), 0.3);
    // Overlay: the clip view keeps the whole width under the scroller.
    EXPECT_DOUBLE_EQ(scroll->contentSize().width, 400);
    EXPECT_FALSE(scroller->isShowingOverlay());
    wheel(-35, EventPhase::none, EventPhase::none, false);
    EXPECT_DOUBLE_EQ(scroller->doubleValue(), 0.5);
    EXPECT_TRUE(scroller->isShowingOverlay());
    clock.advance(ns::Scroller::overlayHideDelay - 0.1);
    EXPECT_TRUE(scroller->isShowingOverlay());
    clock.advance(0.2);
    EXPECT_FALSE(scroller->isShowingOverlay());

    document->setFrameSize({400, 250});
    EXPECT_TRUE(scroller->isHidden());
    // A legacy scroller takes its width from the clip view.
    document->setFrameSize({400, 1000});
    scroll->setScrollerStyle(ns::ScrollerStyle::legacy);
    EXPECT_DOUBLE_EQ(scroll->contentSize().width, 400 - ns::Scroller::scrollerWidth(ns::ScrollerStyle::legacy));
    EXPECT_TRUE(scroller->isShowingOverlay());
}

TEST_F(ScrollViewTest, ATallDocumentDrawsOnlyWhatCanBeSeenAndRedrawsWhenScrolledAway) {
    document->setFrameSize({400, 20000});
    window->displayIfNeeded();
    ASSERT_FALSE(document->drawn.empty());
    const cg::Rect first = document->drawn.back();
    EXPECT_TRUE(first.contains(cg::Rect(0, 0, 400, 300)));
    EXPECT_LE(first.height(), 300 * (1 + 2 * ns::ClipView::overdraw));

    // Within the overdraw: no new drawing.
    const auto draws = document->drawn.size();
    wheel(-10, EventPhase::none, EventPhase::none, false);
    window->displayIfNeeded();
    EXPECT_EQ(document->drawn.size(), draws);

    // Far away: only the new neighbourhood is drawn, and the picture shows the right band.
    scroll->contentView()->scroll({0, 10150});  // band 101 (blue) at the top, band 102 (red) below
    window->displayIfNeeded();
    ASSERT_GT(document->drawn.size(), draws);
    const cg::Rect later = document->drawn.back();
    EXPECT_TRUE(later.contains(cg::Rect(0, 10150, 400, 300)));
    EXPECT_LE(later.height(), 300 * (1 + 2 * ns::ClipView::overdraw));
    auto picture = window->snapshot();
    ASSERT_TRUE(picture);
    auto image = picture->makeImage();
    const double scale = window->backingScaleFactor();
    const double contentTop = window->frame().size.height - 300;  // the content view's top, from the frame's top
    auto at = [&](double yFromContentTop) {
        return image->pixel(std::size_t(200 * scale), std::size_t((contentTop + yFromContentTop) * scale))
            .value_or(std::array<float, 4>{-1, -1, -1, -1});
    };
    const auto top = at(20), lower = at(120);
    EXPECT_GT(top[2], 0.9f);
    EXPECT_LT(top[0], 0.1f);
    EXPECT_GT(lower[0], 0.9f);
    EXPECT_LT(lower[2], 0.1f);
}

TEST_F(ScrollViewTest, TheAllowedPocketEdgesAreReadAndSetByKey) {
    EXPECT_EQ(scroll->value("allowedPocketEdges").integer(), ns::pocketedge::all);
    EXPECT_TRUE(scroll->setValue("allowedPocketEdges", ns::Any(0)));
    EXPECT_EQ(scroll->allowedPocketEdges(), 0);
    EXPECT_FALSE(scroll->setValue("allowedPocketEdges", ns::Any(std::string("top"))));
}

} // namespace
