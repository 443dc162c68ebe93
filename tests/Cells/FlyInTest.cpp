// The fly-in: the current page's cells come from depth, the middle first, and fade in; what
// a host sees of its timing, its completion and its cancellation.

#include "CellsFixture.h"

#include "QuartzCore/AnimationGroup.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"

#include <cmath>
#include <numbers>

namespace corvane::test {
namespace {

// Distance from the eye to the plane of the cells at rest. The strip's m34 is -1 / eye, so a cell
// at depth z looks eye / (eye - z) times its size: 1 at z = 0, twice at half this distance
// (2541.075), five times at four fifths of it (4065.72).
constexpr double eye = 5082.15;

// Reads a flight from two sides: the animations attached to a cell's root, for timing that can be
// checked without moving the clock, and the presentation layer, for what is on screen at the
// clock's present time.
class FlyIn : public CellsTest {
protected:
    std::shared_ptr<ca::AnimationGroup> flight(const std::string& key) const
    {
        // Null once the flight has ended or was stopped, since the animation is then gone from the
        // layer. An unknown key throws from at().
        return std::dynamic_pointer_cast<ca::AnimationGroup>(view->cells().at(key)->root->animation("corvane.flyIn"));
    }

    // The cell's depth spring, inside the flight group inside the whole.
    std::shared_ptr<ca::SpringAnimation> depth(const std::string& key) const
    {
        auto whole = flight(key);
        if (!whole)
            return nullptr;
        // The flight group has to be the first part of the whole; the waiting and the fade-out
        // come after it. The fade test relies on the same order when it reads the first part's
        // begin time.
        auto inner = std::dynamic_pointer_cast<ca::AnimationGroup>(whole->animations().front());
        for (const auto& part : inner->animations())
            if (auto spring = std::dynamic_pointer_cast<ca::SpringAnimation>(part); spring && spring->keyPath() == "zPosition")
                return spring;
        return nullptr;
    }

    // The model opacity stays at its resting value during a flight, so what is visible has to be
    // read from the presentation layer.
    double shownOpacity(const std::string& key) const { return view->cells().at(key)->root->presentation()->opacity(); }

    // Puts the cell's middle at a point of the strip.
    void centre(const std::string& key, cg::Point middle)
    {
        ca::ActionsOff off;
        const auto& root = view->cells().at(key)->root;
        const cg::Size size = root->bounds().size;
        // The position is the cell's corner, not its middle, so half the size comes off: a 120 by
        // 110 cell centred on (500, 300) goes to (440, 245).
        root->setPosition({middle.x - size.width / 2, middle.y - size.height / 2});
    }

    cg::Point perspectiveCentre() const
    {
        const cg::Rect b = view->strip()->bounds();
        // The point that distances are measured from. It lies 16 points off half the height, so a
        // strip 982 high has it at 475. The horizontal part starts from the bounds' own origin,
        // which need not be 0.
        return {b.minX() + b.width() / 2, b.height() / 2 - 16};
    }

    // Turns a spring's stiffness back into its response, the period of the undamped spring with
    // mass 1. A response of 0.42 belongs to a stiffness of about 223.8.
    static double responseOf(const ca::SpringAnimation& spring) { return 2 * std::numbers::pi / std::sqrt(spring.stiffness()); }
};

TEST_F(FlyIn, NothingToFlyCallsDoneAtOnceAndLeavesTheStateAlone)
{
    struct Case {
        const char* what;
        std::optional<Contents> contents;
    };
    const std::vector<Case> cases = {
        {"no layout", std::nullopt},
        {"no contents", Contents{}},
        {"only empty slots", Contents{std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new view for each row: the first row needs one that was never given contents, and the
        // fly-in count has to start from 0.
        view = LaunchpadCellsView::make(icons, faces, "grid", {0, 0, 1512, 982});
        if (c.contents)
            update(*c.contents);
        int done = 0;
        // The completion runs inside this call, so a caller must be ready for it before flyIn
        // returns. Such a call isn't counted and sets no perspective on the strip.
        view->flyIn(0.45, 0.25, [&] { ++done; });
        EXPECT_EQ(done, 1) << "called before flyIn returns";
        EXPECT_EQ(view->flyInCount(), 0);
        EXPECT_FALSE(view->isFlying());
        EXPECT_EQ(view->flightTime(), 0);
        EXPECT_TRUE(view->strip()->sublayerTransform().isIdentity());
    }
}

TEST_F(FlyIn, TheFadeIsLimitedToTheDelay)
{
    struct Case {
        double fade;
        bool fades;
        bool waits;
        double waitBegin;
        double waitLength;
        double fadeLength;
    };
    const double delay = 0.45;
    // The fade-out is held between 0 and the delay, and the waiting takes what is left. A fade of
    // 0.25 leaves a wait that begins at 0.25 and lasts 0.45 - 0.25 = 0.2; a fade of 2 is cut to
    // 0.45 and leaves none. At 0 or below there is no fade and the wait fills the delay.
    const std::vector<Case> cases = {
        {-1, false, true, 0, delay, 0},
        {0, false, true, 0, delay, 0},
        {0.25, true, true, 0.25, 0.2, 0.25},
        {delay, true, false, 0, 0, delay},
        {2, true, false, 0, 0, delay},
    };
    const Contents contents = apps(4);
    update(contents);
    const std::string key = contents[1]->key();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fade);
        view->flyIn(delay, c.fade, nullptr);
        auto whole = flight(key);
        ASSERT_TRUE(whole);
        std::shared_ptr<ca::KeyframeAnimation> waiting;
        std::shared_ptr<ca::BasicAnimation> fading;
        // The class tells the parts apart: the waiting is a keyframe animation and the fade-out a
        // basic one. The depth spring can't be taken for the fade, because it sits one level down
        // in the flight group, which matches neither cast.
        for (const auto& part : whole->animations()) {
            if (auto k = std::dynamic_pointer_cast<ca::KeyframeAnimation>(part))
                waiting = k;
            else if (auto b = std::dynamic_pointer_cast<ca::BasicAnimation>(part))
                fading = b;
        }
        ASSERT_EQ(bool(waiting), c.waits);
        ASSERT_EQ(bool(fading), c.fades);
        if (waiting) {
            EXPECT_DOUBLE_EQ(waiting->beginTime(), c.waitBegin);
            EXPECT_DOUBLE_EQ(waiting->duration(), c.waitLength);
        }
        if (fading) {
            EXPECT_DOUBLE_EQ(fading->duration(), c.fadeLength);
        }
        // The flight itself always begins after the delay.
        EXPECT_DOUBLE_EQ(whole->animations().front()->beginTime(), delay);
        // Leaves the view idle, so the next row starts from cells at rest rather than replacing a
        // running flight.
        view->stopFlyIn();
    }
}

TEST_F(FlyIn, TheMiddleArrivesFirstAndTheFarthestLast)
{
    const Contents contents = apps(6);
    update(contents);
    const std::string middle = contents[0]->key(), far = contents[1]->key(), between = contents[2]->key();
    const cg::Point c = perspectiveCentre();
    centre(middle, c);
    centre(far, {c.x + 2000, c.y + 2000});
    const cg::Rect b = view->strip()->bounds();
    // The distance at which the slowing reaches its full amount, a share of the strip's diagonal.
    const double reach = std::hypot(b.width(), b.height()) * 0.385;
    centre(between, {c.x + reach / 2, c.y});

    const double delay = 0.3;
    view->flyIn(delay, 0.1, nullptr);
    ASSERT_TRUE(depth(middle) && depth(far) && depth(between));
    // The response is 0.42 plus the cube of distance over reach, divided by 1.4, with the ratio
    // stopping at 1. Half the reach gives 0.5 cubed = 0.125, so about 0.509; the far cell, roughly
    // 2828 points away, gets the full 1 / 1.4, so about 1.134.
    EXPECT_NEAR(responseOf(*depth(middle)), 0.42, 1e-9);
    EXPECT_NEAR(responseOf(*depth(far)), 0.42 + 1 / 1.4, 1e-9);
    EXPECT_NEAR(responseOf(*depth(between)), 0.42 + 0.125 / 1.4, 1e-9);

    // The middle cell already looks five times its size as its flight starts, so it shows at once;
    // the far one is still too close to the eye.
    clock.advance(delay + 0.01);
    EXPECT_GT(shownOpacity(middle), 0);
    EXPECT_EQ(shownOpacity(far), 0);
}

TEST_F(FlyIn, ACellShowsFromFiveTimesItsSizeAndIsOpaqueAtTwice)
{
    const Contents contents = apps(3);
    update(contents);
    const std::string key = contents[2]->key();
    const double delay = 0.2;
    view->flyIn(delay, 0, nullptr);
    const double response = responseOf(*depth(key));
    // The time a cell in the very middle, with response 0.42, takes to shrink to five times its
    // size. Flights are advanced by this much so that the middle shows right at the end of the
    // delay; any moment t of a cell's spring therefore falls at delay + t - lead.
    const double lead = LaunchpadCellsView::timeToScale(5, 0.42);
    const double t5 = LaunchpadCellsView::timeToScale(5, response), t2 = LaunchpadCellsView::timeToScale(2, response);
    // If this cell stood in the middle, its five-times moment would fall exactly on the end of the
    // delay, and the checks below would say nothing about the shift.
    ASSERT_GT(t5, lead) << "an outer cell";
    ASSERT_LT(t5, t2);
    const auto apparent = [&] {
        const double z = view->cells().at(key)->root->presentation()->zPosition();
        return eye / (eye - z);
    };

    double now = 0;
    // The clock moves by differences, so the times given here have to go up from call to call.
    const auto at = [&](double t) {
        clock.advance(t - now);
        now = t;
    };
    at(delay + t5 - lead);
    EXPECT_NEAR(apparent(), 5, 1e-3);
    EXPECT_NEAR(shownOpacity(key), 0, 1e-6);
    // Halfway in time between the two sizes. The opacity just has to be clearly between its ends,
    // so the shape of the fade-in isn't fixed here.
    at(delay + (t5 + t2) / 2 - lead);
    EXPECT_GT(shownOpacity(key), 0.01);
    EXPECT_LT(shownOpacity(key), 0.99);
    at(delay + t2 - lead - 1e-6);
    EXPECT_NEAR(apparent(), 2, 1e-3);
    EXPECT_NEAR(shownOpacity(key), 1, 1e-3);
}

TEST_F(FlyIn, WaitingCellsLightUpOneAfterAnother)
{
    const Contents contents = apps(4);
    update(contents);
    const auto layers = view->currentPageLayers();
    ASSERT_EQ(layers.size(), 4u);
    const double delay = 1.2, fade = 0.4;
    // Waiting takes 1.2 - 0.4 = 0.8 seconds, shared by four cells, so they light up at 0.4, 0.6,
    // 0.8 and 1.0. The samples below fall at 0.2, 0.401, 0.601 and 1.001, each of the last three a
    // millisecond after a cell has joined.
    view->flyIn(delay, fade, nullptr);

    clock.advance(fade / 2);
    EXPECT_NEAR(layers[0]->presentation()->opacity(), 0.5, 1e-6) << "halfway through the fade-out";
    // Just after the fade-out the first cell holds the waiting opacity, the others nothing;
    // cell i joins at i / n of the waiting time.
    clock.advance(fade / 2 + 0.001);
    EXPECT_FLOAT_EQ(layers[0]->presentation()->opacity(), 0.0025f);
    EXPECT_EQ(layers[1]->presentation()->opacity(), 0);
    const double wait = delay - fade;
    clock.advance(wait / 4);
    EXPECT_FLOAT_EQ(layers[1]->presentation()->opacity(), 0.0025f);
    EXPECT_EQ(layers[2]->presentation()->opacity(), 0);
    clock.advance(wait / 2);
    EXPECT_FLOAT_EQ(layers[3]->presentation()->opacity(), 0.0025f);
}

TEST_F(FlyIn, ItRunsForItsFlightTimeThenLeavesEveryCellAtRest)
{
    const Contents contents = apps(6);
    update(contents);
    int done = 0;
    view->flyIn(0.45, 0.25, [&] { ++done; });
    EXPECT_TRUE(view->isFlying());
    EXPECT_EQ(view->flyInCount(), 1);
    EXPECT_EQ(view->strip()->sublayerTransform().m34, -1 / eye);
    const double time = view->flightTime();
    // The flight time counts from the call, so it includes the delay.
    EXPECT_GT(time, 0.45);
    for (const auto& [key, cell] : view->cells())
        EXPECT_LE(cell->root->animation("corvane.flyIn")->duration(), time);

    // Samples 0.01 seconds before the end and then 0.01 after it, which pins the completion to the
    // flight time from both sides.
    clock.advance(time - 0.01);
    EXPECT_TRUE(view->isFlying());
    EXPECT_EQ(done, 0);
    clock.advance(0.02);
    EXPECT_FALSE(view->isFlying());
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(view->strip()->sublayerTransform().isIdentity());
    for (const auto& [key, cell] : view->cells()) {
        EXPECT_FALSE(cell->root->animation("corvane.flyIn"));
        EXPECT_EQ(cell->root->zPosition(), 0);
        EXPECT_EQ(cell->root->opacity(), 1);
    }
}

TEST_F(FlyIn, ANewFlyInStopsTheRunningOneAndBothFinish)
{
    const Contents contents = apps(3);
    update(contents);
    std::vector<std::string> finished;
    view->flyIn(0.45, 0.25, [&] { finished.push_back("first"); });
    view->flyIn(0.2, 0, [&] {
        finished.push_back("second");
        // The flying state is cleared before the completion is called, so the callback already
        // finds the view at rest.
        EXPECT_FALSE(view->isFlying()) << "the view is idle when the current one reports";
    });
    EXPECT_EQ(view->flyInCount(), 2);
    EXPECT_TRUE(view->isFlying());

    // The first one's animations were removed, so its transaction completes on the next turn,
    // and it leaves the running fly-in alone.
    clock.advance(0);
    EXPECT_EQ(finished, std::vector<std::string>{"first"});
    EXPECT_TRUE(view->isFlying());
    // The perspective now belongs to the second flight. If the first one's completion cleared it,
    // the cells would go on moving in depth without changing size.
    EXPECT_FALSE(view->strip()->sublayerTransform().isIdentity());

    clock.advance(view->flightTime() + 0.01);
    EXPECT_EQ(finished, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(view->isFlying());
}

TEST_F(FlyIn, StoppingPutsTheCellsAtRestAtOnceAndIsNothingWhenIdle)
{
    const Contents contents = apps(3);
    update(contents);
    // Idle: not even a transform someone else put on the strip changes.
    ca::Transform3D tilted;
    // Neither the identity nor the flight's own value of about -0.000197, so a stop that reset or
    // set the transform while idle would show.
    tilted.m34 = -0.001;
    {
        ca::ActionsOff off;
        view->strip()->setSublayerTransform(tilted);
    }
    view->stopFlyIn();
    EXPECT_EQ(view->strip()->sublayerTransform(), tilted);

    int done = 0;
    view->flyIn(0.45, 0.25, [&] { ++done; });
    // 0.05 seconds past the delay, so the cells are stopped in flight and not while they wait.
    clock.advance(0.5);
    view->stopFlyIn();
    EXPECT_FALSE(view->isFlying());
    // The strip goes back to the identity, not to the tilt it had before the flight.
    EXPECT_TRUE(view->strip()->sublayerTransform().isIdentity());
    for (const auto& [key, cell] : view->cells()) {
        // Read without moving the clock: the cells are at rest as soon as stopFlyIn returns. The
        // completion is later than that and needs the next turn, which advance(0) gives it.
        EXPECT_EQ(cell->root->presentation()->zPosition(), 0);
        EXPECT_EQ(cell->root->presentation()->opacity(), 1);
    }
    clock.advance(0);
    EXPECT_EQ(done, 1) << "a stopped fly-in still reports its end";
    EXPECT_EQ(view->flyInCount(), 1);
}

} // namespace
} // namespace corvane::test
