/*
 * Checks when changing a layer's property starts an animation by itself, and what that animation
 * looks like. A table of cases sets up one influence on a layer (delegate, actions dictionary,
 * class or transaction), changes one property and looks for an animation under that property's
 * key. Further tests follow such an animation over time: interrupted halfway, replaced by one from
 * the dictionary, or shaped by the transaction. A `dispatch::TestClock` is created before the
 * layers, so begin times and progress can be compared with exact numbers.
 */
#include "Dispatch/Dispatch.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

namespace {

using ca::Layer;

// A view stand-in: a backing layer's delegate answers NSNull for every key.
struct BackingView final : ca::LayerDelegate {
    // The two levels of the return type matter: an optional that holds a null pointer means "no
    // animation, stop looking", whereas an empty optional means "no opinion, look further".
    // Returning `std::nullopt` here would let the layer animate.
    std::optional<std::shared_ptr<ca::Animation>> actionForLayer(Layer&, const std::string&) override {
        return std::shared_ptr<ca::Animation>();
    }
};

// A delegate without an opinion: the search goes on.
struct QuietDelegate final : ca::LayerDelegate {};

// A subclass whose class answers none for every key.
struct StillLayer final : Layer {
    // The same null answer as the delegate's, but given by the layer's class, so it takes effect
    // with neither a delegate nor a dictionary set.
    std::optional<std::shared_ptr<ca::Animation>> defaultAction(const std::string&) const override {
        return std::shared_ptr<ca::Animation>();
    }
};

// Names the one thing set up differently from a plain layer; `standalone` changes nothing and is
// the baseline.
enum class Rule { standalone, backingLayer, quietDelegate, disabledTransaction, nullAction, otherNullAction, stillClass };

struct Case {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    Rule rule;
    const char* key;
    bool animates;
};

class ImplicitActions : public ::testing::TestWithParam<Case> {
protected:
    // As a member it exists before the test body runs, so the layer is made and changed under this
    // clock.
    dispatch::TestClock clock;
};

// Turns a key into the matching setter call, since the implicit action is triggered by the setter.
// A key without a branch here, such as "corvane.turn", goes through `setValue`; a new case for a
// property with its own setter needs a branch to exercise that setter.
void change(Layer& l, const std::string& key) {
    if (key == "opacity") l.setOpacity(0.5f);
    else if (key == "position") l.setPosition({10, 20});
    else if (key == "bounds") l.setBounds({0, 0, 30, 40});
    else if (key == "backgroundColor") l.setBackgroundColor(cg::Color::srgb(1, 0, 0));
    else if (key == "transform") l.setTransform(ca::Transform3D::makeScale(2, 2));
    else if (key == "cornerRadius") l.setCornerRadius(4);
    else if (key == "zPosition") l.setZPosition(1);
    else if (key == "name") l.setName("moved");
    else if (key == "contentsGravity") l.setContentsGravity("center");
    else l.setValue(key, ns::Any(1.0));
}

TEST_P(ImplicitActions, FollowThePlatformsLookupOrder) {
    const Case c = GetParam();
    std::shared_ptr<Layer> layer = c.rule == Rule::stillClass ? std::make_shared<StillLayer>() : Layer::make();
    // Both delegates are held here for the whole test, whichever is used, so the layer's delegate
    // is alive when the property changes.
    auto backing = std::make_shared<BackingView>();
    auto quiet = std::make_shared<QuietDelegate>();
    if (c.rule == Rule::backingLayer) layer->setDelegate(backing);
    if (c.rule == Rule::quietDelegate) layer->setDelegate(quiet);
    if (c.rule == Rule::nullAction) layer->setActions({{c.key, nullptr}});
    // A null entry stops the animation of its own key only, so this one must not hold back the
    // change of position.
    if (c.rule == Rule::otherNullAction) layer->setActions({{"somethingElse", nullptr}});
    if (c.rule == Rule::disabledTransaction) {
        // The transaction has to be open around the change, because the switch belongs to the
        // transaction and not to the layer. It is committed before the keys are read.
        ca::Transaction::begin();
        ca::Transaction::setDisableActions(true);
    }
    change(*layer, c.key);
    if (c.rule == Rule::disabledTransaction) ca::Transaction::commit();
    auto keys = layer->animationKeys();
    if (!c.animates) {
        EXPECT_TRUE(keys.empty()) << c.name;
        return;
    }
    // Exactly one animation is expected, stored under the name of the changed property.
    ASSERT_EQ(keys, std::vector<std::string>{c.key}) << c.name;
    auto anim = std::dynamic_pointer_cast<ca::BasicAnimation>(layer->animation(c.key));
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->keyPath(), c.key);
    EXPECT_DOUBLE_EQ(anim->duration(), 0.25);
    // The clock has not moved since the change, so the animation must begin at the present moment.
    EXPECT_DOUBLE_EQ(anim->beginTime(), clock.now());
    // It runs from the old look to the new model value and is gone after 0.25 s.
    clock.advance(0.25);
    // Exactly the 0.25 s duration has passed, and a finished animation is taken off the layer.
    EXPECT_TRUE(layer->animationKeys().empty());
}

// The name, the contents gravity and the arbitrary key do not animate even on a plain layer, so
// their cases show that a property must be animatable at all, apart from the rules that suppress
// an action.
INSTANTIATE_TEST_SUITE_P(
    Rules, ImplicitActions,
    ::testing::Values(Case{"standalone_opacity", Rule::standalone, "opacity", true},
                      Case{"standalone_position", Rule::standalone, "position", true},
                      Case{"standalone_bounds", Rule::standalone, "bounds", true},
                      Case{"standalone_colour", Rule::standalone, "backgroundColor", true},
                      Case{"standalone_transform", Rule::standalone, "transform", true},
                      Case{"standalone_corner", Rule::standalone, "cornerRadius", true},
                      Case{"standalone_name", Rule::standalone, "name", false},
                      Case{"standalone_gravity", Rule::standalone, "contentsGravity", false},
                      Case{"standalone_arbitrary", Rule::standalone, "corvane.turn", false},
                      Case{"backing_opacity", Rule::backingLayer, "opacity", false},
                      Case{"backing_position", Rule::backingLayer, "position", false},
                      Case{"quiet_delegate", Rule::quietDelegate, "opacity", true},
                      Case{"disabled_opacity", Rule::disabledTransaction, "opacity", false},
                      Case{"disabled_zPosition", Rule::disabledTransaction, "zPosition", false},
                      Case{"null_action", Rule::nullAction, "position", false},
                      Case{"null_for_another_key", Rule::otherNullAction, "position", true},
                      Case{"still_class", Rule::stillClass, "opacity", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImplicitAction, RunsFromTheValueShownToTheNewModelValue) {
    dispatch::TestClock clock;
    auto layer = Layer::make();
    layer->setOpacity(0.2f);  // animates from 1 to 0.2
    // Lets the turn finish, and with it the commit of the change, before the clock moves.
    dispatch::mainLoop().runUntilIdle();
    // Half of the default 0.25 s. The value is only required to lie strictly between the two ends,
    // so the test does not depend on the shape of the timing curve.
    clock.advance(0.125);
    const float halfway = layer->presentation()->opacity();
    EXPECT_GT(halfway, 0.2f);
    EXPECT_LT(halfway, 1.0f);
    // Interrupted: the new action starts where the old one stood.
    layer->setOpacity(1.0f);
    auto anim = std::dynamic_pointer_cast<ca::BasicAnimation>(layer->animation("opacity"));
    ASSERT_TRUE(anim);
    // The model value is already 0.2 at this time. Starting from there instead of from the value
    // shown would make the layer jump when interrupted.
    EXPECT_NEAR(*anim->fromValue().number(), halfway, 1e-6);
    EXPECT_NEAR(layer->presentation()->opacity(), halfway, 1e-6);
    // 0.3 s is more than the new animation's 0.25 s, so the layer shows its model value again.
    clock.advance(0.3);
    EXPECT_FLOAT_EQ(layer->presentation()->opacity(), 1.0f);
}

TEST(ImplicitAction, AnExplicitActionFromTheDictionaryRunsUnderItsKey) {
    dispatch::TestClock clock;
    auto layer = Layer::make();
    // Made without a key path or a start value. Both have to be filled in when it runs as an
    // action: the path from the key, the start from the old opacity of 1.
    auto slow = ca::BasicAnimation::make();
    slow->setDuration(2);
    layer->setActions({{"opacity", slow}});
    layer->setOpacity(0);
    auto running = std::dynamic_pointer_cast<ca::BasicAnimation>(layer->animation("opacity"));
    ASSERT_TRUE(running);
    EXPECT_EQ(running->keyPath(), "opacity");
    EXPECT_DOUBLE_EQ(running->duration(), 2);
    EXPECT_EQ(running->fromValue().number(), 1.0);
    clock.advance(1);
    // One of two seconds has passed on the way from 1 to 0, which gives 0.5.
    EXPECT_NEAR(layer->presentation()->opacity(), 0.5, 1e-6);
}

TEST(ImplicitAction, TheTransactionsDurationAndTimingShapeIt) {
    dispatch::TestClock clock;
    auto layer = Layer::make();
    ca::Transaction::begin();
    ca::Transaction::setAnimationDuration(1);
    ca::Transaction::setAnimationTimingFunction(ca::MediaTimingFunction::linear());
    // Both settings are made before this change and are needed for the result: a quarter of one
    // second at linear pace takes x from 0 to 25 of 100, whereas the default 0.25 s would already
    // be over.
    layer->setPosition({100, 0});
    ca::Transaction::commit();
    clock.advance(0.25);
    EXPECT_NEAR(layer->presentation()->position().x, 25, 1e-9);
}

} // namespace
