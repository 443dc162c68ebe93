/*
 * Builds a small tree of Core Animation layers, partly from private classes found by name, and
 * drives it from a recipe, a box with its scale and a mask picture. make() creates and nests the
 * layers, apply() turns a recipe into filter inputs and adds or drops the tint layers, and place()
 * stores the geometry. Both apply() and place() end in layout(), which waits until a recipe and a
 * box of positive width are known, so they can be called in either order. icon() runs the whole
 * sequence for one application. Calls that change the tree must come on the main thread.
 */
#include "Icons/IconGlass.h"

#include "CoreGraphics/Color.h"
#include "Dispatch/Dispatch.h"
#include "Icons/IconArt.h"
#include "Icons/IconBitmap.h"
#include "Icons/IconGlassEnvironment.h"
#include "Icons/IconPlacement.h"
#include "Icons/IconPools.h"
#include "ObjC/Object.h"
#include "Platform/GlassRelease.h"
#include "Icons/GlassLayers.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"

#include <cmath>

namespace corvane {

using GlassLayers::setIfPresent;

const ca::Actions& IconGlass::noActions()
{
    // Core Animation animates a standalone layer's property changes implicitly, so a property that
    // is newly changed on these layers outside a disabled transaction needs its key in this list
    // too.
    static const ca::Actions actions =
        GlassLayers::actionsOff({"position", "bounds", "frame", "contents", "opacity", "hidden", "sublayers", "onOrderIn",
                                 "onOrderOut", "transform", "cornerRadius", "filters", "contentsScale", "effect",
                                 "compositingFilter"});
    return actions;
}

namespace {

// Recurses through the sublayers attached at the time of the call. Layers added later are not
// reached, which is why makeTint() sets the actions on its own two layers.
void silence(const std::shared_ptr<ca::Layer>& layer)
{
    layer->setActions(IconGlass::noActions());
    for (const auto& sub : layer->sublayers())
        silence(sub);
}

// Core Animation does not pass contentsScale down from a superlayer, so the value has to be
// written on every layer of the subtree.
void setScale(const std::shared_ptr<ca::Layer>& layer, cg::Float scale)
{
    layer->setContentsScale(scale);
    for (const auto& sub : layer->sublayers())
        setScale(sub, scale);
}

const char* blendFilter(IconGlassBlend blend)
{
    return blend == IconGlassBlend::clear ? "clearIconBlendMode" : "screenBlendMode";
}

// Made once per process, so every stand-alone glass shares one pool family.
IconPools& alonePools()
{
    static const std::shared_ptr<IconPools> pools = IconPools::make("gg.velk.corvane.icon-alone");
    return *pools;
}

} // namespace

std::shared_ptr<IconGlass> IconGlass::make(std::optional<std::string> group)
{
    dispatch::assertMain();
    // The blend that fits the running system decides which blend filter is tested below, and it
    // stays in force until setBlend() is called with another.
    const IconGlassBlend running =
        currentGlassRelease() == GlassRelease::macOS27 ? IconGlassBlend::clear : IconGlassBlend::screen;
    auto backdrop = PrivateCA::makeLayer(PrivateCA::backdropLayerClass);
    auto shape = PrivateCA::makeLayer(PrivateCA::sdfLayerClass);
    auto element = PrivateCA::makeLayer(PrivateCA::sdfElementLayerClass);
    auto output = PrivateCA::makeObject(PrivateCA::sdfOutputEffectClass);
    // The two filters made here are dropped at once: they just show that the names resolve.
    // apply() and setBlend() make their own instances later. Nothing has been assembled at this
    // point, so returning null leaves nothing to undo.
    if (!backdrop || !shape || !element || !output || !PrivateCA::makeFilter(PrivateCA::glassBackgroundFilter) ||
        !PrivateCA::makeFilter(blendFilter(running)))
        return nullptr;

    auto glass = std::make_shared<IconGlass>();
    glass->layer_ = ca::Layer::make();
    glass->mask_ = ca::Layer::make();
    glass->source_ = ca::Layer::make();
    glass->backdrop_ = backdrop;
    glass->shape_ = shape;
    glass->element_ = element;
    glass->output_ = output;
    // The tree is set up before it gets its actions dictionary, so it is built with actions off.
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);

    setIfPresent(backdrop, "windowServerAware", ns::Any(true));
    setIfPresent(backdrop, "tracksLuma", ns::Any(false));
    setIfPresent(backdrop, "captureOnly", ns::Any(false));
    setIfPresent(backdrop, "lumaUpdateRate", ns::Any(0.0));
    setIfPresent(backdrop, "allowsFilteredLuma", ns::Any(false));
    if (group)
        setIfPresent(backdrop, "groupName", ns::Any(*group));

    // apply() reads this name back and hands it to the glass filter as its source sublayer, so the
    // filter and the shape stay linked through the name.
    shape->setName("@0");
    setIfPresent(shape, "smoothness", ns::Any(0.0));
    setIfPresent(shape, "effectOffset", ns::Any(0.0));
    setIfPresent(output, "minimum", ns::Any(-10000.0));
    element->setCornerCurve("continuous");
    setIfPresent(element, "mode", ns::Any(std::string("bounds")));
    setIfPresent(element, "contentsZeroValueDistance", ns::Any(0.0));
    setIfPresent(element, "contentsOneValueDistance", ns::Any(1.0));
    setIfPresent(element, "gradientOvalization", ns::Any(0.0));

    // The nesting is backdrop, shape, source, element, with the source as a separate level so that
    // the tint's portal has one layer to mirror. With the root and the mask that makes the six
    // layers layerCount() reports.
    glass->source_->addSublayer(element);
    shape->addSublayer(glass->source_);
    backdrop->addSublayer(shape);
    glass->layer_->addSublayer(backdrop);
    // Added after the backdrop, so the mask picture is drawn over the glass.
    glass->layer_->addSublayer(glass->mask_);
    PrivateCA::passesBlending(*glass->layer_);

    glass->setBlend(running);
    // Comes after the last addSublayer because it walks the finished tree; a layer attached later
    // would keep its implicit animations.
    silence(glass->layer_);
    ca::Transaction::commit();
    return glass;
}

void IconGlass::apply(const IconGlassRecipe& recipe)
{
    dispatch::assertMain();
    if (recipe_ && *recipe_ == recipe)
        return;
    // Stored before the work below because layout() takes the margin and the release from it.
    recipe_ = recipe;
    setIfPresent(backdrop_, "scale", ns::Any(recipe.backdropScale()));
    setIfPresent(output_, "maximum", ns::Any(recipe.outputMaximum()));
    setIfPresent(shape_, "effect", ns::Any::object(output_));

    // A new filter each time: the backdrop then holds exactly this recipe's inputs.
    if (auto filter = PrivateCA::makeFilter(PrivateCA::glassBackgroundFilter)) {
        filter->setValue("name", ns::Any(std::string(PrivateCA::glassBackgroundFilter)));
        for (const auto& [name, value] : recipe.inputs())
            PrivateCA::setFilterInput(filter, name, GlassLayers::filterInput(value));
        // The fallback equals the name set in make(), so the filter input is not empty even if the
        // shape's name was cleared.
        const std::string source = shape_->name().empty() ? "@0" : shape_->name();
        PrivateCA::setFilterInput(filter, "inputSourceSublayerName", ns::Any(source));
        backdrop_->setFilters({filter});
    }

    // The tint layers are made for the first recipe that has a matrix and kept for later ones,
    // which just get a new filter. If they can't be made, the glass stays untinted and the next
    // differing recipe with a matrix tries again.
    if (const auto& matrix = recipe.tintMatrix()) {
        if (tint_ || makeTint())
            setTintFilter(*matrix);
    } else if (tint_) {
        // The portal is a sublayer of this layer and leaves the tree with it.
        tint_->layer->removeFromSuperlayer();
        tint_.reset();
    }
    layout();
}

// Checks its pieces before it touches the tree and sets tint_ at the very end, so a false result
// leaves the glass as it was.
bool IconGlass::makeTint()
{
    auto layer = PrivateCA::makeLayer(PrivateCA::sdfLayerClass);
    auto portal = PrivateCA::makeLayer(PrivateCA::portalLayerClass);
    auto gradient = PrivateCA::makeObject(PrivateCA::sdfGradientEffectClass);
    // setIfPresent would skip a missing sourceLayer silently and leave a portal with nothing to
    // show, so this property is checked up front.
    if (!layer || !portal || !gradient || !PrivateCA::hasProperty(*portal, "sourceLayer"))
        return false;
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    // The portal shows source_ a second time inside the tint's own distance-field layer, so the
    // tint follows the same element. The source must stay visible, as the backdrop's shape still
    // needs it.
    setIfPresent(portal, "sourceLayer", ns::Any::object(source_));
    setIfPresent(portal, "hidesSourceLayer", ns::Any(false));
    setIfPresent(portal, "matchesPosition", ns::Any(true));
    setIfPresent(portal, "matchesTransform", ns::Any(true));
    setIfPresent(layer, "smoothness", ns::Any(0.0));
    setIfPresent(layer, "effectOffset", ns::Any(0.0));

    // One colour for each entry of tintDistances: opaque white at -1 and at 0, then transparent
    // white at 0 again, which gives a hard edge at the outline. The colour matrix filter turns the
    // white into the tint.
    objc::AnyArray colors = {ns::Any::of(cg::Color::srgb(1, 1, 1, 1)), ns::Any::of(cg::Color::srgb(1, 1, 1, 1)),
                             ns::Any::of(cg::Color::srgb(1, 1, 1, 0))};
    objc::AnyArray distances;
    for (double d : IconGlassRecipe::tintDistances)
        distances.push_back(ns::Any(d));
    objc::AnyArray interpolations;
    for (const auto& c : IconGlassRecipe::tintCurves)
        interpolations.push_back(ns::Any::of(ca::MediaTimingFunction::make(c[0], c[1], c[2], c[3])));
    setIfPresent(gradient, "colors", ns::Any::of(colors));
    setIfPresent(gradient, "distances", ns::Any::of(distances));
    setIfPresent(gradient, "interpolations", ns::Any::of(interpolations));
    setIfPresent(layer, "effect", ns::Any::object(gradient));

    layer->addSublayer(portal);
    // Directly above the backdrop means below the mask, so the mask picture still composites over
    // the tinted glass.
    layer_->insertSublayerAbove(layer, backdrop_);
    for (const auto& l : {layer, portal}) {
        l->setActions(IconGlass::noActions());
        l->setContentsScale(scale_);
    }
    ca::Transaction::commit();
    tint_ = Tint{layer, portal};
    return true;
}

// Needs tint_ to be set; apply() makes sure of that. If the filter can't be made, the layer keeps
// the one it had.
void IconGlass::setTintFilter(const IconGlassRecipe::TintMatrix& m)
{
    // The matrix type holds exactly the twenty numbers the filter needs.
    auto filter = PrivateCA::makeFilter(PrivateCA::vibrantColorMatrixFilter);
    if (!filter)
        return;
    PrivateCA::ColorMatrix matrix;
    // Listed row by row, five to a row, in the order of TintMatrix: index 4 is m15, index 5 starts
    // the second row at m21, and index 7 is m23.
    float* fields[20] = {&matrix.m11, &matrix.m12, &matrix.m13, &matrix.m14, &matrix.m15,
                         &matrix.m21, &matrix.m22, &matrix.m23, &matrix.m24, &matrix.m25,
                         &matrix.m31, &matrix.m32, &matrix.m33, &matrix.m34, &matrix.m35,
                         &matrix.m41, &matrix.m42, &matrix.m43, &matrix.m44, &matrix.m45};
    for (int i = 0; i < 20; ++i)
        *fields[i] = m[i];
    PrivateCA::setFilterInput(filter, "inputColorMatrix", ns::Any::of(matrix.value()));
    PrivateCA::setFilterInput(filter, "inputClamp", ns::Any(0.0));
    PrivateCA::setFilterInput(filter, "inputClampPreserveHue", ns::Any(false));
    PrivateCA::setFilterInput(filter, "inputBackdropAware", ns::Any(true));
    tint_->layer->setFilters({filter});
}

void IconGlass::setBlend(IconGlassBlend blend)
{
    dispatch::assertMain();
    blend_ = blend;
    auto filter = PrivateCA::makeFilter(blendFilter(blend));
    // Without a filter an empty value is set, which replaces the earlier blend instead of leaving
    // it in place.
    mask_->setCompositingFilter(filter ? ns::Any::object(filter) : ns::Any());
    setIfPresent(mask_, "allowsColorMatching", ns::Any(blend == IconGlassBlend::screen));
}

void IconGlass::showMask(ns::Any contents, bool drawnDown)
{
    dispatch::assertMain();
    mask_->setContents(std::move(contents));
    mask_->setMinificationFilter(drawnDown ? "lanczos" : "linear");
}

void IconGlass::place(const cg::Rect& box, cg::Float scale)
{
    dispatch::assertMain();
    box_ = box;
    scale_ = scale;
    // Only the root layer is in the caller's coordinates; everything below it starts from zero. A
    // 64-point box at (100, 40) puts the root there and the mask at (0, 0) with the same size.
    layer_->setFrame(box);
    mask_->setFrame({0, 0, box.width(), box.height()});
    layout();
}

void IconGlass::regroup(const std::optional<std::string>& name)
{
    dispatch::assertMain();
    // Written even without a name, since skipping the call would leave the earlier group on the
    // backdrop.
    PrivateCA::set(*backdrop_, "groupName", name ? std::optional<ns::Any>(ns::Any(*name)) : std::nullopt);
}

void IconGlass::layout()
{
    // Phrased as a negated comparison so that a NaN width returns here too.
    if (!recipe_ || !(box_.width() > 0))
        return;
    const cg::Rect plate = IconPlacement::plate({0, 0, box_.width(), box_.height()}, scale_, recipe_->state().release);
    setScale(layer_, scale_);
    const double margin = recipe_->margin();
    // The backdrop grows by the margin on each side, and the shape is inset by the same amount to
    // land on the plate again. A 50-point plate with margin 16 gives an 82-point backdrop with the
    // shape at (16, 16), 50 points wide.
    backdrop_->setFrame(plate.insetBy(-margin, -margin));
    shape_->setFrame(backdrop_->bounds().insetBy(margin, margin));
    const cg::Rect local{0, 0, plate.width(), plate.height()};
    source_->setFrame(local);
    element_->setFrame(local);
    // The radius follows the plate's width: 50 points give 13.
    element_->setCornerRadius(plate.width() * 0.26);
    if (tint_) {
        // The tint layer is a sibling of the backdrop, so it takes the plate's own frame without
        // the margin.
        tint_->layer->setFrame(plate);
        tint_->portal->setFrame(local);
    }
}

std::shared_ptr<IconGlass> IconGlass::icon(const ns::URL& application, cg::Float points, cg::Float scale,
                                           std::shared_ptr<const cg::ColorSpace> space)
{
    dispatch::assertMain();
    const double side = std::round(points * scale);
    // Checked before the cast, because converting a NaN, an infinity or a value too large for long
    // is undefined. The shift binds tighter than the comparison, so the limit is 65536 pixels; 64
    // points at scale 2 give 128.
    if (!std::isfinite(side) || side <= 0 || side > 1 << 16)
        return nullptr;
    const long pixels = static_cast<long>(side);

    const auto style = IconArt::currentStyle();
    const auto look = IconArt::glassLook(style);
    if (!look)
        return nullptr;
    // The background mask: a tinted light icon is drawn as its tinted background variant.
    const auto image = IconArt::render(IconArt::icon(application), points, scale, style, true);
    if (!image || image->width() < 1 || image->width() != image->height())
        return nullptr;
    if (!space)
        space = cg::ColorSpace::sRGB();
    const auto picture = IconBitmap::mask(*image, look->blend(), space, alonePools(), pixels);
    if (!picture)
        return nullptr;

    // Made after the picture, so an icon that can't be drawn costs no layers.
    auto glass = make(std::nullopt);
    if (!glass)
        return nullptr;
    // make() chose the blend from the system release alone; the look can differ, as a dark tinted
    // one on the newer release needs screen.
    glass->setBlend(look->blend());
    glass->apply(look->recipe(IconGlassEnvironment::read(), scale));
    glass->showMask(ns::Any::of(picture), false);
    glass->place({0, 0, points, points}, scale);
    return glass;
}

} // namespace corvane
