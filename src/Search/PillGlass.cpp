/*
 * Builds one glass as two layer roots and keeps its filters in step with the verdict and the
 * display options. `make` creates the layers, joins them, runs `apply` once and starts observing
 * display-option changes. After that a luma sample is quantised, brought to the main thread and
 * judged in `take`, while an option change is compared with the pair last applied. Either route
 * ends in `apply`, which rebuilds the filters from `isDark` and the current options. `layout`
 * touches only size, scale and corner radii, so geometry and looks can change independently.
 */
#include "Search/PillGlass.h"

#include "CoreGraphics/Color.h"
#include "Dispatch/Dispatch.h"
#include "Platform/DisplayOptions.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"

#include <cmath>
#include <numbers>

namespace corvane {

namespace {

ns::Any colour(double r, double g, double b, double a)
{
    return ns::Any::of(cg::Color::srgb(r, g, b, a));
}

constexpr double degrees(double d)
{
    return d * std::numbers::pi / 180;
}

// A key already in `onto` takes the new value and an unknown key is added. `inputs` stacks its
// layers with this, so the layer laid last wins.
void lay(PillGlass::Inputs& onto, const PillGlass::Inputs& from)
{
    for (const auto& [key, value] : from)
        onto.insert_or_assign(key, value);
}

// The twenty floats are four rows of five, one row each for red, green, blue and alpha: four
// weights for the incoming channels, then a constant that is added.
ns::Any matrixValue(const std::array<float, 20>& rows)
{
    return ns::Any::of(PrivateCA::ColorMatrix::fromFloats(rows).value());
}

// Answers null when the filter can't be made, which `only` then absorbs. An empty `clamp` or a
// false `backdropAware` leaves that input unset rather than writing a value for it.
std::shared_ptr<objc::Object> vibrantMatrix(const std::array<float, 20>& rows, std::optional<double> clamp, bool backdropAware)
{
    auto filter = PrivateCA::makeFilter(PrivateCA::vibrantColorMatrixFilter);
    if (!filter)
        return nullptr;
    PrivateCA::setFilterInput(filter, "inputColorMatrix", matrixValue(rows));
    if (backdropAware)
        PrivateCA::setFilterInput(filter, "inputBackdropAware", ns::Any(true));
    if (clamp)
        PrivateCA::setFilterInput(filter, "inputClamp", ns::Any(*clamp));
    return filter;
}

// Turns a missing filter into an empty list, so the layer simply goes without a filter instead of
// receiving a list that holds a null.
std::vector<std::shared_ptr<objc::Object>> only(std::shared_ptr<objc::Object> filter)
{
    if (!filter)
        return {};
    return {std::move(filter)};
}

void set(const std::shared_ptr<objc::Object>& object, const std::string& key, ns::Any value)
{
    if (object)
        PrivateCA::set(*object, key, std::move(value));
}

// An element layer alone in a plain container of its own, under `parent`.
std::shared_ptr<ca::Layer> contained(const std::shared_ptr<ca::Layer>& parent, const std::shared_ptr<ca::Layer>& element)
{
    auto container = ca::Layer::make();
    // The element must stay the container's single sublayer: `layout` recognises a container by
    // exactly that and leaves its bounds alone.
    container->addSublayer(element);
    parent->addSublayer(container);
    set(element, "hitTestsAsFill", ns::Any(true));
    element->setCornerCurve("continuous");
    return container;
}

// Visits a layer before its sublayers, depth first. It reaches only what is attached at the time
// of the call, so it has to run after the tree is complete.
void walk(const std::shared_ptr<ca::Layer>& layer, const std::function<void(const std::shared_ptr<ca::Layer>&)>& visit)
{
    visit(layer);
    for (const auto& sub : layer->sublayers())
        walk(sub, visit);
}

} // namespace

// The three numbers after the map are the plate lift, the glow alpha and the effect offset, in the
// order `Recipe` declares them. A glow alpha of 0 multiplies the glow's alpha away, so the dark
// glass shows no glow.
const PillGlass::Recipe& PillGlass::darkRecipe()
{
    static const Recipe recipe{{
                                   {"inputFaceColorMatrixBlack", ns::Any(0.125)},
                                   {"inputFaceColorMatrixWhite", ns::Any(1.125)},
                                   {"inputFaceColorMatrixSaturation", ns::Any(1.3)},
                                   {"inputFaceColorMatrixMaxLuma", ns::Any(0.6)},
                                   {"inputFaceColorMatrixMaxLumaSDR", ns::Any(0.6)},
                                   {"inputFaceColorMatrixFillColor", colour(0.125, 0.125, 0.125, 0)},
                                   {"inputBleedColorMatrixBlack", ns::Any(0.125)},
                                   {"inputBleedColorMatrixWhite", ns::Any(0.5)},
                                   {"inputBleedColorMatrixSaturation", ns::Any(1.0)},
                                   {"inputBleedDarkenBlend", ns::Any(false)},
                                   {"inputBlurFillLightenOpacity", ns::Any(0.0)},
                                   {"inputBlurFillDarkenOpacity", ns::Any(0.675)},
                                   {"inputKeyFillHighlightSpread", ns::Any(degrees(75))},
                                   {"inputKeyFillHighlightSpreadSDR", ns::Any(degrees(75))},
                                   {"inputClamp", ns::Any(1.308310866355896)},
                               },
                               0.9375f, 0.0f, 0.0};
    return recipe;
}

// Sets the same keys as the dark recipe. None of them is in `baseInputs`, so a key added to just
// one recipe would be left unset on the filter under the other verdict.
const PillGlass::Recipe& PillGlass::lightRecipe()
{
    static const Recipe recipe{{
                                   {"inputFaceColorMatrixBlack", ns::Any(0.4)},
                                   {"inputFaceColorMatrixWhite", ns::Any(1.03)},
                                   {"inputFaceColorMatrixSaturation", ns::Any(1.2)},
                                   {"inputFaceColorMatrixMaxLuma", ns::Any(1.0)},
                                   {"inputFaceColorMatrixMaxLumaSDR", ns::Any(0.94)},
                                   {"inputFaceColorMatrixFillColor", colour(1, 1, 1, 0)},
                                   {"inputBleedColorMatrixBlack", ns::Any(0.9)},
                                   {"inputBleedColorMatrixWhite", ns::Any(1.0)},
                                   {"inputBleedColorMatrixSaturation", ns::Any(1.2)},
                                   {"inputBleedDarkenBlend", ns::Any(true)},
                                   {"inputBlurFillLightenOpacity", ns::Any(0.675)},
                                   {"inputBlurFillDarkenOpacity", ns::Any(0.0)},
                                   {"inputKeyFillHighlightSpread", ns::Any(degrees(96))},
                                   {"inputKeyFillHighlightSpreadSDR", ns::Any(degrees(106))},
                                   {"inputClamp", ns::Any(1.0696101188659668)},
                               },
                               -0.25f, 0.05f, -0.5};
    return recipe;
}

// Holds the inputs that are the same for both verdicts. `inputs` copies this map before changing
// anything, so the shared one stays as built. Angles are in radians and the shadow offset is a
// size, not a number.
const PillGlass::Inputs& PillGlass::baseInputs()
{
    static const Inputs base{
        {"inputSourceSublayerName", ns::Any(std::string("@0"))},
        {"inputMaxHeadroom", ns::Any(9999.0)},
        {"inputClampPreserveHue", ns::Any(false)},
        {"inputFaceOpacity", ns::Any(1.0)},
        {"inputBlurRadius", ns::Any(5.0)},
        {"inputBlurDistance0", ns::Any(-18.0)},
        {"inputBlurDistance1", ns::Any(-1.0)},
        {"inputBlurDistance2", ns::Any(0.0)},
        {"inputBlurDistance3", ns::Any(0.0)},
        {"inputBlurOpacity0", ns::Any(0.0)},
        {"inputBlurOpacity1", ns::Any(0.0)},
        {"inputBlurOpacity2", ns::Any(0.5)},
        {"inputBlurOpacity3", ns::Any(1.0)},
        {"inputBlurFillBlurRadius", ns::Any(8.0)},
        {"inputBlurFillNormalOpacity", ns::Any(0.0)},
        {"inputBleedAmount", ns::Any(12.6)},
        {"inputBleedHeight", ns::Any(12.6)},
        {"inputBleedDistance0", ns::Any(1.0)},
        {"inputBleedDistance1", ns::Any(0.0)},
        {"inputBleedOpacity", ns::Any(0.0)},
        {"inputBleedBlurRadius", ns::Any(0.0)},
        {"inputRefractionOpacity", ns::Any(0.6)},
        {"inputRefractionDistance0", ns::Any(-1.0)},
        {"inputRefractionDistance1", ns::Any(0.0)},
        {"inputOuterRefractionAmount", ns::Any(16.0)},
        {"inputOuterRefractionHeight", ns::Any(16.0)},
        {"inputInnerRefractionAmount", ns::Any(-18.0)},
        {"inputInnerRefractionHeight", ns::Any(9.0)},
        {"inputKeyFillHighlightAmount", ns::Any(0.4)},
        {"inputKeyFillHighlightAngle", ns::Any(std::numbers::pi / 2)},
        {"inputKeyFillHighlightHeight", ns::Any(0.5)},
        {"inputKeyFillHighlightColorBias", ns::Any(-0.25)},
        {"inputKeyFillHighlightEffectOffset", ns::Any(-0.5)},
        {"inputShadowAmount", ns::Any(0.0)},
        {"inputShadowOpacity", ns::Any(0.04)},
        {"inputShadowRadius", ns::Any(4.0)},
        {"inputShadowBlurRadius", ns::Any(0.0)},
        {"inputShadowHeight", ns::Any(0.0)},
        {"inputShadowOffset", ns::Any::of(cg::Size{0, 8})},
        {"inputShadowDistanceOffset", ns::Any(0.0)},
        {"inputShadowVibrancyContribution", ns::Any(0.0)},
        {"inputShadowColorMatrixBlack", ns::Any(0.0)},
        {"inputShadowColorMatrixWhite", ns::Any(1.0)},
        {"inputShadowColorMatrixSaturation", ns::Any(1.0)},
        {"inputShadowColorMatrixFillColor", colour(0, 0, 0, 0.3)},
        {"inputRingShadowOpacity", ns::Any(0.06)},
        {"inputRingShadowBlurRadius", ns::Any(5.0)},
        {"inputRingShadowStrokeWidth", ns::Any(4.0)},
        {"inputRingShadowOffset", ns::Any(8.0)},
        {"inputRingShadowMask", ns::Any(1.0)},
        {"inputSDRShadowOpacity", ns::Any(0.0)},
        {"inputSDRGradientDistance0", ns::Any(0.0)},
        {"inputSDRGradientDistance1", ns::Any(0.0)},
        {"inputSDRHoldingToneEnabled", ns::Any(false)},
        {"inputSDRHoldingToneWhite", ns::Any(1.0)},
    };
    return base;
}

// Angles and spreads are in radians: the key light at 0 and the fill light at pi face each other,
// and 80 degrees becomes about 1.396. `make` copies each pair onto the highlight effect by its
// key.
const std::vector<std::pair<std::string, double>>& PillGlass::diffuse()
{
    static const std::vector<std::pair<std::string, double>> settings{
        {"keyAngle", 0},
        {"keyHeight", 1},
        {"keySpread", degrees(80)},
        {"fillAngle", std::numbers::pi},
        {"fillHeight", 1},
        {"fillSpread", degrees(80)},
        {"diffuseAmountScale", 0.15},
        {"diffuseHeightScale", 8},
        {"diffuseSpreadScale", 0.65},
        {"curvature", 0.75},
    };
    return settings;
}

PillGlass::Inputs PillGlass::inputs(bool dark, bool reduceTransparency, bool increaseContrast)
{
    // Four layers go on in a fixed order: base, recipe, reduced transparency, increased contrast.
    // With a dark verdict and both options on, the face black goes from 0.125 to 0.2 and ends at
    // 0.1, so contrast has the last word where the two options touch the same key.
    Inputs out = baseInputs();
    lay(out, (dark ? darkRecipe() : lightRecipe()).inputs);
    if (reduceTransparency) {
        Inputs quiet{
            {"inputBlurRadius", ns::Any(35.0)},
            {"inputBlurOpacity0", ns::Any(1.0)},
            {"inputBlurOpacity1", ns::Any(1.0)},
            {"inputBlurOpacity2", ns::Any(0.1428571)},
            {"inputBlurOpacity3", ns::Any(0.1428571)},
        };
        // Zeroes the refraction and ring-shadow inputs by name. `emplace` would keep a value
        // already in `quiet`, but these keys don't overlap the blur keys above.
        for (const char* key : {"inputInnerRefractionAmount", "inputInnerRefractionHeight", "inputOuterRefractionAmount",
                                "inputOuterRefractionHeight", "inputRefractionOpacity", "inputRingShadowOpacity",
                                "inputRingShadowBlurRadius", "inputRingShadowStrokeWidth", "inputRingShadowOffset",
                                "inputRingShadowMask"})
            quiet.emplace(key, ns::Any(0.0));
        lay(out, quiet);
        // Dark gets equal black and white levels of 0.2 and a clamp of 1. Light changes only black
        // and saturation, so its white level, fill colour and clamp still come from the recipe.
        if (dark)
            lay(out, {{"inputFaceColorMatrixBlack", ns::Any(0.2)},
                      {"inputFaceColorMatrixWhite", ns::Any(0.2)},
                      {"inputFaceColorMatrixSaturation", ns::Any(0.7)},
                      {"inputFaceColorMatrixFillColor", colour(0, 0, 0, 0)},
                      {"inputClamp", ns::Any(1.0)}});
        else
            lay(out, {{"inputFaceColorMatrixBlack", ns::Any(0.9)}, {"inputFaceColorMatrixSaturation", ns::Any(0.9)}});
    }
    if (increaseContrast) {
        // The fill colour gains real alpha here, 0.4 in dark and 0.45 in light, where both recipes
        // have 0. Light sets no clamp, so the recipe's value stays.
        if (dark)
            lay(out, {{"inputFaceColorMatrixBlack", ns::Any(0.1)},
                      {"inputFaceColorMatrixWhite", ns::Any(0.3)},
                      {"inputFaceColorMatrixSaturation", ns::Any(0.8)},
                      {"inputFaceColorMatrixFillColor", colour(0.12, 0.12, 0.12, 0.4)},
                      {"inputClamp", ns::Any(1.0)}});
        else
            lay(out, {{"inputFaceColorMatrixBlack", ns::Any(0.5)},
                      {"inputFaceColorMatrixWhite", ns::Any(1.03)},
                      {"inputFaceColorMatrixSaturation", ns::Any(0.8)},
                      {"inputFaceColorMatrixFillColor", colour(1, 1, 1, 0.45)}});
    }
    return out;
}

std::shared_ptr<PillGlass> PillGlass::make(bool dark, const std::string& group)
{
    dispatch::assertMain();
    // Every private object is created before anything is joined or registered, so a missing class
    // leads to a plain null answer with nothing to undo.
    auto backdrop = PrivateCA::makeLayer(PrivateCA::backdropLayerClass);
    std::shared_ptr<ca::Layer> fields[4];
    std::array<std::shared_ptr<ca::Layer>, 4> elements;
    for (int i = 0; i < 4; ++i) {
        fields[i] = PrivateCA::makeLayer(PrivateCA::sdfLayerClass);
        elements[i] = PrivateCA::makeLayer(PrivateCA::sdfElementLayerClass);
    }
    auto output = PrivateCA::makeObject(PrivateCA::sdfOutputEffectClass);
    auto gradient = PrivateCA::makeObject(PrivateCA::sdfGradientEffectClass);
    auto fill = PrivateCA::makeObject(PrivateCA::sdfFillEffectClass);
    auto highlight = PrivateCA::makeObject(PrivateCA::sdfKeyFillHighlightEffectClass);
    // The filter made here is only a probe and is dropped at once; `apply` makes the one that is
    // used.
    bool complete = backdrop && output && gradient && fill && highlight &&
                    PrivateCA::makeFilter(PrivateCA::glassBackgroundFilter) != nullptr;
    for (int i = 0; i < 4; ++i)
        complete = complete && fields[i] && elements[i];
    if (!complete)
        return nullptr;

    // The glass has to live in a shared pointer, because the layers' delegate, the observer and
    // the luma hand-over all refer to it weakly.
    auto glass = std::make_shared<PillGlass>();
    glass->isDark = dark;
    glass->under_ = ca::Layer::make();
    glass->plate_ = ca::Layer::make();
    glass->backdrop_ = backdrop;
    // The index pairs each field with its element: 0 is the shape, 1 the glow, 2 the cut and 3 the
    // front highlight. The `contained` calls below rely on the same numbering.
    glass->shapeField_ = fields[0];
    glass->glow_ = fields[1];
    glass->cut_ = fields[2];
    glass->over_ = fields[3];
    glass->elements_ = elements;

    ca::Transaction::begin();
    // Keeps the set-up from animating. The layers have no delegate yet to refuse implicit actions,
    // so the transaction has to do it.
    ca::Transaction::setDisableActions(true);

    backdrop->setName("@0");
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, ns::Any>>{
             {"windowServerAware", ns::Any(true)}, {"scale", ns::Any(0.5)}, {"marginWidth", ns::Any(16.0)},
             {"groupName", ns::Any(group)}, {"allowsFilteredLuma", ns::Any(true)},
             {"sourceSublayerDefinesBounds", ns::Any(true)}})
        set(backdrop, key, value);
    glass->under_->addSublayer(backdrop);

    set(output, "maximum", ns::Any(8.890357668551713));
    // The shape is the backdrop's sublayer named "@0", the same string `baseInputs` gives as
    // `inputSourceSublayerName`. Change the two together.
    auto& shape = glass->shapeField_;
    shape->setName("@0");
    set(shape, "smoothness", ns::Any(8.0));
    set(shape, "effect", ns::Any::object(output));
    backdrop->addSublayer(shape);
    contained(shape, elements[0]);

    auto group1 = ca::Layer::make();
    group1->setName("@1");
    glass->under_->addSublayer(group1);
    // Glow and cut share this parent because the cut's compositing filter works on what was drawn
    // before it in the group. The glow therefore has to be added first.
    auto blend = ca::Layer::make();
    blend->setName("@0");
    set(blend, "allowsGroupBlending", ns::Any(true));
    group1->addSublayer(blend);

    // Three colour stops sit at three distances, with one timing curve for each gap between them.
    // White stays opaque from -1 to 0 along a linear curve, then fades to clear at 10 along the
    // second curve.
    objc::AnyArray colors{colour(1, 1, 1, 1), colour(1, 1, 1, 1), colour(1, 1, 1, 0)};
    objc::AnyArray distances{ns::Any(-1.0), ns::Any(0.0), ns::Any(10.0)};
    objc::AnyArray interpolations{ns::Any::of(ca::MediaTimingFunction::make(0, 0, 1, 1)),
                                  ns::Any::of(ca::MediaTimingFunction::make(0.60938f, 0.00663f, 0.47124f, 0.99115f))};
    set(gradient, "colors", ns::Any::of(colors));
    set(gradient, "distances", ns::Any::of(distances));
    set(gradient, "interpolations", ns::Any::of(interpolations));
    set(gradient, "premultiplied", ns::Any(true));
    auto& glow = glass->glow_;
    glow->setName("@0");
    set(glow, "smoothness", ns::Any(8.0));
    set(glow, "effect", ns::Any::object(gradient));
    blend->addSublayer(glow);
    contained(glow, elements[1]);

    set(fill, "color", colour(1, 1, 1, 1));
    auto& cut = glass->cut_;
    cut->setName("@1");
    set(cut, "smoothness", ns::Any(8.0));
    // Destination-in keeps the glow only where the cut is opaque. `apply` shifts the cut's edge
    // through `effectOffset`, which trims the glow differently for each verdict.
    cut->setCompositingFilter(ns::Any(std::string("destIn")));
    set(cut, "effect", ns::Any::object(fill));
    blend->addSublayer(cut);
    contained(cut, elements[2]);

    glass->plate_->setBackgroundColor(cg::Color::srgb(1, 1, 1, 1));
    glass->plate_->setCornerCurve("continuous");
    // Added last, so the plate lies above both the backdrop and the glow group within `under_`.
    glass->under_->addSublayer(glass->plate_);

    for (const auto& [key, value] : diffuse())
        set(highlight, key, ns::Any(value));
    set(highlight, "keyColor", colour(1, 1, 1, 1));
    set(highlight, "fillColor", colour(1, 1, 1, 1));
    // This field is a root of its own, not a child of `under_`, so the owner can put its content
    // between the two. Code that treats the whole glass must therefore walk both roots.
    auto& over = glass->over_;
    over->setName("@3");
    set(over, "smoothness", ns::Any(8.0));
    set(over, "effect", ns::Any::object(highlight));
    // The weights of each colour row add up to about 0.912 and the constant is 0.1471, so greys
    // stay neutral and are lifted: 0.5 becomes about 0.603. The result is clamped at 1.
    over->setFilters(only(vibrantMatrix({1.1202f, -0.1894f, -0.019f, 0, 0.1471f, -0.0563f, 0.9871f, -0.0191f, 0, 0.1471f,
                                         -0.0563f, -0.1893f, 1.1574f, 0, 0.1471f, 0, 0, 0, 1, 0},
                                        1.0, false)));
    contained(over, elements[3]);

    // The glass owns the layers, so they get only a weak reference back; a strong one would form a
    // cycle and neither side would be freed.
    const std::weak_ptr<ca::LayerDelegate> delegate = glass;
    for (const auto& root : {glass->under_, glass->over_}) {
        root->setGeometryFlipped(false);
        walk(root, [&](const std::shared_ptr<ca::Layer>& layer) {
            layer->setDelegate(delegate);
            // With anchor and position both at zero, layers of equal bounds share one corner, and
            // `layout` never has to set a position.
            layer->setAnchorPoint({0, 0});
            layer->setPosition({0, 0});
        });
    }
    set(backdrop, "tracksLuma", ns::Any(true));
    set(backdrop, "lumaUpdateRate", ns::Any(0.25));
    // Runs inside the open transaction, so the first filters are committed together with the tree.
    glass->apply();
    ca::Transaction::commit();

    // The notification block holds the glass weakly, so observing doesn't extend its life. The
    // destructor removes the observer.
    std::weak_ptr<PillGlass> weak = glass;
    glass->observer_ = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string(DisplayOptions::didChange), nullptr, std::nullopt, [weak](const ns::Notification&) {
            if (auto g = weak.lock())
                g->displayOptionsChanged();
        });
    return glass;
}

PillGlass::~PillGlass()
{
    // A glass constructed without `make` has no observer, hence the check.
    if (observer_)
        ns::NotificationCenter::defaultCenter()->removeObserver(observer_);
}

void PillGlass::apply()
{
    dispatch::assertMain();
    const Recipe& recipe = isDark ? darkRecipe() : lightRecipe();
    const DisplayOptions options = DisplayOptions::current();
    // Remembers which options this pass used, so `displayOptionsChanged` can tell whether a later
    // notification matters.
    applied_ = {options.reduceTransparency, options.increaseContrast};

    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    // A new filter is built on each pass, so no input from the previous verdict lingers. If it
    // can't be made, the backdrop keeps the filters it has.
    if (auto background = PrivateCA::makeFilter(PrivateCA::glassBackgroundFilter)) {
        set(background, "name", ns::Any(std::string(PrivateCA::glassBackgroundFilter)));
        for (const auto& [key, value] : inputs(isDark, options.reduceTransparency, options.increaseContrast))
            PrivateCA::setFilterInput(background, key, value);
        backdrop_->setFilters({background});
    }
    // The lift is the constant added to each colour after scaling by 0.3125. With the dark lift of
    // 0.9375 a channel of 0.2 gives 0.0625 + 0.9375 = 1; with the light lift of -0.25 a channel of
    // 0.8 gives 0.
    const float L = recipe.plateLift;
    plate_->setFilters(only(vibrantMatrix({0.3125f, 0, 0, 0, L, 0, 0.3125f, 0, 0, L, 0, 0, 0.3125f, 0, L, 0, 0, 0, 0, 0},
                                          std::nullopt, true)));
    // `k` scales each colour and `m` is added, so a channel reaches zero at about 0.547 and 1
    // becomes about 0.141. `A` multiplies the alpha: 0 in dark, 0.05 in light.
    const float k = 0.31153079867362976f, m = -0.17030350863933563f, A = recipe.glowAlpha;
    glow_->setFilters(only(vibrantMatrix({k, 0, 0, 0, m, 0, k, 0, 0, m, 0, 0, k, 0, m, 0, 0, 0, A, 0}, 1.2, true)));
    set(cut_, "effectOffset", ns::Any(recipe.effectOffset));
    ca::Transaction::commit();
}

void PillGlass::layout(cg::Size size, double scale)
{
    dispatch::assertMain();
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    const cg::Rect bounds{0, 0, size.width, size.height};
    // True only for the wrappers built by `contained`. A field also has a single sublayer, but
    // that is a wrapper and not an element, so the field still gets the bounds.
    auto isContainer = [this](const ca::Layer& layer) {
        const auto& subs = layer.sublayers();
        return subs.size() == 1 && std::find(elements_.begin(), elements_.end(), subs.front()) != elements_.end();
    };
    for (const auto& root : {under_, over_})
        walk(root, [&](const std::shared_ptr<ca::Layer>& layer) {
            layer->setContentsScale(scale);
            if (!isContainer(*layer))
                layer->setBounds(bounds);
        });
    // Half the height makes the ends full semicircles: a height of 36 gives a radius of 18, and a
    // 36 by 36 glass becomes a circle.
    for (const auto& element : elements_)
        element->setCornerRadius(size.height / 2);
    plate_->setCornerRadius(size.height / 2);
    ca::Transaction::commit();
}

void PillGlass::backdropLayerDidChangeLuma(double sample)
{
    // A NaN would differ from every stored value and fail the `< 0.5` test, and so count as light.
    // Non-finite samples are dropped before they can flip the verdict.
    if (!std::isfinite(sample))
        return;
    // Rounding to steps of 1/32 swallows small flicker. It also moves the effective threshold:
    // 0.49 × 32 = 15.68 rounds to 16, giving 0.5 and a light verdict, so samples from 0.484375
    // upwards count as light.
    const double quantised = std::round(static_cast<float>(sample) * 32.0f) / 32.0f;
    if (dispatch::isMainThread()) {
        take(quantised);
        return;
    }
    // The queued block may outlive the glass, so it holds a weak reference and does nothing if the
    // glass is gone.
    std::weak_ptr<PillGlass> weak = weak_from_this();
    dispatch::main().async([weak, quantised] {
        if (auto glass = weak.lock())
            glass->take(quantised);
    });
}

void PillGlass::take(double quantised)
{
    // An unchanged step ends here. The first sample always passes, since `luma_` starts empty.
    if (luma_ && *luma_ == quantised)
        return;
    luma_ = quantised;
    const bool dark = quantised < 0.5;
    if (dark == isDark)
        return;
    // `apply` reads `isDark`, so the flag changes first. The owner is told last and finds the new
    // filters already in place.
    isDark = dark;
    apply();
    if (onVerdict)
        onVerdict();
}

void PillGlass::displayOptionsChanged()
{
    // The notification doesn't say what changed, so the two options used here are compared with
    // those last applied, and the filters are rebuilt only on a difference.
    const DisplayOptions options = DisplayOptions::current();
    if (std::make_pair(options.reduceTransparency, options.increaseContrast) != applied_)
        apply();
}

} // namespace corvane
