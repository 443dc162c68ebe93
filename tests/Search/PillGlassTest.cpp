#include "Search/GlassButton.h"
#include "Search/PillGlass.h"

#include "AppKit/Appearance.h"
#include "ObjC/Runtime.h"
#include "Platform/DisplayOptions.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/Renderer.h"
#include "macos/AppKit/AppKitFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace corvane;

namespace {

// A missing key or a value that is no number is reported under its key and comes back as NaN. NaN
// equals nothing, so the caller's own comparison fails too.
double number(const PillGlass::Inputs& inputs, const std::string& key)
{
    const auto found = inputs.find(key);
    EXPECT_NE(found, inputs.end()) << key;
    // EXPECT_NE records the failure and carries on, so this return is what keeps the end iterator
    // from being dereferenced. The ASSERT macros are no choice here, as they need a function
    // returning void.
    if (found == inputs.end())
        return std::nan("");
    const auto n = found->second.number();
    EXPECT_TRUE(n.has_value()) << key;
    return n.value_or(std::nan(""));
}

// The glass background filter's inputs as the backdrop carries them now.
double appliedInput(const PillGlass& glass, const std::string& key)
{
    const auto& filters = glass.backdrop()->filters();
    EXPECT_EQ(filters.size(), 1u);
    const auto n = filters.front()->value(key).number();
    EXPECT_TRUE(n.has_value()) << key;
    return n.value_or(std::nan(""));
}

class Glass : public appkittest::AppKitTest {
protected:
    // Runs even when a test stopped early at an ASSERT, so neither the options nor the hidden
    // classes leak into the next test. The base fixture is torn down last.
    void TearDown() override
    {
        DisplayOptions::standIn(std::nullopt);
        objc::unhideAll();
        AppKitTest::TearDown();
    }
};

} // namespace

// The flags are dark, reduce transparency and increase contrast, in that order. Options are laid
// over the recipe for the look, so a key that an option does not touch keeps the recipe's value.
TEST_F(Glass, InputsLayTheRecipeAndTheOptionsOverTheBase)
{
    // Adding or dropping a base input means changing this count as well.
    EXPECT_EQ(PillGlass::baseInputs().size(), 55u);
    const auto plain = PillGlass::inputs(true, false, false);
    EXPECT_EQ(number(plain, "inputFaceColorMatrixBlack"), 0.125);
    EXPECT_EQ(number(plain, "inputBlurRadius"), 5);
    EXPECT_EQ(number(plain, "inputClamp"), 1.308310866355896);
    EXPECT_EQ(number(PillGlass::inputs(false, false, false), "inputKeyFillHighlightSpreadSDR"), 1.8500490071139892);

    struct Case {
        const char* what;
        bool dark, reduce, contrast;
        const char* key;
        double expected;
    };
    // The rows with both options on fix the precedence: the black is contrast's 0.1, while the
    // blur radius of 35 is still transparency's. The clamp depends on the look: in light either
    // option alone leaves 1.0696…, but in dark with both on it drops from 1.3083… to 1.0.
    const std::vector<Case> cases = {
        {"both on, dark: contrast wins the black", true, true, true, "inputFaceColorMatrixBlack", 0.1},
        {"both on, dark: transparency's blur", true, true, true, "inputBlurRadius", 35},
        {"both on, dark: clamp", true, true, true, "inputClamp", 1.0},
        {"reduce, light: white stays the recipe's", false, true, false, "inputFaceColorMatrixWhite", 1.03},
        {"reduce, light: clamp stays the recipe's", false, true, false, "inputClamp", 1.0696101188659668},
        {"reduce: refraction off", false, true, false, "inputOuterRefractionAmount", 0},
        {"reduce: ring shadow off", true, true, false, "inputRingShadowMask", 0},
        {"reduce: blur opacity", true, true, false, "inputBlurOpacity2", 0.1428571},
        {"contrast, light: saturation", false, false, true, "inputFaceColorMatrixSaturation", 0.8},
        {"contrast, light: clamp stays", false, false, true, "inputClamp", 1.0696101188659668},
        {"contrast, dark: white", true, false, true, "inputFaceColorMatrixWhite", 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(number(PillGlass::inputs(c.dark, c.reduce, c.contrast), c.key), c.expected);
    }
    // The fill is a colour held by shared pointer, which number() cannot read, so it is unpacked
    // by its exact type.
    const auto fill = PillGlass::inputs(false, false, true).at("inputFaceColorMatrixFillColor");
    const auto* colour = fill.as<std::shared_ptr<const cg::Color>>();
    ASSERT_TRUE(colour);
    EXPECT_DOUBLE_EQ((*colour)->alpha(), 0.45);
}

// A sample is rounded to the nearest 1/32 before it is judged, and a rounded 0.5 already counts as
// light. The glass is made dark here, so the first sample below is a change of side.
TEST_F(Glass, LumaSamplesQuantiseAndFlipTheVerdictAtOneHalf)
{
    auto glass = PillGlass::make(true, "corvane.search");
    ASSERT_TRUE(glass);
    int verdicts = 0;
    glass->onVerdict = [&] { ++verdicts; };
    EXPECT_EQ(appliedInput(*glass, "inputFaceColorMatrixBlack"), 0.125);

    glass->backdropLayerDidChangeLuma(0.49);  // 15.68 rounds to 16: 0.5, light
    EXPECT_EQ(glass->luma(), 0.5);
    EXPECT_FALSE(glass->isDark);
    EXPECT_EQ(verdicts, 1);
    EXPECT_EQ(appliedInput(*glass, "inputFaceColorMatrixBlack"), 0.4);
    // Kept to show below that a sample on the same side updates the luma but leaves this very
    // filter in place.
    const auto applied = glass->backdrop()->filters().front();

    glass->backdropLayerDidChangeLuma(0.51);  // also 0.5: nothing
    EXPECT_EQ(verdicts, 1);
    glass->backdropLayerDidChangeLuma(0.75);  // the same side: luma only
    EXPECT_EQ(glass->luma(), 0.75);
    EXPECT_EQ(glass->backdrop()->filters().front(), applied);
    EXPECT_EQ(verdicts, 1);

    glass->backdropLayerDidChangeLuma(0.484);  // 15.488 rounds to 15: 0.46875, dark
    EXPECT_EQ(glass->luma(), 0.46875);
    EXPECT_TRUE(glass->isDark);
    EXPECT_EQ(verdicts, 2);
    // A NaN sample is dropped: the luma keeps its last good value.
    glass->backdropLayerDidChangeLuma(std::nan(""));
    EXPECT_EQ(glass->luma(), 0.46875);

    // From another thread the sample lands on the main queue.
    std::thread([glass] { glass->backdropLayerDidChangeLuma(0.9); }).join();
    // The thread has already been joined, yet the verdict is unchanged: the sample waits in the
    // main queue until the loop runs. Then 0.9 * 32 = 28.8 rounds to 29, which is 0.90625 and
    // light.
    EXPECT_TRUE(glass->isDark);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(glass->isDark);
}

TEST_F(Glass, OnlyTransparencyAndContrastReapply)
{
    auto glass = PillGlass::make(true, "corvane.search");
    ASSERT_TRUE(glass);
    const auto first = glass->backdrop()->filters().front();
    DisplayOptions::standIn(DisplayOptions{true, false, false, false});
    EXPECT_EQ(glass->backdrop()->filters().front(), first);
    DisplayOptions::standIn(DisplayOptions{true, true, true, false});
    EXPECT_NE(glass->backdrop()->filters().front(), first);
    EXPECT_EQ(appliedInput(*glass, "inputBlurRadius"), 35);
    EXPECT_EQ(appliedInput(*glass, "inputFaceColorMatrixBlack"), 0.1);
}

TEST_F(Glass, TheTreeIsBuiltAndLaidOutForTheOwnersSize)
{
    auto glass = PillGlass::make(true, "corvane.search");
    ASSERT_TRUE(glass);
    // Sublayers are drawn in array order, so the backdrop lies at the back and the plate in front
    // of the other two.
    EXPECT_EQ(glass->under()->sublayers().size(), 3u);
    EXPECT_EQ(glass->under()->sublayers()[0], glass->backdrop());
    EXPECT_EQ(glass->under()->sublayers()[2], glass->plate());
    EXPECT_EQ(glass->backdrop()->value("groupName"), ns::Any(std::string("corvane.search")));
    EXPECT_EQ(glass->backdrop()->value("tracksLuma"), ns::Any(true));
    EXPECT_EQ(glass->cut()->value("effectOffset").number(), 0);
    glass->layout({280, 36}, 2);
    // The radius is half the height, 36 / 2 = 18, which makes both ends full half circles. It has
    // to follow the height whenever the owner's size changes.
    for (const auto& element : glass->elements()) {
        EXPECT_EQ(element->cornerRadius(), 18);
        EXPECT_EQ(element->bounds(), cg::Rect(0, 0, 280, 36));
        // Each element's container keeps its own bounds.
        EXPECT_EQ(element->superlayer()->bounds(), cg::Rect());
    }
    EXPECT_EQ(glass->plate()->cornerRadius(), 18);
    EXPECT_EQ(glass->backdrop()->bounds(), cg::Rect(0, 0, 280, 36));
    EXPECT_EQ(glass->over()->contentsScale(), 2);
    // No layer of the tree animates implicitly.
    glass->plate()->setOpacity(0.5);
    // A standalone layer would normally answer the opacity change with an implicit animation,
    // which would show up among these keys.
    EXPECT_TRUE(glass->plate()->animationKeys().empty());
}

TEST_F(Glass, WithoutThePrivateClassesThereIsNoGlass)
{
    objc::unregisterClass("CASDFLayer");
    EXPECT_FALSE(PillGlass::make(true, "corvane.search"));
    // The button does without the glass: it keeps its one subview and a press still reaches
    // onPress.
    auto button = GlassButton::make("magnifyingglass", "Search", "corvane.buttons");
    EXPECT_FALSE(button->glass());
    EXPECT_EQ(button->subviews().size(), 1u);
    int presses = 0;
    button->onPress = [&] { ++presses; };
    EXPECT_TRUE(button->accessibilityPerformPress());
    EXPECT_EQ(presses, 1);
}
