// Window and view animators on the clock, and the turn's update pass ahead of its commit.

#include "AppKitFixture.h"

#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <optional>

using namespace appkittest;

namespace {

// The frame is sampled before the clock moves, halfway and past the end, so a jump, a wrong curve
// or a missed landing each fails a different check. The window is borderless, so its content view
// has the same size as its frame and can be held against the same numbers.
TEST_F(AppKitTest, AWindowAnimatorMovesTheFrameOnTheClockAndLandsTheTargetBeforeTheCompletion) {
    auto w = makeWindow({100, 100, 400, 300}, ns::windowstyle::borderless);
    const cg::Rect start = w->frame(), target{200, 150, 600, 400};
    std::optional<cg::Rect> frameAtCompletion;
    std::optional<double> completedAt;
    ns::AnimationContext::runAnimationGroup(
        [&](ns::AnimationContext& context) {
            context.setDuration(0.5);
            context.setTimingFunction(ca::MediaTimingFunction::linear());
            w->animator().setFrame(target, true);
        },
        [&] {
            frameAtCompletion = w->frame();
            // Media time reads 1000 when this group starts, so the subtraction leaves the seconds
            // the animation took.
            completedAt = ca::currentMediaTime() - 1000;
        });
    // Asking through the animator moves nothing by itself; the frame changes only as the clock
    // advances.
    EXPECT_EQ(w->frame(), start);
    clock.advance(0.25);
    // 0.25 of 0.5 seconds on a linear curve is half the way: x from 100 to 200 gives 150, y from
    // 100 to 150 gives 125, width from 400 to 600 gives 500, height from 300 to 400 gives 350.
    const cg::Rect half{150, 125, 500, 350};
    const cg::Rect shown = w->frame();
    EXPECT_NEAR(shown.minX(), half.minX(), 1e-6);
    EXPECT_NEAR(shown.minY(), half.minY(), 1e-6);
    EXPECT_NEAR(shown.width(), half.width(), 1e-6);
    EXPECT_NEAR(shown.height(), half.height(), 1e-6);
    // The views resize with it, a display frame behind at most.
    const double contentWidth = w->contentView()->frame().width();
    // The width grows by 200 points in 0.5 seconds, or 400 a second, so the 20 points of slack
    // below 500 allow the content a lag of under 0.05 seconds.
    EXPECT_GT(contentWidth, 480);
    EXPECT_LE(contentWidth, 500);
    EXPECT_FALSE(completedAt);

    // This goes to 0.55 seconds, past the end at 0.5. The completion must still read 0.5, so it
    // has to run at its due time within the advance and not at the advance's end.
    clock.advance(0.3);
    EXPECT_EQ(w->frame(), target);
    EXPECT_EQ(w->contentView()->frame().size, target.size);
    ASSERT_TRUE(completedAt);
    EXPECT_NEAR(*completedAt, 0.5, 1e-9);
    ASSERT_TRUE(frameAtCompletion);
    EXPECT_EQ(*frameAtCompletion, target);
    EXPECT_EQ(dispatch::mainLoop().pendingCount(), 0u);  // no display link left ticking
}

// The plain call comes 0.3 seconds into a one-second animation. Advancing 2 more seconds passes
// the old end, so an animation still running would have overwritten the placed frame with its own
// target.
TEST_F(AppKitTest, APlainSetFrameStopsAWindowsFrameAnimation) {
    auto w = makeWindow({100, 100, 400, 300}, ns::windowstyle::borderless);
    ns::AnimationContext::runAnimationGroup([&](ns::AnimationContext& context) {
        context.setDuration(1);
        w->animator().setFrame({0, 0, 800, 600}, true);
    });
    clock.advance(0.3);
    const cg::Rect placed{50, 60, 300, 200};
    w->setFrame(placed, true);
    clock.advance(2);
    EXPECT_EQ(w->frame(), placed);
    EXPECT_EQ(w->contentView()->frame().size, placed.size);
}

// Through the animator a view's backing layer animates only the properties the change moves.
TEST_F(AppKitTest, AViewAnimatorAddsOnlyTheAnimationsOfWhatChanges) {
    struct Case {
        const char* name;
        std::function<void(ns::View&)> change;
        std::vector<std::string> keys;
    };
    // Each change starts from the frame (10, 10, 50, 50). Moving the origin keeps the size and so
    // leaves bounds alone, a new size keeps the position, and setting the frame it already has
    // must add nothing. Expected keys are in alphabetical order, to match the sorted result.
    const std::vector<Case> cases = {
        {"origin", [](ns::View& v) { v.animator().setFrameOrigin({30, 40}); }, {"position"}},
        {"size", [](ns::View& v) { v.animator().setFrameSize({80, 20}); }, {"bounds"}},
        {"both", [](ns::View& v) { v.animator().setFrame({30, 40, 80, 20}); }, {"bounds", "position"}},
        {"same frame", [](ns::View& v) { v.animator().setFrame({10, 10, 50, 50}); }, {}},
        {"alpha", [](ns::View& v) { v.animator().setAlphaValue(0.5); }, {"opacity"}},
    };
    for (const auto& c : cases) {
        auto w = makeWindow();
        auto v = std::make_shared<ns::View>(cg::Rect(10, 10, 50, 50));
        w->contentView()->addSubview(v);
        // Advancing by 0 runs the pending turn without moving time, so the view's arrival in the
        // window is committed before the change under test.
        clock.advance(0);
        c.change(*v);
        auto keys = v->layer()->animationKeys();
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

// A group of duration 0 changes at once on the platform: through a view's animator, with
// implicit animation allowed, and through a window's animator; its completion still runs.
TEST_F(AppKitTest, AGroupOfDurationZeroChangesAtOnce) {
    auto w = makeWindow({100, 100, 400, 300}, ns::windowstyle::borderless);
    auto v = std::make_shared<ns::View>(cg::Rect(10, 10, 50, 50));
    w->contentView()->addSubview(v);
    clock.advance(0);
    bool completed = false;
    const cg::Rect target{0, 0, 300, 200};
    ns::AnimationContext::runAnimationGroup(
        [&](ns::AnimationContext& context) {
            context.setDuration(0);
            // With implicit animation allowed, a plain layer change could animate too, so this
            // checks that the zero duration wins over that permission as well.
            context.setAllowsImplicitAnimation(true);
            v->animator().setAlphaValue(0.5);
            v->animator().setFrame({30, 40, 80, 20});
            w->animator().setFrame(target, true);
        },
        [&] { completed = true; });
    // Checked twice: here, before the main loop has had a turn, and again after the next one,
    // since an animation might be added only when the turn commits.
    EXPECT_TRUE(v->layer()->animationKeys().empty());
    EXPECT_EQ(v->frame(), cg::Rect(30, 40, 80, 20));
    EXPECT_FLOAT_EQ(v->layer()->opacity(), 0.5f);
    EXPECT_EQ(w->frame(), target);
    clock.advance(0);
    EXPECT_TRUE(v->layer()->animationKeys().empty());
    EXPECT_FLOAT_EQ(v->layer()->presentation()->opacity(), 0.5f);
    EXPECT_TRUE(completed);
}

// What a view's layout() changes in the layer tree joins the commit of the turn that asked for
// the layout, so a completion block set in that turn waits for its animations.
TEST_F(AppKitTest, LayerChangesInLayoutJoinTheTurnsCommitAndItsCompletionWaitsForThem) {
    // The marker is null during the first layout pass, which comes when the view joins the window,
    // hence the test in layout(). Later passes change the opacity of a layer already on show.
    class Laying : public ns::View {
    public:
        using ns::View::View;
        void layout() override {
            if (marker) marker->setOpacity(0.25f);  // a plain sublayer: an implicit fade
        }
        std::shared_ptr<ca::Layer> marker;
    };
    auto w = makeWindow();
    auto v = std::make_shared<Laying>(cg::Rect(0, 0, 100, 100));
    w->contentView()->addSubview(v);
    clock.advance(0);
    // The marker is added and committed in a turn of its own, so the later opacity change acts on
    // a layer already in the tree and gets an implicit animation.
    v->marker = ca::Layer::make();
    v->layer()->addSublayer(v->marker);
    clock.advance(0);
    const int commits = ca::Transaction::commitCount();
    std::optional<double> doneAt;
    // Queued as a block so that the completion block and the layout request fall in the same turn
    // of the main loop, and layout() itself runs only after the block has returned.
    dispatch::main().async([&] {
        ca::Transaction::setCompletionBlock([&] { doneAt = ca::currentMediaTime() - 1000; });
        v->setNeedsLayout(true);
    });
    clock.advance(0);
    // One commit more means layout ran before the turn's commit. Had it run afterwards, its
    // opacity change would have needed a second commit, and the completion block, with no
    // animation to wait for, would already have set doneAt.
    EXPECT_EQ(ca::Transaction::commitCount(), commits + 1);
    EXPECT_EQ(v->marker->animationKeys(), std::vector<std::string>{"opacity"});
    EXPECT_FALSE(doneAt);
    clock.advance(1);
    ASSERT_TRUE(doneAt);
    // A quarter of a second is Core Animation's default duration for an implicit animation;
    // nothing here sets another.
    EXPECT_NEAR(*doneAt, 0.25, 1e-9);
}

// Both completions wait for the same 0.5 second fade: at 0.4 neither has run, at 0.6 both have,
// the group's first. If the inner block replaced the group's, only one entry would be logged.
TEST_F(AppKitTest, ACompletionSetInsideAGroupLeavesTheGroupsOwn) {
    auto w = makeWindow();
    auto v = std::make_shared<ns::View>(cg::Rect(0, 0, 50, 50));
    w->contentView()->addSubview(v);
    clock.advance(0);
    std::vector<std::string> ran;
    ns::AnimationContext::runAnimationGroup(
        [&](ns::AnimationContext& context) {
            context.setDuration(0.5);
            ca::Transaction::setCompletionBlock([&] { ran.push_back("inner"); });
            v->animator().setAlphaValue(0);
        },
        [&] { ran.push_back("group"); });
    clock.advance(0.4);
    EXPECT_TRUE(ran.empty());
    clock.advance(0.2);
    EXPECT_EQ(ran, (std::vector<std::string>{"group", "inner"}));
}

} // namespace
