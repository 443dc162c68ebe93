#include "PageDots/LaunchpadPageDotsView.h"

#include "PageDots/PageDotsScrub.h"
#include "PageDots/PageDotsTuning.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"
#include "macos/AppKit/AppKitFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using corvane::DisplayOptions;
using corvane::LaunchpadPageDotsView;
using corvane::PageDotsFeedback;
namespace scrub = corvane::PageDotsScrub;

namespace {

constexpr cg::Rect dotsFrame{0, 0, 200, 30};
// The row's centre in the view: (100, 15).
constexpr double cx = 100, cy = 15;

class PageDots : public appkittest::AppKitTest {
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        window = makeWindow();
        view = LaunchpadPageDotsView::make([this](long page) { turns.push_back(page); });
        view->wear = [this](const std::shared_ptr<ns::Cursor>& cursor) { worn.push_back(cursor != nullptr); };
        view->setFrame(dotsFrame);
        window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront();
        dispatch::mainLoop().runUntilIdle();
    }

    void TearDown() override
    {
        DisplayOptions::standIn(std::nullopt);
        AppKitTest::TearDown();
    }

    // A host whose `jump` turns the view at once.
    void host(bool accepts = true)
    {
        view->setJump([this, accepts](long page) {
            jumps.push_back(page);
            if (accepts)
                view->set(page, view->count());
            return accepts;
        });
    }

    // The dots' centres in the view, by page.
    std::map<long, cg::Point> centres() const
    {
        std::map<long, cg::Point> at;
        const cg::Point origin = view->strip()->position();
        for (const auto& [page, dot] : view->dots())
            at[page] = {origin.x + dot->position().x, origin.y + dot->position().y};
        return at;
    }

    std::set<long> dotPages() const
    {
        std::set<long> pages;
        for (const auto& [page, dot] : view->dots())
            pages.insert(page);
        return pages;
    }

    cg::Point inWindow(cg::Point p) const { return view->convertTo(p, nullptr); }

    void mouse(ns::EventType type, cg::Point inView, std::uint64_t flags = 0)
    {
        ns::Application::shared()->sendEvent(ns::Event::mouse(type, inWindow(inView), window, flags));
    }

    // The point of a page's dot for the current window start.
    cg::Point dot(long page) const
    {
        const double k = static_cast<double>(scrub::slots(view->count()));
        return {cx + (static_cast<double>(page) - view->start() - (k - 1) / 2) * 20, cy};
    }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<LaunchpadPageDotsView> view;
    std::vector<long> turns;
    std::vector<long> jumps;
    std::vector<bool> worn;
};

} // namespace

TEST_F(PageDots, OnePageIsTransparentWithNothingToPress)
{
    EXPECT_EQ(view->row()->opacity(), 0);
    EXPECT_TRUE(view->dots().empty());
    EXPECT_FALSE(view->isAccessibilityElement());
    host();
    view->press({cx, cy});
    EXPECT_EQ(view->pointerState(), LaunchpadPageDotsView::PointerState{});
    EXPECT_EQ(view->hitTest(view->convertTo(cg::Point{cx, cy}, window->contentView().get())), nullptr);
}

TEST_F(PageDots, DotsStandAroundTheCentre)
{
    view->set(0, 2);
    EXPECT_EQ(view->row()->opacity(), 1);
    EXPECT_EQ(centres(), (std::map<long, cg::Point>{{0, {cx - 10, cy}}, {1, {cx + 10, cy}}}));
    view->set(0, 3);
    EXPECT_EQ(centres(), (std::map<long, cg::Point>{{0, {cx - 20, cy}}, {1, {cx, cy}}, {2, {cx + 20, cy}}}));
    EXPECT_EQ(view->dotCenter(1), (cg::Point{cx - 20, cy}));
    EXPECT_EQ(view->dotCenter(2.5), (cg::Point{cx + 10, cy}));
    // The current page is lit, the others dim; every dot at full size with three pages.
    EXPECT_EQ(view->dots().at(0)->backgroundColor()->alpha(), 1);
    EXPECT_DOUBLE_EQ(view->dots().at(1)->backgroundColor()->alpha(), 0.2);
    EXPECT_EQ(view->dots().at(2)->transform().scaleX(), 1);
}

TEST_F(PageDots, AnEqualSetChangesNothingNotEvenTheElements)
{
    view->set(2, 6);
    auto children = view->accessibilityChildren();
    ASSERT_EQ(children.size(), 4u);
    auto first = std::static_pointer_cast<LaunchpadPageDotsView::DotElement>(children.front());
    first->selected = true;  // scribbled on: an equal set must not refresh it
    const auto layers = view->dots();
    const auto keys = view->strip()->animationKeys();
    view->set(2, 6);
    EXPECT_TRUE(first->selected);
    EXPECT_EQ(view->dots(), layers);
    EXPECT_EQ(view->strip()->animationKeys(), keys);
}

TEST_F(PageDots, ChangingPagesSlidesTheWindowOnlyPastTheMiddle)
{
    view->set(0, 6);
    EXPECT_EQ(dotPages(), (std::set<long>{0, 1, 2, 3}));
    view->set(3, 6);
    EXPECT_EQ(view->start(), 1);

    // One keyframe per sample of the spring; the window holds at start 0 until the spring passes
    // page 2.
    const auto slide = std::dynamic_pointer_cast<ca::KeyframeAnimation>(view->strip()->animation("window"));
    ASSERT_TRUE(slide);
    const auto& values = slide->values();
    ASSERT_GT(values.size(), 2u);
    const double atStart0 = cx - (0 + 1.5) * 20;
    EXPECT_EQ(values.front().as<cg::Point>()->x, atStart0);
    EXPECT_EQ(values.back().as<cg::Point>()->x, cx - (1 + 1.5) * 20);
    const corvane::PageDotsSpring spring{0, 0, 3, 0};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (spring.position(static_cast<double>(i) / 120) <= 2) {
            EXPECT_EQ(values[i].as<cg::Point>()->x, atStart0) << "sample " << i;
        }
    }
    EXPECT_NEAR(slide->duration(), static_cast<double>(values.size() - 1) / 120, 1e-12);

    // Page 0's dot shrinks away, page 4 grows to a half dot, and page 5 is never drawn.
    EXPECT_EQ(dotPages(), (std::set<long>{0, 1, 2, 3, 4}));
    EXPECT_EQ(view->dots().at(0)->transform().scaleX(), 0);
    EXPECT_NEAR(view->dots().at(4)->transform().scaleX(), 0.6169, 0.0001);
    EXPECT_TRUE(view->dots().at(4)->animation("size"));
    // Page 2's dot is full throughout: no size animation.
    EXPECT_FALSE(view->dots().at(2)->animation("size"));
    // The page left behind fades to dim; the new page is lit at once.
    EXPECT_TRUE(view->dots().at(0)->animation("lit"));
    EXPECT_FALSE(view->dots().at(3)->animation("lit"));
    EXPECT_EQ(view->dots().at(3)->backgroundColor()->alpha(), 1);
    // Dots that already show the dim colour have nothing to fade.
    EXPECT_FALSE(view->dots().at(1)->animation("lit"));
    EXPECT_FALSE(view->dots().at(2)->animation("lit"));

    clock.advance(1.5);
    EXPECT_EQ(dotPages(), (std::set<long>{1, 2, 3, 4}));
}

TEST_F(PageDots, AnInterruptedChangeContinuesAndItsStaleSettleIsSilent)
{
    view->set(0, 6);
    view->set(3, 6);
    const auto first = std::dynamic_pointer_cast<ca::KeyframeAnimation>(view->strip()->animation("window"));
    ASSERT_TRUE(first);
    const double began = ca::currentMediaTime();
    clock.advance(0.1);
    const double now = ca::currentMediaTime();
    const corvane::PageDotsSpring spring{0, 0, 3, began};

    view->set(0, 6);
    const auto second = std::dynamic_pointer_cast<ca::KeyframeAnimation>(view->strip()->animation("window"));
    ASSERT_TRUE(second);
    ASSERT_NE(second, first);
    // The new run starts where the first one had taken the window at this moment.
    const double u = (now - began) * 120;
    const auto& v = first->values();
    const auto i = static_cast<std::size_t>(std::floor(u));
    const double shown = v[i].as<cg::Point>()->x + (v[i + 1].as<cg::Point>()->x - v[i].as<cg::Point>()->x) * (u - std::floor(u));
    EXPECT_NEAR(second->values().front().as<cg::Point>()->x, shown, 1e-9);
    EXPECT_GT(spring.velocityAt(now), 0);  // it was moving, and the new spring starts with that speed
    EXPECT_EQ(view->start(), 0);

    // The first run's settle would drop page 4, which the second run still shrinks away.
    dispatch::mainLoop().runUntilIdle();
    clock.advance(0.25);
    EXPECT_TRUE(view->dots().count(4));
    clock.advance(1.5);
    EXPECT_EQ(dotPages(), (std::set<long>{0, 1, 2, 3}));
}

TEST_F(PageDots, WithoutItsCompletionAChangeSettlesOnTheFallbackDelay)
{
    view->set(0, 6);
    // A paused tree never ends its animations, so the transaction's completion never comes.
    view->layer()->setSpeed(0);
    view->set(3, 6);
    const auto slide = std::dynamic_pointer_cast<ca::KeyframeAnimation>(view->strip()->animation("window"));
    ASSERT_TRUE(slide);
    const double samples = static_cast<double>(slide->values().size());
    const double after = std::max(0.25, (samples - 1) / 120) + 0.05;
    clock.advance(after - 0.005);
    EXPECT_EQ(dotPages(), (std::set<long>{0, 1, 2, 3, 4})) << "not settled yet";
    clock.advance(0.01);
    EXPECT_EQ(dotPages(), (std::set<long>{1, 2, 3, 4})) << "the fallback settles the run";
}

TEST_F(PageDots, ChangesLandAtOnceWhenTheyCannotBeSeen)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"hidden", [this] { view->setHidden(true); }},
        {"outside a window", [this] { view->removeFromSuperview(); }},
        {"reduce motion", [] { DisplayOptions::standIn(DisplayOptions{true, false, false, false}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        view->set(0, 6);
        c.arrange();
        view->set(5, 6);
        EXPECT_EQ(view->start(), 2);
        EXPECT_FALSE(view->strip()->animation("window"));
        EXPECT_EQ(dotPages(), (std::set<long>{2, 3, 4, 5}));
        for (const auto& [page, dot] : view->dots())
            EXPECT_TRUE(dot->animationKeys().empty()) << page;
        DisplayOptions::standIn(std::nullopt);
    }
}

TEST_F(PageDots, AccessibilityReadsTheVisiblePages)
{
    view->set(1, 6);
    EXPECT_TRUE(view->isAccessibilityElement());
    EXPECT_EQ(view->accessibilityRole(), ns::accessibilityrole::radioGroup);
    EXPECT_EQ(view->accessibilityLabel(), "Pages");
    EXPECT_EQ(view->accessibilityValue(), ns::Any(std::string("Page 2")));
    auto children = view->accessibilityChildren();
    ASSERT_EQ(children.size(), 4u);
    auto second = std::static_pointer_cast<LaunchpadPageDotsView::DotElement>(children[1]);
    EXPECT_EQ(second->page, 1);
    EXPECT_EQ(second->title, "Page 2");
    EXPECT_TRUE(second->selected);
    EXPECT_EQ(second->frameInParentSpace, cg::Rect(cx - 10 - 7.5, cy - 7.5, 15, 15));
    auto third = std::static_pointer_cast<LaunchpadPageDotsView::DotElement>(children[2]);
    EXPECT_TRUE(third->accessibilityPerformPress());
    EXPECT_EQ(turns, (std::vector<long>{2}));
    // The same visible pages keep their elements.
    view->set(2, 6);
    EXPECT_EQ(view->accessibilityChildren().front(), children.front());
    EXPECT_FALSE(second->selected);
}

TEST_F(PageDots, ClicksTurnOnlyOnThePressedDot)
{
    host();
    view->set(1, 4);
    // Released on another dot: nothing.
    mouse(ns::EventType::leftMouseDown, dot(0));
    mouse(ns::EventType::leftMouseUp, dot(2));
    // Released on the pressed dot, even the current page: turn, never jump.
    mouse(ns::EventType::leftMouseDown, dot(1));
    mouse(ns::EventType::leftMouseUp, dot(1));
    mouse(ns::EventType::leftMouseDown, dot(3));
    mouse(ns::EventType::leftMouseUp, dot(3));
    EXPECT_EQ(turns, (std::vector<long>{1, 3}));
    EXPECT_TRUE(jumps.empty());
    EXPECT_EQ(view->scrubRecord.clicks, 2);
}

TEST_F(PageDots, WithoutJumpThereIsNoGripNoScrubAndNoClosedHand)
{
    view->set(0, 4);
    mouse(ns::EventType::leftMouseDown, dot(1));
    clock.advance(1);
    EXPECT_FALSE(view->pointerState().scrubbing);
    EXPECT_TRUE(worn.empty());
    mouse(ns::EventType::leftMouseUp, dot(1));
    EXPECT_EQ(turns, (std::vector<long>{1}));
    // Between the dots, inside where a grip would be: not taken.
    const auto content = window->contentView();
    EXPECT_EQ(view->hitTest(view->convertTo(cg::Point{cx, cy + 12}, content.get())), nullptr);
}

TEST_F(PageDots, AControlClickPassesThroughTheGripButNotOverADot)
{
    host();
    view->set(0, 4);
    // A view behind the dots hears what they let through.
    auto behind = std::make_shared<appkittest::RecordingView>("behind", dotsFrame, log);
    window->contentView()->addSubview(behind, ns::WindowOrderingMode::below, view);
    const cg::Point between{cx, cy + 12};

    struct Case {
        const char* what;
        cg::Point at;
        std::uint64_t flags;
        bool dotsTakeIt;
    };
    const std::vector<Case> cases = {
        {"plain click in the grip", between, 0, true},
        {"control-click in the grip", between, ns::modifierflag::control, false},
        {"control-click over a dot", dot(1), ns::modifierflag::control, true},
        {"outside the grip", {cx - 60, cy}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        mouse(ns::EventType::leftMouseDown, c.at, c.flags);
        EXPECT_EQ(view->pointerState().pressing, c.dotsTakeIt);
        EXPECT_EQ(*log == appkittest::Log{"behind.down"}, !c.dotsTakeIt);
        mouse(ns::EventType::leftMouseUp, c.at, c.flags);
    }
    // Outside any event (a host asking), the grip is taken.
    EXPECT_EQ(view->hitTest(view->convertTo(between, window->contentView().get())), view);
}

TEST_F(PageDots, AHoldBeyondTheTravelSwitchesThenScrubs)
{
    host();
    view->set(0, 10);
    mouse(ns::EventType::leftMouseDown, dot(1));
    // Past the travel threshold (about 22.9 points) before the hold fires.
    mouse(ns::EventType::leftMouseDragged, {dot(1).x + 40, cy});
    EXPECT_TRUE(jumps.empty());
    clock.advance(corvane::PageDotsTuning::hold());
    EXPECT_TRUE(view->pointerState().scrubbing);
    EXPECT_TRUE(view->pointerState().worn);
    EXPECT_EQ(worn, (std::vector<bool>{true}));
    ASSERT_GE(jumps.size(), 2u);
    // First the pressed page, then on at once from where the pointer is.
    EXPECT_EQ(jumps.front(), 1);
    EXPECT_GT(view->page(), 1);
    EXPECT_EQ(view->scrubRecord.scrubs, 1);
    EXPECT_EQ(view->scrubRecord.switches, static_cast<long>(jumps.size()));
    EXPECT_EQ(view->scrubRecord.feedback.at("selection") + view->scrubRecord.feedback["jog"] +
                  view->scrubRecord.feedback["end"],
              static_cast<long>(jumps.size()));
    mouse(ns::EventType::leftMouseUp, {dot(1).x + 40, cy});
    EXPECT_FALSE(view->pointerState().pressing);
    EXPECT_EQ(worn, (std::vector<bool>{true, false}));
}

TEST_F(PageDots, PacedStepsMoveOnePageAtATimeBeyondTheRow)
{
    host();
    view->set(3, 10);
    std::vector<PageDotsFeedback> feedback;
    view->onFeedback = [&](PageDotsFeedback kind) { feedback.push_back(kind); };
    view->press(dot(4));
    clock.advance(corvane::PageDotsTuning::hold());
    ASSERT_EQ(jumps, (std::vector<long>{4}));
    EXPECT_FALSE(view->pointerState().worn);  // a host's press never wears the closed hand
    // Far right of the row: the target lies beyond, so steps come one at a time on a pace.
    view->mouseDragged(*ns::Event::mouse(ns::EventType::leftMouseDragged, inWindow({cx + 200, cy}), window));
    const std::size_t before = jumps.size();
    EXPECT_TRUE(view->pointerState().stepPending);
    clock.advance(0.05);
    EXPECT_EQ(jumps.size(), before);
    clock.advance(1.0);
    ASSERT_GT(jumps.size(), before);
    for (std::size_t i = before; i < jumps.size(); ++i)
        EXPECT_EQ(jumps[i], jumps[i - 1] + 1);
    EXPECT_EQ(feedback.size(), jumps.size());
}

TEST_F(PageDots, APacedStepWithinAMillisecondOfItsDueTimeStaysScheduled)
{
    struct Case {
        const char* what;
        double later; // how much later the second position's step is due, at least
        bool kept;    // the pending step keeps its time
    };
    for (const Case& c : {Case{"within a millisecond: kept", 0.0005, true},
                          Case{"beyond it: scheduled again", 0.003, false}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        jumps.clear();
        host();
        view->set(3, 10);
        const double pressX = dot(4).x;
        view->press(dot(4));
        clock.advance(corvane::PageDotsTuning::hold());
        ASSERT_EQ(jumps, (std::vector<long>{4}));
        dispatch::mainLoop().runUntilIdle();

        // The period the view works out for a pointer at x, for where the dots stand now.
        const auto periodAt = [&](double x) {
            const double u = scrub::offset((x - cx) / 20, (pressX - cx) / 20, 20, corvane::PageDotsTuning::step());
            return scrub::step(u, view->page(), std::lround(view->start()), view->count()).period;
        };
        const auto drag = [&](double x) {
            view->mouseDragged(*ns::Event::mouse(ns::EventType::leftMouseDragged, inWindow({x, cy}), window));
        };
        // A pointer beyond the row where the period still changes with the pointer, and a
        // little to its left, where the step comes due a little later.
        double x = cx + 60;
        while (x < cx + 400 && !(periodAt(x) && periodAt(x - 1) && *periodAt(x - 1) - *periodAt(x) > 0.004))
            x += 0.5;
        ASSERT_LT(x, cx + 400);
        const double period = *periodAt(x);
        double second = x;
        while (periodAt(second - 0.005) && *periodAt(second) - period < c.later)
            second -= 0.005;
        ASSERT_GE(*periodAt(second) - period, c.later);
        if (c.kept) {
            ASSERT_LT(*periodAt(second) - period, 0.001);
        }
        const double due = c.kept ? period : *periodAt(second);

        drag(x);
        ASSERT_TRUE(view->pointerState().stepPending);
        const std::size_t before = jumps.size();
        drag(second);
        clock.advance(due - 0.0002);
        EXPECT_EQ(jumps.size(), before) << "not due yet";
        clock.advance(0.0004);
        EXPECT_EQ(jumps.size(), before + 1) << "due";
    }
}

TEST_F(PageDots, AFastReleaseFlicksAndASlowOneDoesNot)
{
    struct Case {
        const char* what;
        double pauseBeforeRelease;
        double travel;
        long expectedPage;
    };
    const std::vector<Case> cases = {
        {"fast to the right", 0, 40, 5},
        {"after a pause", 0.0625, 40, -1},
        {"slow", 0, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        host();
        view->set(2, 6);
        // A press on the current page's dot: the hold switches nothing.
        mouse(ns::EventType::leftMouseDown, dot(2));
        clock.advance(corvane::PageDotsTuning::hold());
        ASSERT_TRUE(view->pointerState().scrubbing);
        const long settled = view->page();
        const double x = dot(2).x;
        mouse(ns::EventType::leftMouseDragged, {x, cy});
        clock.advance(0.015625);
        mouse(ns::EventType::leftMouseDragged, {x + c.travel / 2, cy});
        clock.advance(0.015625 + c.pauseBeforeRelease);
        mouse(ns::EventType::leftMouseUp, {x + c.travel, cy});
        EXPECT_EQ(view->page(), c.expectedPage < 0 ? settled : c.expectedPage);
        EXPECT_EQ(view->scrubRecord.flicks, c.expectedPage < 0 ? 0 : 1);
    }
}

TEST_F(PageDots, OcclusionEndsAScrub)
{
    host();
    view->set(0, 6);
    mouse(ns::EventType::leftMouseDown, dot(1));
    clock.advance(corvane::PageDotsTuning::hold());
    ASSERT_TRUE(view->pointerState().scrubbing);
    window->orderOut();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(view->pointerState(), LaunchpadPageDotsView::PointerState{});
    const auto turnsBefore = turns;
    view->mouseUp(*ns::Event::mouse(ns::EventType::leftMouseUp, inWindow(dot(1)), window));
    EXPECT_EQ(turns, turnsBefore);
}

TEST_F(PageDots, ADeclinedSwitchCountsAsRefused)
{
    host(false);
    view->set(0, 6);
    mouse(ns::EventType::leftMouseDown, dot(2));
    clock.advance(corvane::PageDotsTuning::hold());
    EXPECT_EQ(jumps, (std::vector<long>{2}));
    EXPECT_EQ(view->scrubRecord.refused, 1);
    EXPECT_EQ(view->scrubRecord.switches, 0);
    EXPECT_EQ(view->page(), 0);
}

TEST_F(PageDots, GripFrameFollowsTheLayout)
{
    corvane::LaunchpadLayout layout({1512, 982}, std::nullopt, std::nullopt, 64, corvane::LaunchpadLayout::DockSide::bottom,
                                    32, 24, 36, false, 1);
    const cg::Rect frame = LaunchpadPageDotsView::gripFrame(layout, 800);
    EXPECT_EQ(frame, cg::Rect(0, layout.dotsCenterY - 15, 800, 30));
}

// Six pages on page 3: the window at start 1, with half dots at both ends.
TEST_F(PageDots, RendersTheRowForAPersonToLookAt)
{
    view->set(0, 6);
    view->setHidden(true);  // lands at once
    view->set(3, 6);
    view->setHidden(false);
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    view->layer()->setBackgroundColor(cg::Color::srgb(0.12, 0.14, 0.2));
    ca::Transaction::commit();
    const std::string path = std::string(CORVANE_BINARY_DIR) + "/pictures/page-dots.png";
    ASSERT_TRUE(ca::Renderer::writePNG(view->layer(), path, 2));
    const auto bitmap = ca::Renderer::render(view->layer(), 2);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width(), 400u);
}
