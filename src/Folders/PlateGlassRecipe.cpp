// Plate and card glass of the two system glass generations. The tables are exact: they are
// what gives folder plates their look on each generation.

#include "Folders/PlateGlassRecipe.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {

using Value = IconGlassRecipe::Value;
using Inputs = PlateGlassRecipe::Inputs;
using Kind = PlateGlassRecipe::Kind;

namespace {

Value num(double v) { return Value::number(v); }
Value flag(bool v) { return Value::flag(v); }

// The light tables hold radians; 80 degrees gives the 1.396 that lights27 uses for both spreads.
constexpr double degrees(double d) { return d * std::numbers::pi / 180; }

// Holds the entries of the newer generation that don't depend on size. The constructor copies the
// table and adds the rest, such as the inner refraction amount and the first blur distance, so the
// table alone is not a full set of inputs.
const Inputs& base27()
{
    static const Inputs table = {
        {"inputMaxHeadroom", num(9999)},
        {"inputInnerRefractionHeight", num(20)},
        {"inputRefractionOpacity", num(0)},
        {"inputRefractionDistance0", num(-1)},
        {"inputRefractionDistance1", num(0)},
        {"inputBlurRadius", num(0.75)},
        {"inputBlurDistance1", num(-1)},
        {"inputBlurDistance2", num(0)},
        {"inputBlurDistance3", num(0)},
        {"inputBlurOpacity0", num(1)},
        {"inputBlurOpacity1", num(0.5)},
        {"inputBlurOpacity2", num(0.5)},
        {"inputBlurOpacity3", num(1)},
        {"inputBlurFillBlurRadius", num(0)},
        {"inputBlurFillNormalOpacity", num(0)},
        {"inputBlurFillLightenOpacity", num(0)},
        {"inputBlurFillDarkenOpacity", num(0)},
        {"inputFaceOpacity", num(1)},
        {"inputFaceColorMatrixBlack", num(0.12)},
        {"inputFaceColorMatrixWhite", num(0.97)},
        {"inputFaceColorMatrixSaturation", num(1.06)},
        {"inputFaceColorMatrixFillColor", Value::color(1, 1, 1, 0)},
        {"inputFaceColorMatrixMaxLuma", num(1)},
        {"inputFaceColorMatrixMaxLumaSDR", num(1)},
        {"inputClamp", flag(true)},
        {"inputClampPreserveHue", flag(false)},
        {"inputKeyFillHighlightAmount", num(0.4)},
        {"inputKeyFillHighlightAngle", num(1.5707963267948966)},
        {"inputKeyFillHighlightSpread", num(1.3089969389957472)},
        {"inputSDRGradientDistance0", num(0)},
        {"inputSDRShadowOpacity", num(0)},
        {"inputKeyFillHighlightSpreadSDR", num(1.3089969389957472)},
        {"inputKeyFillHighlightColorBias", num(-0.3)},
        {"inputShadowOpacity", num(0)},
        {"inputShadowRadius", num(0)},
        {"inputShadowBlurRadius", num(0)},
        {"inputShadowOffset", Value::size(0, 8)},
        {"inputShadowDistanceOffset", num(0)},
        {"inputShadowVibrancyContribution", num(0)},
        {"inputShadowColorMatrixBlack", num(0)},
        {"inputShadowColorMatrixWhite", num(1)},
        {"inputShadowColorMatrixSaturation", num(1.2)},
        {"inputShadowColorMatrixFillColor", Value::color(0, 0, 0, 0.1)},
        {"inputRingShadowOpacity", num(0)},
        {"inputRingShadowBlurRadius", num(0)},
        {"inputRingShadowStrokeWidth", num(0)},
        {"inputRingShadowOffset", num(0)},
        {"inputRingShadowMask", num(0)},
        {"inputBleedAmount", num(0)},
        {"inputBleedHeight", num(0)},
        {"inputBleedBlurRadius", num(0)},
        {"inputBleedOpacity", num(0)},
        {"inputBleedDistance0", num(1)},
        {"inputBleedDistance1", num(0)},
        {"inputBleedDarkenBlend", flag(true)},
        {"inputBleedColorMatrixBlack", num(0.75)},
        {"inputBleedColorMatrixWhite", num(1)},
        {"inputBleedColorMatrixSaturation", num(1.2)},
        {"inputSDRHoldingToneEnabled", flag(false)},
        {"inputSDRHoldingToneWhite", num(1)},
        {"inputSDRGradientDistance1", num(0)},
    };
    return table;
}

// The older generation has a fifth blur stop and no key-fill highlight or ring shadow entries. The
// second refraction distance, fixed at 0 in the newer table, is absent here because the
// constructor derives it from the hairline, as it does both SDR gradient distances.
const Inputs& base26()
{
    static const Inputs table = {
        {"inputMaxHeadroom", num(9999)},
        {"inputInnerRefractionHeight", num(20)},
        {"inputRefractionOpacity", num(0)},
        {"inputRefractionDistance0", num(-1)},
        {"inputBlurRadius", num(1)},
        {"inputBlurDistance1", num(-1)},
        {"inputBlurDistance2", num(0)},
        {"inputBlurDistance3", num(0)},
        {"inputBlurDistance4", num(0)},
        {"inputBlurOpacity0", num(1)},
        {"inputBlurOpacity1", num(0.5)},
        {"inputBlurOpacity2", num(0.5)},
        {"inputBlurOpacity3", num(1)},
        {"inputBlurOpacity4", num(1)},
        {"inputFaceOpacity", num(1)},
        {"inputFaceColorMatrixBlack", num(0.075)},
        {"inputFaceColorMatrixWhite", num(1.15)},
        {"inputFaceColorMatrixSaturation", num(1.06)},
        {"inputFaceColorMatrixFillColor", Value::color(1, 1, 1, 0)},
        {"inputClamp", num(1.37582)},
        {"inputBleedColorMatrixSaturation", num(1.2)},
        {"inputSDRHoldingToneWhite", num(0.97)},
        {"inputClampPreserveHue", flag(false)},
        {"inputShadowOpacity", num(0)},
        {"inputShadowRadius", num(0)},
        {"inputShadowBlurRadius", num(0)},
        {"inputShadowOffset", Value::size(0, 8)},
        {"inputShadowDistanceOffset", num(0)},
        {"inputShadowVibrancyContribution", num(0)},
        {"inputShadowColorMatrixBlack", num(0)},
        {"inputShadowColorMatrixWhite", num(1)},
        {"inputShadowColorMatrixSaturation", num(1.2)},
        {"inputShadowColorMatrixFillColor", Value::color(0, 0, 0, 0.1)},
        {"inputBleedAmount", num(0)},
        {"inputBleedHeight", num(0)},
        {"inputBleedBlurRadius", num(0)},
        {"inputBleedOpacity", num(0)},
        {"inputBleedDistance0", num(1)},
        {"inputBleedDistance1", num(0)},
        {"inputBleedDarkenBlend", flag(true)},
        {"inputBleedColorMatrixBlack", num(0.75)},
        {"inputBleedColorMatrixWhite", num(1)},
        {"inputSDRHoldingToneEnabled", flag(true)},
    };
    return table;
}

// The parts of the lights every kind shares; cards change a few entries below.
const Inputs& lights27()
{
    static const Inputs table = {
        {"keyAmount", num(0.5)},          {"keyAngle", num(0)},
        {"keyHeight", num(1)},            {"keySpread", num(1.3962634015954636)},
        {"keyHeightScale", num(1)},       {"keyHeightOffset", num(0)},
        {"keySpreadScale", num(1)},       {"keySpreadOffset", num(0)},
        {"fillAmount", num(0.5)},         {"fillAngle", num(3.141592653589793)},
        {"fillHeight", num(1)},           {"fillSpread", num(1.3962634015954636)},
        {"fillHeightScale", num(1)},      {"fillHeightOffset", num(0)},
        {"fillSpreadScale", num(1)},      {"fillSpreadOffset", num(0)},
        {"diffuseAmountScale", num(0.15)}, {"diffuseHeightScale", num(8)},
        {"diffuseSpreadScale", num(0.65)}, {"curvature", num(0.75)},
        {"inset", num(0)},                {"appliesDisplayAngle", flag(false)},
        {"global", flag(false)},
    };
    return table;
}

// Unlike the newer table this one has no diffuse entries, and its spreads are 90 degrees instead
// of 80.
const Inputs& lights26()
{
    static const Inputs table = {
        {"keyAmount", num(0.5)},      {"keyAngle", num(0)},
        {"keyHeight", num(1)},        {"keySpread", num(1.5707963267948966)},
        {"keyHeightScale", num(1)},   {"keyHeightOffset", num(0)},
        {"keySpreadScale", num(1)},   {"keySpreadOffset", num(0)},
        {"fillAmount", num(0.5)},     {"fillAngle", num(3.141592653589793)},
        {"fillHeight", num(1)},       {"fillSpread", num(1.5707963267948966)},
        {"fillHeightScale", num(1)},  {"fillHeightOffset", num(0)},
        {"fillSpreadScale", num(1)},  {"fillSpreadOffset", num(0)},
        {"curvature", num(0.7)},      {"global", flag(true)},
    };
    return table;
}

// Lays three colour rows of five, four weights and a constant, into the 4 by 5 matrix. The fourth
// row starts as zeros from the braces.
PlateGlassRecipe::Matrix rows(std::array<float, 5> red, std::array<float, 5> green, std::array<float, 5> blue)
{
    PlateGlassRecipe::Matrix m{};
    for (int j = 0; j < 5; ++j) {
        m[j] = red[j];
        m[5 + j] = green[j];
        m[10 + j] = blue[j];
    }
    // Row 3, column 3 (3 * 5 + 3): alpha passes through unchanged.
    m[18] = 1;
    return m;
}

// The newer card's rim: a saturation lift by t around Rec. 709 luma, scaled by m, plus c,
// computed in single precision as the system does.
PlateGlassRecipe::Matrix card27Matrix()
{
    const float m = 1.2666666666666666f;
    const float t = 1.0526315789473684f;
    const float c = 0.2f;
    // Slightly negative, about -0.053, so each channel loses a little of the luma while its own
    // weight rises above 1.
    const float f = 1 - t;
    const std::array<float, 3> weight = {0.2126f, 0.7152f, 0.0722f};
    PlateGlassRecipe::Matrix out{};
    for (int i = 0; i < 3; ++i) {
        // The luma weights add up to 1 and so do f and t, which makes each row's colour weights
        // add up to m. Red gets about 1.319, -0.048 and -0.005, in sum 1.267, so a grey g stays
        // neutral and becomes 1.267g + 0.2.
        for (int j = 0; j < 3; ++j)
            out[5 * i + j] = (f * weight[j] + (i == j ? t : 0.0f)) * m;
        out[5 * i + 3] = 0;
        out[5 * i + 4] = c;
    }
    out[18] = 1;
    return out;
}

} // namespace

const Inputs& PlateGlassRecipe::baseInputs(GlassRelease release)
{
    return release == GlassRelease::macOS27 ? base27() : base26();
}

// Starts from a copy of the release's table, lays the release's own size-dependent entries over
// it, then those both releases share. Assigning replaces an entry the table already has, so the
// order matters wherever a name occurs twice.
PlateGlassRecipe::PlateGlassRecipe(const State& state) : state_(state)
{
    const double h = state.height;
    const double p = state.hairline;
    const bool card = state.kind == Kind::card;
    if (state.release == GlassRelease::macOS27) {
        inputs_ = base27();
        // Grows with the height up to 60: 80 points give -52, and the limit is reached a little
        // above 92 points. The older generation below takes the full height and stops at 60
        // points.
        inputs_.insert_or_assign("inputInnerRefractionAmount", num(-std::min(0.65 * h, 60.0)));
        inputs_.insert_or_assign("inputKeyFillHighlightHeight", num(p));
        inputs_.insert_or_assign("inputKeyFillHighlightEffectOffset", num(-p));
        if (card) {
            inputs_.insert_or_assign("inputFaceColorMatrixBlack", num(0.125));
            inputs_.insert_or_assign("inputFaceColorMatrixWhite", num(1.08));
            // The table holds a flag under this name; the card replaces it with a number, so the
            // value changes type as well as size.
            inputs_.insert_or_assign("inputClamp", num(1.19175));
        }
        // With a hairline of 0.5 the output's maximum is 1.5 and the backdrop's margin 0.5.
        outputMaximum_ = p + 1;
        margin_ = p;
    } else {
        inputs_ = base26();
        inputs_.insert_or_assign("inputInnerRefractionAmount", num(-std::min(h, 60.0)));
        // At a hairline of 0.5 this is -0.5, and the two gradient distances below become -1 and
        // -0.5.
        inputs_.insert_or_assign("inputRefractionDistance1", num(p - 1));
        inputs_.insert_or_assign("inputSDRGradientDistance0", num(-2 * p));
        inputs_.insert_or_assign("inputSDRGradientDistance1", num(-p));
        // 62 points give 0.1; the limit of 0.24 is reached at 160 points.
        inputs_.insert_or_assign("inputSDRShadowOpacity", num(std::min((h + 8) / 700, 0.24)));
        outputMaximum_ = 1;
        // An absent margin tells PlateGlass not to set the backdrop's margin width.
        margin_.reset();
    }
    inputs_.insert_or_assign("inputBlurDistance0", num(-0.5 * h));
    // 64 points give 40; from 120 points on it stays at 75.
    inputs_.insert_or_assign("inputShadowAmount", num(std::min(0.625 * h, 75.0)));
    inputs_.insert_or_assign("inputShadowHeight", num(0.4 * h));
    // Plates get explicit zeros, so both kinds carry the same names. A card 96 points high gets
    // 19.2 here and 12 below.
    inputs_.insert_or_assign("inputOuterRefractionAmount", num(card ? 0.2 * h : 0));
    inputs_.insert_or_assign("inputOuterRefractionHeight", num(card ? 0.125 * h : 0));
}

// The height matters only for a card of the newer generation. The result is a copy, so changes for
// cards never reach the shared tables.
Inputs PlateGlassRecipe::lights(Kind kind, GlassRelease release, double height)
{
    if (kind == Kind::plate)
        return release == GlassRelease::macOS27 ? lights27() : lights26();
    if (release == GlassRelease::macOS27) {
        Inputs out = lights27();
        // Taller cards spread their light wider, up to 90 degrees at twice 96 points.
        double spread = 80;
        // 144 points give 85 degrees, 192 or more give 90. An infinite height also ends at 90,
        // which PlateGlass relies on before its first placing.
        if (height > 96)
            spread = 80 + 10 * std::min((height - 96) / 96, 1.0);
        out.insert_or_assign("keySpread", num(degrees(spread)));
        out.insert_or_assign("fillSpread", num(degrees(spread)));
        return out;
    }
    Inputs out = lights26();
    // The key turns to -45 degrees and the fill to 135, so the two stay opposite as in the table.
    // Both spreads widen from 90 to 160 degrees.
    out.insert_or_assign("keyAngle", num(-0.7853981633974483));
    out.insert_or_assign("keySpread", num(2.792526803190927));
    out.insert_or_assign("fillAngle", num(2.356194490192345));
    out.insert_or_assign("fillSpread", num(2.792526803190927));
    // Removed, not set to false: a card's lights don't mention this name at all, so PlateGlass
    // never sets it for a card.
    out.erase("global");
    return out;
}

PlateGlassRecipe::Matrix PlateGlassRecipe::rimMatrix(Kind kind, GlassRelease release, bool dark)
{
    if (release == GlassRelease::macOS26) {
        // The only case where darkness counts. The colour weights of each row add up to about
        // 1.35, so a grey g becomes roughly 1.35g + 0.15.
        if (kind == Kind::card && dark)
            return rows({2.6492f, -1.1803f, -0.1189f, 0, 0.15f}, {-0.3507f, 1.8199f, -0.1192f, 0, 0.15f},
                        {-0.3509f, -1.1799f, 2.8809f, 0, 0.15f});
        // Shared by plates and light cards. The weights add up to about 0.1, so greys are squeezed
        // into the range from 0.9 to 1.
        return rows({1.2024f, -1.0014f, -0.101f, 0, 0.9f}, {-0.2976f, 0.4987f, -0.1011f, 0, 0.9f},
                    {-0.2977f, -1.0012f, 1.3989f, 0, 0.9f});
    }
    if (kind == Kind::card) {
        // Computed on the first call and kept, since it depends on no argument.
        static const Matrix card = card27Matrix();
        return card;
    }
    // Here the weights add up to about 1: greys keep their contrast and rise by 0.2.
    return rows({1.2625f, -0.2385f, -0.024f, 0, 0.2f}, {-0.0708f, 1.0949f, -0.0241f, 0, 0.2f},
                {-0.0709f, -0.2383f, 1.3093f, 0, 0.2f});
}

} // namespace corvane

// Folds the kind, release, darkness, height and hairline into one value. Two states that differ
// only in a field left out here would share a hash, so a new field of the state belongs in this
// chain too.
std::size_t std::hash<corvane::PlateGlassRecipe::State>::operator()(const corvane::PlateGlassRecipe::State& s) const noexcept
{
    // The shifted seed makes the result depend on order, so a height and a hairline that trade
    // values don't simply cancel out.
    auto mix = [](std::size_t seed, std::size_t v) { return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); };
    std::size_t seed = static_cast<std::size_t>(s.kind);
    seed = mix(seed, static_cast<std::size_t>(s.release));
    seed = mix(seed, s.dark);
    seed = mix(seed, std::hash<double>()(s.height));
    seed = mix(seed, std::hash<double>()(s.hairline));
    return seed;
}
