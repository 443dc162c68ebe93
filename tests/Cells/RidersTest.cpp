/*
 * Checks layers that ride along with the page strip. ride() registers a layer for a page,
 * settleRiders() takes it, and from then on its shift is page times stride minus the strip's
 * offset. Taking a layer can add a spring so that it glides into place instead of jumping.
 * unride() lets it go and clears the shift.
 */
#include "CellsFixture.h"

#include "QuartzCore/SpringAnimation.h"

using namespace corvane;
using namespace corvane::test;

namespace {

class Riders : public CellsTest {
protected:
    std::shared_ptr<ca::Layer> rider = ca::Layer::make();

    // The horizontal translation in the layer's transform.
    double shift() const { return rider->transform().m41; }
};

} // namespace

TEST_F(Riders, SettlingGlidesOnlyPastHalfAPoint)
{
    struct Case {
        double away;
        bool glides;
    };
    // Half a point itself does not glide, in either direction. For 0.6 the offset is 1512.6, so
    // page 1 shifts by 1512 - 1512.6 = -0.6, and the additive spring runs from 0.6 to 0: the layer
    // first appears unmoved.
    for (const Case c : {Case{0, false}, Case{0.5, false}, Case{-0.5, false}, Case{0.6, true}, Case{-300, true}}) {
        // Each case needs a view and a layer without earlier riders or animations, so the fixture
        // is set up and taken down inside the loop.
        SetUp();
        rider = ca::Layer::make();
        update(apps(18));
        view->ride(rider, 1);
        view->setOffset(1512 + c.away);
        EXPECT_EQ(shift(), 0) << "not taken yet: " << c.away;
        view->settleRiders();
        EXPECT_NEAR(shift(), -c.away, 1e-9) << c.away;
        const auto glide = std::dynamic_pointer_cast<ca::SpringAnimation>(rider->animation("corvane.riding"));
        EXPECT_EQ(bool(glide), c.glides) << c.away;
        if (glide) {
            EXPECT_TRUE(glide->isAdditive());
            EXPECT_EQ(glide->keyPath(), "transform.translation.x");
            EXPECT_NEAR(glide->fromValue().number().value_or(-1), c.away, 1e-9);
            EXPECT_DOUBLE_EQ(glide->toValue().number().value_or(-1), 0);
        }
        EXPECT_EQ(rider->animationKeys().size(), c.glides ? 1u : 0u) << "nothing implicit besides";
        TearDown();
    }
}

TEST_F(Riders, TakenRidersFollowTheStripAndNewOnesWait)
{
    update(apps(18));
    auto waiting = ca::Layer::make();
    view->ride(rider, 0);
    view->settleRiders();
    view->ride(waiting, 2);

    view->setOffset(700);
    EXPECT_DOUBLE_EQ(shift(), -700);
    EXPECT_EQ(waiting->transform().m41, 0) << "registered but not taken";

    view->showPage(2);
    // Page 0 seen from page 2: 0 - 2 * 1512.
    EXPECT_DOUBLE_EQ(shift(), -2 * 1512);
    EXPECT_EQ(waiting->transform().m41, 0);

    // A second settle takes only the new one, and at its page it needs no glide.
    view->settleRiders();
    EXPECT_TRUE(waiting->animationKeys().empty());
    // Cleared first, so that an animation added by the next settle would show.
    rider->removeAllAnimations();
    view->settleRiders();
    EXPECT_TRUE(rider->animationKeys().empty()) << "a taken rider is not animated again";

    view->unride(rider);
    EXPECT_EQ(shift(), 0);
    view->setOffset(100);
    EXPECT_EQ(shift(), 0) << "dropped riders stay put";
    EXPECT_DOUBLE_EQ(waiting->transform().m41, 2 * 1512 - 100);
}

TEST_F(Riders, RegisteringAgainReplacesTheRiderAndDropsGoneLayers)
{
    update(apps(18));
    view->ride(rider, 1);
    view->settleRiders();
    view->ride(rider, 2); // again: one rider, at page 2, not taken
    EXPECT_EQ(shift(), 0);
    view->setOffset(50);
    EXPECT_EQ(shift(), 0);
    view->settleRiders();
    EXPECT_DOUBLE_EQ(shift(), 2 * 1512 - 50);

    {
        auto gone = ca::Layer::make();
        view->ride(gone, 1);
    }
    view->settleRiders(); // marks the gone rider taken without a layer
    view->setOffset(60);
    EXPECT_DOUBLE_EQ(shift(), 2 * 1512 - 60);
}

// No update() has been made, so there is no grid: page 2 lies at 2 * 800.
TEST_F(Riders, WithoutAGridTheStrideIsTheViewsWidth)
{
    view->setFrame({0, 0, 800, 600});
    view->ride(rider, 2);
    view->settleRiders();
    EXPECT_DOUBLE_EQ(shift(), 1600);
}
