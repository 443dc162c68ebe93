/*
 * Tests the roll between two texts, from the plain calculations to the animations put on a layer.
 * The calculations give springs, start delays, total duration and the letters kept at both ends.
 * The layer tests play a slide, an arrival or a departure, then read either the stored animations
 * or the presentation values while a test clock is moved. Blur goes through a function passed to
 * play(), which lets the tests record the radius asked for before the real one is applied.
 */
#include "Platform/LetterRoll.h"
#include "Platform/PrivateCA.h"

#include "Dispatch/TestClock.h"
#include "ObjC/Runtime.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane {
namespace {

// The rise is the longest of the springs, so the expected total times below are this value plus a
// delay.
double riseSettling() { return LetterRoll::spring("transform.translation.y", LetterRoll::riseSpring)->settlingDuration(); }

TEST(LetterRoll, SpringsAreMadeFromResponseAndDamping)
{
    const auto rise = LetterRoll::spring("transform.translation.y", LetterRoll::riseSpring);
    // The angular frequency is 2π divided by the response: about 15.32 for 0.41. With mass 1 that
    // gives a stiffness of about 234.9 and, at a damping ratio of 0.55, a damping of about 16.86.
    const double omega = 6.283185307179586 / 0.41;
    EXPECT_EQ(rise->keyPath(), "transform.translation.y");
    EXPECT_DOUBLE_EQ(rise->mass(), 1);
    EXPECT_DOUBLE_EQ(rise->stiffness(), omega * omega);
    EXPECT_DOUBLE_EQ(rise->damping(), 2 * 0.55 * omega);
    // The duration must equal the settling time, or the animation would be cut off before the
    // spring is at rest.
    EXPECT_DOUBLE_EQ(rise->duration(), rise->settlingDuration());
    // Critically damped settles sooner than the bouncy rise of a similar response.
    const auto fade = LetterRoll::spring("opacity", LetterRoll::fadeSpring);
    EXPECT_GT(fade->settlingDuration(), 0);
    EXPECT_LT(fade->settlingDuration(), rise->settlingDuration());
}

TEST(LetterRoll, DelaysSpreadAtMostOverTheSpread)
{
    struct Case {
        int count;
        std::vector<double> delays;
    };
    // The expected values follow a step of 0.16 / (count - 1), held to at most 0.12. Two letters
    // would get 0.16 and are held to 0.12, three get 0.08 and five get 0.04. Zero or negative
    // counts give an empty list.
    for (const auto& c : std::vector<Case>{{0, {}},
                                           {-1, {}},
                                           {1, {0}},
                                           {2, {0, 0.12}},
                                           {3, {0, 0.08, 0.16}},
                                           {5, {0, 0.04, 0.08, 0.12, 0.16}}}) {
        const auto got = LetterRoll::delays(c.count);
        ASSERT_EQ(got.size(), c.delays.size()) << c.count;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.delays[i], 1e-12) << c.count << " letter " << i;
    }
}

// Takes the letter counts of several groups, and the largest sets the last start: {1, 3} adds the
// 0.16 of three letters, not a sum over both. No groups at all still gives one full rise.
TEST(LetterRoll, DurationIsTheLastStartPlusTheRiseSettling)
{
    EXPECT_DOUBLE_EQ(LetterRoll::duration({}), riseSettling());
    EXPECT_DOUBLE_EQ(LetterRoll::duration({0}), riseSettling());
    EXPECT_NEAR(LetterRoll::duration({1, 3}), riseSettling() + 0.16, 1e-12);
    EXPECT_NEAR(LetterRoll::duration({2, 0}), riseSettling() + 0.12, 1e-12);
}

TEST(LetterRoll, KeptLettersAreCountedInUserPerceivedCharacters)
{
    struct Case {
        const char* before;
        const char* after;
        LetterRoll::Kept kept;
    };
    // Each result is the number of letters kept at the front, then at the end. A letter counts
    // once: "aa" to "a" keeps one at the front and none at the end, and equal texts count wholly
    // as front.
    const std::vector<Case> cases = {
        {"Mail", "Maps", {2, 0}},
        {"abc", "abc", {3, 0}},
        {"ab", "aXb", {1, 1}},
        {"aa", "a", {1, 0}},
        {"", "abc", {0, 0}},
        {"Notes", "Votes", {0, 4}},
        // e + combining acute is one letter, and differs from a plain e.
        {"Caf\u00e9", "Cafe\u0301", {3, 0}},
        {"e\u0301x", "e\u0301y", {1, 0}},
        {"ae", "ae\u0301", {1, 0}},
        // A family (zero-width-joiner sequence) and a skin-toned thumb are one letter each.
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467x", "\U0001F468\u200D\U0001F469\u200D\U0001F467y", {1, 0}},
        {"a\U0001F44D\U0001F3FD", "b\U0001F44D\U0001F3FD", {0, 1}},
        {"a\U0001F44D", "a\U0001F44D\U0001F3FD", {1, 0}},
        // Two flags are two letters.
        {"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9", {1, 0}},
        // A text-style heart and its emoji-style form (variation selector) differ.
        {"\u2764", "\u2764\uFE0F", {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LetterRoll::kept(c.before, c.after), c.kept) << c.before << " -> " << c.after;
}

class LetterRollLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hiding in the runtime affects the whole process, so it is undone both before and after
        // each test.
        objc::unhideAll();
        layer = ca::Layer::make();
    }
    void TearDown() override { objc::unhideAll(); }

    double shown(const char* keyPath) const
    {
        // Reads the animated value at the clock's current time, not the model value. A value that
        // is missing or no number becomes NaN, which fails the comparisons made with it.
        return layer->presentation()->valueForKeyPath(keyPath).number().value_or(NAN);
    }

    dispatch::TestClock clock;
    std::shared_ptr<ca::Layer> layer;
};

TEST_F(LetterRollLayers, SlideStartsNowFromTheOffset)
{
    const double seconds = LetterRoll::slide(*layer, 12, "name.3");
    const auto slide = std::dynamic_pointer_cast<ca::SpringAnimation>(layer->animation("name.3.slide"));
    ASSERT_TRUE(slide);
    EXPECT_EQ(slide->keyPath(), "transform.translation.x");
    EXPECT_EQ(slide->fromValue().number(), 12);
    EXPECT_EQ(slide->toValue().number(), 0);
    // A slide starts at once, so there is no delay for which its first value would have to be
    // held.
    EXPECT_EQ(slide->fillMode(), ca::FillMode::removed);
    EXPECT_DOUBLE_EQ(seconds, slide->duration());
    EXPECT_DOUBLE_EQ(seconds, LetterRoll::spring("x", LetterRoll::fadeSpring)->settlingDuration());
    // The clock has not moved since the call, so the layer must already appear at the full offset.
    EXPECT_NEAR(shown("transform.translation.x"), 12, 1e-6);
}

TEST_F(LetterRollLayers, ArrivingLetterShowsItsHiddenLookDuringItsDelay)
{
    std::vector<double> radii;
    const auto wearer = [&](ca::Layer& l, double radius) {
        // Records the radius and then hands on to the real function, so the filter that the blur
        // animation addresses is still put on the layer.
        radii.push_back(radius);
        return LetterRoll::wearBlur(l, radius);
    };
    const double size = 20;
    // As the callers do: layer changes without implicit animations.
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    const double settled = LetterRoll::play(*layer, true, 0.2, size, -1, "name.0", wearer);
    ca::Transaction::commit();
    EXPECT_NEAR(settled, 0.2 + riseSettling(), 1e-12);
    // An arriving letter ends sharp, so the radius worn in the model is 0; the blur at the start
    // comes from the animation alone.
    EXPECT_EQ(radii, std::vector<double>{0});
    EXPECT_EQ(layer->animationKeys(),
              (std::vector<std::string>{"name.0.opacity", "name.0.scale", "name.0.blur", "name.0.rise"}));

    for (double t : {0.0, 0.1, 0.19}) {
        SCOPED_TRACE(t);
        // Advances only by what is still missing, since t counts from the start of the test at
        // 1000: going from 0.1 to 0.19 moves the clock by 0.09.
        if (t > 0)
            clock.advance(t - (ca::currentMediaTime() - 1000.0));
        // For size 20 and direction -1 the hidden look is opacity 0, scale 0.37, blur radius 4 and
        // a vertical offset of -9. It must hold through the whole delay, or the letter would flash
        // at its final look first.
        EXPECT_NEAR(shown("opacity"), 0, 1e-9);
        EXPECT_NEAR(shown("transform.scale"), 0.37, 1e-9);
        EXPECT_NEAR(shown("filters.letterRoll.inputRadius"), 0.2 * size, 1e-9);
        EXPECT_NEAR(shown("transform.translation.y"), 0.45 * size * -1, 1e-9);
    }
    // Under way, then settled at the model values.
    clock.advance(0.15);
    EXPECT_GT(shown("opacity"), 0.05);
    clock.advance(settled);
    EXPECT_NEAR(shown("opacity"), 1, 1e-9);
    EXPECT_NEAR(shown("transform.scale"), 1, 1e-9);
    EXPECT_NEAR(shown("transform.translation.y"), 0, 1e-9);
}

TEST_F(LetterRollLayers, LeavingLetterGoesTheOtherWayAndLeavesTheModelAlone)
{
    std::vector<double> radii;
    const auto wearer = [&](ca::Layer& l, double radius) {
        radii.push_back(radius);
        return LetterRoll::wearBlur(l, radius);
    };
    LetterRoll::play(*layer, false, 0.1, 10, 1, "k", wearer);
    // A leaving letter ends blurred, so the radius worn is 0.2 * 10 = 2, where an arriving one
    // gets 0.
    EXPECT_EQ(radii, std::vector<double>{2});
    // The model stays visible while only the animation fades the letter out, so the layer falls
    // back to its full look once the animation is gone.
    EXPECT_DOUBLE_EQ(layer->opacity(), 1);
    const auto opacity = std::dynamic_pointer_cast<ca::SpringAnimation>(layer->animation("k.opacity"));
    const auto rise = std::dynamic_pointer_cast<ca::SpringAnimation>(layer->animation("k.rise"));
    const auto blur = std::dynamic_pointer_cast<ca::SpringAnimation>(layer->animation("k.blur"));
    ASSERT_TRUE(opacity && rise && blur);
    EXPECT_EQ(opacity->toValue().number(), 0);
    EXPECT_EQ(blur->keyPath(), "filters.letterRoll.inputRadius");
    EXPECT_EQ(blur->toValue().number(), 2);
    EXPECT_EQ(rise->fromValue().number(), 0);
    // The offset is 0.45 * 10 = 4.5 with its sign turned: direction 1 leaves towards -4.5, whereas
    // an arriving letter starts on the side of its direction.
    EXPECT_NEAR(*rise->toValue().number(), -4.5, 1e-12);
    // Holds the first value during the delay, so the letter stays at rest until its turn comes.
    EXPECT_EQ(rise->fillMode(), ca::FillMode::backwards);
    EXPECT_DOUBLE_EQ(rise->beginTime(), ca::currentMediaTime() + 0.1);
    // Damping is enough to tell the two springs apart: the rise uses the bouncy one, the opacity
    // the fade.
    EXPECT_DOUBLE_EQ(rise->damping(), LetterRoll::spring("x", LetterRoll::riseSpring)->damping());
    EXPECT_DOUBLE_EQ(opacity->damping(), LetterRoll::spring("x", LetterRoll::fadeSpring)->damping());
    EXPECT_NEAR(shown("opacity"), 1, 1e-9);
    EXPECT_NEAR(shown("transform.scale"), 1, 1e-9);
}

TEST_F(LetterRollLayers, BlurIsWornOnceAndAfterOtherFilters)
{
    auto other = PrivateCA::makeFilter("colorMatrix");
    ASSERT_TRUE(other);
    // Key paths address a filter by its name, so this one needs a name different from the blur's.
    other->setValue("name", ns::Any(std::string("tint")));
    layer->setFilters({other});

    EXPECT_EQ(LetterRoll::wearBlur(*layer, 3), "filters.letterRoll.inputRadius");
    // The second call must find the filter by its name and change its radius to 5; adding another
    // would give three filters and two with the same name.
    EXPECT_EQ(LetterRoll::wearBlur(*layer, 5), "filters.letterRoll.inputRadius");
    const auto& filters = layer->filters();
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0], other);
    EXPECT_EQ(*filters[1]->value("name").as<std::string>(), "letterRoll");
    EXPECT_EQ(layer->valueForKeyPath("filters.letterRoll.inputRadius").number(), 5);
    // Both switches are set off (the blur filter here has both).
    const auto keys = PrivateCA::inputKeys(filters[1]);
    for (const char* key : {"inputNormalizeEdges", "inputDither"}) {
        // The key must exist first, so that the check for false cannot be met by a filter lacking
        // the switch.
        ASSERT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
        const ns::Any value = filters[1]->value(key);
        ASSERT_TRUE(value.as<bool>()) << key;
        EXPECT_FALSE(*value.as<bool>()) << key;
    }
}

// The returned key path does not depend on a filter having been made, so callers can build the
// blur animation without a special case.
TEST_F(LetterRollLayers, WithoutFiltersTheKeyPathIsStillGiven)
{
    objc::unregisterClass("CAFilter");
    EXPECT_EQ(LetterRoll::wearBlur(*layer, 3), "filters.letterRoll.inputRadius");
    EXPECT_TRUE(layer->filters().empty());
    // Playing still works; the blur animation simply has nothing to act on.
    LetterRoll::play(*layer, true, 0, 10, 1, "k", LetterRoll::wearBlur);
    // Opacity, scale, blur and rise are all still added, just as when the filter exists.
    EXPECT_EQ(layer->animationKeys().size(), 4u);
}

} // namespace
} // namespace corvane
