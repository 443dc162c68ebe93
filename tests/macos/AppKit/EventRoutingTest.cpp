// Synthetic events routed through windows the way the window server's events are.

#include "AppKitFixture.h"

#include "Foundation/NotificationCenter.h"

using namespace appkittest;

namespace {

// Sends made-up mouse and key events through the shared application object and checks which
// window, view, menu item or monitor receives them. Recording views append "name.event" entries to
// one log shared by the whole test, so comparing the log checks both who was reached and in what
// order; other tests count calls in small local view classes or read window state. Each test
// builds its views and orders its window front before sending anything. State such as the pressed
// view, the key window and the first responder carries over from one event to the next, so the
// order of the sends is part of what is tested.
struct Tree {
    std::shared_ptr<ns::Window> window;
    std::shared_ptr<RecordingView> root, outer, inner;
};

// The bool parameter is whether all three views are flipped. Each parameterised test runs once per
// value with the same numbers, because windowPoint measures from whichever corner is the origin.
class EventRouting : public AppKitTest, public ::testing::WithParamInterface<bool> {
protected:
    // root (the content view) > outer at (20,20,100,100) > inner at (10,10,30,30), every view
    // flipped or none.
    Tree makeTree(bool flipped) {
        Tree t;
        t.window = makeWindow();
        // The root takes the frame of the window's initial content view, so this must be read
        // before setContentView replaces that view.
        t.root = std::make_shared<RecordingView>("root", t.window->contentView()->frame(), log, flipped);
        t.window->setContentView(t.root);
        t.outer = std::make_shared<RecordingView>("outer", cg::Rect(20, 20, 100, 100), log, flipped);
        t.inner = std::make_shared<RecordingView>("inner", cg::Rect(10, 10, 30, 30), log, flipped);
        t.root->addSubview(t.outer);
        t.outer->addSubview(t.inner);
        t.window->makeKeyAndOrderFront();
        return t;
    }

    // A point given from the content view's top-left (flipped) or bottom-left, in window coordinates.
    cg::Point windowPoint(const Tree& t, bool flipped, double x, double y) {
        // The root's frame serves as the content area in window coordinates, whose y grows
        // upwards. A flipped y is therefore subtracted from the top edge: with the content
        // spanning 0 to 300, y = 45 gives 255 flipped and 45 unflipped.
        const cg::Rect content = t.root->frame();
        return flipped ? cg::Point{content.minX() + x, content.maxY() - y} : cg::Point{content.minX() + x, content.minY() + y};
    }

    // Goes through the application rather than straight to the window, so application-wide
    // handling of the event is exercised too.
    void send(ns::EventType type, cg::Point p, const std::shared_ptr<ns::Window>& w, std::uint64_t flags = 0) {
        ns::Application::shared()->sendEvent(ns::Event::mouse(type, p, w, flags));
    }
};

TEST_P(EventRouting, ClickReachesTheDeepestHitView) {
    const bool flipped = GetParam();
    auto t = makeTree(flipped);
    // The middle of inner is 45 from the root's origin corner along both axes.
    send(ns::EventType::leftMouseDown, windowPoint(t, flipped, 45, 45), t.window);
    ASSERT_EQ(*log, (Log{"inner.down"}));
    // Inner starts at 20 + 10 = 30 from the root's corner, so a press at 45 is 15 in inner's own
    // coordinates, flipped or not.
    EXPECT_NEAR(t.inner->lastLocal.x, 15, 1e-9);
    EXPECT_NEAR(t.inner->lastLocal.y, 15, 1e-9);
    send(ns::EventType::leftMouseUp, windowPoint(t, flipped, 45, 45), t.window);

    // Drops the "inner.up" entry of the release above, since the next check compares the whole
    // log.
    log->clear();
    // Inside outer but outside inner: 80 from the origin corner.
    send(ns::EventType::leftMouseDown, windowPoint(t, flipped, 100, 80), t.window);
    EXPECT_EQ(*log, (Log{"outer.down"}));
    // Outer starts at 20, so (100, 80) becomes (80, 60) locally. Inner covers only 30 to 60 from
    // the root's corner on both axes and is missed.
    EXPECT_NEAR(t.outer->lastLocal.x, 80, 1e-9);
    EXPECT_NEAR(t.outer->lastLocal.y, 60, 1e-9);
}

// A press captures the mouse: later drags and the release go to the pressed view without a new hit
// test, wherever the pointer is. The point (100, 100) lies in outer but outside inner, so
// hit-testing the drag would have logged "outer.dragged".
TEST_P(EventRouting, TheViewThatGotTheDownKeepsTheDragsAndTheUpEvenOutside) {
    const bool flipped = GetParam();
    auto t = makeTree(flipped);
    send(ns::EventType::leftMouseDown, windowPoint(t, flipped, 45, 45), t.window);
    send(ns::EventType::leftMouseDragged, windowPoint(t, flipped, 100, 100), t.window);  // over outer
    send(ns::EventType::leftMouseDragged, {-50, -50}, t.window);                           // outside the window
    send(ns::EventType::leftMouseUp, {-60, 900}, t.window);
    EXPECT_EQ(*log, (Log{"inner.down", "inner.dragged", "inner.dragged", "inner.up"}));
    // The release must clear both the window's captured view and the application-wide button mask,
    // even though it happened far outside the window.
    EXPECT_EQ(t.window->mouseDownView(), nullptr);
    EXPECT_EQ(ns::Event::pressedMouseButtons(), 0u);

    // After the up, drags are hit-tested again.
    log->clear();
    send(ns::EventType::leftMouseDragged, windowPoint(t, flipped, 100, 100), t.window);
    EXPECT_EQ(*log, (Log{"outer.dragged"}));
}

// The lambda turns the bool into the test name's suffix; the suffixes must differ, or the two
// instances would share a name.
INSTANTIATE_TEST_SUITE_P(FlippedAndUnflipped, EventRouting, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Flipped" : "Unflipped"; });

TEST_F(AppKitTest, AViewThatPassesClicksThroughLeavesThemToWhatLiesBelow) {
    class PassThrough : public RecordingView {
    public:
        using RecordingView::RecordingView;
        // A null answer takes this view out of the search, and the search goes on to the sibling
        // beneath it instead of ending.
        std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    };
    auto w = makeWindow();
    auto below = std::make_shared<RecordingView>("below", cg::Rect(0, 0, 200, 200), log);
    auto above = std::make_shared<PassThrough>("above", cg::Rect(0, 0, 200, 200), log);
    w->contentView()->addSubview(below);
    // Added last, so it lies over the other view. Both have the same frame, and in the opposite
    // order the test would pass without hitTest being asked to let anything through.
    w->contentView()->addSubview(above);
    w->makeKeyAndOrderFront();
    ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {50, 50}, w));
    EXPECT_EQ(*log, (Log{"below.down"}));
}

TEST_F(AppKitTest, AKeyGoesToTheFirstResponderAndClimbsTheChain) {
    auto w = makeWindow();
    auto outer = std::make_shared<RecordingView>("outer", cg::Rect(0, 0, 200, 200), log);
    auto inner = std::make_shared<RecordingView>("inner", cg::Rect(10, 10, 50, 50), log);
    w->contentView()->addSubview(outer);
    outer->addSubview(inner);
    // Inner can be first responder but is not set to handle keys, which is what makes the key
    // climb to its superview.
    inner->takesFirstResponder = true;
    outer->handlesKeys = true;
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(w->makeFirstResponder(inner));
    EXPECT_EQ(w->firstResponder(), inner);

    auto app = ns::Application::shared();
    app->sendEvent(ns::Event::key(ns::EventType::keyDown, "a", 0, w));
    EXPECT_EQ(*log, (Log{"outer.key a"}));

    // Nobody on the chain takes it: the window beeps.
    outer->handlesKeys = false;
    // The beep count runs on for the whole process, so the check compares it with a starting value
    // rather than with 1.
    const auto beeps = ns::beepCount();
    app->sendEvent(ns::Event::key(ns::EventType::keyDown, "b", 11, w));
    EXPECT_EQ(ns::beepCount(), beeps + 1);

    // A view that refuses first responder is not made one.
    w->makeFirstResponder(outer);
    // Inner has already resigned when outer refuses, so the window itself takes over; inner does
    // not get the role back.
    EXPECT_EQ(w->firstResponder(), w);
}

// As on the platform: a responder that refuses (by not accepting, or in becomeFirstResponder)
// leaves the window first responder and the answer is YES; only a first responder that will
// not resign makes it NO, and it stays.
TEST_F(AppKitTest, MakeFirstResponderAnswersNoOnlyWhenTheCurrentOneWillNotResign) {
    // Has one switch for each of the three answers asked for when the first responder changes:
    // accept, become and resign.
    class Picky final : public ns::View {
    public:
        using ns::View::View;
        bool acceptsFirstResponder() const override { return accepts; }
        bool becomeFirstResponder() override { return becomes; }
        bool resignFirstResponder() override { return resigns; }
        bool accepts = true, becomes = true, resigns = true;
    };
    auto w = makeWindow({0, 0, 200, 200});
    auto view = [&](bool accepts, bool becomes, bool resigns) {
        auto v = std::make_shared<Picky>(cg::Rect(0, 0, 10, 10));
        v->accepts = accepts, v->becomes = becomes, v->resigns = resigns;
        w->contentView()->addSubview(v);
        return v;
    };
    // The arguments are accepts, becomes and resigns in that order; each view after the first
    // differs from it in exactly one answer.
    auto willing = view(true, true, true), notAccepting = view(false, true, true), notBecoming = view(true, false, true),
         clinging = view(true, true, false);
    for (const auto& refusing : {std::shared_ptr<ns::View>(notAccepting), std::shared_ptr<ns::View>(notBecoming)}) {
        // Restores a first responder that agrees to resign before each round, so the change to the
        // window seen below is caused by this round's refusal and not left over from the previous
        // one.
        ASSERT_TRUE(w->makeFirstResponder(willing));
        EXPECT_TRUE(w->makeFirstResponder(refusing));
        EXPECT_EQ(w->firstResponder(), w);
    }
    // Has to come after the loop: once this view is first responder it never resigns, and no later
    // makeFirstResponder in this test could succeed.
    ASSERT_TRUE(w->makeFirstResponder(clinging));
    EXPECT_FALSE(w->makeFirstResponder(willing));
    EXPECT_EQ(w->firstResponder(), clinging);
    // Passing null, which asks for no view at all, still needs the current responder to resign, so
    // it is refused as well.
    EXPECT_FALSE(w->makeFirstResponder(nullptr));
    EXPECT_EQ(w->firstResponder(), clinging);
}

TEST_F(AppKitTest, CommandKeyEquivalentsReachTheMainMenuWhenNoViewTakesThem) {
    class Taker : public ns::View {
    public:
        using ns::View::View;
        // Returning true claims the key and ends the search; false for anything but "k" lets
        // Command-W go on to the menu.
        bool performKeyEquivalent(const ns::Event& e) override {
            if (e.charactersIgnoringModifiers() != "k") return false;
            ++taken;
            return true;
        }
        int taken = 0;
    };
    auto app = ns::Application::shared();
    auto w = makeWindow();
    auto taker = std::make_shared<Taker>(cg::Rect(0, 0, 10, 10));
    w->contentView()->addSubview(taker);
    w->makeKeyAndOrderFront();

    auto menu = ns::Menu::make("Main");
    auto fileItem = ns::MenuItem::make("File");
    auto file = ns::Menu::make("File");
    // Close has a selector and no target set here, so it must find its receiver along the
    // responder chain. The K item below has an empty selector and runs its closure instead.
    file->addItem(ns::MenuItem::make("Close", "performClose:", "w"));
    int kRuns = 0;
    auto k = ns::MenuItem::make("K", "", "k");
    k->onAction = [&](const auto&) { ++kRuns; };
    file->addItem(k);
    fileItem->setSubmenu(file);
    menu->addItem(fileItem);
    app->setMainMenu(menu);

    int willClose = 0;
    // Observing only this window keeps other windows' closings out of the count. The closure
    // refers to a local variable, so the observer has to be removed before the test returns.
    auto token = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string(ns::windownotification::willClose), w, std::nullopt, [&](const ns::Notification&) { ++willClose; });

    // A view takes Command-K before the menu sees it.
    app->sendEvent(ns::Event::key(ns::EventType::keyDown, "k", 40, w, ns::modifierflag::command));
    // Both the view and the menu item answer to "k"; one count rising while the other stays at 0
    // shows that views are asked first.
    EXPECT_EQ(taker->taken, 1);
    EXPECT_EQ(kRuns, 0);

    // Command-W: no view takes it, the menu's Close sends performClose: up the chain to the window.
    app->sendEvent(ns::Event::key(ns::EventType::keyDown, "w", 13, w, ns::modifierflag::command | 0x100 /* device bit */));
    // The window closes although the event's flags hold another bit besides command, so matching a
    // key equivalent must disregard the device bit.
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(willClose, 1);
    ns::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(AppKitTest, EscapeRunsCancelOperationUpTheChain) {
    class Cancels : public ns::View {
    public:
        using ns::View::View;
        bool acceptsFirstResponder() const override { return true; }
        // Key handling turns Escape into the "cancelOperation:" action. Returning true stops it
        // here, while other selectors pass to the base class and keep their normal handling.
        bool performAction(std::string_view sel, const std::shared_ptr<objc::Object>& s) override {
            if (sel == "cancelOperation:") {
                ++cancels;
                return true;
            }
            return ns::View::performAction(sel, s);
        }
        int cancels = 0;
    };
    auto w = makeWindow();
    auto v = std::make_shared<Cancels>(cg::Rect(0, 0, 10, 10));
    w->contentView()->addSubview(v);
    w->makeKeyAndOrderFront();
    // Actions start from the first responder, so without this line the view would not be on the
    // path that Escape takes.
    w->makeFirstResponder(v);
    ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, "\x1b", 53, w));
    EXPECT_EQ(v->cancels, 1);
}

TEST_F(AppKitTest, LocalMonitorsSeeMatchingEventsFirstAndMaySwallowThem) {
    auto w = makeWindow();
    auto v = std::make_shared<RecordingView>("v", cg::Rect(0, 0, 200, 200), log);
    w->contentView()->addSubview(v);
    w->makeKeyAndOrderFront();
    std::vector<ns::EventType> seen;
    // Left, right and other mouse downs, key downs and flag changes.
    auto monitor = ns::Event::addLocalMonitor(0x200140A, [&](std::shared_ptr<ns::Event> e) -> std::shared_ptr<ns::Event> {
        // The mask 0x200140A has bits 1, 3, 10, 12 and 25 set, one for each event type wanted. The
        // left mouse up matches none of them, so it is delivered without coming through here.
        seen.push_back(e->type());
        // Returning null ends delivery of the event; returning the event passes it on unchanged.
        return e->type() == ns::EventType::leftMouseDown ? nullptr : e;
    });
    auto app = ns::Application::shared();
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {50, 50}, w));
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, {50, 50}, w));
    app->sendEvent(ns::Event::mouse(ns::EventType::rightMouseDown, {50, 50}, w));
    EXPECT_EQ(seen, (std::vector<ns::EventType>{ns::EventType::leftMouseDown, ns::EventType::rightMouseDown}));
    // With its press swallowed no view holds the mouse, so the release is hit-tested and still
    // reaches the view.
    EXPECT_EQ(*log, (Log{"v.up"}));  // the down was swallowed; right-downs go to the base responder
    // The monitor refers to the local vector and would go on swallowing presses; once it is
    // removed, the same press gets through.
    ns::Event::removeMonitor(monitor);
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {50, 50}, w));
    EXPECT_EQ(log->back(), "v.down");
}

TEST_F(AppKitTest, WindowsThatIgnoreMouseEventsDropClicks) {
    auto w = makeWindow();
    auto v = std::make_shared<RecordingView>("v", cg::Rect(0, 0, 200, 200), log);
    w->contentView()->addSubview(v);
    w->makeKeyAndOrderFront();
    // The event below names this window outright and still has to be dropped, so the flag is
    // honoured at delivery and not only when a window is picked for a point.
    w->setIgnoresMouseEvents(true);
    ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {50, 50}, w));
    EXPECT_TRUE(log->empty());
}

TEST_F(AppKitTest, TheFirstClickOnAnInactiveWindowReachesOnlyViewsThatAcceptIt) {
    auto front = makeWindow();
    auto back = makeWindow({600, 100, 300, 300});
    auto v = std::make_shared<RecordingView>("v", cg::Rect(0, 0, 200, 200), log);
    v->firstMouse = false;
    back->contentView()->addSubview(v);
    back->orderFront();
    // Making the other window key last leaves the back one on screen but inactive, which is the
    // state the first click needs.
    front->makeKeyAndOrderFront();
    auto app = ns::Application::shared();
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {50, 50}, back));
    // The first press is used up in making the window key. An identical second press then finds
    // the window already key and reaches the view.
    EXPECT_TRUE(back->isKeyWindow());
    EXPECT_FALSE(front->isKeyWindow());
    EXPECT_TRUE(log->empty());
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {50, 50}, back));
    EXPECT_EQ(*log, (Log{"v.down"}));
}

TEST_F(AppKitTest, TrackingAreasReportEnteredMovedAndExitedInOrderAcrossTwoViews) {
    auto w = makeWindow();
    auto a = std::make_shared<RecordingView>("a", cg::Rect(0, 0, 100, 100), log);
    auto b = std::make_shared<RecordingView>("b", cg::Rect(100, 0, 100, 100), log);
    w->contentView()->addSubview(a);
    w->contentView()->addSubview(b);
    // activeAlways | mouseMoved | enteredAndExited, and the same in the visible rect.
    a->addTrackingArea(ns::TrackingArea::make(a->bounds(), 0x83, a));
    // 0x283 is 0x83 plus 0x200, the visible-rect option. The area then follows the view's visible
    // part, which is why an empty rectangle can be given here.
    b->addTrackingArea(ns::TrackingArea::make({}, 0x283, b));
    // The window is only ordered front, not made key; the areas report anyway because they are
    // active always.
    w->orderFront();
    auto app = ns::Application::shared();
    // In turn the pointer is above both views, enters a, moves within it, crosses into b, moves
    // within that and leaves to the right. The crossing yields an exit followed by an enter, and
    // an entering move does not also report "moved".
    for (cg::Point p : {cg::Point{50, 150}, {50, 50}, {60, 50}, {150, 50}, {160, 60}, {250, 50}})
        app->sendEvent(ns::Event::mouse(ns::EventType::mouseMoved, p, w));
    EXPECT_EQ(*log, (Log{"a.entered", "a.moved", "a.exited", "b.entered", "b.moved", "b.exited"}));
}

} // namespace

namespace {

TEST_F(AppKitTest, DraggingTheTitleBarMovesTheWindow) {
    auto w = makeWindow({100, 100, 400, 300});
    w->makeKeyAndOrderFront();
    auto app = ns::Application::shared();
    // Ten points below the top edge of the frame, taken from the frame's height so that the press
    // lands in the title bar.
    const double titleY = w->frame().size.height - 10;
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {200, titleY}, w));
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDragged, {230, titleY - 20}, w));
    // Screen y grows upwards, so 30 right and 20 down takes the origin from (100, 100) to (130,
    // 80).
    EXPECT_EQ(w->frame().origin, (cg::Point{130, 80}));
    // The window moved under the pointer: the next location is relative to the new frame, so
    // (210, titleY) there is 40 right of and 20 below where the press began on screen.
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDragged, {210, titleY}, w));
    // On screen the pointer is now at x = 130 + 210 = 340, against 300 at the press, so the origin
    // is the starting 100 plus 40. Adding up the differences between window locations would give a
    // wrong answer, because the window moves between events.
    EXPECT_EQ(w->frame().origin, (cg::Point{140, 80}));
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, {210, titleY}, w));
    w->setMovable(false);
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {200, titleY}, w));
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDragged, {260, titleY}, w));
    EXPECT_EQ(w->frame().origin, (cg::Point{140, 80}));
}

TEST_F(AppKitTest, AWindowMovableByItsBackgroundDragsFromViewsThatAllowItButNotFromControls) {
    class Still : public ns::View {
    public:
        using ns::View::View;
        bool mouseDownCanMoveWindow() const override { return false; }
    };
    auto w = makeWindow({100, 100, 400, 300});
    auto plain = std::make_shared<ns::View>(cg::Rect(0, 0, 100, 100));
    auto still = std::make_shared<Still>(cg::Rect(200, 0, 100, 100));
    auto inside = std::make_shared<ns::View>(cg::Rect(10, 10, 20, 20));
    // This view does not refuse by itself; it sits at window (210, 10), so the press at (215, 15)
    // hits it and the refusal must come from its superview.
    still->addSubview(inside);
    auto button = ns::Button::make("Press");
    button->setFrameOrigin({120, 150});
    for (auto& v : std::vector<std::shared_ptr<ns::View>>{plain, still, button}) w->contentView()->addSubview(v);
    w->makeKeyAndOrderFront();
    auto app = ns::Application::shared();
    // Returns how far one press, drag and release moved the window horizontally. The origin is
    // read afresh each time because an earlier drag may have moved the window. A second drag event
    // at the same window point would move it further, since that point travels with the window.
    auto drag = [&](cg::Point at) {
        const cg::Point before = w->frame().origin;
        app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, at, w));
        app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDragged, {at.x + 30, at.y}, w));
        app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, {at.x + 30, at.y}, w));
        return w->frame().origin.x - before.x;
    };
    EXPECT_EQ(drag({50, 50}), 0);  // not movable by its background yet
    w->setMovableByWindowBackground(true);
    EXPECT_EQ(drag({50, 50}), 30);
    EXPECT_EQ(drag({215, 15}), 0);  // a view inside one that refuses
    EXPECT_EQ(drag({125, 155}), 0); // a control
}

TEST_F(AppKitTest, ClicksActivateTheApplicationExceptInNonActivatingPanels) {
    class Field : public ns::View {
    public:
        using ns::View::View;
        // Marks this view as one that needs keyboard input, the case in which a panel that becomes
        // key only if needed does so.
        bool needsPanelToBecomeKey() const override { return true; }
    };
    auto app = ns::Application::shared();
    auto panel = ns::Window::make<ns::Panel>(cg::Rect(0, 0, 200, 200),
                                             ns::windowstyle::titled | ns::windowstyle::nonactivatingPanel);
    panel->setBecomesKeyOnlyIfNeeded(true);
    auto plain = std::make_shared<ns::View>(cg::Rect(0, 0, 50, 50));
    auto field = std::make_shared<Field>(cg::Rect(100, 0, 50, 50));
    panel->contentView()->addSubview(plain);
    panel->contentView()->addSubview(field);
    panel->orderFront();
    // The panel has to be tried before the ordinary window: the last click activates the
    // application, and the checks here that it is inactive would then fail.
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {10, 10}, panel));
    EXPECT_FALSE(app->isActive());
    EXPECT_FALSE(panel->isKeyWindow());
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {110, 10}, panel));
    // Becoming key and activating the application are separate: the click on the field does the
    // first and not the second.
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_FALSE(app->isActive());

    auto w = makeWindow();
    // Ordering the window front does not make the click redundant; the press is what is expected
    // to activate the application.
    w->orderFront();
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {10, 10}, w));
    EXPECT_TRUE(app->isActive());
}

} // namespace
