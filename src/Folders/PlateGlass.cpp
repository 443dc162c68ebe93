/*
 * Builds the layer tree of one glass plate and keeps its numbers in step with size and darkness.
 * The root carries the backdrop, which holds the shape layer and its body element, and above it
 * the rim with its edge element. Making sets the fixed values, the first lights and the rim
 * matrix. Each placing stores the size, then pushes a fresh recipe into the output effect, the
 * backdrop filter and the lights, while a change of darkness updates the rim matrix on its own.
 */
#include "Folders/PlateGlass.h"

#include "CoreGraphics/Color.h"
#include "Dispatch/Dispatch.h"
#include "Icons/GlassLayers.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/Transaction.h"

#include <cmath>
#include <limits>

namespace corvane {

using GlassLayers::setIfPresent;

namespace {

// Walks depth first and lists a layer before its sublayers, so the root comes first.
void collect(const std::shared_ptr<ca::Layer>& layer, std::vector<std::shared_ptr<ca::Layer>>& into)
{
    into.push_back(layer);
    for (const auto& sub : layer->sublayers())
        collect(sub, into);
}

ns::Any matrixValue(const PlateGlassRecipe::Matrix& m)
{
    PrivateCA::ColorMatrix matrix;
    // The pointers follow the recipe's row order: entry 5 * row + column, so m[18] lands in m44.
    float* fields[20] = {&matrix.m11, &matrix.m12, &matrix.m13, &matrix.m14, &matrix.m15,
                         &matrix.m21, &matrix.m22, &matrix.m23, &matrix.m24, &matrix.m25,
                         &matrix.m31, &matrix.m32, &matrix.m33, &matrix.m34, &matrix.m35,
                         &matrix.m41, &matrix.m42, &matrix.m43, &matrix.m44, &matrix.m45};
    for (int i = 0; i < 20; ++i)
        *fields[i] = m[i];
    return ns::Any::of(matrix.value());
}

} // namespace

const ca::Actions& PlateGlass::noActions()
{
    static const ca::Actions actions =
        GlassLayers::actionsOff({"position", "bounds", "frame", "contents", "opacity", "hidden", "sublayers", "onOrderIn",
                                 "onOrderOut", "transform", "cornerRadius", "filters", "contentsScale", "effect"});
    return actions;
}

std::shared_ptr<PlateGlass> PlateGlass::make(std::optional<std::string> group, PlateGlassRecipe::Kind kind, bool dark,
                                             GlassRelease release)
{
    dispatch::assertMain();
    auto backdrop = PrivateCA::makeLayer(PrivateCA::backdropLayerClass);
    auto shape = PrivateCA::makeLayer(PrivateCA::sdfLayerClass);
    auto rim = PrivateCA::makeLayer(PrivateCA::sdfLayerClass);
    auto body = PrivateCA::makeLayer(PrivateCA::sdfElementLayerClass);
    auto edge = PrivateCA::makeLayer(PrivateCA::sdfElementLayerClass);
    auto output = PrivateCA::makeObject(PrivateCA::sdfOutputEffectClass);
    auto keyFill = PrivateCA::makeObject(PrivateCA::sdfKeyFillHighlightEffectClass);
    // Everything is checked before the transaction opens, so this early return can't leave one
    // uncommitted. The two filters made here are thrown away; they only prove that later calls can
    // make them.
    if (!backdrop || !shape || !rim || !body || !edge || !output || !keyFill ||
        !PrivateCA::makeFilter(PrivateCA::glassBackgroundFilter) || !PrivateCA::makeFilter(PrivateCA::vibrantColorMatrixFilter))
        return nullptr;

    // Nothing of a new tree animates, the anchor points set last included.
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    auto glass = std::make_shared<PlateGlass>();
    glass->layer_ = ca::Layer::make();
    glass->kind_ = kind;
    glass->release_ = release;
    glass->isDark_ = dark;
    glass->backdrop_ = backdrop;
    glass->shape_ = shape;
    glass->rim_ = rim;
    glass->elements_ = {body, edge};
    glass->output_ = output;
    glass->keyFill_ = keyFill;

    for (const auto& element : glass->elements_) {
        element->setCornerCurve("continuous");
        setIfPresent(element, "gradientOvalization", ns::Any(0.0));
        setIfPresent(element, "contentsZeroValueDistance", ns::Any(0.0));
        setIfPresent(element, "contentsOneValueDistance", ns::Any(1.0));
        setIfPresent(element, "hitTestsAsFill", ns::Any(true));
    }

    backdrop->setName("@0");
    setIfPresent(backdrop, "windowServerAware", ns::Any(true));
    setIfPresent(backdrop, "scale", ns::Any(0.5));
    setIfPresent(backdrop, "allowsInPlaceFiltering", ns::Any(false));
    setIfPresent(backdrop, "allowsFilteredLuma", ns::Any(false));
    setIfPresent(backdrop, "disablesOccludedBackdropBlurs", ns::Any(false));
    setIfPresent(backdrop, "ignoresOffscreenGroups", ns::Any(false));
    setIfPresent(backdrop, "tracksLuma", ns::Any(false));
    if (group)
        setIfPresent(backdrop, "groupName", ns::Any(*group));
    backdrop->setAllowsGroupOpacity(false);

    shape->setName("@0");
    setIfPresent(shape, "smoothness", ns::Any(0.0));
    setIfPresent(shape, "mergeElements", ns::Any(false));
    setIfPresent(shape, "gaussianRadius", ns::Any(0.0));
    setIfPresent(shape, "effectOffset", ns::Any(0.0));
    setIfPresent(output, "minimum", ns::Any(-10000.0));
    setIfPresent(shape, "effect", ns::Any::object(output));
    auto container = ca::Layer::make();
    container->addSublayer(body);
    shape->addSublayer(container);
    backdrop->addSublayer(shape);

    rim->setName("rim");
    setIfPresent(rim, "smoothness", ns::Any(0.0));
    setIfPresent(rim, "mergeElements", ns::Any(false));
    setIfPresent(rim, "effectOffset", ns::Any(0.0));
    setIfPresent(rim, "gaussianRadius", ns::Any(0.0));
    setIfPresent(keyFill, "keyColor", ns::Any::of(cg::Color::srgb(1, 1, 1, 1)));
    setIfPresent(keyFill, "fillColor", ns::Any::of(cg::Color::srgb(1, 1, 1, 1)));

    // No size is known yet, so an infinite height stands in. It gives a newer card its widest
    // spread, 90 degrees, until the first placing replaces it; plates ignore the height. Since
    // lights_ starts empty, this call also gives the rim its effect.
    glass->setLights(std::numeric_limits<double>::infinity());
    // Reads the kind, release and darkness, so those must already be stored.
    glass->setRimMatrix();

    rim->addSublayer(edge);
    glass->layer_->addSublayer(backdrop);
    glass->layer_->addSublayer(rim);

    // Has to follow the last addSublayer: a layer missing from own_ would keep its default actions
    // and anchor point, and place would never size it.
    collect(glass->layer_, glass->own_);
    for (const auto& layer : glass->own_) {
        layer->setActions(noActions());
        // With the anchor in the corner, a layer's position is its origin. All the sublayers stay
        // at zero with the root's bounds, so they cover each other exactly and place need only
        // move the root.
        layer->setAnchorPoint({0, 0});
        layer->setPosition({0, 0});
    }
    glass->layer_->setAllowsGroupOpacity(false);
    ca::Transaction::commit();
    return glass;
}

void PlateGlass::place(const cg::Rect& rect, double cornerRadius, double scale)
{
    dispatch::assertMain();
    layer_->setPosition(rect.origin);
    const cg::Rect bounds{0, 0, rect.width(), rect.height()};
    for (const auto& layer : own_) {
        layer->setContentsScale(scale);
        layer->setBounds(bounds);
    }
    for (const auto& element : elements_)
        element->setCornerRadius(cornerRadius);
    // One device pixel in points: 0.5 at scale 2. A zero, negative, infinite or NaN scale falls
    // back to 1.
    const double hairline = scale > 0 && std::isfinite(scale) ? 1 / scale : 1;
    // The recipe's height is the shorter side, so a 300 by 80 plate counts as 80. It must be
    // stored before applyRecipe, which returns at once without it.
    placed_ = Placed{std::min(rect.width(), rect.height()), hairline};
    applyRecipe();
}

void PlateGlass::applyRecipe()
{
    if (!placed_)
        return;
    const PlateGlassRecipe recipe(PlateGlassRecipe::State{kind_, release_, isDark_, placed_->height, placed_->hairline});
    // The older generation has no margin, and the backdrop's width is then left alone.
    if (recipe.margin())
        setIfPresent(backdrop_, "marginWidth", ns::Any(*recipe.margin()));
    setIfPresent(output_, "maximum", ns::Any(recipe.outputMaximum()));
    setIfPresent(shape_, "effect", ns::Any::object(output_));

    // Made afresh each time, so the backdrop holds exactly this recipe's inputs.
    if (auto filter = PrivateCA::makeFilter(PrivateCA::glassBackgroundFilter)) {
        filter->setValue("name", ns::Any(std::string(PrivateCA::glassBackgroundFilter)));
        // Must match the name make gives the shape layer, which is the backdrop's sublayer.
        PrivateCA::setFilterInput(filter, "inputSourceSublayerName", ns::Any(std::string("@0")));
        for (const auto& [name, value] : recipe.inputs())
            PrivateCA::setFilterInput(filter, name, GlassLayers::filterInput(value));
        backdrop_->setFilters({filter});
    }
    setLights(placed_->height);
}

void PlateGlass::setLights(double height)
{
    auto lights = PlateGlassRecipe::lights(kind_, release_, height);
    // Plate lights don't depend on height, so for a plate this stops every call after the one in
    // make. A newer card passes only when its spread changes.
    if (lights == lights_)
        return;
    lights_ = std::move(lights);
    for (const auto& [name, value] : lights_)
        setIfPresent(keyFill_, name, GlassLayers::filterInput(value));
    setIfPresent(rim_, "effect", ns::Any::object(keyFill_));
}

void PlateGlass::setRimMatrix()
{
    auto filter = PrivateCA::makeFilter(PrivateCA::vibrantColorMatrixFilter);
    if (!filter)
        return;
    // The matrix is fixed by kind, release and darkness; size plays no part, so placing never
    // comes here.
    PrivateCA::setFilterInput(filter, "inputColorMatrix", matrixValue(PlateGlassRecipe::rimMatrix(kind_, release_, isDark_)));
    rim_->setFilters({filter});
}

void PlateGlass::regroup(const std::optional<std::string>& name)
{
    dispatch::assertMain();
    PrivateCA::set(*backdrop_, "groupName", name ? std::optional<ns::Any>(ns::Any(*name)) : std::nullopt);
}

void PlateGlass::setDark(bool dark)
{
    dispatch::assertMain();
    if (dark == isDark_)
        return;
    // Only the older generation's card has a separate dark matrix. In the other cases both
    // matrices are equal and just the flag changes, to be passed on in the state at the next
    // placing.
    const auto before = PlateGlassRecipe::rimMatrix(kind_, release_, isDark_);
    isDark_ = dark;
    if (PlateGlassRecipe::rimMatrix(kind_, release_, isDark_) != before)
        setRimMatrix();
}

} // namespace corvane
