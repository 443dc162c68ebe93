/*
 * Checks the calculation that turns a glass state (appearance, tint, two display options,
 * diffusion, scale and release) into named filter inputs and a few numbers for the backdrop and
 * the output range. Each of the two generations has a base table, and inputs that depend on the
 * state are added to it; the tests compare the base tables entry by entry and then the added
 * inputs state by state. Doubles are compared exactly, so some expected values are written as sums
 * instead of rounded results. Inputs are looked up by key, and a missing one comes back as
 * nullopt, so it cannot pass for a zero.
 */
#include "Icons/IconGlassRecipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace corvane;
using Recipe = IconGlassRecipe;
using State = IconGlassRecipe::State;
using Tint = IconGlassRecipe::Tint;
using Value = IconGlassRecipe::Value;

namespace {

constexpr auto g26 = GlassRelease::macOS26;
constexpr auto g27 = GlassRelease::macOS27;

std::optional<double> number(const Recipe& r, const std::string& key)
{
    // Gives nullopt both for a missing key and for an entry that is not a number, so a flag or
    // colour stored under a numeric key fails the comparison as well.
    const auto it = r.inputs().find(key);
    if (it == r.inputs().end() || !it->second.asNumber())
        return std::nullopt;
    return it->second.asNumber()->value;
}

std::optional<Value> input(const Recipe& r, const std::string& key)
{
    // Keeps the case of the value, for flags, colours and sizes, and serves to check that a key is
    // absent.
    const auto it = r.inputs().find(key);
    if (it == r.inputs().end())
        return std::nullopt;
    return it->second;
}

// The three channels differ, so a mix-up between them would change the tint matrix.
const Tint someTint{0.2, 0.4, 0.8};

// The base input tables of the two generations, as published.
const IconGlassRecipe::Inputs& table26()
{
    // Built on the first call and kept until the program ends, so callers may hold a reference or
    // pointer to it, as the base table test does.
    static const IconGlassRecipe::Inputs table = {
        {"inputBleedAmount", Value::number(0)},
        {"inputOuterRefractionAmount", Value::number(0)},
        {"inputBleedBlurRadius", Value::number(0)},
        {"inputOuterRefractionHeight", Value::number(0)},
        {"inputBleedDistance0", Value::number(1)},
        {"inputRefractionDistance0", Value::number(-1)},
        {"inputBleedDistance1", Value::number(0)},
        {"inputSDRHoldingToneWhite", Value::number(0.97)},
        {"inputBleedHeight", Value::number(0)},
        {"inputSDRShadowOpacity", Value::number(0.10285714285714286)},
        {"inputBleedOpacity", Value::number(0)},
        {"inputShadowAmount", Value::number(40)},
        {"inputBlurDistance0", Value::number(-32)},
        {"inputShadowBlurRadius", Value::number(0)},
        {"inputBlurDistance1", Value::number(-1)},
        {"inputShadowColorMatrixBlack", Value::number(0)},
        {"inputBlurDistance2", Value::number(0)},
        {"inputShadowDistanceOffset", Value::number(0)},
        {"inputBlurDistance3", Value::number(0)},
        {"inputShadowHeight", Value::number(25.6)},
        {"inputBlurDistance4", Value::number(0)},
        {"inputShadowOpacity", Value::number(0)},
        {"inputBlurOpacity0", Value::number(1)},
        {"inputShadowRadius", Value::number(0)},
        {"inputBlurOpacity3", Value::number(1)},
        {"inputShadowVibrancyContribution", Value::number(0)},
        {"inputBlurOpacity4", Value::number(1)},
        {"inputClampPreserveHue", Value::flag(false)},
        {"inputFaceOpacity", Value::number(1)},
        {"inputSDRHoldingToneEnabled", Value::flag(true)},
        {"inputMaxHeadroom", Value::number(9999)},
        {"inputShadowOffset", Value::size(0, 8)},
    };
    return table;
}

const IconGlassRecipe::Inputs& table27()
{
    // Some inputs that the older generation sets by state are fixed entries here, such as
    // inputRefractionDistance1, inputRefractionOpacity and inputShadowColorMatrixFillColor. In
    // turn inputBlurDistance4 and inputBlurOpacity4 exist only in the older table.
    static const IconGlassRecipe::Inputs table = {
        {"inputBleedAmount", Value::number(0)},
        {"inputOuterRefractionHeight", Value::number(0)},
        {"inputBleedBlurRadius", Value::number(0)},
        {"inputRefractionDistance0", Value::number(-1)},
        {"inputBleedColorMatrixBlack", Value::number(0.75)},
        {"inputRefractionDistance1", Value::number(0)},
        {"inputBleedColorMatrixSaturation", Value::number(1.2)},
        {"inputRefractionOpacity", Value::number(0)},
        {"inputBleedColorMatrixWhite", Value::number(1)},
        {"inputRingShadowBlurRadius", Value::number(0)},
        {"inputBleedDistance0", Value::number(1)},
        {"inputRingShadowMask", Value::number(0)},
        {"inputBleedDistance1", Value::number(0)},
        {"inputRingShadowOffset", Value::number(0)},
        {"inputBleedHeight", Value::number(0)},
        {"inputRingShadowOpacity", Value::number(0)},
        {"inputBleedOpacity", Value::number(0)},
        {"inputRingShadowStrokeWidth", Value::number(0)},
        {"inputBlurDistance0", Value::number(-32)},
        {"inputSDRGradientDistance0", Value::number(0)},
        {"inputBlurDistance1", Value::number(-1)},
        {"inputSDRGradientDistance1", Value::number(0)},
        {"inputBlurDistance2", Value::number(0)},
        {"inputSDRHoldingToneWhite", Value::number(1)},
        {"inputBlurDistance3", Value::number(0)},
        {"inputSDRShadowOpacity", Value::number(0)},
        {"inputBlurFillDarkenOpacity", Value::number(0)},
        {"inputShadowAmount", Value::number(40)},
        {"inputBlurFillLightenOpacity", Value::number(0)},
        {"inputShadowBlurRadius", Value::number(0)},
        {"inputBlurOpacity0", Value::number(1)},
        {"inputShadowColorMatrixBlack", Value::number(0)},
        {"inputBlurOpacity3", Value::number(1)},
        {"inputShadowColorMatrixSaturation", Value::number(1.2)},
        {"inputFaceOpacity", Value::number(1)},
        {"inputShadowColorMatrixWhite", Value::number(1)},
        {"inputKeyFillHighlightAmount", Value::number(0.4)},
        {"inputShadowDistanceOffset", Value::number(0)},
        {"inputKeyFillHighlightAngle", Value::number(1.5707963267948966)},
        {"inputShadowHeight", Value::number(25.6)},
        {"inputKeyFillHighlightColorBias", Value::number(-0.5)},
        {"inputShadowOpacity", Value::number(0)},
        {"inputKeyFillHighlightSpread", Value::number(1.8500490071139892)},
        {"inputShadowRadius", Value::number(0)},
        {"inputKeyFillHighlightSpreadSDR", Value::number(1.8500490071139892)},
        {"inputShadowVibrancyContribution", Value::number(0)},
        {"inputMaxHeadroom", Value::number(9999)},
        {"inputBleedDarkenBlend", Value::flag(true)},
        {"inputOuterRefractionAmount", Value::number(0)},
        {"inputClampPreserveHue", Value::flag(false)},
        {"inputSDRHoldingToneEnabled", Value::flag(false)},
        {"inputShadowColorMatrixFillColor", Value::color(0, 0, 0, 0.1)},
        {"inputShadowOffset", Value::size(0, 8)},
    };
    return table;
}

// Every entry equal, none missing, none extra.
void expectTable(const IconGlassRecipe::Inputs& actual, const IconGlassRecipe::Inputs& expected)
{
    // Equal sizes alone prove little, since one missing key and one extra key cancel out. The
    // tables are therefore walked in both directions, and each failure names its key.
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto& [key, value] : expected) {
        const auto it = actual.find(key);
        if (it == actual.end())
            ADD_FAILURE() << "missing " << key;
        else
            EXPECT_EQ(it->second, value) << key;
    }
    for (const auto& [key, value] : actual)
        if (!expected.contains(key))
            ADD_FAILURE() << "extra " << key;
}

} // namespace

TEST(IconGlassRecipe, StateClampsDiffusionAndKeepsScale)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double given, stored;
    };
    // A value that is not finite gives 0.5 and is not clamped: infinity becomes 0.5, whereas 1.7
    // becomes 1 and -0.2 becomes 0.
    for (const auto& c : std::vector<Case>{{std::nan(""), 0.5}, {inf, 0.5}, {-inf, 0.5}, {-0.2, 0}, {1.7, 1}, {0.3, 0.3}}) {
        const State s(false, std::nullopt, false, false, c.given, 0.25, g27);
        EXPECT_EQ(s.diffusion, c.stored) << c.given;
        // The state stores a scale below 1 unchanged. It is the recipe that treats it as 1 when it
        // works out the size of a device pixel.
        EXPECT_EQ(s.scale, 0.25);
    }
}

TEST(IconGlassRecipe, BaseTablesHoldEveryInputOfTheirGeneration)
{
    // The untinted, clear light recipes: base table plus the state-dependent inputs.
    const Recipe r26(State(false, std::nullopt, false, false, 0.5, 2, g26));
    const Recipe r27(State(false, std::nullopt, false, false, 0.5, 2, g27));
    // 32 and 53 are the sizes of the base tables, and the other terms are the inputs added by
    // state. The sums are for light recipes: an older dark one, for instance, has no
    // inputShadowColorMatrixFillColor.
    EXPECT_EQ(r26.inputs().size(), 32u + 9u + 12u);
    EXPECT_EQ(r27.inputs().size(), 53u + 7u + 5u + 4u);
    expectTable(Recipe::baseInputs(g26), table26());
    expectTable(Recipe::baseInputs(g27), table27());
    // Every base entry reaches the recipe unless a state-dependent input replaces it.
    for (const auto& [recipe, table] : {std::pair{&r26, &table26()}, std::pair{&r27, &table27()}})
        for (const auto& [key, value] : *table)
            EXPECT_TRUE(recipe->inputs().contains(key)) << key;

    // These are read from the finished recipes, not from baseInputs, so they show that the entries
    // arrive there with their base values.
    EXPECT_EQ(number(r26, "inputSDRShadowOpacity"), 0.10285714285714286);
    EXPECT_EQ(number(r26, "inputSDRHoldingToneWhite"), 0.97);
    EXPECT_EQ(input(r26, "inputSDRHoldingToneEnabled"), Value::flag(true));
    EXPECT_EQ(input(r26, "inputShadowOffset"), Value::size(0, 8));
    EXPECT_EQ(number(r26, "inputBlurOpacity4"), 1);

    EXPECT_EQ(number(r27, "inputKeyFillHighlightAngle"), 1.5707963267948966);
    EXPECT_EQ(number(r27, "inputKeyFillHighlightSpreadSDR"), 1.8500490071139892);
    EXPECT_EQ(input(r27, "inputSDRHoldingToneEnabled"), Value::flag(false));
    EXPECT_EQ(input(r27, "inputShadowColorMatrixFillColor"), Value::color(0, 0, 0, 0.1));
    EXPECT_EQ(number(r27, "inputBleedColorMatrixBlack"), 0.75);
    // Each of these keys belongs to one generation only and must not leak into the other.
    EXPECT_FALSE(input(r27, "inputBlurOpacity4"));
    EXPECT_FALSE(input(r26, "inputRingShadowMask"));
}

TEST(IconGlassRecipe, OlderGenerationFollowsItsTableOfStates)
{
    struct Case {
        const char* name;
        State state;
        double blurRadius, blurOpacity, innerAmount, refractionOpacity;
        double faceBlack, faceWhite, faceSaturation;
        Value faceFill;
        double bleedBlack;
        bool darkenBlend;
        // An empty value here means that the input must be absent, as it is for the dark states,
        // and not that it is zero.
        std::optional<Value> shadowFill;
        double outputMinimum;
    };
    // Either display option switches to the heavy blur of 35 and removes the refraction. Contrast
    // also takes 0.35 off the white, and in light looks lowers the saturation from 0.9 to 0.8. A
    // tint adds 0.2 to the white of light looks only: 0.8 + 0.2 when clear, (0.3 + 0.2) - 0.35
    // with contrast. The grouping is kept because adding doubles in another order can change the
    // last bit, and the comparison is exact.
    const std::vector<Case> cases = {
        {"light clear", State(false, std::nullopt, false, false, 0.5, 2, g26), 1.4, 0.5, -41.6, 0.5, 0.12, 0.8, 1.2,
         Value::color(0, 0, 0, 0), 0.9, true, Value::color(0, 0, 0, 0.12), -32},
        {"light tinted clear", State(false, someTint, false, false, 0.5, 2, g26), 1.4, 0.5, -41.6, 0.5, 0.12, 0.8 + 0.2,
         1.2, Value::color(0, 0, 0, 0), 0.9, true, Value::color(0, 0, 0, 0.12), -32},
        {"light reduce transparency", State(false, std::nullopt, true, false, 0.5, 2, g26), 35, 1, 0, 0, -0.18, 0.3,
         0.9, Value::color(1, 1, 1, 0.4), 0.9, true, Value::color(0, 0, 0, 0.12), -1},
        {"light increase contrast", State(false, std::nullopt, false, true, 0.5, 2, g26), 35, 1, 0, 0, -0.18,
         0.3 - 0.35, 0.8, Value::color(1, 1, 1, 0.4), 0.9, true, Value::color(0, 0, 0, 0.12), -1},
        {"light tinted increase contrast", State(false, someTint, false, true, 0.5, 2, g26), 35, 1, 0, 0, -0.18,
         (0.3 + 0.2) - 0.35, 0.8, Value::color(1, 1, 1, 0.4), 0.9, true, Value::color(0, 0, 0, 0.12), -1},
        {"dark clear", State(true, std::nullopt, false, false, 0.5, 2, g26), 1.4, 0.5, -41.6, 0.5, 0.05, 0.3, 0.8,
         Value::color(0, 0, 0, 0), 0, false, std::nullopt, -32},
        {"dark tinted clear", State(true, someTint, false, false, 0.5, 2, g26), 1.4, 0.5, -41.6, 0.5, 0.05, 0.3, 0.8,
         Value::color(0, 0, 0, 0), 0, false, std::nullopt, -32},
        {"dark increase contrast", State(true, std::nullopt, false, true, 0.5, 2, g26), 35, 1, 0, 0, 0.05, 0 - 0.35, 0.7,
         Value::color(0, 0, 0, 0.4), 0, false, std::nullopt, -1},
        {"dark reduce transparency", State(true, std::nullopt, true, false, 0.5, 2, g26), 35, 1, 0, 0, 0.05, 0, 0.7,
         Value::color(0, 0, 0, 0.4), 0, false, std::nullopt, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Recipe r(c.state);
        EXPECT_EQ(number(r, "inputBlurRadius"), c.blurRadius);
        EXPECT_EQ(number(r, "inputBlurOpacity1"), c.blurOpacity);
        EXPECT_EQ(number(r, "inputBlurOpacity2"), c.blurOpacity);
        EXPECT_EQ(number(r, "inputInnerRefractionAmount"), c.innerAmount);
        // Amount and height are switched off together: without refraction both are 0, otherwise
        // the height is 9.6 in each of these states.
        EXPECT_EQ(number(r, "inputInnerRefractionHeight"), c.innerAmount == 0 ? 0 : 9.6);
        EXPECT_EQ(number(r, "inputRefractionOpacity"), c.refractionOpacity);
        EXPECT_EQ(number(r, "inputFaceColorMatrixBlack"), c.faceBlack);
        EXPECT_EQ(number(r, "inputFaceColorMatrixWhite"), c.faceWhite);
        EXPECT_EQ(number(r, "inputFaceColorMatrixSaturation"), c.faceSaturation);
        EXPECT_EQ(input(r, "inputFaceColorMatrixFillColor"), c.faceFill);
        EXPECT_EQ(number(r, "inputClamp"), 1);
        EXPECT_EQ(number(r, "inputBleedColorMatrixBlack"), c.bleedBlack);
        EXPECT_EQ(input(r, "inputBleedDarkenBlend"), Value::flag(c.darkenBlend));
        EXPECT_EQ(number(r, "inputShadowColorMatrixSaturation"), c.state.dark ? 1 : 1.8);
        EXPECT_EQ(number(r, "inputShadowColorMatrixWhite"), c.state.dark ? 0.5 : 1);
        // Compares two optionals, so for a dark state the check passes only if the key is really
        // missing.
        EXPECT_EQ(input(r, "inputShadowColorMatrixFillColor"), c.shadowFill);
        // Backdrop scale, margin and maximum are the same for all the states listed. The minimum
        // is what separates them: -32 for the clear ones and -1 as soon as either option is on.
        EXPECT_EQ(r.backdropScale(), 0.25);
        EXPECT_EQ(r.margin(), 0);
        EXPECT_EQ(r.outputMaximum(), 1);
        EXPECT_EQ(r.outputMinimum(), c.outputMinimum);
        // A matrix exists exactly when the state has a tint, in dark looks as well, although the
        // tint leaves their face inputs unchanged.
        EXPECT_EQ(r.tintMatrix().has_value(), c.state.tint.has_value());
    }
}

TEST(IconGlassRecipe, NewerGenerationFollowsItsTableOfStates)
{
    struct Case {
        const char* name;
        State state;
        double blurRadius, blurOpacity, fillBlur, fillNormal, innerAmount;
        double faceBlack, faceWhite, faceSaturation;
        Value faceFill;
        double clamp, maxLuma;
        double backdropScale, margin, outputMaximum, outputMinimum;
    };
    // The backdrop scale is 0.25 once scale x blur radius x blur opacity, plus the strength of the
    // fill, reaches 1, and 0.5 below that. The first row gives 2 x 1 x 0.5 = 1, so 0.25; the same
    // state at scale 1 gives 0.5, so 0.5; diffusion 0.2 at scale 2 gives 2 x 0.7 x 0.5 = 0.7, so
    // 0.5 again.
    const std::vector<Case> cases = {
        {"light clear d0.5 @2", State(false, std::nullopt, false, false, 0.5, 2, g27), 1, 0.5, 0, 0, -41.6, 0.25, 1.06,
         1.2, Value::color(0, 0, 0, 0), 1.14197, 0.85, 0.25, 0.5, 1.5, -32},
        {"light clear d0.5 @1", State(false, std::nullopt, false, false, 0.5, 1, g27), 1, 0.5, 0, 0, -41.6, 0.25, 1.06,
         1.2, Value::color(0, 0, 0, 0), 1.14197, 0.85, 0.5, 1, 2, -32},
        {"light clear d0.5 @0.5", State(false, std::nullopt, false, false, 0.5, 0.5, g27), 1, 0.5, 0, 0, -41.6, 0.25,
         1.06, 1.2, Value::color(0, 0, 0, 0), 1.14197, 0.85, 0.5, 1, 2, -32},
        {"light clear d0.2 @2", State(false, std::nullopt, false, false, 0.2, 2, g27), 0.7, 0.5, 0, 0, -41.6, 0.25, 1.06,
         1.2, Value::color(0, 0, 0, 0), 1.14197, 0.85, 0.5, 0.5, 1.5, -32},
        // f = 2 x 0.75 - 1 = 0.5: 1 x 1 x 0.5 + 0.5 reaches the threshold.
        {"dark clear d0.75 @1", State(true, std::nullopt, false, false, 0.75, 1, g27), 1, 0.5, 8, 0.5, -41.6, 0.05, 0.3,
         0.8, Value::color(0, 0, 0, 0), 1, 1, 0.25, 16, 2, -32},
        {"light reduce transparency", State(false, std::nullopt, true, false, 0.5, 2, g27), 115.0 / 3, 1, 0, 0, 0, 0.25,
         0, 0.9, Value::color(1, 1, 1, 0.25), 1, 0.85, 0.25, 0.5, 1.5, -1},
        {"dark reduce transparency", State(true, std::nullopt, true, false, 0.5, 2, g27), 115.0 / 3, 1, 0, 0, 0, 0.05, 0,
         0.7, Value::color(0, 0, 0, 0.25), 1, 1, 0.25, 0.5, 1.5, -1},
        // Contrast alone keeps the clear blur and its backdrop test: 2 x 1 x 0.5 + 0.35.
        {"light increase contrast", State(false, std::nullopt, false, true, 0.5, 2, g27), 1, 0.5, 0, 0, -41.6, 0.1, 0.6,
         0.8, Value::color(0, 0, 0, 0.35), 1, 0.85, 0.25, 0.5, 1.5, -32},
        // 1 x 0.7 x 0.5 + 0.75 = 1.1.
        {"dark increase contrast d0.2 @1", State(true, std::nullopt, false, true, 0.2, 1, g27), 0.7, 0.5, 0, 0, -41.6,
         0.1, 0.6, 0.8, Value::color(0, 0, 0, 0.75), 1, 1, 0.25, 1, 2, -32},
        {"light both options", State(false, someTint, true, true, 0.9, 2, g27), 115.0 / 3, 1, 8, 2 * 0.9 - 1, 0, 0.1, 0.6,
         0.8, Value::color(0, 0, 0, 0.35), 1, 0.85, 0.25, 16, 1.5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Recipe r(c.state);
        // The size of a device pixel, with scales below 1 counted as 1: scale 2 gives 0.5, while 1
        // and 0.5 both give 1. In the table above the maximum is 1 plus this size, and the margin
        // equals it unless a fill is blurred.
        const double s = 1 / std::max(c.state.scale, 1.0);
        EXPECT_EQ(number(r, "inputBlurRadius"), c.blurRadius);
        EXPECT_EQ(number(r, "inputBlurOpacity1"), c.blurOpacity);
        EXPECT_EQ(number(r, "inputBlurOpacity2"), c.blurOpacity);
        // The fill appears only for a diffusion above 0.5, with strength 2 x diffusion - 1: 0.75
        // gives 0.5 and 0.9 gives 0.8. The margin then grows to 16, whatever the scale.
        EXPECT_EQ(number(r, "inputBlurFillBlurRadius"), c.fillBlur);
        EXPECT_EQ(number(r, "inputBlurFillNormalOpacity"), c.fillNormal);
        // Reduced transparency alone decides about the refraction in this generation. With both
        // options on, the blur, the refraction and the minimum follow reduced transparency, while
        // the face colours follow contrast.
        EXPECT_EQ(number(r, "inputInnerRefractionAmount"), c.innerAmount);
        EXPECT_EQ(number(r, "inputInnerRefractionHeight"), c.innerAmount == 0 ? 0 : 9.6);
        EXPECT_EQ(number(r, "inputFaceColorMatrixBlack"), c.faceBlack);
        EXPECT_EQ(number(r, "inputFaceColorMatrixWhite"), c.faceWhite);
        EXPECT_EQ(number(r, "inputFaceColorMatrixSaturation"), c.faceSaturation);
        EXPECT_EQ(input(r, "inputFaceColorMatrixFillColor"), c.faceFill);
        EXPECT_EQ(number(r, "inputClamp"), c.clamp);
        // The limit depends on the appearance, 0.85 for light and 1 for dark, and both keys must
        // carry the same number.
        EXPECT_EQ(number(r, "inputFaceColorMatrixMaxLuma"), c.maxLuma);
        EXPECT_EQ(number(r, "inputFaceColorMatrixMaxLumaSDR"), c.maxLuma);
        EXPECT_EQ(number(r, "inputKeyFillHighlightHeight"), s);
        EXPECT_EQ(number(r, "inputKeyFillHighlightEffectOffset"), -s);
        EXPECT_EQ(r.backdropScale(), c.backdropScale);
        EXPECT_EQ(r.margin(), c.margin);
        EXPECT_EQ(r.outputMaximum(), c.outputMaximum);
        EXPECT_EQ(r.outputMinimum(), c.outputMinimum);
        // Stays 0 at every scale in this generation, while the older one derives it from the
        // device pixel. A missing input fails here too, since an empty optional differs from any
        // value.
        EXPECT_FALSE(input(r, "inputRefractionDistance1") != Value::number(0));
    }
}

TEST(IconGlassRecipe, OlderGenerationDistancesFollowTheDevicePixel)
{
    struct Case {
        double scale, refraction1, gradient0, gradient1;
    };
    // With s = 1 / max(scale, 1), the three distances are s - 1, -2s and -s. Scale 4 gives s =
    // 0.25 and so -0.75, -0.5 and -0.25; scale 0.5 counts as 1 and gives the same row as scale 1.
    for (const auto& c : std::vector<Case>{{2, -0.5, -1, -0.5}, {1, 0, -2, -1}, {0.5, 0, -2, -1}, {4, -0.75, -0.5, -0.25}}) {
        const Recipe r(State(false, std::nullopt, false, false, 0.5, c.scale, g26));
        EXPECT_EQ(number(r, "inputRefractionDistance1"), c.refraction1) << c.scale;
        EXPECT_EQ(number(r, "inputSDRGradientDistance0"), c.gradient0) << c.scale;
        EXPECT_EQ(number(r, "inputSDRGradientDistance1"), c.gradient1) << c.scale;
    }
}

TEST(IconGlassRecipe, TintMatrixHasTheRowsOfItsAppearanceInBothGenerations)
{
    // The same numbers as someTint, written out so that the expected rows can be multiplied by
    // hand.
    const double r = 0.2, g = 0.4, b = 0.8;
    // The product is formed in double and narrowed once at the end. Multiplying floats instead
    // could round differently and break the exact comparison.
    auto f = [](double v) { return static_cast<float>(v); };
    // Rows of five: four channel weights and a constant. In the dark matrix the three colour rows
    // share the same weights and differ only in the tint channel they are multiplied by; the last
    // row passes alpha through.
    const Recipe::TintMatrix dark = {f(0.20197 * r), f(0.6794399999999999 * r), f(0.06859 * r), 0, f(0.05 * r),
                                     f(0.20197 * g), f(0.6794399999999999 * g), f(0.06859 * g), 0, f(0.05 * g),
                                     f(0.20197 * b), f(0.6794399999999999 * b), f(0.06859 * b), 0, f(0.05 * b),
                                     0, 0, 0, 1, 0};
    // In the light matrix each row gives its own channel about 0.2625 more weight than the other
    // rows give it, for example 0.82572 against 0.56322 for green. The constant is also negative
    // here, where the dark one is positive.
    const Recipe::TintMatrix light = {f(0.4299225 * r), f(0.5632199999999999 * r), f(0.0568575 * r), 0, f(-0.05 * r),
                                      f(0.16742242068296706 * g), f(0.82572 * g), f(0.0568575 * g), 0, f(-0.05 * g),
                                      f(0.16742242068296706 * b), f(0.5632199999999999 * b), f(0.3193575 * b), 0, f(-0.05 * b),
                                      0, 0, 0, 1, 0};
    // Both generations must give the same matrices, so one pair of expected values serves for
    // both.
    for (auto release : {g26, g27}) {
        const Recipe d(State(true, someTint, false, false, 0.5, 2, release));
        const Recipe l(State(false, someTint, false, false, 0.5, 2, release));
        ASSERT_TRUE(d.tintMatrix());
        ASSERT_TRUE(l.tintMatrix());
        EXPECT_EQ(*d.tintMatrix(), dark);
        EXPECT_EQ(*l.tintMatrix(), light);
        EXPECT_FALSE(Recipe(State(true, std::nullopt, false, false, 0.5, 2, release)).tintMatrix());
    }
    // The stored constants are the doubles as written, not their rounded decimal neighbours
    // (which the float matrix cannot tell apart; the constant's own test is at compile time).
    static_assert(0.6794399999999999 != 0.67944);
    // A tint of 1 leaves the bare weight, and index 5 is the first entry of the second row.
    EXPECT_EQ((*Recipe(State(false, Tint{1, 1, 1}, false, false, 0.5, 2, g26)).tintMatrix())[5],
              static_cast<float>(0.16742242068296706));
}

TEST(IconGlassRecipe, EqualStatesGiveEqualRecipesAndStatesHashByValue)
{
    const State a(false, someTint, false, true, 0.4, 2, g27);
    State b = a;
    EXPECT_EQ(Recipe(a), Recipe(b));
    // Equal states have to hash alike to work as keys of a hashed container. Nothing is asked of
    // the hashes of different states, which are allowed to collide.
    EXPECT_EQ(std::hash<State>()(a), std::hash<State>()(b));

    // Reduce transparency changes only the minimum among these numbers when contrast is on.
    b.reduceTransparency = true;
    EXPECT_NE(Recipe(a), Recipe(b));
    // Each step starts again from a copy of `a`, so that every comparison tests the effect of a
    // single field.
    b = a;
    // A difference of 0.01 in one channel is enough to make another recipe; tints are not matched
    // approximately.
    b.tint = Tint{0.2, 0.4, 0.81};
    EXPECT_NE(Recipe(a), Recipe(b));
    b = a;
    b.release = g26;
    EXPECT_NE(Recipe(a), Recipe(b));

    EXPECT_EQ(Recipe::tintDistances, (std::vector<double>{-1, 0, 0}));
    // Asserted before index 1 is read, so a shorter list ends the test instead of being read past
    // its end.
    ASSERT_EQ(Recipe::tintCurves.size(), 2u);
    EXPECT_EQ(Recipe::tintCurves[1], (std::array<float, 4>{0.60938f, 0.00663f, 0.47124f, 0.99115f}));
}

TEST(IconGlassRecipe, ValuesAreEqualOnlyInTheSameCaseWithTheSamePayload)
{
    EXPECT_EQ(Value::number(1), Value::number(1));
    // Both stand for 1, but the case counts as well. The table comparison relies on this to notice
    // a flag that was stored as a number.
    EXPECT_NE(Value::number(1), Value::flag(true));
    // These differ in the last component alone, so that component has to take part in the
    // comparison.
    EXPECT_NE(Value::color(0, 0, 0, 0.1), Value::color(0, 0, 0, 0.12));
    // The same two numbers in the other order are a different size.
    EXPECT_NE(Value::size(0, 8), Value::size(8, 0));
}
