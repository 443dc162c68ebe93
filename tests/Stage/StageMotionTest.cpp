/*
 * Runs StageMotion over two bare layers, one that carries the opacity and one that carries the
 * zoom as a sublayer transform, and checks the numbers of ZoomCurves on their own. The tests start
 * a run, move the TestClock by hand and compare what the layers rest at with what currentOpacity
 * and currentZoom say is shown. Each landing is appended to a list, so a test can tell a missing
 * report from a doubled one. User defaults feed the curves, so a test that sets a key has to make
 * its curves afterwards.
 */
#include "Stage/StageMotion.h"

#include "Dispatch/Dispatch.h"
#include "QuartzCore/AnimationGroup.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Transaction.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using corvane::StageMotion;
using corvane::ZoomCurves;

TEST(ZoomCurves, ReadsItsTuning) {
    corvane::test::TempHome home;
    // The second argument is the refresh rate: at 120 per second the default delay of one refresh
    // is 1/120 s.
    EXPECT_EQ(ZoomCurves::make(false, 120), (ZoomCurves{0.2, 0.25, 1.05, 1.0 / 120}));
    // A rate of zero gives no delay instead of a division by zero.
    EXPECT_EQ(ZoomCurves::make(false, 0).openDelay, 0);
    auto defaults = ns::UserDefaults::standard();
    defaults->set("corvane.zoomScale", 1.2);
    defaults->set("corvane.openDelayRefreshes", 3);
    defaults->set("corvane.closeDuration", 3.0);  // above 2
    const auto curves = ZoomCurves::make(false, 60);
    EXPECT_EQ(curves.scale, 1.2);
    // Three refreshes at 60 per second: 3 / 60 = 0.05 s.
    EXPECT_DOUBLE_EQ(curves.openDelay, 0.05);
    // A value out of range is not clamped to the limit; the default of 0.25 takes its place.
    EXPECT_EQ(curves.closeDuration, 0.25);
    EXPECT_EQ(ZoomCurves::make(true, 60).scale, 1);  // flat ignores the zoom key
    defaults->set("corvane.zoomScale", 0.5);  // below 1
    EXPECT_EQ(ZoomCurves::make(false, 60).scale, ZoomCurves::defaultScale);
}

TEST(ZoomCurves, ZoomsAboutTheBoundsMidpointWhateverTheAnchor) {
    const ZoomCurves curves{0.2, 0.25, 1.05, 0};
    // Progress is held to 0...1, where 0 is closed at 1.05 and 1 is open at 1. Half-way gives 1.05
    // - 0.5 * 0.05 = 1.025.
    EXPECT_DOUBLE_EQ(curves.scaleAt(-1), 1.05);
    EXPECT_DOUBLE_EQ(curves.scaleAt(0.5), 1.025);
    EXPECT_DOUBLE_EQ(curves.scaleAt(2), 1);
    // Sublayer transforms act about the anchor; the midpoint (100, 50) must stay put.
    const auto t = ZoomCurves::transform(1.05, {100, 50}, {0, 0});
    const auto mid = t.apply({100, 50});
    EXPECT_NEAR(mid.x, 100, 1e-9);
    EXPECT_NEAR(mid.y, 50, 1e-9);
    // Scaling about x = 100 moves the left edge to 100 - 100 * 1.05 = -5.
    EXPECT_NEAR(t.apply({0, 0}).x, -5, 1e-9);
    // A scale this close to 1 collapses to the exact identity.
    EXPECT_TRUE(ZoomCurves::transform(1.0004, {100, 50}, {0, 0}).isIdentity());
}

struct StageMotions : ::testing::Test {
    void SetUp() override {
        // The main loop is shared by the whole process, so work left from an earlier test is
        // drained first.
        dispatch::mainLoop().runUntilIdle();
        // Without this the geometry changes could add implicit animations, and several tests
        // require the layers to have none.
        ca::ActionsOff quiet;
        zoom->setBounds({0, 0, 200, 100});
        zoom->setAnchorPoint({0, 0});
        motion->onLanded = [this](bool open) { landed.push_back(open); };
    }
    // The scale on screen at the clock's present time, not the one the layer rests at.
    double shownScale() const { return motion->currentZoom().scaleX(); }

    corvane::test::TempHome home;
    dispatch::TestClock clock;
    std::shared_ptr<ca::Layer> fade = ca::Layer::make(), zoom = ca::Layer::make();
    std::shared_ptr<StageMotion> motion = StageMotion::make(fade, zoom);
    // Read once, when the fixture is built, so defaults set inside a test do not reach it.
    ZoomCurves curves = ZoomCurves::make(false, 120);
    std::vector<bool> landed;
};

TEST_F(StageMotions, OpeningFromClosedWaitsOneRefreshThenFadesInWhileZoomingToNaturalSize) {
    EXPECT_EQ(fade->opacity(), 0);
    EXPECT_FALSE(fade->allowsGroupOpacity());
    motion->run(true, curves);
    EXPECT_TRUE(motion->target());
    // The layers already rest at the end state.
    EXPECT_EQ(fade->opacity(), 1);
    EXPECT_TRUE(zoom->sublayerTransform().isIdentity());
    // The wait is expressed by wrapping the fade in a group; without a wait the bare animation is
    // added.
    EXPECT_TRUE(std::dynamic_pointer_cast<ca::AnimationGroup>(fade->animation(StageMotion::fadeKey)));

    clock.advance(0.008);  // inside the 1/120 s wait
    EXPECT_EQ(motion->currentOpacity(), 0);
    EXPECT_NEAR(shownScale(), 1.05, 1e-9);
    // Brings the clock to 1/120 + 0.1 s, half-way through the 0.2 s that follow the wait.
    clock.advance(1.0 / 120 - 0.008 + 0.1);
    EXPECT_GT(motion->currentOpacity(), 0.5f);  // ease-out: past half-way at half time
    EXPECT_LT(motion->currentOpacity(), 1);
    EXPECT_GT(shownScale(), 1);
    EXPECT_LT(shownScale(), 1.025);
    EXPECT_TRUE(landed.empty());
    clock.advance(0.1);
    EXPECT_EQ(landed, (std::vector<bool>{true}));
    EXPECT_EQ(motion->currentOpacity(), 1);
    EXPECT_TRUE(motion->currentZoom().isIdentity());
}

TEST_F(StageMotions, OpeningWhenOpenAddsNothingAndStillLands) {
    motion->jump(true, curves);
    // A jump puts the layers at the end state but reports no landing.
    EXPECT_TRUE(landed.empty());
    motion->run(true, curves);
    EXPECT_TRUE(fade->animationKeys().empty());
    EXPECT_TRUE(zoom->animationKeys().empty());
    // No time has to pass, since there is nothing to play out.
    clock.advance(0);
    EXPECT_EQ(landed, (std::vector<bool>{true}));
}

TEST_F(StageMotions, ClosingHalfWayStartsFromWhatIsShownWithoutDelay) {
    motion->run(true, curves);
    clock.advance(curves.openDelay + 0.1);
    const float shown = motion->currentOpacity();
    const auto shownZoom = motion->currentZoom();
    motion->run(false, curves);
    auto closing = std::dynamic_pointer_cast<ca::BasicAnimation>(fade->animation(StageMotion::fadeKey));
    ASSERT_TRUE(closing);  // no group: no delay
    EXPECT_EQ(closing->fromValue(), ns::Any(shown));
    // The close takes its full duration although only part of the way is left.
    EXPECT_EQ(closing->duration(), 0.25);
    auto zooming = std::dynamic_pointer_cast<ca::BasicAnimation>(zoom->animation(StageMotion::zoomKey));
    ASSERT_TRUE(zooming);
    EXPECT_EQ(zooming->fromValue(), ns::Any::of(shownZoom));
    // Continuous: the first frame after the reversal shows about the same.
    EXPECT_NEAR(motion->currentOpacity(), shown, 1e-6);
    // Longer than the close's 0.25 s and than the 0.1 s the open had left, so both completions are
    // due.
    clock.advance(0.3);
    // The interrupted open's completion came too, but only the close reports.
    EXPECT_EQ(landed, (std::vector<bool>{false}));
    EXPECT_EQ(fade->opacity(), 0);
    EXPECT_NEAR(zoom->sublayerTransform().scaleX(), 1.05, 1e-9);
}

TEST_F(StageMotions, FlatAnimatesOpacityOnly) {
    const auto flat = ZoomCurves::make(true, 120);
    motion->run(true, flat);
    EXPECT_TRUE(fade->animation(StageMotion::fadeKey));
    // With a scale of 1 both ends of the zoom are the same, so there is nothing to animate.
    EXPECT_FALSE(zoom->animation(StageMotion::zoomKey));
    motion->run(false, flat);
    EXPECT_FALSE(zoom->animation(StageMotion::zoomKey));
    EXPECT_TRUE(zoom->sublayerTransform().isIdentity());
}

TEST_F(StageMotions, AScrubCancelsTheMotionAndItsCompletionStaysSilent) {
    motion->run(true, curves);
    clock.advance(0.05);
    motion->scrub(0.5, curves);
    EXPECT_TRUE(fade->animationKeys().empty());
    EXPECT_TRUE(zoom->animationKeys().empty());
    EXPECT_EQ(fade->opacity(), 0.5f);
    EXPECT_NEAR(zoom->sublayerTransform().scaleX(), 1.025, 1e-9);
    // Progress beyond 1 is held to 1.
    motion->scrub(7, curves);
    EXPECT_EQ(fade->opacity(), 1);
    // Well past the end of the cancelled open, whose completion would have reported by now.
    clock.advance(1);
    EXPECT_TRUE(landed.empty());
    EXPECT_TRUE(motion->target());  // a scrub leaves the target
}

TEST_F(StageMotions, NoRefreshesToWaitStartsTheOpenAtOnce) {
    // The fixture's curves already hold a wait of one refresh, so the test makes its own after
    // setting the key.
    ns::UserDefaults::standard()->set("corvane.openDelayRefreshes", 0);
    const auto now = ZoomCurves::make(false, 120);
    EXPECT_EQ(now.openDelay, 0);
    motion->run(true, now);
    EXPECT_TRUE(std::dynamic_pointer_cast<ca::BasicAnimation>(fade->animation(StageMotion::fadeKey)));
    // Still inside the 1/120 s (about 0.0083 s) that the default would have waited.
    clock.advance(0.004);
    EXPECT_GT(motion->currentOpacity(), 0);
}

TEST_F(StageMotions, AsOneIsMirroredIntoGroupOpacity) {
    motion->setAsOne(true);
    EXPECT_TRUE(fade->allowsGroupOpacity());
    // The switch takes effect at once and leaves no implicit animation behind.
    EXPECT_TRUE(fade->animationKeys().empty());
    motion->setAsOne(false);
    EXPECT_FALSE(fade->allowsGroupOpacity());
}

} // namespace
