/*
 * Checks glass plates in two halves: the recipe, which turns kind, release, darkness, height and
 * hairline into filter inputs, and the layer tree that carries them. PlateGlass::make builds a
 * backdrop and a rim, or gives nothing when a needed piece is absent. Placing then takes the
 * shorter side as the height, derives the hairline from the scale, installs a new glass filter and
 * sets the lights if they changed. The helpers reach layers by position, so they depend on the
 * order the tree test asserts.
 */
#include "Folders/PlateGlass.h"
#include "Folders/PlateGlassRecipe.h"

#include "support/SilencedKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ObjC/ObjC.h"
#include "ObjC/Runtime.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Layer.h"

using namespace corvane;
using Kind = PlateGlassRecipe::Kind;

namespace {

// Each test puts the runtime and the filter table back as it found them.
struct RuntimeRestore {
    // Runs on every way out of a test, including the early return of a failed ASSERT. The tests
    // declare it first, so it is destroyed last, after the glass and its layers. Without it a
    // class or filter type removed by one test would stay absent for the next.
    ~RuntimeRestore()
    {
        objc::unhideAll();
        ca::Filter::resetTypes();
    }
};

// A missing key and an input of another type both record a failure and give NaN. NaN equals
// nothing, so the caller's own comparison fails as well, and the test goes on to its other checks
// instead of dereferencing an empty result.
double number(const PlateGlassRecipe::Inputs& inputs, const std::string& key)
{
    const auto it = inputs.find(key);
    if (it == inputs.end() || !it->second.asNumber()) {
        ADD_FAILURE() << key << " is not a number input";
        return std::nan("");
    }
    return it->second.asNumber()->value;
}

// Darkness comes last here so that it can default to false, but it stands third in State, whose
// braces are filled in member order.
PlateGlassRecipe recipe(Kind kind, GlassRelease release, double height, double hairline, bool dark = false)
{
    return PlateGlassRecipe(PlateGlassRecipe::State{kind, release, dark, height, hairline});
}

std::shared_ptr<objc::Object> glassFilter(const PlateGlass& glass)
{
    // The backdrop is the root's first sublayer and the rim its second. Using at() makes a missing
    // layer throw rather than read past the end.
    const auto& backdrop = glass.layer()->sublayers().at(0);
    // Null stands for no filter as well as for more than one, so callers that assert a filter also
    // assert that placing replaced the old one instead of adding to it.
    if (backdrop->filters().size() != 1)
        return nullptr;
    return backdrop->filters()[0];
}

std::shared_ptr<ca::Layer> rimOf(const PlateGlass& glass) { return glass.layer()->sublayers().at(1); }

std::shared_ptr<objc::Object> keyFillOf(const PlateGlass& glass)
{
    // The rim's lights live on its effect object, not on the layer, so tests read and alter them
    // through this object.
    return rimOf(glass)->value("effect").object<objc::Object>();
}

// Reads back the matrix held by the rim's filter, unwrapping it from the encoded value it is
// stored in. ASSERT cannot be used in a function that returns a value, so each step is expected
// and then guarded by hand.
std::array<float, 20> rimMatrixShown(const PlateGlass& glass)
{
    const auto rim = rimOf(glass);
    EXPECT_EQ(rim->filters().size(), 1u);
    // Kept in a local because the pointer taken from it on the next line points into it and must
    // not outlive it.
    const ns::Any held = rim->filters().at(0)->value("inputColorMatrix");
    const auto* value = held.as<objc::EncodedValue>();
    EXPECT_TRUE(value);
    if (!value)
        return {};
    const auto floats = value->get<std::array<float, 20>>(PrivateCA::ColorMatrix::objCType);
    EXPECT_TRUE(floats);
    // The all-zero fallback cannot pass for a real matrix, since the rim matrices checked in this
    // test file have a 1 in their alpha row.
    return floats.value_or(std::array<float, 20>{});
}

using Value = IconGlassRecipe::Value;

// The base tables of the two generations' plate recipes, as published.
const IconGlassRecipe::Inputs& plate27Table()
{
    // Entries are looked up by key, so their order here means nothing. The type of a value counts
    // as much as its amount: inputClamp is a flag in this table and a number in the older one.
    // Angles are in radians, so 1.3089969389957472 is 75 degrees.
    static const IconGlassRecipe::Inputs table = {
        {"inputMaxHeadroom", Value::number(9999)},
        {"inputKeyFillHighlightSpreadSDR", Value::number(1.3089969389957472)},
        {"inputInnerRefractionHeight", Value::number(20)},
        {"inputKeyFillHighlightColorBias", Value::number(-0.3)},
        {"inputRefractionOpacity", Value::number(0)},
        {"inputShadowOpacity", Value::number(0)},
        {"inputRefractionDistance0", Value::number(-1)},
        {"inputShadowRadius", Value::number(0)},
        {"inputRefractionDistance1", Value::number(0)},
        {"inputShadowBlurRadius", Value::number(0)},
        {"inputBlurRadius", Value::number(0.75)},
        {"inputShadowOffset", Value::size(0, 8)},
        {"inputBlurDistance1", Value::number(-1)},
        {"inputShadowDistanceOffset", Value::number(0)},
        {"inputBlurDistance2", Value::number(0)},
        {"inputShadowVibrancyContribution", Value::number(0)},
        {"inputBlurDistance3", Value::number(0)},
        {"inputShadowColorMatrixBlack", Value::number(0)},
        {"inputBlurOpacity0", Value::number(1)},
        {"inputShadowColorMatrixWhite", Value::number(1)},
        {"inputBlurOpacity1", Value::number(0.5)},
        {"inputShadowColorMatrixSaturation", Value::number(1.2)},
        {"inputBlurOpacity2", Value::number(0.5)},
        {"inputShadowColorMatrixFillColor", Value::color(0, 0, 0, 0.1)},
        {"inputBlurOpacity3", Value::number(1)},
        {"inputRingShadowOpacity", Value::number(0)},
        {"inputBlurFillBlurRadius", Value::number(0)},
        {"inputRingShadowBlurRadius", Value::number(0)},
        {"inputBlurFillNormalOpacity", Value::number(0)},
        {"inputRingShadowStrokeWidth", Value::number(0)},
        {"inputBlurFillLightenOpacity", Value::number(0)},
        {"inputRingShadowOffset", Value::number(0)},
        {"inputBlurFillDarkenOpacity", Value::number(0)},
        {"inputRingShadowMask", Value::number(0)},
        {"inputFaceOpacity", Value::number(1)},
        {"inputBleedAmount", Value::number(0)},
        {"inputFaceColorMatrixBlack", Value::number(0.12)},
        {"inputBleedHeight", Value::number(0)},
        {"inputFaceColorMatrixWhite", Value::number(0.97)},
        {"inputBleedBlurRadius", Value::number(0)},
        {"inputFaceColorMatrixSaturation", Value::number(1.06)},
        {"inputBleedOpacity", Value::number(0)},
        {"inputFaceColorMatrixFillColor", Value::color(1, 1, 1, 0)},
        {"inputBleedDistance0", Value::number(1)},
        {"inputFaceColorMatrixMaxLuma", Value::number(1)},
        {"inputBleedDistance1", Value::number(0)},
        {"inputFaceColorMatrixMaxLumaSDR", Value::number(1)},
        {"inputBleedDarkenBlend", Value::flag(true)},
        {"inputClamp", Value::flag(true)},
        {"inputBleedColorMatrixBlack", Value::number(0.75)},
        {"inputClampPreserveHue", Value::flag(false)},
        {"inputBleedColorMatrixWhite", Value::number(1)},
        {"inputKeyFillHighlightAmount", Value::number(0.4)},
        {"inputBleedColorMatrixSaturation", Value::number(1.2)},
        {"inputKeyFillHighlightAngle", Value::number(1.5707963267948966)},
        {"inputSDRHoldingToneEnabled", Value::flag(false)},
        {"inputKeyFillHighlightSpread", Value::number(1.3089969389957472)},
        {"inputSDRHoldingToneWhite", Value::number(1)},
        {"inputSDRGradientDistance0", Value::number(0)},
        {"inputSDRGradientDistance1", Value::number(0)},
        {"inputSDRShadowOpacity", Value::number(0)},
    };
    return table;
}

const IconGlassRecipe::Inputs& plate26Table()
{
    // Unlike the newer table, this one has no inputRefractionDistance1, inputSDRShadowOpacity or
    // SDR gradient distances. The older recipe adds those itself, which is why the tests below can
    // read them from its inputs.
    static const IconGlassRecipe::Inputs table = {
        {"inputMaxHeadroom", Value::number(9999)},
        {"inputClampPreserveHue", Value::flag(false)},
        {"inputInnerRefractionHeight", Value::number(20)},
        {"inputShadowOpacity", Value::number(0)},
        {"inputRefractionOpacity", Value::number(0)},
        {"inputShadowRadius", Value::number(0)},
        {"inputRefractionDistance0", Value::number(-1)},
        {"inputShadowBlurRadius", Value::number(0)},
        {"inputBlurRadius", Value::number(1)},
        {"inputShadowOffset", Value::size(0, 8)},
        {"inputBlurDistance1", Value::number(-1)},
        {"inputShadowDistanceOffset", Value::number(0)},
        {"inputBlurDistance2", Value::number(0)},
        {"inputShadowVibrancyContribution", Value::number(0)},
        {"inputBlurDistance3", Value::number(0)},
        {"inputShadowColorMatrixBlack", Value::number(0)},
        {"inputBlurDistance4", Value::number(0)},
        {"inputShadowColorMatrixWhite", Value::number(1)},
        {"inputBlurOpacity0", Value::number(1)},
        {"inputShadowColorMatrixSaturation", Value::number(1.2)},
        {"inputBlurOpacity1", Value::number(0.5)},
        {"inputShadowColorMatrixFillColor", Value::color(0, 0, 0, 0.1)},
        {"inputBlurOpacity2", Value::number(0.5)},
        {"inputBleedAmount", Value::number(0)},
        {"inputBlurOpacity3", Value::number(1)},
        {"inputBleedHeight", Value::number(0)},
        {"inputBlurOpacity4", Value::number(1)},
        {"inputBleedBlurRadius", Value::number(0)},
        {"inputFaceOpacity", Value::number(1)},
        {"inputBleedOpacity", Value::number(0)},
        {"inputFaceColorMatrixBlack", Value::number(0.075)},
        {"inputBleedDistance0", Value::number(1)},
        {"inputFaceColorMatrixWhite", Value::number(1.15)},
        {"inputBleedDistance1", Value::number(0)},
        {"inputFaceColorMatrixSaturation", Value::number(1.06)},
        {"inputBleedDarkenBlend", Value::flag(true)},
        {"inputFaceColorMatrixFillColor", Value::color(1, 1, 1, 0)},
        {"inputBleedColorMatrixBlack", Value::number(0.75)},
        {"inputClamp", Value::number(1.37582)},
        {"inputBleedColorMatrixWhite", Value::number(1)},
        {"inputBleedColorMatrixSaturation", Value::number(1.2)},
        {"inputSDRHoldingToneEnabled", Value::flag(true)},
        {"inputSDRHoldingToneWhite", Value::number(0.97)},
    };
    return table;
}

// Every entry equal, none missing, none extra.
void expectTable(const IconGlassRecipe::Inputs& actual, const IconGlassRecipe::Inputs& expected)
{
    EXPECT_EQ(actual.size(), expected.size());
    // Walking the expected entries finds missing and differing keys, and the second loop finds
    // extra ones. The size check alone would miss one key swapped for another and could not name
    // either.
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

TEST(PlateGlassRecipe, WorkedCasesGiveTheirNumbers)
{
    // 100 x 80 points at scale 2: height 80, hairline 0.5.
    const auto plate27 = recipe(Kind::plate, GlassRelease::macOS27, 80, 0.5);
    EXPECT_EQ(number(plate27.inputs(), "inputInnerRefractionAmount"), -52);
    // The -40 is minus half the height. The two highlight values below are the hairline, 0.5, and
    // its negative, so they follow the scale rather than the height.
    EXPECT_EQ(number(plate27.inputs(), "inputBlurDistance0"), -40);
    EXPECT_EQ(number(plate27.inputs(), "inputShadowAmount"), 50);
    EXPECT_EQ(number(plate27.inputs(), "inputShadowHeight"), 32);
    EXPECT_EQ(number(plate27.inputs(), "inputKeyFillHighlightHeight"), 0.5);
    EXPECT_EQ(number(plate27.inputs(), "inputKeyFillHighlightEffectOffset"), -0.5);
    EXPECT_EQ(number(plate27.inputs(), "inputOuterRefractionAmount"), 0);
    // With a hairline of 0.5 the newer glass reaches past the shape: the output maximum is 1.5 and
    // the margin equals the hairline. The older glass stays at 1 and has no margin, even with a
    // hairline of 1.
    EXPECT_EQ(plate27.outputMaximum(), 1.5);
    EXPECT_EQ(plate27.margin(), 0.5);
    // The plate keeps the table's flag clamp; the card replaces it by a number.
    EXPECT_EQ(plate27.inputs().at("inputClamp"), IconGlassRecipe::Value::flag(true));
    // 61 table entries plus the 3 of the generation and the 5 shared state entries.
    EXPECT_EQ(plate27.inputs().size(), 69u);
    // The base tables are checked apart from the finished recipe because a recipe may replace
    // their entries, as the card does with the clamp and the face matrix.
    expectTable(PlateGlassRecipe::baseInputs(GlassRelease::macOS27), plate27Table());
    expectTable(PlateGlassRecipe::baseInputs(GlassRelease::macOS26), plate26Table());
    // Every base entry reaches the recipe, replaced or not.
    for (const auto& [key, value] : plate27Table())
        EXPECT_TRUE(plate27.inputs().contains(key)) << key;

    const auto card27 = recipe(Kind::card, GlassRelease::macOS27, 80, 0.5);
    // The card differs from a plate of the same release and height by these inputs: the flag clamp
    // becomes a number, black and white move from 0.12 and 0.97 to 0.125 and 1.08, and the outer
    // refraction, 0 for the plate, becomes 16.
    EXPECT_EQ(number(card27.inputs(), "inputClamp"), 1.19175);
    EXPECT_EQ(number(card27.inputs(), "inputFaceColorMatrixBlack"), 0.125);
    EXPECT_EQ(number(card27.inputs(), "inputFaceColorMatrixWhite"), 1.08);
    EXPECT_EQ(number(card27.inputs(), "inputOuterRefractionAmount"), 16);
    EXPECT_EQ(number(card27.inputs(), "inputOuterRefractionHeight"), 10);

    // Height 200 on the older glass: refraction, shadow and shadow opacity capped.
    const auto tall26 = recipe(Kind::plate, GlassRelease::macOS26, 200, 1);
    // Half as tall again would not change these three. The blur distance has no such cap at this
    // height: the placing test for the older glass reads -100, half of 200.
    EXPECT_EQ(number(tall26.inputs(), "inputInnerRefractionAmount"), -60);
    EXPECT_EQ(number(tall26.inputs(), "inputShadowAmount"), 75);
    EXPECT_EQ(number(tall26.inputs(), "inputSDRShadowOpacity"), 0.24);
    EXPECT_EQ(number(tall26.inputs(), "inputRefractionDistance1"), 0);
    EXPECT_EQ(tall26.outputMaximum(), 1);
    EXPECT_FALSE(tall26.margin());
    // The 43 entries of the older table and 10 that the recipe adds.
    EXPECT_EQ(tall26.inputs().size(), 53u);

    const auto small26 = recipe(Kind::plate, GlassRelease::macOS26, 48, 0.5);
    // This is 0.08, a third of the 0.24 cap that the tall plate reaches. The quotient is not exact
    // in binary, hence the comparison that allows a few units in the last place.
    EXPECT_DOUBLE_EQ(number(small26.inputs(), "inputSDRShadowOpacity"), 56.0 / 700);
    EXPECT_EQ(number(small26.inputs(), "inputSDRGradientDistance0"), -1);
    // With a hairline of 0.5 the gradient runs from -1 to -0.5. The refraction distance is -0.5
    // too, though it is 0 on the tall plate, so small plates are treated differently there.
    EXPECT_EQ(number(small26.inputs(), "inputSDRGradientDistance1"), -0.5);
    EXPECT_EQ(number(small26.inputs(), "inputRefractionDistance1"), -0.5);

    // Recipes compare equal for the same state. Changing the hairline alone, as a move to a
    // display of another scale does, must make them differ.
    EXPECT_EQ(recipe(Kind::plate, GlassRelease::macOS27, 80, 0.5), plate27);
    EXPECT_NE(recipe(Kind::plate, GlassRelease::macOS27, 80, 1), plate27);
}

TEST(PlateGlassRecipe, LightsFollowKindGenerationAndCardHeight)
{
    struct Row {
        Kind kind;
        GlassRelease release;
        double height;
        double keySpread;
        double keyAngle;
        std::size_t count;
        bool hasGlobal;
    };
    // In degrees, a newer card's spread is 80 up to height 96 and 90 from 192 on, rising evenly
    // between: at 144 it is 80 + 10 x 48 / 96 = 85. An infinite height must also end at 90 rather
    // than turn into NaN. The newer plate stays at 80, the older plate has 90 and the older card
    // 160.
    const Row rows[] = {
        {Kind::plate, GlassRelease::macOS27, 80, 1.3962634015954636, 0, 23, true},
        {Kind::card, GlassRelease::macOS27, 50, 1.3962634015954636, 0, 23, true},
        {Kind::card, GlassRelease::macOS27, 96, 1.3962634015954636, 0, 23, true},
        {Kind::card, GlassRelease::macOS27, 144, 1.4835298641951802, 0, 23, true},
        {Kind::card, GlassRelease::macOS27, 192, 1.5707963267948966, 0, 23, true},
        {Kind::card, GlassRelease::macOS27, 1000, 1.5707963267948966, 0, 23, true},
        {Kind::card, GlassRelease::macOS27, std::numeric_limits<double>::infinity(), 1.5707963267948966, 0, 23, true},
        {Kind::plate, GlassRelease::macOS26, 80, 1.5707963267948966, 0, 18, true},
        {Kind::card, GlassRelease::macOS26, 80, 2.792526803190927, -0.7853981633974483, 17, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.kind) << " " << int(r.release) << " " << r.height);
        const auto lights = PlateGlassRecipe::lights(r.kind, r.release, r.height);
        // The spreads are compared with a small tolerance because the value between the two limits
        // is computed. Key and fill share one spread in each row, so a single column serves both.
        EXPECT_NEAR(number(lights, "keySpread"), r.keySpread, 1e-12);
        EXPECT_NEAR(number(lights, "fillSpread"), r.keySpread, 1e-12);
        EXPECT_EQ(number(lights, "keyAngle"), r.keyAngle);
        EXPECT_EQ(lights.size(), r.count);
        // Only the older card leaves the global light setting out altogether. For the other rows
        // the key is present, which says nothing about whether its value is true.
        EXPECT_EQ(lights.count("global") == 1, r.hasGlobal);
    }
    EXPECT_EQ(PlateGlassRecipe::lights(Kind::plate, GlassRelease::macOS26, 80).at("global"),
              IconGlassRecipe::Value::flag(true));
    // Equals 135 degrees, directly opposite the key light's -45, so the older card is lit from two
    // facing corners.
    EXPECT_EQ(number(PlateGlassRecipe::lights(Kind::card, GlassRelease::macOS26, 80), "fillAngle"), 2.356194490192345);
    EXPECT_EQ(PlateGlassRecipe::lights(Kind::plate, GlassRelease::macOS26, 80).count("diffuseAmountScale"), 0u);
    EXPECT_EQ(number(PlateGlassRecipe::lights(Kind::plate, GlassRelease::macOS27, 80), "curvature"), 0.75);
}

TEST(PlateGlassRecipe, RimMatricesByCase)
{
    const auto card27 = PlateGlassRecipe::rimMatrix(Kind::card, GlassRelease::macOS27, false);
    // Four rows of five: the weights of red, green, blue and alpha, then an offset. The three
    // colour weights of each colour row add up to about 1.26667, so a grey stays grey: 0.5 becomes
    // 0.5 x 1.26667 + 0.2, about 0.833.
    const float expected[20] = {1.31916f,  -0.04768f, -0.004813f, 0, 0.2f, -0.014173f, 1.285653f, -0.004813f, 0, 0.2f,
                                -0.014173f, -0.04768f, 1.32852f,  0, 0.2f, 0,          0,         0,          1, 0};
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(card27[i], expected[i], 5e-7) << i;
    // Darkness makes no difference to the newer rim, be it a card or a plate. PlateGlass relies on
    // this when it keeps its rim filter through a change of darkness.
    EXPECT_EQ(PlateGlassRecipe::rimMatrix(Kind::card, GlassRelease::macOS27, true), card27);
    EXPECT_EQ(PlateGlassRecipe::rimMatrix(Kind::plate, GlassRelease::macOS27, true),
              PlateGlassRecipe::rimMatrix(Kind::plate, GlassRelease::macOS27, false));
    EXPECT_EQ(PlateGlassRecipe::rimMatrix(Kind::plate, GlassRelease::macOS27, false)[0], 1.2625f);

    const auto light26 = PlateGlassRecipe::rimMatrix(Kind::card, GlassRelease::macOS26, false);
    const auto dark26 = PlateGlassRecipe::rimMatrix(Kind::card, GlassRelease::macOS26, true);
    EXPECT_EQ(light26[0], 1.2024f);
    // Index 4 is the offset of the red row and index 14 that of the blue row, so the light matrix
    // lifts colours by 0.9 and the dark one by only 0.15.
    EXPECT_EQ(light26[4], 0.9f);
    EXPECT_EQ(dark26[0], 2.6492f);
    EXPECT_EQ(dark26[14], 0.15f);
    // The dark matrix belongs to the older card alone. An older plate in the dark uses the same
    // matrix as the light card.
    EXPECT_EQ(PlateGlassRecipe::rimMatrix(Kind::plate, GlassRelease::macOS26, true), light26);
    // The last row passes alpha through unchanged, so the rim filter recolours the rim without
    // altering its coverage.
    for (const auto& m : {light26, dark26, card27})
        EXPECT_EQ((std::array<float, 5>{m[15], m[16], m[17], m[18], m[19]}), (std::array<float, 5>{0, 0, 0, 1, 0}));
}

// The parameter names one class or filter type that the glass needs. Each name runs as a test of
// its own, starting from a complete runtime.
class PlateGlassWithout : public testing::TestWithParam<std::string> {};

TEST_P(PlateGlassWithout, AMissingPieceMakesNoGlass)
{
    RuntimeRestore restore;
    // Glass must be obtainable before the piece is removed, otherwise the null results below would
    // prove nothing.
    ASSERT_TRUE(PlateGlass::make(std::nullopt, Kind::plate, false, GlassRelease::macOS27));
    const std::string& piece = GetParam();
    // A name may belong to the filter table or to the class list, and each has its own way of
    // removal. The check picks the right one, so the values can be kept in one list.
    if (ca::Filter::isKnownType(piece))
        ca::Filter::unregisterType(piece);
    else
        objc::unregisterClass(piece);
    EXPECT_FALSE(PlateGlass::make(std::nullopt, Kind::plate, false, GlassRelease::macOS27));
    // The other release, kind and darkness are tried as well, since the required pieces do not
    // depend on the options.
    EXPECT_FALSE(PlateGlass::make(std::string("g"), Kind::card, true, GlassRelease::macOS26));
}

INSTANTIATE_TEST_SUITE_P(Pieces, PlateGlassWithout,
                         testing::Values("CABackdropLayer", "CASDFLayer", "CASDFElementLayer", "CASDFOutputEffect",
                                         "CASDFKeyFillHighlightEffect", "CAFilter", "glassBackground",
                                         "vibrantColorMatrix"));

TEST(PlateGlass, TreeHasItsLayersNamedAndNeverAnimatesImplicitly)
{
    RuntimeRestore restore;
    const auto glass = PlateGlass::make(std::string("corvane.cells"), Kind::plate, false, GlassRelease::macOS27);
    ASSERT_TRUE(glass);
    const auto& root = glass->layer();
    ASSERT_EQ(root->sublayers().size(), 2u);
    const auto backdrop = root->sublayers()[0];
    const auto rim = root->sublayers()[1];
    EXPECT_EQ(backdrop->className(), "CABackdropLayer");
    // The backdrop and its shape layer bear the same name. The glass filter refers to its source
    // sublayer by "@0", so renaming the shape would mean changing that input too.
    EXPECT_EQ(backdrop->name(), "@0");
    EXPECT_EQ(*backdrop->value("groupName").string(), "corvane.cells");
    EXPECT_EQ(backdrop->value("scale").number(), 0.5);
    EXPECT_EQ(backdrop->value("windowServerAware").boolean(), true);
    ASSERT_EQ(backdrop->sublayers().size(), 1u);
    const auto shape = backdrop->sublayers()[0];
    EXPECT_EQ(shape->className(), "CASDFLayer");
    EXPECT_EQ(shape->name(), "@0");
    const auto output = shape->value("effect").object<objc::Object>();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->className(), "CASDFOutputEffect");
    EXPECT_EQ(output->value("minimum").number(), -10000);
    ASSERT_EQ(shape->sublayers().size(), 1u);
    const auto container = shape->sublayers()[0];
    EXPECT_EQ(container->className(), "CALayer");
    // The element sits one level deeper here than in the rim, inside a plain container layer. Code
    // that walks down to set corner radii has to allow for this.
    ASSERT_EQ(container->sublayers().size(), 1u);
    EXPECT_EQ(container->sublayers()[0]->className(), "CASDFElementLayer");
    EXPECT_EQ(container->sublayers()[0]->cornerCurve(), "continuous");
    EXPECT_EQ(container->sublayers()[0]->value("hitTestsAsFill").boolean(), true);

    EXPECT_EQ(rim->className(), "CASDFLayer");
    EXPECT_EQ(rim->name(), "rim");
    ASSERT_EQ(rim->sublayers().size(), 1u);
    EXPECT_EQ(rim->sublayers()[0]->className(), "CASDFElementLayer");
    const auto keyFill = keyFillOf(*glass);
    ASSERT_TRUE(keyFill);
    EXPECT_EQ(keyFill->className(), "CASDFKeyFillHighlightEffect");
    // Unplaced, the lights are those of an unbounded height.
    EXPECT_EQ(keyFill->value("keySpread").number(), 1.3962634015954636);
    // The key is set to false for the newer plate, whereas the lights of the older plate hold
    // true.
    EXPECT_EQ(keyFill->value("global").boolean(), false);
    // The type is dereferenced only if it is a string, so a filter without one fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(rim->filters().at(0)->value("type").string() ? *rim->filters()[0]->value("type").string() : "",
              "vibrantColorMatrix");
    EXPECT_EQ(rimMatrixShown(*glass), PlateGlassRecipe::rimMatrix(Kind::plate, GlassRelease::macOS27, false));
    // No recipe before the first placing.
    EXPECT_TRUE(backdrop->filters().empty());

    // Changing any of them outside a transaction that disables actions adds no animation.
    const std::vector<std::shared_ptr<ca::Layer>> layers = {root, backdrop, shape, container, container->sublayers()[0],
                                                            rim, rim->sublayers()[0]};
    // Placing comes before the loop so that the geometry has been written once, and the loop then
    // leaves position, bounds and contents scale alone for the checks after it.
    glass->place({10, 20, 64, 64}, 16, 2);
    // The keys that must not start an implicit animation. Layers that no view owns animate changes
    // to such properties by default, which would make the glass trail behind the plate it belongs
    // to.
    const std::set<std::string> silenced = {"position", "bounds", "frame", "contents", "opacity", "hidden", "sublayers",
                                            "onOrderIn", "onOrderOut", "transform", "cornerRadius", "filters",
                                            "contentsScale", "effect"};
    for (const auto& layer : layers) {
        EXPECT_EQ(test::silencedKeys(*layer), silenced) << layer->className();
        // Equal sizes mean that the action table holds nothing but silenced keys, so no layer
        // carries an action that does run.
        EXPECT_EQ(layer->actions().size(), silenced.size());
        // With the anchor in the corner, a layer's position is the origin of its frame. That is
        // why the root's position can be compared with (10, 20) directly, without adding half the
        // size.
        EXPECT_EQ(layer->anchorPoint(), (cg::Point{0, 0}));
        // Three properties from the silenced list are changed outside a transaction, and none may
        // leave an animation behind.
        layer->setOpacity(0.5);
        layer->setHidden(true);
        layer->setCornerRadius(3);
        EXPECT_TRUE(layer->animationKeys().empty()) << layer->className() << " " << testing::PrintToString(layer->animationKeys());
    }
    EXPECT_EQ(root->position(), (cg::Point{10, 20}));
    // The offset of the placed rectangle goes to the root alone. Layers below it start at zero and
    // take just the size, so moving the glass does not shift them twice.
    EXPECT_EQ(shape->bounds(), (cg::Rect{0, 0, 64, 64}));
    EXPECT_EQ(shape->position(), (cg::Point{0, 0}));
    EXPECT_EQ(shape->contentsScale(), 2);
}

TEST(PlateGlass, PlacingAppliesTheRecipeAndSetsLightsOnlyWhenTheyChange)
{
    RuntimeRestore restore;
    const auto glass = PlateGlass::make(std::nullopt, Kind::card, false, GlassRelease::macOS27);
    ASSERT_TRUE(glass);
    // The shorter side, 80, is the height and 1 / 2 = 0.5 the hairline, which gives the numbers
    // already worked out for the card recipe.
    glass->place({0, 0, 100, 80}, 20, 2);
    const auto backdrop = glass->layer()->sublayers()[0];
    const auto first = glassFilter(*glass);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first->value("name").string(), "glassBackground");
    EXPECT_EQ(*first->value("inputSourceSublayerName").string(), "@0");
    EXPECT_EQ(first->value("inputInnerRefractionAmount").number(), -52);
    EXPECT_EQ(first->value("inputKeyFillHighlightHeight").number(), 0.5);
    EXPECT_EQ(first->value("inputClamp").number(), 1.19175);
    // Held in a local since the pointer from as() points into it; the fill colour below is read in
    // the same way. Both inputs must arrive as a size and a colour object, not as plain numbers.
    const ns::Any offsetValue = first->value("inputShadowOffset");
    const auto* offset = offsetValue.as<cg::Size>();
    ASSERT_TRUE(offset);
    EXPECT_EQ(*offset, (cg::Size{0, 8}));
    const ns::Any fillValue = first->value("inputShadowColorMatrixFillColor");
    const auto* fill = fillValue.as<std::shared_ptr<const cg::Color>>();
    ASSERT_TRUE(fill && *fill);
    EXPECT_EQ((*fill)->components(), (std::vector<double>{0, 0, 0, 0.1}));
    EXPECT_EQ(backdrop->value("marginWidth").number(), 0.5);
    const auto output = backdrop->sublayers()[0]->value("effect").object<objc::Object>();
    EXPECT_EQ(output->value("maximum").number(), 1.5);
    // The corner radius goes to two element layers, one under the backdrop's shape and one under
    // the rim. If only one were set, the rim would not follow the outline of the glass.
    for (const auto& element : {backdrop->sublayers()[0]->sublayers()[0]->sublayers()[0],
                                glass->layer()->sublayers()[1]->sublayers()[0]})
        EXPECT_EQ(element->cornerRadius(), 20);

    // A card of height 80 has the 80-degree spread, like the unbounded start did not.
    const auto keyFill = keyFillOf(*glass);
    EXPECT_EQ(keyFill->value("keySpread").number(), 1.3962634015954636);
    // Same place again: a fresh glass filter, but the lights are left alone.
    keyFill->setValue("keyAmount", ns::Any(42.0));
    glass->place({0, 0, 100, 80}, 20, 2);
    // Filters are compared by identity: the numbers are the same, but the object has to be a new
    // one.
    EXPECT_NE(glassFilter(*glass), first);
    EXPECT_EQ(keyFill->value("keyAmount").number(), 42);
    // A taller card changes the lights, so every light is set again.
    glass->place({0, 0, 200, 144}, 20, 2);
    EXPECT_NEAR(*keyFill->value("keySpread").number(), 1.4835298641951802, 1e-12);
    EXPECT_EQ(keyFill->value("keyAmount").number(), 0.5);

    // A scale that is not positive and finite counts one point per pixel.
    for (double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // The hairline becomes 1 / 1 = 1 in each case, so zero does not divide and NaN does not
        // spread into the filter or the margin.
        glass->place({0, 0, 100, 80}, 20, scale);
        EXPECT_EQ(glassFilter(*glass)->value("inputKeyFillHighlightHeight").number(), 1) << scale;
        EXPECT_EQ(backdrop->value("marginWidth").number(), 1) << scale;
    }
}

TEST(PlateGlass, OlderGlassHasNoMarginAndTheShorterSideIsTheHeight)
{
    RuntimeRestore restore;
    const auto glass = PlateGlass::make(std::nullopt, Kind::plate, false, GlassRelease::macOS26);
    ASSERT_TRUE(glass);
    // Of the values below, the blur distance tells the sides apart: half of 200 gives -100, while
    // the width would give -150. The refraction and the shadow opacity are already at their caps.
    glass->place({5, 5, 300, 200}, 40, 1);
    const auto filter = glassFilter(*glass);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->value("inputInnerRefractionAmount").number(), -60);
    EXPECT_EQ(filter->value("inputBlurDistance0").number(), -100);
    EXPECT_EQ(filter->value("inputSDRShadowOpacity").number(), 0.24);
    // The older release has no such input, so the filter must not be given one. An empty value is
    // different from a zero.
    EXPECT_TRUE(filter->value("inputKeyFillHighlightHeight").isEmpty());
    // A recipe without a margin still leaves the backdrop's margin width at 0, the counterpart of
    // the output maximum of 1.
    EXPECT_EQ(glass->layer()->sublayers()[0]->value("marginWidth").number(), 0);
    EXPECT_EQ(glass->layer()->sublayers()[0]->sublayers()[0]->value("effect").object<objc::Object>()->value("maximum").number(), 1);
}

TEST(PlateGlass, DarknessSwitchesTheRimOnlyWhereTheMatrixDiffers)
{
    RuntimeRestore restore;
    const auto plate = PlateGlass::make(std::nullopt, Kind::plate, false, GlassRelease::macOS27);
    ASSERT_TRUE(plate);
    // Identity is what counts here: the newer matrix is the same in light and dark, so the filter
    // object must survive the switch while isDark still records it.
    const auto before = rimOf(*plate)->filters().at(0);
    plate->setDark(true);
    EXPECT_TRUE(plate->isDark());
    EXPECT_EQ(rimOf(*plate)->filters().at(0), before);

    const auto card = PlateGlass::make(std::nullopt, Kind::card, false, GlassRelease::macOS26);
    ASSERT_TRUE(card);
    EXPECT_EQ(rimMatrixShown(*card), PlateGlassRecipe::rimMatrix(Kind::card, GlassRelease::macOS26, false));
    card->setDark(true);
    EXPECT_EQ(rimMatrixShown(*card), PlateGlassRecipe::rimMatrix(Kind::card, GlassRelease::macOS26, true));
    // Taken after the switch to dark, so that setting dark a second time can be seen to leave the
    // filter in place.
    const auto dark = rimOf(*card)->filters().at(0);
    card->setDark(true);
    EXPECT_EQ(rimOf(*card)->filters().at(0), dark);
    // Going back must restore the light matrix, which shows that the switch works in both
    // directions.
    card->setDark(false);
    EXPECT_EQ(rimMatrixShown(*card), PlateGlassRecipe::rimMatrix(Kind::card, GlassRelease::macOS26, false));
    EXPECT_FALSE(card->isDark());
}

TEST(PlateGlass, RegroupSetsAndClearsTheBackdropGroup)
{
    RuntimeRestore restore;
    const auto glass = PlateGlass::make(std::nullopt, Kind::plate, false, GlassRelease::macOS27);
    ASSERT_TRUE(glass);
    const auto backdrop = glass->layer()->sublayers()[0];
    // Glass made without a group has no group name at all, rather than an empty one.
    EXPECT_TRUE(backdrop->value("groupName").isEmpty());
    glass->regroup(std::string("page.3"));
    EXPECT_EQ(*backdrop->value("groupName").string(), "page.3");
    // Passing no name removes the group again and brings the backdrop back to the state it was
    // made in. The backdrop is the same layer throughout, so regrouping does not rebuild the tree.
    glass->regroup(std::nullopt);
    EXPECT_TRUE(backdrop->value("groupName").isEmpty());
}
