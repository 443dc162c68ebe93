/*
 * Follows the launch zoom from its stored tuning to the layer on screen. The tuning gives growth
 * and opacities, flight() combines them with an icon's rectangle and the grid's zoom, and play()
 * or playCopy() runs the result as an animation in a parent layer. The arithmetic is checked
 * without layers. The playing tests share a fixture whose clock moves only when told to, so
 * half-way and landed states are reached without waiting.
 */
#include "Launch/LaunchZoom.h"

#include "Dispatch/Dispatch.h"
#include "QuartzCore/AnimationGroup.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corvane::LaunchZoom;

// A value out of bounds is replaced by its default, not cut to the nearest bound: growth 6 gives 2
// and not 4, opacity -0.2 gives 0.1 and not 0. Each value is judged alone, so the 0.5 stored as
// text still counts. The bound 4 itself is allowed.
TEST(LaunchZoom, ReadsItsTuningInsideTheBounds) {
    corvane::test::TempHome home;
    EXPECT_EQ(LaunchZoom::read(), (LaunchZoom{2, 0.9f, 0.1f}));
    auto defaults = ns::UserDefaults::standard();
    defaults->set("corvane.launchZoomGrowth", 6.0);  // above 4
    defaults->set("corvane.launchZoomFromOpacity", std::string("0.5"));
    defaults->set("corvane.launchZoomToOpacity", -0.2);  // below 0
    EXPECT_EQ(LaunchZoom::read(), (LaunchZoom{2, 0.5f, 0.1f}));
    defaults->set("corvane.launchZoomGrowth", 4.0);
    EXPECT_EQ(LaunchZoom::read().growth, 4);
}

TEST(LaunchZoom, AlignsAndZoomsRectangles) {
    struct Case {
        const char* what;
        cg::Rect rect;
        double scale;
        cg::Rect aligned;
    };
    // Values are rounded in pixels and divided back: 10.3 at scale 2 is 20.6, rounds to 21 and
    // gives 10.5. For -0.25 it is -0.5, which rounds to -1 and gives -0.5. A scale of zero or less
    // cannot be divided by sensibly, so the rectangle stays as it is.
    const std::vector<Case> cases = {
        {"scale 2 takes 10.3 to 10.5", {10.3, 4.1, 20.2, 7.76}, 2, {10.5, 4, 20, 8}},
        {"halves go away from zero", {-0.25, 0.25, 1.25, 2}, 2, {-0.5, 0.5, 1.5, 2}},
        {"scale 0 leaves it", {10.3, 4.1, 20.2, 7.76}, 0, {10.3, 4.1, 20.2, 7.76}},
        {"negative scale leaves it", {10.3, 4.1, 20.2, 7.76}, -2, {10.3, 4.1, 20.2, 7.76}},
    };
    for (const auto& c : cases) EXPECT_EQ(LaunchZoom::pixelAligned(c.rect, c.scale), c.aligned) << c.what;

    // Each coordinate moves to c + (p - c) * zoom and sizes are multiplied. With centre 25 and
    // zoom 2, x goes from 10 to 25 - 30 = -5 and the width from 30 to 60.
    const cg::Rect r{10, 20, 30, 40};
    EXPECT_EQ(LaunchZoom::zoomed(r, {500, 500}, 1), r);
    EXPECT_EQ(LaunchZoom::zoomed(r, {25, 40}, 2), (cg::Rect{-5, 0, 60, 80}));  // about its own centre
    EXPECT_EQ(LaunchZoom::zoomed(r, {0, 0}, 0.5), (cg::Rect{5, 10, 15, 20}));
    EXPECT_EQ(LaunchZoom::zoomed(cg::Point{10, 10}, {20, 0}, 1.5), (cg::Point{5, 15}));
}

TEST(LaunchZoom, AFlightTravelsWithTheGridsZoom) {
    const LaunchZoom zoom{3, 1.0f, 0.0f};
    // The frame is aligned first and the start is the centre of the aligned frame: 10.5 + 20 =
    // 30.5, not 30.3.
    const auto still = zoom.flight({10.3, 20, 40, 40}, 2, {0, 0}, 1);
    EXPECT_EQ(still.frame, (cg::Rect{10.5, 20, 40, 40}));
    EXPECT_EQ(still.start, (cg::Point{30.5, 40}));
    EXPECT_EQ(still.end, still.start);  // zoom 1 ends where it starts
    EXPECT_EQ(still.growth, 3);
    EXPECT_EQ(still.fromOpacity, 1.0f);
    EXPECT_EQ(still.toOpacity, 0.0f);
    // Scale 0 skips the alignment. The centre (30, 40) is zoomed by 1.1 about the origin to (33,
    // 44), compared with a tolerance because 1.1 has no exact binary form.
    const auto moving = zoom.flight({10, 20, 40, 40}, 0, {0, 0}, 1.1);
    EXPECT_DOUBLE_EQ(moving.end.x, 33);
    EXPECT_DOUBLE_EQ(moving.end.y, 44);
}

// The flight starts at the icon's centre (20, 20) and, zoomed by 1.5 about the origin, ends at
// (30, 30). SetUp empties the main loop of work left by earlier tests. The clock is declared
// first, so it outlives the layers.
struct LaunchZoomPlay : ::testing::Test {
    void SetUp() override { dispatch::mainLoop().runUntilIdle(); }
    dispatch::TestClock clock;
    std::shared_ptr<ca::Layer> parent = ca::Layer::make();
    LaunchZoom::Flight flight = LaunchZoom{2, 0.9f, 0.1f}.flight({0, 0, 40, 40}, 2, {0, 0}, 1.5);
};

// The layer's own values are the landing state from the start, and the animation only covers them
// while it runs. Nothing can jump back between its end and the layer's removal.
TEST_F(LaunchZoomPlay, AFlightRestsAtItsLandingStateAndIsRemovedWhenItLands) {
    bool landed = false;
    auto layer = LaunchZoom::play(flight, ns::Any("icon"), 2, 0.4, ca::MediaTimingFunction::easeOut(), parent,
                                  [&] { landed = true; });
    ASSERT_EQ(parent->sublayers().size(), 1u);
    EXPECT_EQ(parent->sublayers()[0], layer);
    EXPECT_EQ(layer->contentsGravity(), "resize");
    EXPECT_EQ(layer->contentsScale(), 2);
    EXPECT_EQ(layer->minificationFilter(), "trilinear");
    EXPECT_FLOAT_EQ(layer->opacity(), 0.1f);
    EXPECT_EQ(layer->position(), (cg::Point{30, 30}));
    EXPECT_EQ(layer->transform(), ca::Transform3D::makeScale(2, 2, 1));
    // Only the group moves it: nothing implicit was added.
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"corvane.launchZoom"}));
    auto group = std::dynamic_pointer_cast<ca::AnimationGroup>(layer->animation("corvane.launchZoom"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->duration(), 0.4);
    std::vector<std::string> paths;
    for (const auto& a : group->animations())
        paths.push_back(std::dynamic_pointer_cast<ca::BasicAnimation>(a)->keyPath());
    EXPECT_EQ(paths, (std::vector<std::string>{"transform.scale", "opacity", "position"}));

    // Half of the 0.4 duration. The curve is eased, so the values are only required to lie
    // strictly between start and end.
    clock.advance(0.2);
    auto shown = layer->presentation();
    EXPECT_GT(shown->opacity(), 0.1f);
    EXPECT_LT(shown->opacity(), 0.9f);
    EXPECT_GT(shown->position().x, 20);
    EXPECT_LT(shown->position().x, 30);
    EXPECT_FALSE(landed);

    // Now at 0.45, past the end: the completion has run, the layer has left its parent and its
    // contents are released.
    clock.advance(0.25);
    EXPECT_TRUE(landed);
    EXPECT_TRUE(parent->sublayers().empty());
    EXPECT_TRUE(layer->contents().isEmpty());
}

// Without contents of its own, a copy has group opacity turned off, so the fade applies to each
// sublayer separately.
TEST_F(LaunchZoomPlay, ACopyWithoutContentsFadesItsSublayersApart) {
    auto copy = ca::Layer::make();
    copy->addSublayer(ca::Layer::make());
    auto played = LaunchZoom::playCopy(flight, copy, 0.3, nullptr, parent);
    EXPECT_EQ(played, copy);
    EXPECT_FALSE(copy->allowsGroupOpacity());
    // A copy that draws itself keeps its group opacity.
    auto drawn = ca::Layer::make();
    drawn->setContents(ns::Any("picture"));
    LaunchZoom::playCopy(flight, drawn, 0.3, nullptr, parent);
    EXPECT_TRUE(drawn->allowsGroupOpacity());
    // The flight layer never animates a change by itself.
    clock.advance(1);
    // The flights of 0.3 are over, so a key found now could only come from these two changes. A
    // plain layer would animate them implicitly.
    ca::Transaction::begin();
    drawn->setOpacity(0.5f);
    drawn->setPosition({1, 1});
    ca::Transaction::commit();
    EXPECT_TRUE(drawn->animationKeys().empty());
}

} // namespace
