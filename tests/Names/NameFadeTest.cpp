// Hiding and showing a name group: where the layers end, what animates from where, and how a
// newer fade wins over work scheduled for an older one.

#include "Dispatch/Dispatch.h"
#include "Names/NameFade.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Layers = std::vector<std::shared_ptr<ca::Layer>>;

// An empty result means no blur filter at all, which is kept apart from a radius of 0. The value
// comes from the layer itself, so during a motion this is where the blur will end, not what is on
// screen.
std::optional<double> blurRadius(const ca::Layer& layer)
{
    if (!NameFade::blurFilter(layer))
        return std::nullopt;
    return layer.valueForKeyPath(NameFade::blurKeyPath).number();
}

// Reads the presentation copy, so the result is the radius in the middle of a motion. A layer
// without the filter counts as 0, which lets sharp and blurred moments be compared as plain
// numbers.
double presentedBlur(const ca::Layer& layer)
{
    return layer.presentation()->valueForKeyPath(NameFade::blurKeyPath).number().value_or(0);
}

class NameFadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted commits are outermost ones: an implicit transaction an earlier test left open
        // would swallow them.
        ca::Transaction::flush();
        // Holds for the rest of SetUp, so placing the two layers starts no implicit motions that a
        // test would later find among the animation keys.
        ca::ActionsOff off;
        // A name 60 wide and, left of it, a dot 8 wide: their group is 0...80 by 10...26.
        name = ca::Layer::make();
        name->setFrame({20, 10, 60, 16});
        dot = ca::Layer::make();
        dot->setFrame({0, 14, 8, 8});
    }
    void TearDown() override
    {
        // Withdraws the options a test put in place, so a reduced-motion case cannot leak into the
        // next test.
        DisplayOptions::standIn(std::nullopt);
        // Drains queued work while the clock and layers still exist, since TearDown runs before
        // the fixture's members are destroyed.
        dispatch::mainLoop().runUntilIdle();
    }

    dispatch::TestClock clock;
    std::shared_ptr<ca::Layer> name, dot;
};

TEST_F(NameFadeTest, AnEmptyListOpensNoTransaction)
{
    const int before = ca::Transaction::commitCount();
    NameFade::fade({}, true, NameFade::Ease{0.2});
    // A list holding nothing but a null layer counts as empty too, with or without a motion.
    NameFade::fade({nullptr}, false, std::nullopt);
    EXPECT_EQ(ca::Transaction::commitCount(), before);
    // The counterpart that gives the check above its meaning: one real layer costs exactly one
    // outermost commit, even when nothing animates.
    NameFade::fade({name}, true, std::nullopt);
    EXPECT_EQ(ca::Transaction::commitCount(), before + 1);
}

TEST_F(NameFadeTest, HidingShrinksTheGroupTowardItsCentreAndBlursItUnlessMotionIsReduced)
{
    struct Case {
        const char* title;
        bool reduceMotion;
        double scale;
    };
    // Both cases expect opacity 0 and blur 7; reduced motion takes away the shrinking alone, which
    // leaves the scale at 1.
    for (const Case& c : std::vector<Case>{{"full motion", false, 0.9}, {"reduced motion", true, 1}}) {
        SCOPED_TRACE(c.title);
        DisplayOptions options;
        options.reduceMotion = c.reduceMotion;
        DisplayOptions::standIn(options);
        // The two cases share the layers, so the second would otherwise start from the hidden
        // state the first one left.
        NameFade::reset({name, dot});
        NameFade::fade({name, dot}, true, std::nullopt);
        for (const auto& layer : {name, dot}) {
            EXPECT_EQ(layer->opacity(), 0);
            EXPECT_EQ(blurRadius(*layer), 7);
            EXPECT_DOUBLE_EQ(layer->transform().m11, c.scale);
            EXPECT_DOUBLE_EQ(layer->transform().m22, c.scale);
        }
        // Group centre (40, 18); the name's centre (50, 18), the dot's (4, 18).
        EXPECT_NEAR(name->transform().m41, (1 - c.scale) * (40 - 50), 1e-9);
        // Each layer scales about its own centre, so it must also slide toward the group's centre
        // to look like part of one shrinking picture. At scale 0.9 the name moves 0.1 * (40 - 50)
        // = -1 and the dot 0.1 * (40 - 4) = 3.6; at scale 1 neither moves.
        EXPECT_NEAR(dot->transform().m41, (1 - c.scale) * (40 - 4), 1e-9);
        // The dot's middle is 14 + 8 / 2 = 18, level with the group's, so it has no vertical way
        // to go.
        EXPECT_NEAR(dot->transform().m42, 0, 1e-9);
    }
}

TEST_F(NameFadeTest, AtOnceHidingKeepsTheBlurAndShowingDropsIt)
{
    {
        ca::ActionsOff off;
        // A filter that has nothing to do with fading. The counts below, 2 after the hide and 1
        // after the show, prove that the blur is added beside it and taken away alone.
        name->setFilters({ca::Filter::make("colorMatrix")});
    }
    NameFade::fade({name}, true, std::nullopt);
    EXPECT_TRUE(name->animationKeys().empty());
    EXPECT_EQ(blurRadius(*name), 7);
    ASSERT_EQ(name->filters().size(), 2u);

    NameFade::fade({name}, false, std::nullopt);
    EXPECT_TRUE(name->animationKeys().empty());
    EXPECT_EQ(name->opacity(), 1);
    EXPECT_EQ(name->transform(), ca::Transform3D::identity());
    EXPECT_FALSE(NameFade::blurFilter(*name));
    ASSERT_EQ(name->filters().size(), 1u) << "the tint filter stays";
}

TEST_F(NameFadeTest, ShowingANeverBlurredNameRemovesTheFilterWithoutAnimatingIt)
{
    NameFade::fade({name}, false, NameFade::Ease{0.2});
    EXPECT_FALSE(NameFade::blurFilter(*name));
    EXPECT_FALSE(name->animation(NameFade::radiusKey));
    // Opacity and transform get their motions even though the name was already fully shown; the
    // radius alone is skipped, as there is no blur to bring down.
    EXPECT_TRUE(name->animation(NameFade::opacityKey));
    EXPECT_TRUE(name->animation(NameFade::transformKey));
}

TEST_F(NameFadeTest, MotionsAreEasedCurvesOrSpringsLastingTheirSettlingTime)
{
    NameFade::fade({name}, true, NameFade::Ease{0.2});
    auto eased = std::dynamic_pointer_cast<ca::BasicAnimation>(name->animation(NameFade::radiusKey));
    ASSERT_TRUE(eased);
    EXPECT_DOUBLE_EQ(eased->duration(), 0.2);
    EXPECT_EQ(eased->fillMode(), ca::FillMode::backwards);
    EXPECT_FALSE(eased->delegate()) << "a hide leaves its blur in place";
    EXPECT_EQ(eased->toValue().number(), 7);

    clock.advance(0.1);
    // Interrupts the hide halfway through its 0.2 seconds. The two numbers are stiffness and
    // damping; the mass stays 1, and the length is not given but taken from the spring's own
    // settling time.
    NameFade::fade({name}, false, NameFade::Spring{300, 30});
    auto sprung = std::dynamic_pointer_cast<ca::SpringAnimation>(name->animation(NameFade::opacityKey));
    ASSERT_TRUE(sprung);
    EXPECT_DOUBLE_EQ(sprung->stiffness(), 300);
    EXPECT_DOUBLE_EQ(sprung->damping(), 30);
    EXPECT_DOUBLE_EQ(sprung->mass(), 1);
    EXPECT_DOUBLE_EQ(sprung->duration(), sprung->settlingDuration());
    // Unlike a show of a name that was never blurred, this one finds the filter the hide put there
    // and so has a radius to animate.
    ASSERT_TRUE(name->animation(NameFade::radiusKey));
    EXPECT_TRUE(name->animation(NameFade::radiusKey)->delegate()) << "a show drops its blur when it ends";
}

TEST_F(NameFadeTest, AnInterruptingFadeContinuesFromThePresentedValues)
{
    NameFade::fade({name, dot}, true, NameFade::Ease{0.2});
    clock.advance(0.1);
    // Taken before the second fade, because that fade replaces the motions these values come from.
    const auto before = name->presentation();
    const double blurBefore = presentedBlur(*name);
    // The bounds on opacity and blur make sure the hide really is under way. At either end of it,
    // a fade that jumped to a fixed start value could pass the comparisons below.
    ASSERT_GT(before->opacity(), 0.05);
    ASSERT_LT(before->opacity(), 0.95);
    ASSERT_GT(blurBefore, 0.5);
    ASSERT_LT(blurBefore, 6.5);

    NameFade::fade({name, dot}, false, NameFade::Ease{0.2});
    // The clock has not moved since the first snapshot, so a difference here would be a visible
    // jump caused by the new fade's starting values.
    const auto after = name->presentation();
    EXPECT_NEAR(after->opacity(), before->opacity(), 1e-6);
    EXPECT_NEAR(after->transform().m11, before->transform().m11, 1e-9);
    EXPECT_NEAR(after->transform().m41, before->transform().m41, 1e-9);
    EXPECT_NEAR(presentedBlur(*name), blurBefore, 1e-6);

    // Longer than the show's 0.2 seconds, so its completion runs and takes the filter off.
    clock.advance(0.25);
    EXPECT_FALSE(NameFade::blurFilter(*name)) << "the finished show drops the blur";
    EXPECT_EQ(name->presentation()->opacity(), 1);
}

TEST_F(NameFadeTest, ALateRadiusCompletionKeepsTheNewerFadesBlur)
{
    // Hiding at once gives the following show a blur to animate away; without it there would be no
    // radius motion and no completion to arrive late.
    NameFade::fade({name}, true, std::nullopt);
    NameFade::fade({name}, false, NameFade::Ease{0.2});
    ASSERT_TRUE(name->animation(NameFade::radiusKey));
    clock.advance(0.05);
    // The hide replaces the show's radius animation, whose stop then reports.
    NameFade::fade({name}, true, NameFade::Ease{0.2});
    // Outlasts both fades, so the stopped show's report and the hide's own end have both had their
    // chance to act on the filter.
    clock.advance(0.5);
    EXPECT_EQ(blurRadius(*name), 7);

    // A bumped turn alone overtakes a pending removal too.
    NameFade::fade({name}, false, NameFade::Ease{0.2});
    // No new fade begins here. The show's completion finds a turn other than its own and leaves
    // the filter, even though its motion ran to the end.
    NameFade::bumpTurn(*name);
    clock.advance(0.5);
    EXPECT_TRUE(NameFade::blurFilter(*name));
}

TEST_F(NameFadeTest, TurnsCountOnlyWholeNumbers)
{
    struct Case {
        const char* title;
        ns::Any stored;
        long next;
    };
    // A stored whole number counts on, 4 to 5. A missing value, a fraction or a text counts as 0,
    // so the next turn is 1 and not 3 for 2.5 or "3".
    for (const Case& c : std::vector<Case>{{"missing", ns::Any(), 1},
                                           {"whole", ns::Any(4), 5},
                                           {"fraction", ns::Any(2.5), 1},
                                           {"text", ns::Any(std::string("3")), 1}}) {
        SCOPED_TRACE(c.title);
        auto layer = ca::Layer::make();
        if (!c.stored.isEmpty())
            layer->setValue(NameFade::turnKey, c.stored);
        // Asked before the bump, so a turn not yet handed out must not match, even on a layer that
        // never stored one.
        EXPECT_FALSE(NameFade::isTurn(*layer, c.next));
        EXPECT_EQ(NameFade::bumpTurn(*layer), c.next);
        EXPECT_TRUE(NameFade::isTurn(*layer, c.next));
    }
}

TEST_F(NameFadeTest, ResetShowsTheNameAtOnceAndStopsEveryMotion)
{
    NameFade::fade({name}, true, NameFade::Ease{0.2});
    name->add(ca::BasicAnimation::make("opacity"), "nameRoll.opacity");
    name->add(ca::BasicAnimation::make("opacity"), "other");
    NameFade::reset({name});
    // The fade's motions and the one under a roll key are gone, while the key that belongs to
    // neither survives: reset clears known keys, not the whole layer.
    EXPECT_EQ(name->animationKeys(), std::vector<std::string>{"other"});
    EXPECT_EQ(name->opacity(), 1);
    EXPECT_EQ(name->transform(), ca::Transform3D::identity());
    EXPECT_FALSE(NameFade::blurFilter(*name));
}

} // namespace
} // namespace corvane
