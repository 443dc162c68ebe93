/*
 * Checks the glass behind a dock floor in two stages: a recipe that turns a state (appearance,
 * diffusion, scale, height, system generation) into named filter inputs, and a layer stack that
 * takes such a recipe and puts it on its layers. The recipe tests compare plain values and need no
 * layers. The stack tests call `make`, then `apply`, and read the results back from layers,
 * filters and effects by key. Some of them change process-wide state, such as registered classes,
 * filter types and the reported system version, so their fixture puts that back afterwards.
 */
#include "Miniature/DockFloorGlass.h"
#include "Miniature/DockFloorRecipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include "CoreGraphics/Color.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/ProcessInfo.h"
#include "ObjC/EncodedValue.h"
#include "ObjC/ObjC.h"
#include "ObjC/Runtime.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Layer.h"

using namespace corvane;
using State = DockFloorRecipe::State;
using Value = IconGlassRecipe::Value;

namespace {

// Undoes the global changes in its destructor, so it also runs when a failed assertion leaves a
// test early. The version goes back to a fixed 26.0.0 and not to whatever was set before, so tests
// that depend on another version must set it themselves.
struct RuntimeRestore {
    ~RuntimeRestore()
    {
        objc::unhideAll();
        ca::Filter::resetTypes();
        ns::ProcessInfo::processInfo().setOperatingSystemVersion({26, 0, 0});
    }
};

DockFloorRecipe recipe27(bool dark, double diffusion, double scale = 2, double height = 68)
{
    return DockFloorRecipe(State(dark, diffusion, scale, height, GlassRelease::macOS27));
}

// Reads one numeric input. Fatal assertions need a void function, so a missing or non-numeric key
// is recorded as a failure and NaN is returned; NaN equals nothing and is near nothing, so the
// caller's comparison fails as well instead of passing by chance.
double number(const DockFloorRecipe& r, const std::string& key)
{
    const auto it = r.inputs().find(key);
    if (it == r.inputs().end() || !it->second.asNumber()) {
        ADD_FAILURE() << key << " is not a number input";
        return std::nan("");
    }
    return it->second.asNumber()->value;
}

} // namespace

TEST(DockFloorRecipe, LightDiffusionPointFourGivesTheWorkedInputs)
{
    const auto r = recipe27(false, 0.4);
    // The expected values can be worked out by hand. Blur radius is 3 × 0.4 = 1.2. At height 68,
    // 54.4 is 0.8 × 68, 10.88 is 0.16 × 68, -24.48 is -0.36 × 68, and the blur distance is the
    // negated height.
    const std::vector<std::pair<const char*, double>> expected = {
        {"inputBlurRadius", 1.2},
        {"inputBlurOpacity0", 1},
        {"inputBlurOpacity1", 0.5},
        {"inputBlurOpacity2", 0.5},
        {"inputBlurOpacity3", 1},
        {"inputBlurFillBlurRadius", 0},
        {"inputBlurFillNormalOpacity", 0},
        {"inputBlurDistance0", -68},
        {"inputShadowHeight", 54.4},
        {"inputInnerRefractionHeight", 10.88},
        {"inputInnerRefractionAmount", -24.48},
        {"inputKeyFillHighlightHeight", 0.5},
        {"inputKeyFillHighlightEffectOffset", -0.5},
        {"inputFaceColorMatrixBlack", 0.15},
        {"inputFaceColorMatrixWhite", 0.9},
        {"inputFaceColorMatrixMaxLuma", 1},
        {"inputFaceColorMatrixMaxLumaSDR", 1},
    };
    for (const auto& [key, value] : expected)
        EXPECT_NEAR(number(r, key), value, 1e-12) << key;
    EXPECT_EQ(r.inputs().at("inputFaceColorMatrixFillColor"), Value::color(1, 1, 1, 0));
    EXPECT_EQ(r.inputs().at("inputClamp"), Value::flag(true));
    EXPECT_EQ(r.rimMatrix(), DockFloorRecipe::rimLight27);
    // At scale 2 one pixel is 1/2 = 0.5 points, which matches the margin here, and the output
    // maximum is 1 + 0.5 = 1.5.
    EXPECT_DOUBLE_EQ(r.margin(), 0.5);
    EXPECT_DOUBLE_EQ(r.outputMaximum(), 1.5);
    EXPECT_DOUBLE_EQ(r.backdropScale(), 0.5);
    EXPECT_EQ(r.inputs().size(), 69u);
    // The recipe leaves out the source layer's name because it belongs to the stack; the filter
    // has it once `apply` has run.
    EXPECT_EQ(r.inputs().count("inputSourceSublayerName"), 0u);
}

TEST(DockFloorRecipe, DarkStrongDiffusionLightsTheFillAndCapsTheBlur)
{
    const auto r = recipe27(true, 0.8);
    EXPECT_NEAR(number(r, "inputBlurFillNormalOpacity"), 0.6, 1e-12);
    EXPECT_EQ(number(r, "inputBlurFillBlurRadius"), 8);
    // Three times 0.8 would be 2.4, so this shows the cap at 1.5.
    EXPECT_EQ(number(r, "inputBlurRadius"), 1.5);
    // Once the fill blur is on, the margin grows from 0.5 to 16, twice the fill radius of 8.
    EXPECT_EQ(r.margin(), 16);
    EXPECT_EQ(number(r, "inputFaceColorMatrixBlack"), 0.05);
    EXPECT_EQ(number(r, "inputFaceColorMatrixWhite"), 0.92);
    EXPECT_EQ(number(r, "inputFaceColorMatrixMaxLuma"), 0.75);
    EXPECT_EQ(r.inputs().at("inputFaceColorMatrixFillColor"), Value::color(0, 0, 0, 0.02));
    EXPECT_EQ(r.rimMatrix(), DockFloorRecipe::rimDark27);
}

TEST(DockFloorRecipe, DiffusionAndOutOfRangeStatesAreHeldToSoundValues)
{
    // One row holds the raw state and what must come out of it. The opacities are symmetric, so
    // `blurOpacity0` also stands for input 3 and `blurOpacity1` for input 2.
    struct Case {
        const char* name;
        double diffusion, scale, height;
        double blurRadius, blurOpacity0, blurOpacity1, margin, outputMaximum, blurDistance0;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Diffusion -3 is held to 0, but NaN becomes 0.5, giving a radius of 3 × 0.5 = 1.5. Scale 0.5
    // is raised to 1, so the margin is 1/1 = 1 and the maximum 1 + 1 = 2; height 0.2 is raised to
    // 1, so the blur distance is -1.
    const std::vector<Case> cases = {
        {"no diffusion: no blur at all", 0, 2, 68, 0, 0, 0, 0.5, 1.5, -68},
        {"diffusion below 0 counts as 0", -3, 2, 68, 0, 0, 0, 0.5, 1.5, -68},
        {"diffusion that is not a number counts as 0.5", nan, 2, 68, 1.5, 1, 0.5, 0.5, 1.5, -68},
        {"height and scale below 1 count as 1", 0.4, 0.5, 0.2, 1.2, 1, 0.5, 1, 2, -1},
        {"a scale or height that is not finite counts as 1", 0.4, nan, inf, 1.2, 1, 0.5, 1, 2, -1},
    };
    for (const auto& c : cases) {
        const auto r = recipe27(false, c.diffusion, c.scale, c.height);
        EXPECT_NEAR(number(r, "inputBlurRadius"), c.blurRadius, 1e-12) << c.name;
        EXPECT_EQ(number(r, "inputBlurOpacity0"), c.blurOpacity0) << c.name;
        EXPECT_EQ(number(r, "inputBlurOpacity3"), c.blurOpacity0) << c.name;
        EXPECT_EQ(number(r, "inputBlurOpacity1"), c.blurOpacity1) << c.name;
        EXPECT_EQ(number(r, "inputBlurOpacity2"), c.blurOpacity1) << c.name;
        EXPECT_EQ(r.margin(), c.margin) << c.name;
        EXPECT_EQ(r.outputMaximum(), c.outputMaximum) << c.name;
        EXPECT_EQ(number(r, "inputBlurDistance0"), c.blurDistance0) << c.name;
        // Sweeps every input, not just those in the table, so a NaN or infinity can't slip through
        // under another key. Inputs that aren't numbers pass.
        for (const auto& [key, value] : r.inputs()) {
            const auto* n = value.asNumber();
            EXPECT_TRUE(!n || std::isfinite(n->value)) << c.name << ": " << key;
        }
    }
    // The upper end, read from the state itself: 7 is held to 1 on construction, before a recipe
    // sees it.
    EXPECT_EQ(State(false, 7, 2, 68, GlassRelease::macOS27).diffusion, 1);
}

TEST(DockFloorRecipe, OlderGlassIgnoresAppearanceDiffusionAndHeight)
{
    // Both states share scale 2 and differ in everything else except the generation, so equal
    // inputs below mean that appearance, diffusion and height have no effect on this generation.
    const DockFloorRecipe light(State(false, 0.1, 2, 68, GlassRelease::macOS26));
    const DockFloorRecipe dark(State(true, 0.9, 2, 30, GlassRelease::macOS26));
    for (const auto* r : {&light, &dark}) {
        EXPECT_EQ(number(*r, "inputRefractionDistance1"), -0.5);
        EXPECT_EQ(number(*r, "inputSDRGradientDistance0"), -1);
        EXPECT_EQ(number(*r, "inputSDRGradientDistance1"), -0.5);
        EXPECT_EQ(number(*r, "inputBlurDistance0"), -83);
        EXPECT_EQ(r->margin(), 0);
        EXPECT_EQ(r->outputMaximum(), 22.26279173691581);
        EXPECT_EQ(r->rimMatrix(), DockFloorRecipe::rim26);
        EXPECT_EQ(r->inputs().size(), 53u);
    }
    EXPECT_EQ(light.inputs(), dark.inputs());
    // Recipe equality takes in the state as well as the inputs, so two recipes that would draw the
    // same can still compare unequal.
    EXPECT_NE(light, dark); // the states differ
    EXPECT_EQ(DockFloorRecipe::base26().size(), 50u);
    EXPECT_EQ(DockFloorRecipe::base27().size(), 51u);
}

TEST(DockFloorRecipe, EqualStatesGiveEqualRecipesAndHashAlike)
{
    EXPECT_EQ(recipe27(true, 0.3), recipe27(true, 0.3));
    EXPECT_NE(recipe27(true, 0.3), recipe27(false, 0.3));
    const State zero(false, 0.0, 2, 0.0, GlassRelease::macOS27);
    // 0.0 and -0.0 compare equal but differ in their bits. A hash taken from the raw bits would
    // break the rule that equal keys hash alike, and the set below would hold three entries
    // instead of two.
    const State minusZero(false, -0.0, 2, -0.0, GlassRelease::macOS27);
    EXPECT_EQ(zero, minusZero);
    EXPECT_EQ(std::hash<State>()(zero), std::hash<State>()(minusZero));
    std::unordered_set<State> states{zero, minusZero, State(true, 0, 2, 0, GlassRelease::macOS27)};
    EXPECT_EQ(states.size(), 2u);
}

TEST(DockFloorRecipe, KeyFillTablesDifferByGeneration)
{
    EXPECT_EQ(DockFloorRecipe::keyFill(false).size(), 17u);
    EXPECT_EQ(DockFloorRecipe::keyFill(true).size(), 21u);
    // Order within the tables is checked as well as size. The angles are radians: -π/4 for the
    // older table's key light and π for the newer one's fill.
    EXPECT_EQ(DockFloorRecipe::keyFill(false)[1], std::make_pair(std::string("keyAngle"), -0.7853981633974483));
    EXPECT_EQ(DockFloorRecipe::keyFill(true)[9], std::make_pair(std::string("fillAngle"), 3.141592653589793));
}

class DockFloorGlassTest : public ::testing::Test {
protected:
    // Held as a member so that its destructor runs after every test of this fixture, passed or
    // failed.
    RuntimeRestore restore;
    dispatch::TestClock clock;
};

TEST_F(DockFloorGlassTest, BuildsTheLayerStackInOrder)
{
    const auto glass = DockFloorGlass::make();
    ASSERT_TRUE(glass);
    const auto& root = glass->layer();
    // Sublayers draw in list order, later ones on top, so the backdrop lies at the back, the
    // content over it and the rim in front.
    ASSERT_EQ(root->sublayers().size(), 3u);
    EXPECT_EQ(root->sublayers()[0], glass->backdrop());
    EXPECT_EQ(root->sublayers()[1], glass->content());
    EXPECT_EQ(root->sublayers()[2], glass->rim());
    EXPECT_EQ(glass->backdrop()->name(), "@0");
    // The shape shares the name "@0" with the backdrop, and this is the name the glass filter is
    // given as its source sublayer. Renaming it here without changing the filter input would break
    // that link.
    EXPECT_EQ(glass->shape()->name(), "@0");
    EXPECT_EQ(glass->rim()->name(), "rim");
    ASSERT_EQ(glass->backdrop()->sublayers().size(), 1u);
    EXPECT_EQ(glass->backdrop()->sublayers()[0], glass->shape());
    // The first element isn't a direct child of the shape; an unnamed holder layer sits between
    // them. `at` throws if a level is missing, where indexing would be undefined.
    const auto holder = glass->shape()->sublayers().at(0);
    EXPECT_EQ(holder->sublayers().at(0), glass->elements()[0]);
    EXPECT_EQ(glass->rim()->sublayers().at(0), glass->elements()[1]);
    EXPECT_EQ(glass->rim()->value("effect").object<objc::Object>(), glass->keyFill());
    EXPECT_FALSE(root->allowsGroupOpacity());
    EXPECT_FALSE(glass->backdrop()->allowsGroupOpacity());
    EXPECT_EQ(glass->output()->value("minimum"), ns::Any(-10000.0));
    EXPECT_EQ(glass->elements()[0]->cornerCurve(), "continuous");
    // Every layer of the stack is quiet.
    for (const auto& layer : {root, glass->backdrop(), glass->shape(), holder, glass->elements()[0], glass->content(),
                              glass->rim(), glass->elements()[1]}) {
        EXPECT_EQ(layer->anchorPoint(), (cg::Point{0, 0}));
        // The key must be present and map to null. In Core Animation a null entry ends the search
        // for an action, so the change isn't animated, while an absent key would let the default
        // animation run. The count is asserted first because `at` throws on a missing key.
        ASSERT_EQ(layer->actions().count("bounds"), 1u);
        EXPECT_EQ(layer->actions().at("bounds"), nullptr);
        EXPECT_EQ(layer->actions().count("backgroundColor"), 1u);
        // A new stack stands still: nothing slides into place from where a layer started.
        EXPECT_TRUE(layer->animationKeys().empty());
    }
}

TEST_F(DockFloorGlassTest, KeyFillFollowsTheRunningSystem)
{
    ns::ProcessInfo::processInfo().setOperatingSystemVersion({27, 0, 0});
    const auto latest = DockFloorGlass::make();
    // The version changes between the two `make` calls and the values are read after both, so each
    // stack must have fixed its key fill when it was built.
    ns::ProcessInfo::processInfo().setOperatingSystemVersion({26, 4, 0});
    const auto older = DockFloorGlass::make();
    ASSERT_TRUE(latest && older);
    EXPECT_EQ(latest->keyFill()->value("keyAngle"), ns::Any(0.0));
    EXPECT_EQ(latest->keyFill()->value("inset"), ns::Any(0.0));
    EXPECT_EQ(older->keyFill()->value("keyAngle"), ns::Any(-0.7853981633974483));
    EXPECT_EQ(older->keyFill()->value("curvature"), ns::Any(0.7));
    EXPECT_EQ(latest->keyFill()->value("appliesDisplayAngle"), ns::Any(false));
}

TEST_F(DockFloorGlassTest, ApplyingARecipeSizesEveryLayerAndReplacesBothFilters)
{
    const auto glass = DockFloorGlass::make();
    ASSERT_TRUE(glass);
    const auto r = recipe27(true, 0.8);
    // Dark with diffusion 0.8 is used because its margin of 16 and fill radius of 8 stand apart
    // from the values of the second recipe applied below.
    glass->apply(r, {0, 0}, {195.4, 68}, 22, 2);

    EXPECT_EQ(glass->elements()[0]->cornerRadius(), 22);
    EXPECT_EQ(glass->elements()[1]->cornerRadius(), 22);
    for (const auto& layer : {glass->layer(), glass->backdrop(), glass->shape(), glass->content(), glass->rim()}) {
        EXPECT_EQ(layer->bounds(), (cg::Rect{0, 0, 195.4, 68}));
        EXPECT_EQ(layer->contentsScale(), 2);
    }
    EXPECT_EQ(glass->backdrop()->value("scale"), ns::Any(0.5));
    EXPECT_EQ(glass->backdrop()->value("marginWidth"), ns::Any(16.0));
    EXPECT_EQ(glass->output()->value("maximum"), ns::Any(1.5));

    ASSERT_EQ(glass->backdrop()->filters().size(), 1u);
    const auto filter = glass->backdrop()->filters()[0];
    EXPECT_EQ(filter->value("name"), ns::Any(std::string("glassBackground")));
    EXPECT_EQ(filter->value("inputSourceSublayerName"), ns::Any(std::string("@0")));
    EXPECT_EQ(filter->value("inputBlurFillBlurRadius"), ns::Any(8.0));
    EXPECT_EQ(filter->value("inputClamp"), ns::Any(true));
    ASSERT_EQ(glass->rim()->filters().size(), 1u);
    // `matrix` points into this value, so it is kept in a named variable; taken from a temporary,
    // the pointer would dangle.
    const ns::Any held = glass->rim()->filters()[0]->value("inputColorMatrix");
    const auto* matrix = held.as<objc::EncodedValue>();
    ASSERT_TRUE(matrix);
    // The matrix is read back as 20 floats, four rows of five, under its type encoding. The result
    // is optional, so a mismatched encoding shows up as a failed comparison.
    const auto floats = matrix->get<std::array<float, 20>>(PrivateCA::ColorMatrix::objCType);
    EXPECT_EQ(floats, std::optional(DockFloorRecipe::rimDark27));

    glass->apply(recipe27(false, 0.4), {0, 0}, {195.4, 68}, 22, 2);
    // A second `apply` must install a new filter object rather than change the old one in place.
    // The fill radius going from 8 to 0 shows that the new recipe's values arrived too.
    EXPECT_NE(glass->backdrop()->filters()[0], filter);
    EXPECT_EQ(glass->backdrop()->filters()[0]->value("inputBlurFillBlurRadius"), ns::Any(0.0));
}

TEST_F(DockFloorGlassTest, ElementRadiusIsHeldToHalfTheShorterSide)
{
    struct Case {
        cg::Size size;
        double corner, radius;
    };
    // The limit is half the shorter side. For 195.4 × 68 that is 34, so 22 stays; for 30 × 74.1 it
    // is 15, so 12 stays and 48 is cut to 15.
    for (const auto& c : std::vector<Case>{{{195.4, 68}, 22, 22}, {{30, 74.1}, 12, 12}, {{30, 74.1}, 48, 15}}) {
        const auto glass = DockFloorGlass::make();
        ASSERT_TRUE(glass);
        glass->apply(recipe27(false, 0.5), {0, 0}, c.size, c.corner, 2);
        EXPECT_EQ(glass->elements()[0]->cornerRadius(), c.radius) << c.size.width << " x " << c.size.height;
    }
}

TEST_F(DockFloorGlassTest, AnyMissingPrivatePieceGivesNoGlass)
{
    // `make` is all or nothing: without any one of these classes it returns null instead of a
    // partial stack.
    for (const char* name : {PrivateCA::backdropLayerClass, PrivateCA::sdfLayerClass, PrivateCA::sdfElementLayerClass,
                             PrivateCA::sdfOutputEffectClass, PrivateCA::sdfKeyFillHighlightEffectClass}) {
        objc::unregisterClass(name);
        EXPECT_FALSE(DockFloorGlass::make()) << name;
        // Brings the class back before the next round, so that one piece at a time is missing and
        // a null result can be blamed on the piece named in the message.
        objc::unhideAll();
    }
    for (const char* type : {PrivateCA::glassBackgroundFilter, PrivateCA::vibrantColorMatrixFilter}) {
        ca::Filter::unregisterType(type);
        EXPECT_FALSE(DockFloorGlass::make()) << type;
        ca::Filter::resetTypes();
    }
    // With everything restored `make` works again, which shows that the nulls above came from the
    // missing pieces and not from lasting damage to the registries.
    EXPECT_TRUE(DockFloorGlass::make());
}
