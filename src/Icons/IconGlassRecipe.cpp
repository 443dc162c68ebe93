// Glass recipes of the two system glass generations. The tables are exact: they are what gives
// the icons their look on each generation.

#include "Icons/IconGlassRecipe.h"

#include <algorithm>
#include <cmath>

namespace corvane {

using Value = IconGlassRecipe::Value;
using Inputs = IconGlassRecipe::Inputs;

// One distance for each of the three gradient colours in makeTint(), and one curve for each of the
// two gaps between them. These counts have to change together.
const std::vector<double> IconGlassRecipe::tintDistances = {-1, 0, 0};
const std::vector<std::array<float, 4>> IconGlassRecipe::tintCurves = {
    {0, 0, 1, 1},
    {0.60938f, 0.00663f, 0.47124f, 0.99115f},
};

// The initialisers read the parameters, not the members of the same name. Limiting the diffusion
// here lets the recipe rely on 0...1, and replacing a NaN keeps states comparable, as a NaN is
// unequal even to itself. The scale is stored as given.
IconGlassRecipe::State::State(bool dark, std::optional<Tint> tint, bool reduceTransparency, bool increaseContrast,
                              double diffusion, cg::Float scale, GlassRelease release)
    : dark(dark), tint(tint), reduceTransparency(reduceTransparency), increaseContrast(increaseContrast),
      diffusion(std::isfinite(diffusion) ? std::clamp(diffusion, 0.0, 1.0) : 0.5), scale(scale), release(release)
{
}

namespace {

Value num(double v) { return Value::number(v); }

// Holds the inputs that do not depend on the state. The constructor copies this table and adds the
// rest, so an input missing here is set there.
const Inputs& base26()
{
    // A function-local static is built once, on first use, and so does not depend on the order in
    // which globals are initialised.
    static const Inputs table = {
        {"inputBleedAmount", num(0)},
        {"inputBleedBlurRadius", num(0)},
        {"inputBleedDistance0", num(1)},
        {"inputBleedDistance1", num(0)},
        {"inputBleedHeight", num(0)},
        {"inputBleedOpacity", num(0)},
        {"inputBlurDistance0", num(-32)},
        {"inputBlurDistance1", num(-1)},
        {"inputBlurDistance2", num(0)},
        {"inputBlurDistance3", num(0)},
        {"inputBlurDistance4", num(0)},
        {"inputBlurOpacity0", num(1)},
        {"inputBlurOpacity3", num(1)},
        {"inputBlurOpacity4", num(1)},
        {"inputFaceOpacity", num(1)},
        {"inputMaxHeadroom", num(9999)},
        {"inputOuterRefractionAmount", num(0)},
        {"inputOuterRefractionHeight", num(0)},
        {"inputRefractionDistance0", num(-1)},
        {"inputSDRHoldingToneWhite", num(0.97)},
        {"inputSDRShadowOpacity", num(0.10285714285714286)},
        {"inputShadowAmount", num(40)},
        {"inputShadowBlurRadius", num(0)},
        {"inputShadowColorMatrixBlack", num(0)},
        {"inputShadowDistanceOffset", num(0)},
        {"inputShadowHeight", num(25.6)},
        {"inputShadowOpacity", num(0)},
        {"inputShadowRadius", num(0)},
        {"inputShadowVibrancyContribution", num(0)},
        {"inputClampPreserveHue", Value::flag(false)},
        {"inputSDRHoldingToneEnabled", Value::flag(true)},
        {"inputShadowOffset", Value::size(0, 8)},
    };
    return table;
}

// Several inputs the older generation works out per state are constants here, among them the bleed
// and shadow colour matrices, the second refraction distance and both SDR gradient distances.
const Inputs& base27()
{
    static const Inputs table = {
        {"inputBleedAmount", num(0)},
        {"inputBleedBlurRadius", num(0)},
        {"inputBleedColorMatrixBlack", num(0.75)},
        {"inputBleedColorMatrixSaturation", num(1.2)},
        {"inputBleedColorMatrixWhite", num(1)},
        {"inputBleedDistance0", num(1)},
        {"inputBleedDistance1", num(0)},
        {"inputBleedHeight", num(0)},
        {"inputBleedOpacity", num(0)},
        {"inputBlurDistance0", num(-32)},
        {"inputBlurDistance1", num(-1)},
        {"inputBlurDistance2", num(0)},
        {"inputBlurDistance3", num(0)},
        {"inputBlurFillDarkenOpacity", num(0)},
        {"inputBlurFillLightenOpacity", num(0)},
        {"inputBlurOpacity0", num(1)},
        {"inputBlurOpacity3", num(1)},
        {"inputFaceOpacity", num(1)},
        {"inputKeyFillHighlightAmount", num(0.4)},
        {"inputKeyFillHighlightAngle", num(1.5707963267948966)},
        {"inputKeyFillHighlightColorBias", num(-0.5)},
        {"inputKeyFillHighlightSpread", num(1.8500490071139892)},
        {"inputKeyFillHighlightSpreadSDR", num(1.8500490071139892)},
        {"inputMaxHeadroom", num(9999)},
        {"inputOuterRefractionAmount", num(0)},
        {"inputOuterRefractionHeight", num(0)},
        {"inputRefractionDistance0", num(-1)},
        {"inputRefractionDistance1", num(0)},
        {"inputRefractionOpacity", num(0)},
        {"inputRingShadowBlurRadius", num(0)},
        {"inputRingShadowMask", num(0)},
        {"inputRingShadowOffset", num(0)},
        {"inputRingShadowOpacity", num(0)},
        {"inputRingShadowStrokeWidth", num(0)},
        {"inputSDRGradientDistance0", num(0)},
        {"inputSDRGradientDistance1", num(0)},
        {"inputSDRHoldingToneWhite", num(1)},
        {"inputSDRShadowOpacity", num(0)},
        {"inputShadowAmount", num(40)},
        {"inputShadowBlurRadius", num(0)},
        {"inputShadowColorMatrixBlack", num(0)},
        {"inputShadowColorMatrixSaturation", num(1.2)},
        {"inputShadowColorMatrixWhite", num(1)},
        {"inputShadowDistanceOffset", num(0)},
        {"inputShadowHeight", num(25.6)},
        {"inputShadowOpacity", num(0)},
        {"inputShadowRadius", num(0)},
        {"inputShadowVibrancyContribution", num(0)},
        {"inputBleedDarkenBlend", Value::flag(true)},
        {"inputClampPreserveHue", Value::flag(false)},
        {"inputSDRHoldingToneEnabled", Value::flag(false)},
        {"inputShadowColorMatrixFillColor", Value::color(0, 0, 0, 0.1)},
        {"inputShadowOffset", Value::size(0, 8)},
    };
    return table;
}

// Gives four rows of five: weights for red, green, blue and alpha, then a constant. The first
// three rows are scaled by the tint's red, green and blue; the last passes alpha through
// unchanged.
IconGlassRecipe::TintMatrix makeTintMatrix(bool dark, const IconGlassRecipe::Tint& t)
{
    const double r = t.red, g = t.green, b = t.blue;
    auto f = [](double v) { return static_cast<float>(v); };
    if (dark) {
        // The three rows share the same weights, so the source is reduced to one brightness and
        // coloured with the tint. The weights add up to 0.95 and the constant is 0.05: white gives
        // exactly the tint, black gives 5% of it.
        return {f(0.20197 * r), f(0.6794399999999999 * r), f(0.06859 * r), 0, f(0.05 * r),
                f(0.20197 * g), f(0.6794399999999999 * g), f(0.06859 * g), 0, f(0.05 * g),
                f(0.20197 * b), f(0.6794399999999999 * b), f(0.06859 * b), 0, f(0.05 * b),
                0, 0, 0, 1, 0};
    }
    // Here each row weighs its own channel more heavily, so some of the source's hue survives. The
    // weights add up to 1.05 and the constant is -0.05: white again gives the tint, while black
    // falls slightly below zero.
    return {f(0.4299225 * r), f(0.5632199999999999 * r), f(0.0568575 * r), 0, f(-0.05 * r),
            f(0.16742242068296706 * g), f(0.82572 * g), f(0.0568575 * g), 0, f(-0.05 * g),
            f(0.16742242068296706 * b), f(0.5632199999999999 * b), f(0.3193575 * b), 0, f(-0.05 * b),
            0, 0, 0, 1, 0};
}

} // namespace

const Inputs& IconGlassRecipe::baseInputs(GlassRelease release)
{
    // A release other than macOS26 gets the newer table, the same split the constructor makes.
    return release == GlassRelease::macOS26 ? base26() : base27();
}

// Starts from the generation's table, adds the inputs that depend on the state, then sets the
// backdrop scale, margin and output range that go with them. The tint matrix does not depend on
// the generation.
IconGlassRecipe::IconGlassRecipe(const State& state) : state_(state)
{
    // The size of one device pixel in points, with scales below 1 counted as 1: scale 2 gives 0.5,
    // scale 0.5 gives 1.
    const double s = 1.0 / std::max(state.scale, 1.0);
    const bool dark = state.dark;
    const bool tinted = state.tint.has_value();
    if (state.tint)
        tintMatrix_ = makeTintMatrix(dark, *state.tint);

    auto set = [this](const char* name, Value v) { inputs_.insert_or_assign(name, v); };

    if (state.release == GlassRelease::macOS26) {
        inputs_ = base26();
        // On this generation either accessibility option ends the clear look, with its small blur
        // and its refraction.
        const bool clear = !state.reduceTransparency && !state.increaseContrast;
        const bool contrast = state.increaseContrast;
        set("inputBlurRadius", num(clear ? 1.4 : 35));
        set("inputBlurOpacity1", num(clear ? 0.5 : 1));
        set("inputBlurOpacity2", num(clear ? 0.5 : 1));
        set("inputInnerRefractionAmount", num(clear ? -41.6 : 0));
        set("inputInnerRefractionHeight", num(clear ? 9.6 : 0));
        set("inputRefractionOpacity", num(clear ? 0.5 : 0));
        set("inputRefractionDistance1", num(s - 1));
        set("inputSDRGradientDistance0", num(-2 * s));
        set("inputSDRGradientDistance1", num(-s));

        if (dark) {
            // Increased contrast rules out clear, so the results are 0.3 when clear, 0 with
            // reduced transparency alone and -0.35 with contrast.
            double white = clear ? 0.3 : 0;
            if (contrast)
                white -= 0.35;
            set("inputFaceColorMatrixBlack", num(0.05));
            set("inputFaceColorMatrixWhite", num(white));
            set("inputFaceColorMatrixSaturation", num(clear ? 0.8 : 0.7));
            set("inputFaceColorMatrixFillColor", Value::color(0, 0, 0, clear ? 0 : 0.4));
            set("inputClamp", num(1));
            set("inputBleedColorMatrixBlack", num(0));
            set("inputBleedColorMatrixSaturation", num(1));
            set("inputBleedColorMatrixWhite", num(0.5));
            set("inputBleedDarkenBlend", Value::flag(false));
            set("inputShadowColorMatrixSaturation", num(1));
            set("inputShadowColorMatrixWhite", num(0.5));
        } else {
            // Starts at 0.8 or 0.3 and is then adjusted: a clear tinted look reaches 1.0, contrast
            // without a tint gives -0.05, and contrast with a tint gives 0.15.
            double white = clear ? 0.8 : 0.3;
            if (tinted)
                white += 0.2;
            if (contrast)
                white -= 0.35;
            set("inputFaceColorMatrixBlack", num(clear ? 0.12 : -0.18));
            set("inputFaceColorMatrixWhite", num(white));
            set("inputFaceColorMatrixSaturation", num(contrast ? 0.8 : clear ? 1.2 : 0.9));
            set("inputFaceColorMatrixFillColor", clear ? Value::color(0, 0, 0, 0) : Value::color(1, 1, 1, 0.4));
            set("inputClamp", num(1));
            set("inputBleedColorMatrixBlack", num(0.9));
            set("inputBleedColorMatrixSaturation", num(1.2));
            set("inputBleedColorMatrixWhite", num(1));
            set("inputBleedDarkenBlend", Value::flag(true));
            set("inputShadowColorMatrixSaturation", num(1.8));
            set("inputShadowColorMatrixWhite", num(1));
            set("inputShadowColorMatrixFillColor", Value::color(0, 0, 0, 0.12));
        }

        // These values are fixed here, whereas the newer generation derives them from scale and
        // diffusion.
        backdropScale_ = 0.25;
        margin_ = 0;
        outputMaximum_ = 1;
        outputMinimum_ = (state.reduceTransparency || state.increaseContrast) ? -1 : -32;
        // Leaves before the newer table would replace the inputs just set.
        return;
    }

    inputs_ = base27();
    const bool clear = !state.reduceTransparency; // increase contrast leaves the blur alone
    const double d = state.diffusion;
    // The blur grows with the diffusion up to the middle and then stays: 0 gives 0.5, 0.25 gives
    // 0.75, and 0.5 or more gives 1. Reduced transparency uses about 38.3 whatever the diffusion.
    const double r = clear ? std::min(d + 0.5, 1.0) : 115.0 / 3.0;
    // The upper half of the diffusion range raises the fill opacity instead: 0.5 gives 0, 0.75
    // gives 0.5 and 1 gives 1.
    const double f = d > 0.5 ? 2 * d - 1 : 0;
    set("inputBlurRadius", num(r));
    set("inputBlurOpacity1", num(clear ? 0.5 : 1));
    set("inputBlurOpacity2", num(clear ? 0.5 : 1));
    set("inputBlurFillBlurRadius", num(d > 0.5 ? 8 : 0));
    set("inputBlurFillNormalOpacity", num(f));
    set("inputInnerRefractionAmount", num(clear ? -41.6 : 0));
    set("inputInnerRefractionHeight", num(clear ? 9.6 : 0));

    // Matches the alpha of the face fill colour set in the branch taken; the backdrop scale below
    // depends on it, so the two must stay equal.
    double p = 0;
    // Tested first because contrast and clear can both be true on this generation, and contrast
    // then has to decide the face colours.
    if (state.increaseContrast) {
        p = dark ? 0.75 : 0.35;
        set("inputFaceColorMatrixBlack", num(0.1));
        set("inputFaceColorMatrixWhite", num(0.6));
        set("inputFaceColorMatrixSaturation", num(0.8));
        set("inputFaceColorMatrixFillColor", Value::color(0, 0, 0, p));
        set("inputClamp", num(1));
    } else if (clear) {
        p = 0;
        set("inputFaceColorMatrixBlack", num(dark ? 0.05 : 0.25));
        set("inputFaceColorMatrixWhite", num(dark ? 0.3 : 1.06));
        set("inputFaceColorMatrixSaturation", num(dark ? 0.8 : 1.2));
        set("inputFaceColorMatrixFillColor", Value::color(0, 0, 0, 0));
        set("inputClamp", num(dark ? 1 : 1.14197));
    } else {
        p = 0.25;
        set("inputFaceColorMatrixBlack", num(dark ? 0.05 : 0.25));
        set("inputFaceColorMatrixWhite", num(0));
        set("inputFaceColorMatrixSaturation", num(dark ? 0.7 : 0.9));
        set("inputFaceColorMatrixFillColor", dark ? Value::color(0, 0, 0, 0.25) : Value::color(1, 1, 1, 0.25));
        set("inputClamp", num(1));
    }
    set("inputFaceColorMatrixMaxLuma", num(dark ? 1 : 0.85));
    set("inputFaceColorMatrixMaxLumaSDR", num(dark ? 1 : 0.85));
    set("inputKeyFillHighlightHeight", num(s));
    set("inputKeyFillHighlightEffectOffset", num(-s));

    // The bracket is the joint opacity of the face fill and the blur fill laid over each other.
    // Enough blur or cover selects the coarser capture: at scale 2 without fills, diffusion 0.25
    // gives 0.75 and so 0.5, while diffusion 0.5 gives 1 and so 0.25. Contrast on a light look
    // adds 0.35 to the first case, which makes 1.1 and also selects 0.25. The threshold sits just
    // under 1 to absorb rounding.
    backdropScale_ = state.scale * r * 0.5 + (1 - (1 - p) * (1 - f)) >= 0.999999999 ? 0.25 : 0.5;
    // The wide margin goes with the fill blur, which is switched on at the same point; otherwise
    // one device pixel is enough. layout() grows the backdrop by this amount.
    margin_ = d > 0.5 ? 16 : s;
    // Reaches one device pixel further than on the older generation: 1.5 at scale 2.
    outputMaximum_ = 1 + s;
    // Unlike the older generation, increased contrast alone does not shorten the range.
    outputMinimum_ = state.reduceTransparency ? -1 : -32;
}

} // namespace corvane

namespace {
// The result depends on the order of the calls, so swapping a tint's red and green normally
// changes the hash. The unsigned arithmetic wraps, which is well defined.
std::size_t mix(std::size_t seed, std::size_t v) { return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }
} // namespace

std::size_t std::hash<corvane::IconGlassRecipe::Tint>::operator()(const corvane::IconGlassRecipe::Tint& t) const noexcept
{
    std::hash<double> h;
    return mix(mix(h(t.red), h(t.green)), h(t.blue));
}

// Equal states must hash equally, so a field may be mixed in here only if the equality comparison
// looks at it too.
std::size_t std::hash<corvane::IconGlassRecipe::State>::operator()(const corvane::IconGlassRecipe::State& s) const noexcept
{
    std::size_t seed = std::hash<bool>()(s.dark);
    // A missing tint mixes in a constant. Should a real tint hash to the same number, that is just
    // a collision, which the equality comparison resolves.
    seed = mix(seed, s.tint ? std::hash<corvane::IconGlassRecipe::Tint>()(*s.tint) : 0x51);
    seed = mix(seed, s.reduceTransparency);
    seed = mix(seed, s.increaseContrast);
    seed = mix(seed, std::hash<double>()(s.diffusion));
    seed = mix(seed, std::hash<double>()(s.scale));
    seed = mix(seed, static_cast<std::size_t>(s.release));
    return seed;
}
