/*
 * Assembles a tree of private Core Animation layers once, then retunes it for each recipe. The
 * constructor sets what stays fixed: names, nesting, highlight values and the table that turns
 * implicit actions off. Each apply sets what depends on size and recipe: geometry, corner radii,
 * the backdrop's scale and margin, the output effect's maximum and two new filters. The whole tree
 * shares one origin and one size, so the layers cover each other exactly and only the root is
 * moved. Objects come from make, which gives up before construction if a needed piece is missing.
 */
#include "Miniature/DockFloorGlass.h"

#include "CoreGraphics/Color.h"
#include "Dispatch/Dispatch.h"
#include "Icons/GlassLayers.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>

namespace corvane {

using GlassLayers::setIfPresent;

namespace {

void setOn(const std::shared_ptr<ca::Layer>& layer, const std::string& key, ns::Any value)
{
    PrivateCA::set(*layer, key, std::move(value));
}

// Visits the parent before its sublayers, and reaches only layers attached at the time of the
// call.
template <class F> void eachLayer(const std::shared_ptr<ca::Layer>& layer, const F& f)
{
    f(layer);
    for (const auto& sub : layer->sublayers())
        eachLayer(sub, f);
}

} // namespace

const ca::Actions& DockFloorGlass::quietActions()
{
    static const ca::Actions actions = GlassLayers::actionsOff(
        {"position", "bounds", "frame", "contents", "opacity", "hidden", "sublayers", "onOrderIn", "onOrderOut", "transform",
         "cornerRadius", "filters", "contentsScale", "effect", "backgroundColor"});
    return actions;
}

// With anchor point and position both at the origin, a layer's bounds start at its parent's
// origin, so the single size given out by resize makes the tree line up without any further
// placing.
void DockFloorGlass::quiet(const std::shared_ptr<ca::Layer>& layer)
{
    eachLayer(layer, [](const std::shared_ptr<ca::Layer>& l) {
        l->setActions(quietActions());
        l->setAnchorPoint({0, 0});
        l->setPosition({0, 0});
    });
}

// Layers hung under the content layer are reached too and get the whole floor's bounds, so their
// own sizes last only if set after apply.
void DockFloorGlass::resize(const std::shared_ptr<ca::Layer>& layer, cg::Float scale, const cg::Rect& bounds)
{
    eachLayer(layer, [&](const std::shared_ptr<ca::Layer>& l) {
        l->setContentsScale(scale);
        l->setBounds(bounds);
    });
}

std::shared_ptr<DockFloorGlass> DockFloorGlass::make()
{
    dispatch::assertMain();
    auto backdrop = PrivateCA::makeLayer(PrivateCA::backdropLayerClass);
    if (!backdrop)
        return nullptr;
    auto shape = PrivateCA::makeLayer(PrivateCA::sdfLayerClass);
    // Each later piece is asked for only when the one before it exists, so a single test of the
    // last one covers both. The pairs below work the same way.
    auto rim = shape ? PrivateCA::makeLayer(PrivateCA::sdfLayerClass) : nullptr;
    if (!rim)
        return nullptr;
    auto element0 = PrivateCA::makeLayer(PrivateCA::sdfElementLayerClass);
    auto element1 = element0 ? PrivateCA::makeLayer(PrivateCA::sdfElementLayerClass) : nullptr;
    if (!element1)
        return nullptr;
    auto output = PrivateCA::makeObject(PrivateCA::sdfOutputEffectClass);
    auto keyFill = output ? PrivateCA::makeObject(PrivateCA::sdfKeyFillHighlightEffectClass) : nullptr;
    if (!keyFill)
        return nullptr;
    // Only a test that both filters can be had: apply makes its own every time.
    if (!PrivateCA::makeFilter(PrivateCA::glassBackgroundFilter) || !PrivateCA::makeFilter(PrivateCA::vibrantColorMatrixFilter))
        return nullptr;
    return std::make_shared<DockFloorGlass>(std::move(backdrop), std::move(shape), std::move(rim),
                                            std::array{std::move(element0), std::move(element1)}, std::move(output),
                                            std::move(keyFill));
}

// Expects non-null pointers, which make has checked: the body dereferences the layers at once.
DockFloorGlass::DockFloorGlass(std::shared_ptr<ca::Layer> backdrop, std::shared_ptr<ca::Layer> shape,
                               std::shared_ptr<ca::Layer> rim, std::array<std::shared_ptr<ca::Layer>, 2> elements,
                               std::shared_ptr<objc::Object> output, std::shared_ptr<objc::Object> keyFill)
    : layer_(ca::Layer::make()), content_(ca::Layer::make()), backdrop_(std::move(backdrop)), shape_(std::move(shape)),
      rim_(std::move(rim)), elements_(std::move(elements)), output_(std::move(output)), keyFill_(std::move(keyFill))
{
    // Nothing of the new stack animates, the anchor points set last included.
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    for (const auto& element : elements_) {
        element->setCornerCurve("continuous");
        setOn(element, "gradientOvalization", ns::Any(0.0));
        setOn(element, "contentsZeroValueDistance", ns::Any(0.0));
        setOn(element, "contentsOneValueDistance", ns::Any(1.0));
        setOn(element, "hitTestsAsFill", ns::Any(true));
    }

    backdrop_->setName("@0");
    setOn(backdrop_, "windowServerAware", ns::Any(true));
    setOn(backdrop_, "allowsInPlaceFiltering", ns::Any(false));
    setOn(backdrop_, "allowsFilteredLuma", ns::Any(false));
    setOn(backdrop_, "tracksLuma", ns::Any(false));
    backdrop_->setAllowsGroupOpacity(false);

    // This name is what apply hands the glass filter as "inputSourceSublayerName", so the two
    // strings have to stay equal for the filter to find the shape below the backdrop.
    shape_->setName("@0");
    setOn(shape_, "smoothness", ns::Any(0.0));
    setOn(shape_, "mergeElements", ns::Any(false));
    setOn(shape_, "gaussianRadius", ns::Any(0.0));
    setOn(shape_, "effectOffset", ns::Any(0.0));

    setIfPresent(output_, "minimum", ns::Any(-10000.0));

    // No field keeps the holder: the sublayer list of shape_ owns it, and quiet and resize reach
    // it through the tree.
    auto holder = ca::Layer::make();
    holder->addSublayer(elements_[0]);
    shape_->addSublayer(holder);
    backdrop_->addSublayer(shape_);

    rim_->setName("rim");
    setOn(rim_, "smoothness", ns::Any(0.0));
    setOn(rim_, "mergeElements", ns::Any(false));
    setOn(rim_, "effectOffset", ns::Any(0.0));
    setOn(rim_, "gaussianRadius", ns::Any(0.0));

    // The table follows the running system and is read once here, whereas a recipe carries its own
    // release; a later apply does not change these highlight values.
    for (const auto& [key, value] : DockFloorRecipe::keyFill(currentGlassRelease() == GlassRelease::macOS27))
        setIfPresent(keyFill_, key, ns::Any(value));
    setIfPresent(keyFill_, "appliesDisplayAngle", ns::Any(false));
    setIfPresent(keyFill_, "global", ns::Any(false));
    setIfPresent(keyFill_, "keyColor", ns::Any::of(cg::Color::srgb(1, 1, 1, 1)));
    setIfPresent(keyFill_, "fillColor", ns::Any::of(cg::Color::srgb(1, 1, 1, 1)));

    setOn(rim_, "effect", ns::Any::object(keyFill_));
    rim_->addSublayer(elements_[1]);

    // Later sublayers draw above earlier ones, so the tiles lie on the glass and the rim lies over
    // both.
    layer_->addSublayer(backdrop_);
    layer_->addSublayer(content_);
    layer_->addSublayer(rim_);
    layer_->setAllowsGroupOpacity(false);
    // Runs after the tree is complete, because a layer attached later would miss the actions table
    // and the zero anchor point.
    quiet(layer_);
    ca::Transaction::commit();
}

void DockFloorGlass::apply(const DockFloorRecipe& recipe, cg::Point position, cg::Size size, cg::Float corner, cg::Float scale)
{
    dispatch::assertMain();
    const double w = size.width, h = size.height;
    layer_->setPosition(position);
    resize(layer_, scale, cg::Rect{0, 0, w, h});
    // A floor of 300 by 40 with a corner of 28 gets 20, half its shorter side.
    for (const auto& element : elements_)
        element->setCornerRadius(std::min(std::min(w, h) / 2, double(corner)));

    setOn(backdrop_, "scale", ns::Any(recipe.backdropScale()));
    setOn(backdrop_, "marginWidth", ns::Any(recipe.margin()));
    // The maximum goes in before the effect is handed to shape_, so the layer receives it with
    // this recipe's value.
    setIfPresent(output_, "maximum", ns::Any(recipe.outputMaximum()));
    setOn(shape_, "effect", ns::Any::object(output_));

    // If no filter can be made here, the backdrop keeps the one from the previous apply; the rim
    // below behaves alike.
    if (auto filter = PrivateCA::makeFilter(PrivateCA::glassBackgroundFilter)) {
        filter->setValue("name", ns::Any(std::string(PrivateCA::glassBackgroundFilter)));
        for (const auto& [key, value] : recipe.inputs())
            PrivateCA::setFilterInput(filter, key, GlassLayers::filterInput(value));
        PrivateCA::setFilterInput(filter, "inputSourceSublayerName", ns::Any(std::string("@0")));
        backdrop_->setFilters({filter});
    }
    if (auto filter = PrivateCA::makeFilter(PrivateCA::vibrantColorMatrixFilter)) {
        PrivateCA::setFilterInput(filter, "inputColorMatrix",
                                  ns::Any::of(PrivateCA::ColorMatrix::fromFloats(recipe.rimMatrix()).value()));
        rim_->setFilters({filter});
    }
}

} // namespace corvane
