// Popovers: placement on the asked edge (flipped views, the flip when the screen has no
// room), the behaviours that decide what closes them, fades on the test clock, and did-close
// coming once.

#include "AppKitFixture.h"

#include "Foundation/NotificationCenter.h"

using namespace appkittest;

namespace {

using ns::RectEdge;

// Drives one popover, anchored to a view in a host window, and checks its frame, its edge and the
// order of what happens. The delegate and the anchor view write to the same log, so a test can
// tell whether a close began before or after a click reached the anchor. The fixture turns
// animation off; the tests about fading turn it on and move the test clock themselves. Tests that
// compare the whole log clear it first when showing has already written to it.
class Recorder : public ns::PopoverDelegate {
public:
    explicit Recorder(std::shared_ptr<Log> log) : log(std::move(log)) {}
    // Logs before answering, so a refused request leaves "should-close" with no "will-close" after
    // it.
    bool popoverShouldClose(ns::Popover&) override {
        log->push_back("should-close");
        return allowsClose;
    }
    void popoverDidShow(ns::Popover&) override { log->push_back("did-show"); }
    void popoverWillClose(ns::Popover&) override { log->push_back("will-close"); }
    void popoverDidClose(ns::Popover&) override { log->push_back("did-close"); }
    std::shared_ptr<Log> log;
    bool allowsClose = true;
};

class PopoverTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        window = makeWindow({100, 100, 400, 300});
        window->makeKeyAndOrderFront();
        // The anchor covers (100,100) to (140,120) in the content view, so a click at (110,110)
        // lands on it and one at (300,250) misses it.
        anchor = std::make_shared<RecordingView>("anchor", cg::Rect(100, 100, 40, 20), log, false);
        window->contentView()->addSubview(anchor);
        popover = ns::Popover::make();
        auto controller = std::make_shared<ns::ViewController>();
        controller->setView(ns::View::make<ns::View>(cg::Rect(0, 0, 120, 60)));
        popover->setContentViewController(controller);
        // Without animation, show and close finish within the call, and a test can read the result
        // without advancing the clock.
        popover->setAnimates(false);
        delegate = std::make_shared<Recorder>(log);
        popover->setDelegate(delegate);
    }

    // `at` is in the coordinates of `w`, not of the screen. The events go through the application
    // rather than straight to a window, so a popover can react to a click meant for another
    // window.
    void click(const std::shared_ptr<ns::Window>& w, cg::Point at) {
        ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, at, w));
        ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, at, w));
    }
    // The anchor's rectangle on screen.
    cg::Rect anchorOnScreen() const { return window->convertRectToScreen(anchor->convertTo(anchor->bounds(), nullptr)); }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<RecordingView> anchor;
    std::shared_ptr<ns::Popover> popover;
    std::shared_ptr<Recorder> delegate;
};

TEST_F(PopoverTest, ItSitsOnTheAskedEdgeOfTheRectInTheViewsOwnCoordinates) {
    enum Side { below, above, left, right };
    struct Case { bool flipped; RectEdge edge; Side side; };
    // In an unflipped view minY is the bottom edge, so the popover goes below; in a flipped view
    // minY is the top, so it goes above. Flipping leaves minX and maxX alone.
    const std::vector<Case> cases{
        {false, RectEdge::minY, below}, {false, RectEdge::maxY, above}, {true, RectEdge::maxY, below},
        {true, RectEdge::minY, above},  {false, RectEdge::minX, left},  {true, RectEdge::maxX, right},
    };
    for (const auto& c : cases) {
        anchor->flipped = c.flipped;
        popover->show(anchor->bounds(), anchor, c.edge);
        ASSERT_TRUE(popover->isShown());
        const cg::Rect a = anchorOnScreen();
        const cg::Rect f = popover->popoverWindow()->frame();
        // Names the failing case, as the checks run in a loop.
        const std::string what = std::string(c.flipped ? "flipped " : "") + "edge " + std::to_string(int(c.edge));
        EXPECT_EQ(popover->shownEdge(), c.edge) << what;
        switch (c.side) {
        // Screen y grows upwards: a popover below has its top (maxY) on the anchor's bottom
        // (minY). On the other axis the two are centred on each other.
        case below: EXPECT_DOUBLE_EQ(f.maxY(), a.minY()) << what; EXPECT_DOUBLE_EQ(f.midX(), a.midX()) << what; break;
        case above: EXPECT_DOUBLE_EQ(f.minY(), a.maxY()) << what; EXPECT_DOUBLE_EQ(f.midX(), a.midX()) << what; break;
        case left: EXPECT_DOUBLE_EQ(f.maxX(), a.minX()) << what; EXPECT_DOUBLE_EQ(f.midY(), a.midY()) << what; break;
        case right: EXPECT_DOUBLE_EQ(f.minX(), a.maxX()) << what; EXPECT_DOUBLE_EQ(f.midY(), a.midY()) << what; break;
        }
        // The content keeps its size; the arrow adds its depth towards the rectangle.
        const bool vertical = c.side == below || c.side == above;
        // The 120 by 60 content grows along one axis only: below or above, the frame is 120 wide
        // and 60 plus the arrow high; left or right, it is 120 plus the arrow wide and 60 high.
        EXPECT_DOUBLE_EQ(f.width(), 120 + (vertical ? 0 : ns::Popover::arrowHeight)) << what;
        EXPECT_DOUBLE_EQ(f.height(), 60 + (vertical ? ns::Popover::arrowHeight : 0)) << what;
        // The same popover serves the next case, which has to start from a closed one.
        popover->close();
    }
}

TEST_F(PopoverTest, WithoutRoomOnTheAskedEdgeItGoesToTheOppositeOneAndStaysOnScreen) {
    // The window's bottom near the screen's visible bottom; the anchor near the left edge.
    const cg::Rect visible = ns::Screen::main()->visibleFrame();
    window->setFrameOrigin({visible.minX(), visible.minY()});
    // Only about 5 points remain under the anchor, far less than the 60 of the content plus the
    // arrow, so the popover can't go below.
    anchor->setFrameOrigin({0, 5});
    popover->show(anchor->bounds(), anchor, RectEdge::minY);
    EXPECT_EQ(popover->shownEdge(), RectEdge::maxY);
    const cg::Rect f = popover->popoverWindow()->frame();
    EXPECT_DOUBLE_EQ(f.minY(), anchorOnScreen().maxY());
    // Centred on the 40-wide anchor, the 120-wide popover would begin 40 points left of the
    // visible area (20 - 60), so it is pushed back to the edge.
    EXPECT_DOUBLE_EQ(f.minX(), visible.minX());
}

TEST_F(PopoverTest, ATransientPopoverClosesOnceOnAClickOutsideAndTheClickStillLands) {
    popover->setBehavior(ns::PopoverBehavior::transient);
    popover->setAnimates(true);
    popover->show(anchor->bounds(), anchor, RectEdge::minY);
    clock.advance(1);
    // A click inside the popover keeps it and makes its window key.
    click(popover->popoverWindow(), {20, 20});
    EXPECT_TRUE(popover->popoverWindow()->isKeyWindow());
    EXPECT_TRUE(popover->isShown());
    // Drops what showing and the inside click logged; the expected list starts with the outside
    // click.
    log->clear();
    click(window, {110, 110});  // on the anchor
    click(window, {300, 250});  // again, while it fades
    clock.advance(1);
    // The close starts before the click is delivered, hence "will-close" ahead of "anchor.down".
    // The second click misses the anchor and finds the popover already closing, so it adds
    // nothing; "did-close" waits for the fade.
    EXPECT_EQ(*log, (Log{"should-close", "will-close", "anchor.down", "anchor.up", "did-close"}));
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(popover->popoverWindow()->isVisible());
}

TEST_F(PopoverTest, OnlyItsBehaviourDecidesWhichClicksCloseIt) {
    struct Case { ns::PopoverBehavior behavior; bool closesOnHostClick, closesOnOtherWindowClick, closesOnResignActive; };
    const std::vector<Case> cases{
        {ns::PopoverBehavior::applicationDefined, false, false, false},
        {ns::PopoverBehavior::transient, true, true, true},
        {ns::PopoverBehavior::semitransient, true, false, false},
    };
    // Stands clear of the host window, which ends at x = 500, so the two don't overlap.
    auto other = makeWindow({600, 100, 200, 200});
    other->orderFront();
    // The application must be active for the later deactivate to be a real change.
    ns::Application::shared()->activate();
    for (const auto& c : cases) {
        popover->setBehavior(c.behavior);
        const std::string what = "behaviour " + std::to_string(int(c.behavior));
        popover->show({}, anchor, RectEdge::minY);
        click(window, {300, 250});
        EXPECT_EQ(!popover->isShown(), c.closesOnHostClick) << what;
        // When the previous click didn't close the popover, this calls show on one already up,
        // which must leave it shown.
        popover->show({}, anchor, RectEdge::minY);
        click(other, {50, 50});
        EXPECT_EQ(!popover->isShown(), c.closesOnOtherWindowClick) << what;
        popover->show({}, anchor, RectEdge::minY);
        ns::Application::shared()->deactivate();
        EXPECT_EQ(!popover->isShown(), c.closesOnResignActive) << what;
        // Puts back the state the next case expects: application active, popover closed. For
        // applicationDefined and semitransient the popover is still up here.
        ns::Application::shared()->activate();
        popover->close();
    }
}

TEST_F(PopoverTest, PerformCloseAsksTheDelegateAndEscapeInThePopoverClosesIt) {
    popover->show({}, anchor, RectEdge::minY);
    delegate->allowsClose = false;
    log->clear();
    // Sent by action name, so this also checks that the popover answers to "performClose:".
    popover->performAction("performClose:", nullptr);
    EXPECT_TRUE(popover->isShown());
    delegate->allowsClose = true;
    auto pw = popover->popoverWindow();
    pw->makeKeyWindow();
    ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, "\x1b", 53, pw));
    EXPECT_FALSE(popover->isShown());
    // The first "should-close" is the refused action, the second is Escape, which asks the
    // delegate too.
    EXPECT_EQ(*log, (Log{"should-close", "should-close", "will-close", "did-close"}));
    // Closing again, or closing a popover never shown, says nothing.
    popover->close();
    popover->performClose();
    // Still four entries: performClose on a closed popover doesn't even ask the delegate.
    EXPECT_EQ(log->size(), 4u);
}

// A transient popover asks its delegate before every way it closes by itself: a click outside,
// the application resigning active, Escape; a refusal keeps it up, and the click still lands.
TEST_F(PopoverTest, ATransientPopoverAsksTheDelegateBeforeClosingByItself) {
    popover->setBehavior(ns::PopoverBehavior::transient);
    ns::Application::shared()->activate();
    popover->show({}, anchor, RectEdge::minY);
    delegate->allowsClose = false;
    log->clear();
    click(window, {110, 110});
    ns::Application::shared()->deactivate();
    // Active again, so that the deactivate further down is a new change; activating asks the
    // delegate nothing.
    ns::Application::shared()->activate();
    auto pw = popover->popoverWindow();
    pw->makeKeyWindow();
    ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, "\x1b", 53, pw));
    EXPECT_TRUE(popover->isShown());
    // Three requests, one each for the click, the deactivation and Escape. After the refused click
    // the anchor still gets its down and up.
    EXPECT_EQ(*log, (Log{"should-close", "anchor.down", "anchor.up", "should-close", "should-close"}));

    delegate->allowsClose = true;
    log->clear();
    ns::Application::shared()->deactivate();
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(*log, (Log{"should-close", "will-close", "did-close"}));
}

TEST_F(PopoverTest, AnAnimatedPopoverFadesInAndOutOnTheClock) {
    popover->setAnimates(true);
    int didClose = 0;
    // Observes this popover alone. The block refers to the local `didClose`, so the observer is
    // removed before the test ends.
    auto token = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string(ns::popovernotification::didClose), popover, std::nullopt, [&](const ns::Notification&) { ++didClose; });
    popover->show({}, anchor, RectEdge::minY);
    auto pw = popover->popoverWindow();
    EXPECT_TRUE(pw->isVisible());
    EXPECT_LT(pw->alphaValue(), 0.01);
    clock.advance(ns::Popover::fadeDuration / 2);
    // Loose bounds, so the check doesn't depend on the exact curve of the fade.
    EXPECT_GT(pw->alphaValue(), 0.2);
    EXPECT_LT(pw->alphaValue(), 0.8);
    EXPECT_TRUE(log->empty());
    // One and a half durations in total, past the end of the fade; "did-show" comes then and not
    // at the start.
    clock.advance(ns::Popover::fadeDuration);
    EXPECT_DOUBLE_EQ(pw->alphaValue(), 1);
    EXPECT_EQ(*log, (Log{"did-show"}));
    popover->close();
    popover->close();  // while fading: nothing more
    popover->performClose();
    // A popover fading out still counts as shown until it has gone.
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(didClose, 0);
    clock.advance(ns::Popover::fadeDuration * 2);
    EXPECT_FALSE(pw->isVisible());
    EXPECT_EQ(didClose, 1);
    // No "should-close": close() doesn't ask the delegate, and performClose during the fade finds
    // a close under way.
    EXPECT_EQ(*log, (Log{"did-show", "will-close", "did-close"}));
    ns::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(PopoverTest, ItNeverShowsForAViewInNoWindowAndClosesWithItsWindow) {
    auto loose = ns::View::make<ns::View>(cg::Rect(0, 0, 10, 10));
    popover->show({}, loose, RectEdge::minY);
    EXPECT_FALSE(popover->isShown());
    popover->show({}, anchor, RectEdge::minY);
    window->close();
    EXPECT_FALSE(popover->isShown());
    // Closing the host window must report the close, and not twice.
    EXPECT_EQ(std::count(log->begin(), log->end(), "did-close"), 1);
}

TEST_F(PopoverTest, ContentSizeComesFromTheControllerUnlessSet) {
    EXPECT_EQ(popover->contentSize(), (cg::Size{120, 60}));
    // The preferred size takes over from the view's own 120 by 60, and the size set on the popover
    // then wins over both. Showing resizes the controller's view to that 150 by 40.
    popover->contentViewController()->setPreferredContentSize({200, 90});
    EXPECT_EQ(popover->contentSize(), (cg::Size{200, 90}));
    popover->setContentSize({150, 40});
    popover->show({}, anchor, RectEdge::minY);
    EXPECT_EQ(popover->contentViewController()->view()->frame().size, (cg::Size{150, 40}));
    EXPECT_DOUBLE_EQ(popover->popoverWindow()->frame().height(), 40 + ns::Popover::arrowHeight);
}

} // namespace
