// The name motions of a relayout on bare layers: fading out on the strip, following, riding and
// fading in, with the still moves that are not animated.

#include "Names/RelayoutNames.h"

#include "Dispatch/Dispatch.h"
#include "Dispatch/TestClock.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Each test moves the clock by hand and reads a layer twice: its own values give where the motion
// ends, its presentation gives what shows at that moment.
class RelayoutNamesTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so work still queued finds the clock alive.
    void TearDown() override { dispatch::mainLoop().runUntilIdle(); }

    static std::shared_ptr<ca::Layer> layer(cg::Point at = {10, 20})
    {
        auto l = ca::Layer::make();
        ca::ActionsOff off;
        l->setBounds({0, 0, 40, 12});
        l->setPosition(at);
        return l;
    }

    // Null when the layer has no animation under the ride key, so converting the result to bool
    // tells whether the layer rides.
    static std::shared_ptr<ca::BasicAnimation> ride(const ca::Layer& l)
    {
        return std::dynamic_pointer_cast<ca::BasicAnimation>(l.animation(RelayoutNames::rideKey));
    }

    dispatch::TestClock clock;
};

TEST_F(RelayoutNamesTest, StillMovesAreNotAnimated)
{
    struct Case {
        cg::Point offset;
        bool moves;
    };
    // The limit is 0.01 on either axis, sign ignored: 0.01 on both is still, 0.011 on one alone
    // moves.
    const std::vector<Case> cases = {
        {{0, 0}, false},     {{0.01, -0.01}, false}, {{0.009, 0.005}, false},
        {{0.011, 0}, true},  {{0, -0.02}, true},     {{-3, 4}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x << ", " << c.offset.y);
        EXPECT_EQ(RelayoutNames::moves(c.offset), c.moves);

        auto riding = layer();
        RelayoutNames::ride(*riding, c.offset, 0);
        EXPECT_EQ(bool(ride(*riding)), c.moves);

        auto following = layer();
        RelayoutNames::follow(*following, c.offset);
        EXPECT_EQ(bool(ride(*following)), c.moves);
        const cg::Point p = following->position();
        // An offset of 0.011 puts x at 10.011, while a still one of 0.01 must leave it at exactly
        // 10.
        EXPECT_EQ(p.x, c.moves ? 10 + c.offset.x : 10) << "a follower stands at its new place";

        // A fade-in fades whatever the move.
        auto fading = layer();
        RelayoutNames::fadeIn(*fading, 0.25f, c.offset, 0);
        EXPECT_TRUE(fading->animation(RelayoutNames::key));
        // The fade and the ride have separate keys, so one layer can carry both.
        EXPECT_EQ(bool(ride(*fading)), c.moves);
    }
}

TEST_F(RelayoutNamesTest, RidesAndFadesBeginAtTheirStartSoLateOnesJoinPartWay)
{
    const double start = ca::currentMediaTime();
    // The start was read before this step, so a ride added now is already 0.1 s old.
    clock.advance(0.1);
    auto late = layer();
    RelayoutNames::ride(*late, {0, 30}, start);
    ASSERT_TRUE(ride(*late));
    EXPECT_DOUBLE_EQ(ride(*late)->beginTime(), start);
    EXPECT_TRUE(ride(*late)->isAdditive());
    EXPECT_EQ(ride(*late)->fillMode(), ca::FillMode::backwards);
    // 0.1 of 0.3 s along an ease-in-ease-out curve: part of the way, not the start.
    const double shown = late->presentation()->position().y - 20;
    // The layer's own y stays 20 and the additive ride adds what is left of the offset. Before its
    // midpoint the curve has covered less than half, so more than 15 of the 30 points remain.
    EXPECT_LT(shown, 30 - 1);
    EXPECT_GT(shown, 15);

    auto now = layer();
    RelayoutNames::ride(*now, {0, 30}, 0);
    EXPECT_NEAR(now->presentation()->position().y - 20, 30, 1e-9) << "a ride at once starts at its offset";

    auto fading = layer();
    RelayoutNames::fadeIn(*fading, 0.4f, {0, 0}, start);
    // The layer itself is already opaque; only its presentation shows the fade.
    EXPECT_EQ(fading->opacity(), 1);
    const float seen = fading->presentation()->opacity();
    EXPECT_GT(seen, 0.4f);
    EXPECT_LT(seen, 1.0f);
    auto atOnce = layer();
    RelayoutNames::fadeIn(*atOnce, 0.4f, {0, 0}, 0);
    EXPECT_FLOAT_EQ(atOnce->presentation()->opacity(), 0.4f);
}

TEST_F(RelayoutNamesTest, FadingNamesLeaveTheStripWhenDoneOrWhenRemoved)
{
    auto strip = ca::Layer::make();
    auto cellRoot = ca::Layer::make();
    auto name = layer({5, 6});
    cellRoot->addSublayer(name);
    // The name has no parent when the fade begins; fadeOut itself puts it on the strip, at a
    // position in the strip's coordinates.
    name->removeFromSuperlayer();
    RelayoutNames::fadeOut(name, *strip, {105, 206});
    ASSERT_EQ(name->superlayer(), strip);
    EXPECT_EQ(name->position(), (cg::Point{105, 206}));
    EXPECT_EQ(name->opacity(), 0);
    EXPECT_FLOAT_EQ(name->presentation()->opacity(), 1);
    clock.advance(0.31);
    EXPECT_FALSE(name->superlayer()) << "gone once faded";

    // Two names part-way through their fades, and layers that are no fading names.
    auto early = layer(), later = layer();
    RelayoutNames::fadeOut(early, *strip, {0, 0});
    clock.advance(0.1);
    RelayoutNames::fadeOut(later, *strip, {0, 0});
    auto moving = layer();
    // Shares the fades' key but animates the transform, so the key alone must not mark a layer for
    // removal.
    auto turn = ca::BasicAnimation::make("transform");
    turn->setDuration(1);
    moving->add(turn, RelayoutNames::key);
    strip->addSublayer(moving);
    strip->addSublayer(layer());
    const float highest = later->presentation()->opacity();
    ASSERT_GT(highest, early->presentation()->opacity());

    // The later fade has only just begun, so its opacity is the highest. Exact equality holds
    // because the clock stands still between the two readings.
    EXPECT_EQ(RelayoutNames::removeFading(*strip), highest);
    EXPECT_EQ(strip->sublayers().size(), 2u);
    EXPECT_FALSE(early->superlayer());
    EXPECT_FALSE(later->superlayer());
    // With no fade left the result is empty, not 0, though two other layers remain.
    EXPECT_EQ(RelayoutNames::removeFading(*strip), std::nullopt);
}

} // namespace
} // namespace corvane
