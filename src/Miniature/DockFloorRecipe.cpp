/*
 * Turns a state (appearance, diffusion, scale, height and system release) into the numbers the
 * glass floor needs: filter inputs, backdrop scale and margin, the output maximum and the rim's
 * colour matrix. Each release has a fixed base table, made of the shared inputs plus its own. The
 * constructor copies the base for the state's release and writes the computed inputs over it, so
 * the base tables never change. The highlight tables stand apart, as they depend on the release
 * alone. States can be hashed, so they can serve as keys.
 */
#include "Miniature/DockFloorRecipe.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

using Value = IconGlassRecipe::Value;
using Inputs = IconGlassRecipe::Inputs;

Value n(double v) { return Value::number(v); }

// The inputs both generations start from with the same value.
Inputs shared()
{
    return {
        {"inputBleedAmount", n(0)},
        {"inputBleedBlurRadius", n(0)},
        {"inputBleedColorMatrixBlack", n(0.75)},
        {"inputBleedColorMatrixSaturation", n(1.2)},
        {"inputBleedColorMatrixWhite", n(1)},
        {"inputBleedDarkenBlend", Value::flag(true)},
        {"inputBleedDistance0", n(1)},
        {"inputBleedDistance1", n(0)},
        {"inputBleedHeight", n(0)},
        {"inputBleedOpacity", n(0)},
        {"inputBlurDistance1", n(-1)},
        {"inputBlurDistance2", n(0)},
        {"inputBlurDistance3", n(0)},
        {"inputClampPreserveHue", Value::flag(false)},
        {"inputFaceOpacity", n(1)},
        {"inputMaxHeadroom", n(9999)},
        {"inputOuterRefractionAmount", n(0)},
        {"inputOuterRefractionHeight", n(0)},
        {"inputRefractionDistance0", n(-1)},
        {"inputRefractionOpacity", n(0.2)},
        {"inputShadowAmount", n(75)},
        {"inputShadowBlurRadius", n(0)},
        {"inputShadowColorMatrixBlack", n(0)},
        {"inputShadowColorMatrixFillColor", Value::color(0, 0, 0, 0.1)},
        {"inputShadowColorMatrixSaturation", n(1.2)},
        {"inputShadowColorMatrixWhite", n(1)},
        {"inputShadowDistanceOffset", n(0)},
        {"inputShadowOffset", Value::size(0, 8)},
        {"inputShadowVibrancyContribution", n(0)},
    };
}

// Replaces an existing value or adds a new one, so whichever put comes last for a key wins.
void put(Inputs& inputs, const std::string& key, Value value) { inputs.insert_or_assign(key, value); }

// 0 and -0 hash alike, as states holding them compare equal.
std::size_t hashOf(double v) { return std::hash<double>()(v == 0 ? 0.0 : v); }

// The shifted seed makes the result depend on the order of the calls, so swapping the values of
// scale and height normally gives another hash. The arithmetic is unsigned and wraps by
// definition.
std::size_t mix(std::size_t seed, std::size_t v) { return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

} // namespace

// Diffusion is normalised here, before hashing: 3 becomes 1, while NaN and both infinities become
// 0.5. Scale and height are stored as given and only corrected when a recipe is built, so scales
// of 0.5 and 1 are different states with equal recipes.
DockFloorRecipe::State::State(bool dark, double diffusion, cg::Float scale, cg::Float height, GlassRelease release)
    : dark(dark), diffusion(std::isfinite(diffusion) ? std::clamp(diffusion, 0.0, 1.0) : 0.5), scale(scale), height(height),
      release(release)
{
}

const Inputs& DockFloorRecipe::base26()
{
    // Built on the first call and then shared by reference; callers that want changes must copy
    // it, as the constructor does.
    static const Inputs table = [] {
        Inputs t = shared();
        // "inputClamp" is a number in this table and a flag in the one for macOS 27, so the entry
        // can't simply be moved to the shared inputs.
        for (const auto& [key, value] : Inputs{
                 {"inputBlurDistance0", n(-83)},
                 {"inputBlurDistance4", n(0)},
                 {"inputBlurOpacity0", n(1)},
                 {"inputBlurOpacity1", n(0.5)},
                 {"inputBlurOpacity2", n(0.5)},
                 {"inputBlurOpacity3", n(1)},
                 {"inputBlurOpacity4", n(1)},
                 {"inputBlurRadius", n(3)},
                 {"inputClamp", n(1)},
                 {"inputFaceColorMatrixBlack", n(0.075)},
                 {"inputFaceColorMatrixFillColor", Value::color(0, 0, 0, 0.1)},
                 {"inputFaceColorMatrixSaturation", n(1.06)},
                 {"inputFaceColorMatrixWhite", n(0.9)},
                 {"inputInnerRefractionAmount", n(-60)},
                 {"inputInnerRefractionHeight", n(20)},
                 {"inputSDRHoldingToneEnabled", Value::flag(true)},
                 {"inputSDRHoldingToneWhite", n(0.97)},
                 {"inputSDRShadowOpacity", n(0.24)},
                 {"inputShadowHeight", n(66.4)},
                 {"inputShadowOpacity", n(0.05)},
                 {"inputShadowRadius", n(24)},
             })
            put(t, key, value);
        return t;
    }();
    return table;
}

const Inputs& DockFloorRecipe::base27()
{
    static const Inputs table = [] {
        Inputs t = shared();
        // This base is not complete by itself: blur radius and opacities, the refraction and
        // shadow heights, and the face matrix's black, white and fill depend on the state and are
        // added by the constructor.
        for (const auto& [key, value] : Inputs{
                 {"inputBlurFillDarkenOpacity", n(0)},
                 {"inputBlurFillLightenOpacity", n(0)},
                 {"inputClamp", Value::flag(true)},
                 {"inputFaceColorMatrixSaturation", n(1.25)},
                 {"inputKeyFillHighlightAmount", n(0.4)},
                 {"inputKeyFillHighlightAngle", n(1.570796)},
                 {"inputKeyFillHighlightColorBias", n(-0.25)},
                 {"inputKeyFillHighlightSpread", n(2.094395)},
                 {"inputKeyFillHighlightSpreadSDR", n(1.308997)},
                 {"inputRefractionDistance1", n(0)},
                 {"inputRingShadowBlurRadius", n(0)},
                 {"inputRingShadowMask", n(0)},
                 {"inputRingShadowOffset", n(0)},
                 {"inputRingShadowOpacity", n(0)},
                 {"inputRingShadowStrokeWidth", n(0)},
                 {"inputSDRGradientDistance0", n(0)},
                 {"inputSDRGradientDistance1", n(0)},
                 {"inputSDRHoldingToneEnabled", Value::flag(false)},
                 {"inputSDRHoldingToneWhite", n(1)},
                 {"inputSDRShadowOpacity", n(0)},
                 {"inputShadowOpacity", n(0)},
                 {"inputShadowRadius", n(0)},
             })
            put(t, key, value);
        return t;
    }();
    return table;
}

const DockFloorRecipe::KeyFill& DockFloorRecipe::keyFill26()
{
    // The fill angle is the key angle plus pi (-0.7854 + 3.1416 = 2.3562), so the two lights face
    // each other; a change to one angle needs the same change to the other.
    static const KeyFill table = {
        {"keyAmount", 0.5},
        {"keyAngle", -0.7853981633974483},
        {"keyHeight", 1},
        {"keySpread", 1.5707963267948966},
        {"keyHeightScale", 1},
        {"keyHeightOffset", 0},
        {"keySpreadScale", 1},
        {"keySpreadOffset", 0},
        {"fillAmount", 0.5},
        {"fillAngle", 2.356194490192345},
        {"fillHeight", 1},
        {"fillSpread", 1.5707963267948966},
        {"fillHeightScale", 1},
        {"fillHeightOffset", 0},
        {"fillSpreadScale", 1},
        {"fillSpreadOffset", 0},
        {"curvature", 0.7},
    };
    return table;
}

const DockFloorRecipe::KeyFill& DockFloorRecipe::keyFill27()
{
    // Key and fill are again pi apart, at 0 and 3.1416. The three diffuse scales and the inset
    // have no counterpart in the macOS 26 table.
    static const KeyFill table = {
        {"keyAmount", 0.5},
        {"keyAngle", 0},
        {"keyHeight", 1},
        {"keySpread", 1.5235269928867168},
        {"keyHeightScale", 1},
        {"keyHeightOffset", 0},
        {"keySpreadScale", 1},
        {"keySpreadOffset", 0},
        {"fillAmount", 0.5},
        {"fillAngle", 3.141592653589793},
        {"fillHeight", 1},
        {"fillSpread", 1.5235269928867168},
        {"fillHeightScale", 1},
        {"fillHeightOffset", 0},
        {"fillSpreadScale", 1},
        {"fillSpreadOffset", 0},
        {"curvature", 0.75},
        {"diffuseAmountScale", 0.15},
        {"diffuseHeightScale", 8},
        {"diffuseSpreadScale", 0.65},
        {"inset", 0},
    };
    return table;
}

// Four rows of five, the fifth number being the offset added to the channel. The first three
// numbers of each colour row add up to 0.7, so a grey g stays grey and becomes 0.7g + 0.25. The
// last row leaves alpha alone.
const DockFloorRecipe::Matrix DockFloorRecipe::rimDark27 = {
    1.0937f, -0.3577f, -0.036f, 0, 0.25f,
    -0.1063f, 0.8424f, -0.0361f, 0, 0.25f,
    -0.1064f, -0.3575f, 1.1639f, 0, 0.25f,
    0, 0, 0, 1, 0,
};

// The colour rows add up to 1 within rounding, so a grey g becomes about g + 0.2: lighter, with
// its contrast kept.
const DockFloorRecipe::Matrix DockFloorRecipe::rimLight27 = {
    1.2625f, -0.2385f, -0.024f, 0, 0.2f,
    -0.0708f, 1.0949f, -0.0241f, 0, 0.2f,
    -0.0709f, -0.2383f, 1.3093f, 0, 0.2f,
    0, 0, 0, 1, 0,
};

// The colour rows add up to 0.9, so a grey g becomes 0.9g + 0.3. This one matrix serves both light
// and dark.
const DockFloorRecipe::Matrix DockFloorRecipe::rim26 = {
    1.215f, -0.2862f, -0.0288f, 0, 0.3f,
    -0.085f, 1.0139f, -0.0289f, 0, 0.3f,
    -0.0851f, -0.286f, 1.2711f, 0, 0.3f,
    0, 0, 0, 1, 0,
};

DockFloorRecipe::DockFloorRecipe(const State& state) : state_(state)
{
    // A scale or height that is not a finite number counts as 1, like one below 1, so no input
    // ever carries a NaN to the filter.
    const double scale = std::isfinite(state.scale) ? std::max<double>(state.scale, 1) : 1;
    // The length of one pixel in points: 0.5 at scale 2. Since the scale is at least 1 here, this
    // stays above 0 and at most 1.
    const double inv = 1 / scale;
    backdropScale_ = 0.5;

    // Only the scale matters for this release; dark, diffusion and height have no effect. At scale
    // 2 the three inputs are -0.5, -1 and -0.5.
    if (state.release == GlassRelease::macOS26) {
        inputs_ = base26();
        put(inputs_, "inputRefractionDistance1", n(inv - 1));
        put(inputs_, "inputSDRGradientDistance0", n(-2 * inv));
        put(inputs_, "inputSDRGradientDistance1", n(-inv));
        margin_ = 0;
        outputMaximum_ = 22.26279173691581;
        rimMatrix_ = rim26;
        return;
    }

    const double d = state.diffusion;
    const double height = std::isfinite(state.height) ? std::max<double>(state.height, 1) : 1;
    // The lower half of the diffusion range drives the blur and the upper half this value: 0.5
    // gives 0, 0.75 gives 0.5 and 1 gives 1.
    const double highlight = d > 0.5 ? 2 * d - 1 : 0;
    const bool diffused = d > 0;

    inputs_ = base27();
    inputs_.erase("inputSourceSublayerName");
    // These four follow the floor's height, so the glass keeps its proportions: a height of 80
    // gives -80, 64, 12.8 and -28.8.
    put(inputs_, "inputBlurDistance0", n(-height));
    put(inputs_, "inputShadowHeight", n(0.8 * height));
    put(inputs_, "inputInnerRefractionHeight", n(0.16 * height));
    put(inputs_, "inputInnerRefractionAmount", n(-0.36 * height));
    // Rises to 1.5 at a diffusion of 0.5 and stays there, just where the highlight takes over;
    // 0.25 gives 0.75.
    put(inputs_, "inputBlurRadius", n(std::min(3 * d, 1.5)));
    // At a diffusion of exactly 0 the four opacities drop to 0 together with the radius; the
    // smallest value above 0 brings them back in full, and only the radius grows gradually.
    put(inputs_, "inputBlurOpacity0", n(diffused ? 1 : 0));
    put(inputs_, "inputBlurOpacity3", n(diffused ? 1 : 0));
    put(inputs_, "inputBlurOpacity1", n(diffused ? 0.5 : 0));
    put(inputs_, "inputBlurOpacity2", n(diffused ? 0.5 : 0));
    // The fill's blur radius is a switch, 0 or 8, while its opacity fades in from 0, which softens
    // the step.
    put(inputs_, "inputBlurFillBlurRadius", n(highlight > 0 ? 8 : 0));
    put(inputs_, "inputBlurFillNormalOpacity", n(highlight));

    // Both branches write the same five keys and set the rim matrix, so the set of inputs does not
    // depend on the appearance. A key added to one belongs in the other too.
    if (state.dark) {
        put(inputs_, "inputFaceColorMatrixBlack", n(0.05));
        put(inputs_, "inputFaceColorMatrixWhite", n(0.92));
        put(inputs_, "inputFaceColorMatrixFillColor", Value::color(0, 0, 0, 0.02));
        put(inputs_, "inputFaceColorMatrixMaxLuma", n(0.75));
        put(inputs_, "inputFaceColorMatrixMaxLumaSDR", n(0.75));
        rimMatrix_ = rimDark27;
    } else {
        put(inputs_, "inputFaceColorMatrixBlack", n(0.15));
        put(inputs_, "inputFaceColorMatrixWhite", n(0.9));
        put(inputs_, "inputFaceColorMatrixFillColor", Value::color(1, 1, 1, 0));
        put(inputs_, "inputFaceColorMatrixMaxLuma", n(1));
        put(inputs_, "inputFaceColorMatrixMaxLumaSDR", n(1));
        rimMatrix_ = rimLight27;
    }

    put(inputs_, "inputKeyFillHighlightHeight", n(inv));
    put(inputs_, "inputKeyFillHighlightEffectOffset", n(-inv));
    // The margin jumps from one pixel to 16 points as soon as the highlight is above 0, in step
    // with the fill blur radius of 8. At scale 2 without highlight it is 0.5, and the output
    // maximum is 1.5.
    margin_ = highlight > 0 ? 16 : inv;
    outputMaximum_ = inv + 1;
}

} // namespace corvane

// Takes in all five constructor arguments in a fixed order. Equal states must give equal hashes,
// so a field left out of the comparison must not be added here.
std::size_t std::hash<corvane::DockFloorRecipe::State>::operator()(const corvane::DockFloorRecipe::State& s) const noexcept
{
    using corvane::hashOf;
    std::size_t seed = std::hash<bool>()(s.dark);
    seed = corvane::mix(seed, hashOf(s.diffusion));
    seed = corvane::mix(seed, hashOf(s.scale));
    seed = corvane::mix(seed, hashOf(s.height));
    seed = corvane::mix(seed, static_cast<std::size_t>(s.release));
    return seed;
}
