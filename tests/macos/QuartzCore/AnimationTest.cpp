/*
 * Checks animation timing by moving a test clock in exact steps and comparing what a layer's
 * presentation shows with values worked out here by hand or by two reference solvers. Most tests
 * share one path: build an animation, add it to the fixture's layer under a key, advance the
 * clock, then read the presentation and the list of keys. Clock steps add up within a test, so
 * each expected value depends on the steps before it, and inserting or reordering an advance
 * shifts the later ones. The spring settling tests need neither clock nor layer and query the
 * spring's own maths.
 */
#include "Dispatch/Dispatch.h"
#include "QuartzCore/AnimationGroup.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"
#include "QuartzCore/Transition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using ca::Layer;

// An independent solver for the cubic Bézier pacing curves: bisection on x, then y.
double bezier(double x1, double y1, double x2, double y2, double x) {
    // One coordinate of the curve at parameter s. The end points are 0 and 1, so the first
    // Bernstein term drops out and the last is plain s³.
    auto at = [](double s, double p1, double p2) {
        return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
    };
    double lo = 0, hi = 1;
    // Halving works because x rises steadily with s as long as x1 and x2 lie in 0 to 1. 200 rounds
    // go well past double precision, so the bracket has closed to rounding error long before the
    // loop ends.
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (at(mid, x1, x2) < x ? lo : hi) = mid;
    }
    return at((lo + hi) / 2, y1, y2);
}

// The under-damped spring from rest, written out: 1 − e^(−ζω t)(cos ωd t + ζω/ωd sin ωd t).
double springProgress(double mass, double stiffness, double damping, double t) {
    // The damping ratio zeta has to stay below 1: at 1 the damped frequency wd is zero and the
    // last line divides by it, and above 1 its square root is not a number.
    const double w0 = std::sqrt(stiffness / mass), zeta = damping / (2 * std::sqrt(stiffness * mass));
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
}

// Gives each test a fresh layer and a clock it moves itself. The model position is left unset, so
// tests that animate position.x or position.y without setting it fall back to 0.
class Animations : public ::testing::Test {
protected:
    void SetUp() override {
        ca::Transaction::begin();
        // Keeps the setup's own property changes from starting implicit animations. The setting
        // belongs to this transaction, which is why tests that set model values later turn actions
        // off again.
        ca::Transaction::setDisableActions(true);
        layer = Layer::make();
        layer->setBounds({0, 0, 10, 10});
        ca::Transaction::commit();
    }
    dispatch::TestClock clock;
    std::shared_ptr<Layer> layer;
};

TEST_F(Animations, TimingFunctionsSolveTheirCubicBeziers) {
    struct Row {
        std::shared_ptr<ca::MediaTimingFunction> f;
        double x1, y1, x2, y2;
    };
    const std::vector<Row> rows = {
        {ca::MediaTimingFunction::easeIn(), 0.42, 0, 1, 1},
        {ca::MediaTimingFunction::easeOut(), 0, 0, 0.58, 1},
        {ca::MediaTimingFunction::easeInEaseOut(), 0.42, 0, 0.58, 1},
        {ca::MediaTimingFunction::defaultCurve(), 0.25, 0.1, 0.25, 1},
        {ca::MediaTimingFunction::make(0.2, 0.9, 0.3, 1), 0.2, 0.9, 0.3, 1},
    };
    for (auto& r : rows)
        for (double x : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0}) EXPECT_NEAR(r.f->evaluate(x), bezier(r.x1, r.y1, r.x2, r.y2, x), 1e-9);
    // The control points (0.42, 0) and (0.58, 1) mirror each other about the centre, so halfway in
    // time is halfway in progress. This holds without the reference solver, hence the tighter
    // tolerance.
    EXPECT_NEAR(ca::MediaTimingFunction::easeInEaseOut()->evaluate(0.5), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(ca::MediaTimingFunction::linear()->evaluate(0.3), 0.3);
    EXPECT_EQ(ca::MediaTimingFunction::easeOut()->controlPoint(2), (cg::Point{0.58, 1}));
}

TEST_F(Animations, BasicPresentationFollowsItsCurveAndThenTheModel) {
    auto a = ca::BasicAnimation::make("position.x");
    a->setFromValue(ns::Any(0.0));
    a->setToValue(ns::Any(100.0));
    a->setDuration(1);
    a->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
    layer->add(a, "slide");
    for (double t : {0.0, 0.2, 0.5, 0.9}) {
        SCOPED_TRACE(t);
        // Measures from the start time held by the layer's animation and advances only by what is
        // missing. Going from 0.2 to 0.5 therefore steps the clock by 0.3, and rounding does not
        // pile up over the loop.
        const double elapsed = ca::currentMediaTime() - layer->animation("slide")->beginTime();
        clock.advance(t - elapsed);
        EXPECT_NEAR(layer->presentation()->position().x, 100 * bezier(0.42, 0, 0.58, 1, t), 1e-9);
    }
    // 0.9 + 0.1 reaches the duration of 1, where the animation ends. Its last value would have
    // been 100, so reading 0 shows that it no longer contributes.
    clock.advance(0.1);
    EXPECT_EQ(layer->presentation()->position().x, 0);  // removed: the model again
    EXPECT_TRUE(layer->animationKeys().empty());
}

TEST_F(Animations, AdditiveSlidesSumOnTheModelValue) {
    ca::Transaction::setDisableActions(true);
    layer->setPosition({200, 50});
    // An additive offset that shrinks to zero: the layer first appears displaced by fromX and
    // comes to rest on the model position. Because offsets add up, a second slide can start while
    // the first still runs without a jump.
    auto slide = [](double fromX, double duration) {
        auto a = ca::BasicAnimation::make("position");
        a->setFromValue(ns::Any::of(cg::Point{fromX, 0}));
        a->setToValue(ns::Any::of(cg::Point{0, 0}));
        a->setAdditive(true);
        a->setDuration(duration);
        a->setTimingFunction(ca::MediaTimingFunction::linear());
        return a;
    };
    layer->add(slide(-100, 1), "reflow.slide.1");
    clock.advance(0.5);
    layer->add(slide(-40, 1), "reflow.slide.2");
    clock.advance(0.25);
    // First: −100 · (1 − 0.75) = −25; second: −40 · (1 − 0.25) = −30.
    EXPECT_NEAR(layer->presentation()->position().x, 200 - 25 - 30, 1e-9);
    EXPECT_NEAR(layer->presentation()->position().y, 50, 1e-12);
    // The first slide has now run its full second and is gone. The second is at 0.5, leaving −40 ·
    // (1 − 0.5) = −20.
    clock.advance(0.25);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"reflow.slide.2"});
    EXPECT_NEAR(layer->presentation()->position().x, 200 - 20, 1e-9);
}

TEST_F(Animations, SpringsFollowTheClosedFormDisplacement) {
    auto s = ca::SpringAnimation::make("opacity");
    s->setMass(1);
    // With mass 1 these two lines encode a response of 0.41 s and a damping ratio of 0.55:
    // stiffness is ω² and damping is 2ζω, with ω = 2π/0.41.
    s->setStiffness(std::pow(2 * M_PI / 0.41, 2));
    s->setDamping(2 * 0.55 * (2 * M_PI / 0.41));
    s->setFromValue(ns::Any(0.0));
    s->setToValue(ns::Any(1.0));
    // Lets the spring run until it has settled, so the last sample at 0.4 still falls inside the
    // active period.
    s->setDuration(s->settlingDuration());
    layer->add(s, "rise");
    double elapsed = 0;
    for (double t : {0.05, 0.15, 0.2, 0.4}) {
        clock.advance(t - elapsed);
        elapsed = t;
        EXPECT_NEAR(layer->presentation()->opacity(), springProgress(1, s->stiffness(), s->damping(), t), 1e-6) << t;
    }
    // Under-damped: it overshoots somewhere in there.
    EXPECT_GT(springProgress(1, s->stiffness(), s->damping(), 0.3), 1.0);
}

TEST(SpringSettling, IsTheLastExitFromATenthOfAPercentBand) {
    struct Row {
        double response, dampingRatio, velocity;
    };
    // Covers the different forms of the solution: ratios below 1 oscillate, 1.0 is critically
    // damped, 1.4 is over-damped, and the last row starts with a velocity of its own.
    const std::vector<Row> rows = {{0.41, 0.55, 0}, {0.34, 1.0, 0}, {0.3, 0.82, 0}, {0.5, 1.4, 0}, {0.36, 0.7, 2}};
    for (auto& r : rows) {
        ca::SpringSolution s;
        const double w = 2 * M_PI / r.response;
        // These formulas give the wanted response and ratio for a mass of 1, and the mass is left
        // at its default. For response 0.5 and ratio 1.4, w is about 12.57, stiffness about 157.9
        // and damping about 35.2.
        s.stiffness = w * w;
        s.damping = 2 * r.dampingRatio * w;
        s.initialVelocity = r.velocity;
        const double T = s.settlingDuration();
        ASSERT_GT(T, 0);
        // Samples five responses' worth of motion after T, 97 points to each, fine enough to catch
        // a late swing out of the band. The 1e-12 allows for rounding at T itself, where the
        // motion sits on the band's edge.
        for (double t = T; t < T + 5 * r.response; t += r.response / 97)
            EXPECT_LE(std::fabs(1 - s.progress(t)), 0.001 + 1e-12) << r.response << " " << t;
        // Just before it, the motion is still outside the band.
        bool outside = false;
        // Steps back from T for up to 0.05 s until a point outside the band turns up. The loop
        // above would also accept a settling time that is far too long; this one rejects it.
        for (double t = T - 1e-4; t > T - 0.05 && !outside; t -= 1e-5) outside = std::fabs(1 - s.progress(t)) > 0.001;
        EXPECT_TRUE(outside) << r.response;
    }
}

TEST(SpringSettling, GrowsWithTheResponseAndFallsWithStiffness) {
    double last = 0;
    for (double response : {0.2, 0.3, 0.41, 0.6, 1.0}) {
        auto s = ca::SpringAnimation::make(response, 0.2);
        EXPECT_GT(s->settlingDuration(), last);
        // No duration was set here, so the factory taking response and bounce must have filled it
        // in from the settling time.
        EXPECT_DOUBLE_EQ(s->duration(), s->settlingDuration());
        last = s->settlingDuration();
    }
    // The perceptual mapping: stiffness (2π/d)², damping 4π(1 − bounce)/d.
    auto p = ca::SpringAnimation::make(0.5, 0.25);
    // For 0.5 and 0.25 this comes to (4π)², about 157.9, with damping 6π, about 18.85. The damping
    // ratio is thus 1 − bounce = 0.75.
    EXPECT_NEAR(p->stiffness(), std::pow(2 * M_PI / 0.5, 2), 1e-9);
    EXPECT_NEAR(p->damping(), 4 * M_PI * 0.75 / 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(p->mass(), 1);
}

TEST_F(Animations, KeyframesUseKeyTimesAndSegmentTimings) {
    auto k = ca::KeyframeAnimation::make("opacity");
    k->setValues({ns::Any(1.0), ns::Any(1.0), ns::Any(0.0)});
    k->setKeyTimes({0, 0.4, 1});
    // One curve per segment, so three values take two. Each curve sees progress within its own
    // segment: at 0.7 that is (0.7 − 0.4) / 0.6 = 0.5.
    k->setTimingFunctions({ca::MediaTimingFunction::linear(), ca::MediaTimingFunction::easeIn()});
    k->setDuration(1);
    layer->add(k, "fade");
    clock.advance(0.3);
    EXPECT_NEAR(layer->presentation()->opacity(), 1, 1e-6);
    clock.advance(0.4);  // 0.7: halfway through the second segment, eased in
    EXPECT_NEAR(layer->presentation()->opacity(), 1 - bezier(0.42, 0, 1, 1, 0.5), 1e-6);

    auto d = ca::KeyframeAnimation::make("zPosition");
    d->setValues({ns::Any(1.0), ns::Any(2.0), ns::Any(3.0)});
    // Discrete mode holds each value instead of blending. Without key times, three values share
    // 0.9 s equally at 0.3 s each, so 0.31 falls in the second slot and 0.61 in the third.
    d->setCalculationMode("discrete");
    d->setDuration(0.9);
    layer->add(d, "waiting");
    clock.advance(0.31);
    EXPECT_EQ(layer->presentation()->zPosition(), 2);
    clock.advance(0.3);
    EXPECT_EQ(layer->presentation()->zPosition(), 3);
}

TEST_F(Animations, FillModesDecideWhatShowsOutsideTheActivePeriod) {
    ca::Transaction::setDisableActions(true);
    layer->setOpacity(1);
    // Builds a fade that waits 0.25 s and then runs 0.5 s, ending 0.75 s after it is made. From
    // 0.2, to 0.6 and the model's 1 all differ, so the opacity read tells which of them is
    // showing. Reusing the key "fade" replaces the previous animation.
    auto fade = [&](ca::FillMode mode, bool removed) {
        auto a = ca::BasicAnimation::make("opacity");
        a->setFromValue(ns::Any(0.2));
        a->setToValue(ns::Any(0.6));
        a->setDuration(0.5);
        a->setBeginTime(ca::currentMediaTime() + 0.25);
        a->setFillMode(mode);
        a->setRemovedOnCompletion(removed);
        return a;
    };
    layer->add(fade(ca::FillMode::backwards, true), "fade");
    clock.advance(0.1);
    EXPECT_FLOAT_EQ(layer->presentation()->opacity(), 0.2f);  // the from-value during the delay
    layer->add(fade(ca::FillMode::removed, true), "fade");
    clock.advance(0.1);
    EXPECT_FLOAT_EQ(layer->presentation()->opacity(), 1.0f);  // the model during the delay
    // Holding the end value takes both settings: the fill mode keeps 0.6 showing, and turning off
    // removal keeps the animation on the layer to show it.
    layer->add(fade(ca::FillMode::forwards, false), "fade");
    clock.advance(1);
    EXPECT_FLOAT_EQ(layer->presentation()->opacity(), 0.6f);  // held after the end
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"fade"});
    layer->add(fade(ca::FillMode::both, true), "fade");
    clock.advance(0.1);
    EXPECT_FLOAT_EQ(layer->presentation()->opacity(), 0.2f);
    clock.advance(1);
    EXPECT_TRUE(layer->animationKeys().empty());  // removed at its end despite the fill
    EXPECT_FLOAT_EQ(layer->presentation()->opacity(), 1.0f);
}

TEST_F(Animations, ABeginTimeInThePastStartsPartWay) {
    auto a = ca::BasicAnimation::make("position.x");
    a->setFromValue(ns::Any(0.0));
    a->setToValue(ns::Any(10.0));
    a->setDuration(1);
    // Begin times are in the layer's own time, so the media time is converted first; the null
    // source stands for the global clock. Starting 0.1 s ago, the animation already shows 10 · 0.1
    // = 1 with no clock step.
    a->setBeginTime(layer->convertTimeFrom(ca::currentMediaTime(), nullptr) - 0.1);
    layer->add(a, "ride");
    EXPECT_NEAR(layer->presentation()->position().x, 1, 1e-9);
}

TEST_F(Animations, RepeatsAutoreverseAndTimeOffsetsMapTime) {
    auto blink = ca::BasicAnimation::make("opacity");
    blink->setFromValue(ns::Any(1.0));
    blink->setToValue(ns::Any(0.0));
    blink->setDuration(0.1);
    blink->setAutoreverses(true);
    // One cycle is 0.1 s down and 0.1 s back, so two cycles last 0.4 s. The steps below reach
    // 0.399, where the animation is still present, and then 0.401, where it has gone.
    blink->setRepeatCount(2);
    layer->add(blink, "blink");
    clock.advance(0.05);
    EXPECT_NEAR(layer->presentation()->opacity(), 0.5, 1e-6);
    clock.advance(0.1);  // 0.15: on the way back
    EXPECT_NEAR(layer->presentation()->opacity(), 0.5, 1e-6);
    clock.advance(0.1);  // 0.25: second cycle, going down again
    EXPECT_NEAR(layer->presentation()->opacity(), 0.5, 1e-6);
    clock.advance(0.149);
    EXPECT_EQ(layer->animationKeys().size(), 1u);
    clock.advance(0.002);
    EXPECT_TRUE(layer->animationKeys().empty());

    auto loop = ca::KeyframeAnimation::make("position.x");
    loop->setValues({ns::Any(0.0), ns::Any(10.0)});
    loop->setDuration(1);
    loop->setRepeatCount(HUGE_VALF);
    // Shifts the animation's local time ahead by a quarter of its cycle. After 0.5 s it shows 0.75
    // of the way, or 7.5; after 1 s the local time 1.25 wraps to 0.25, or 2.5.
    loop->setTimeOffset(0.25);
    layer->add(loop, "loop");
    clock.advance(0.5);
    EXPECT_NEAR(layer->presentation()->position().x, 7.5, 1e-6);
    clock.advance(0.5);
    EXPECT_NEAR(layer->presentation()->position().x, 2.5, 1e-6);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"loop"});
}

TEST_F(Animations, GroupsMapTheirChildrensTime) {
    auto scale = ca::BasicAnimation::make("transform.scale");
    scale->setFromValue(ns::Any(0.5));
    scale->setToValue(ns::Any(1.0));
    scale->setDuration(1);
    // A child's begin time counts from the start of its group. At group time 0.1 this child is at
    // 0.6 of its second, giving 0.5 + 0.5 · 0.6 = 0.8.
    scale->setBeginTime(-0.5);  // starts half-way through
    scale->setTimingFunction(ca::MediaTimingFunction::linear());
    auto move = ca::BasicAnimation::make("position.y");
    move->setFromValue(ns::Any(0.0));
    move->setToValue(ns::Any(10.0));
    move->setDuration(0.5);
    move->setBeginTime(0.25);
    move->setFillMode(ca::FillMode::backwards);
    auto group = ca::AnimationGroup::make({scale, move});
    group->setDuration(0.5);
    layer->add(group, "flight");
    clock.advance(0.1);
    auto shown = layer->presentation();
    EXPECT_NEAR(shown->valueForKeyPath("transform.scale").number().value_or(0), 0.8, 1e-9);
    EXPECT_EQ(shown->position().y, 0);  // backwards fill inside the group
    // Group time 0.35 is 0.1 into the move, a fifth of its 0.5 s, hence 2.
    clock.advance(0.25);
    EXPECT_NEAR(layer->presentation()->position().y, 2, 1e-9);
    // Group time 0.55 is past the group's 0.5. The move alone would have run until 0.75, but a
    // group's end cuts its children off.
    clock.advance(0.2);
    EXPECT_TRUE(layer->animationKeys().empty());
}

TEST_F(Animations, ChangingAnAnimationAfterAddingItChangesNothingOnTheLayer) {
    // However it is handed over, the layer runs what it was given: the caller changes the
    // animation it still holds (or a group's child) afterwards, and half-way the slide still
    // stands at 50.
    const auto slide = [] {
        auto a = ca::BasicAnimation::make("position.x");
        a->setFromValue(ns::Any(0.0));
        a->setToValue(ns::Any(100.0));
        a->setDuration(1);
        a->setTimingFunction(ca::MediaTimingFunction::linear());
        return a;
    };
    // Picks values that would show at once if the layer shared the caller's object: −100 to 0 over
    // 10 s stands at −95 after half a second, not 50.
    const auto change = [](ca::BasicAnimation& a) {
        a.setFromValue(ns::Any(-100.0));
        a.setToValue(ns::Any(0.0));
        a.setDuration(10);
    };
    struct Case {
        const char* name;
        std::function<void()> addThenChange;
    };
    const std::vector<Case> cases = {
        {"still held by its caller",
         [&] {
             auto a = slide();
             layer->add(a, "slide");
             change(*a);
         }},
        {"copied from one added before",
         [&] {
             auto a = slide();
             layer->add(a, "slide");
             auto again = std::static_pointer_cast<ca::BasicAnimation>(layer->animation("slide"));
             layer->add(again, "slide");
             change(*again);
         }},
        {"a group handed over whose child its caller holds",
         [&] {
             auto child = slide();
             auto group = ca::AnimationGroup::make({child});
             // The group needs a duration covering the child's whole second, so that the child is
             // still running when it is sampled at 0.5.
             group->setDuration(1);
             layer->add(std::move(group), "slide");
             change(*child);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one layer and a clock that keeps running, so the previous slide is
        // cleared and each new one counts from when it is added.
        layer->removeAllAnimations();
        c.addThenChange();
        clock.advance(0.5);
        EXPECT_NEAR(layer->presentation()->position().x, 50, 1e-9);
    }
}

TEST_F(Animations, StopCallbacksTellFinishedFromRemovedOnce) {
    std::vector<std::pair<std::string, bool>> stops;
    auto make = [&](const std::string& tag) {
        auto a = ca::BasicAnimation::make("opacity");
        a->setFromValue(ns::Any(0.0));
        a->setDuration(0.5);
        // The tag is captured by value because the callback runs after make has returned; the list
        // is captured by reference so that all callbacks append to the same one.
        a->onStop = [&stops, tag](bool finished) { stops.push_back({tag, finished}); };
        return a;
    };
    layer->add(make("finishes"), "a");
    layer->add(make("removed"), "b");
    layer->add(make("replaced"), "c");
    layer->add(make("replacement"), "c");
    clock.advance(0.1);
    layer->removeAnimation("b");
    // Lets pending callbacks run before the list is compared. The replacement of "c" happened
    // while adding, ahead of the removal of "b", and the list keeps that order.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(stops, (std::vector<std::pair<std::string, bool>>{{"replaced", false}, {"removed", false}}));
    // 0.1 + 0.4 reaches the shared duration of 0.5, so both remaining animations finish in this
    // one step and report in the order they were added.
    clock.advance(0.4);
    EXPECT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[2], (std::pair<std::string, bool>{"finishes", true}));
    EXPECT_EQ(stops[3], (std::pair<std::string, bool>{"replacement", true}));
    clock.advance(1);
    EXPECT_EQ(stops.size(), 4u);
}

TEST_F(Animations, TransitionsAreRecordedUnderTheirKey) {
    auto fade = ca::Transition::make("fade");
    fade->setDuration(0.3);
    layer->add(fade, "");
    layer->add(ca::Transition::make(), "variant");
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"transition", "variant"}));
    auto kept = std::dynamic_pointer_cast<ca::Transition>(layer->animation("transition"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->type(), "fade");
    // The second transition sets no duration, so the empty list also relies on its default being
    // no longer than 0.3 s.
    clock.advance(0.3);
    EXPECT_TRUE(layer->animationKeys().empty());
}

TEST_F(Animations, FilterInputsAnimateOnThePresentationOnly) {
    auto blur = ca::Filter::make("gaussianBlur");
    // The key path finds the filter by this name, not by its type, so the name must match the
    // middle part of "filters.letterRoll.inputRadius".
    blur->setName("letterRoll");
    blur->setInput("inputRadius", ns::Any(0.0));
    ca::Transaction::setDisableActions(true);
    layer->setFilters({blur});
    auto a = ca::BasicAnimation::make("filters.letterRoll.inputRadius");
    a->setFromValue(ns::Any(8.0));
    a->setToValue(ns::Any(0.0));
    a->setDuration(1);
    a->setTimingFunction(ca::MediaTimingFunction::linear());
    layer->add(a, "blur");
    clock.advance(0.25);
    // A quarter of the way from 8 to 0 is 6. If the path finds no number, the fallback of −1 makes
    // the check fail.
    EXPECT_NEAR(layer->presentation()->valueForKeyPath("filters.letterRoll.inputRadius").number().value_or(-1), 6, 1e-9);
    EXPECT_EQ(blur->number("inputRadius"), 0.0);
}

TEST_F(Animations, TransformSubKeysCombineOnOneLayer) {
    auto scale = ca::BasicAnimation::make("transform.scale");
    scale->setFromValue(ns::Any(0.37));
    scale->setToValue(ns::Any(1.0));
    scale->setDuration(1);
    scale->setFillMode(ca::FillMode::backwards);
    // With a start 0.5 s ahead and a backwards fill, both animations show their from-values right
    // away, so the transform can be read without moving the clock.
    scale->setBeginTime(ca::currentMediaTime() + 0.5);
    auto rise = ca::BasicAnimation::make("transform.translation.y");
    rise->setFromValue(ns::Any(9.0));
    rise->setToValue(ns::Any(0.0));
    rise->setDuration(1);
    rise->setFillMode(ca::FillMode::backwards);
    rise->setBeginTime(ca::currentMediaTime() + 0.5);
    layer->add(scale, "x.scale");
    layer->add(rise, "x.rise");
    const auto t = layer->presentation()->transform();
    EXPECT_NEAR(t.m11, 0.37, 1e-12);
    EXPECT_NEAR(t.m22, 0.37, 1e-12);
    // The translation must come through unscaled: if the scale applied to it as well, this would
    // be 9 · 0.37 = 3.33.
    EXPECT_NEAR(t.m42, 9, 1e-12);
    EXPECT_TRUE(layer->transform().isIdentity());
}

} // namespace
