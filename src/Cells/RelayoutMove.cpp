/*
 * Builds backdrop glass layers from a tone's numbers and, separately, slides views to new frames.
 * glassLayer makes the layer and hangs the list from glassFilters on it. Its string from glassName
 * serves as both layer name and backdrop group, so a holder of the layer can later compare names
 * to learn which tone and form it was built for. Private classes and filters are made by name and
 * may come back null, so each is tested before use. Moving shares nothing with the glass: it sets
 * the frame at once and lays a position animation over the change.
 */
#include "Cells/RelayoutMove.h"

#include "Cells/LaunchpadCell.h"
#include "Platform/DisplayOptions.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>

namespace corvane {

const GlassTone& GlassTone::folderLight()
{
    // Built on the first call and then shared by reference. After the curve come amount 0.5,
    // saturation 1.8 and brightness 0.12, in field order.
    static const GlassTone tone{"folderLight", {0.3, 0.5, 1.0, 0.77}, 0.5, 1.8, 0.12};
    return tone;
}

const GlassTone& GlassTone::folderDark()
{
    static const GlassTone tone{"folderDark", {0.29, -0.2, 0.375, 0.65}, 0.5, 1.6, -0.02};
    return tone;
}

namespace {

bool has(const std::vector<std::string>& keys, const char* key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Null when the filter type can't be made; callers test the result so that no null enters a filter
// list.
std::shared_ptr<objc::Object> amountFilter(const char* type, double amount)
{
    auto filter = PrivateCA::makeFilter(type);
    if (filter)
        PrivateCA::setFilterInput(filter, "inputAmount", ns::Any(amount));
    return filter;
}

} // namespace

std::string RelayoutMove::glassName(const GlassTone& tone, bool flat, const std::string& group)
{
    // Group "Selection" with the folderLight tone in flat form gives
    // "corvane.Selection.folderLight.flat".
    return "corvane." + group + "." + tone.name + (flat ? ".flat" : "");
}

std::vector<std::shared_ptr<objc::Object>> RelayoutMove::glassFilters(const std::vector<double>& curve, bool flat,
                                                                      double amount, double saturation,
                                                                      double brightness)
{
    std::vector<std::shared_ptr<objc::Object>> filters;
    if (auto map = PrivateCA::makeFilter("luminanceCurveMap")) {
        const auto keys = PrivateCA::inputKeys(map);
        // Both inputs must exist before either is set. A map lacking one is dropped here, and the
        // filters below are still added.
        if (has(keys, "inputValues") && has(keys, "inputAmount")) {
            PrivateCA::setFilterInput(map, "inputValues", ns::Any::of(curve));
            PrivateCA::setFilterInput(map, "inputAmount", ns::Any(amount));
            filters.push_back(std::move(map));
        }
    }
    if (auto f = amountFilter("colorSaturate", saturation))
        filters.push_back(std::move(f));
    if (auto f = amountFilter("colorBrightness", brightness))
        filters.push_back(std::move(f));
    if (flat) {
        // Filters run in list order, so the average goes to the front: curve, saturation and
        // brightness then tone a single averaged colour. The blur of the other form goes to the
        // end and softens the toned result.
        if (auto average = PrivateCA::makeFilter("averageColor"))
            filters.insert(filters.begin(), std::move(average));
    } else if (auto blur = PrivateCA::makeFilter(PrivateCA::gaussianBlurFilter)) {
        const auto keys = PrivateCA::inputKeys(blur);
        PrivateCA::setFilterInput(blur, "inputRadius", ns::Any(29.5));
        if (has(keys, "inputNormalizeEdges"))
            PrivateCA::setFilterInput(blur, "inputNormalizeEdges", ns::Any(true));
        if (has(keys, "inputDither"))
            PrivateCA::setFilterInput(blur, "inputDither", ns::Any(true));
        filters.push_back(std::move(blur));
    }
    return filters;
}

std::shared_ptr<ca::Layer> RelayoutMove::glassLayer(const GlassTone& tone, bool flat, const std::string& group)
{
    auto layer = PrivateCA::makeLayer(PrivateCA::backdropLayerClass);
    if (!layer)
        return nullptr;
    const std::string name = glassName(tone, flat, group);
    layer->setActions(LaunchpadCell::noActions());
    layer->setName(name);
    layer->setMasksToBounds(true);
    layer->setCornerCurve("continuous");
    layer->setAllowsGroupOpacity(false);
    PrivateCA::set(*layer, "windowServerAware", ns::Any(true));
    PrivateCA::set(*layer, "allowsInPlaceFiltering", ns::Any(false));
    PrivateCA::set(*layer, "groupName", ns::Any(name));
    PrivateCA::set(*layer, "tracksLuma", ns::Any(false));
    // The flat form samples at 1/32 of full size, the blurred one at 1/8.
    PrivateCA::set(*layer, "scale", ns::Any(flat ? 0.03125 : 0.125));
    PrivateCA::set(*layer, "enabled", ns::Any(false));
    layer->setFilters(glassFilters(tone.curve, flat, tone.curveAmount, tone.saturation, tone.brightness));
    return layer;
}

std::vector<std::shared_ptr<ns::View>>
RelayoutMove::move(const std::vector<std::pair<std::shared_ptr<ns::View>, cg::Rect>>& moves, bool animated)
{
    std::vector<std::shared_ptr<ns::View>> moved;
    if (!animated || DisplayOptions::currentReduceMotion()) {
        for (const auto& [view, target] : moves) {
            // A slide still running from an earlier call would go on covering the new position, so
            // it is taken off before the frame is set.
            if (const auto layer = view->layer())
                layer->removeAnimation(key);
            view->setFrame(target);
        }
        return moved;
    }
    for (const auto& [view, target] : moves) {
        // A view whose model frame is already the target is left alone: a slide on its way there
        // plays on, and the view isn't in the result.
        if (view->frame() == target)
            continue;
        const auto layer = view->layer();
        std::optional<cg::Point> from;
        // Read before setFrame. For a view caught in mid-slide the presentation copy gives the
        // place on screen, where the model already holds the old target.
        if (layer)
            from = (layer->presentation() ? layer->presentation() : layer)->position();
        // Lasts to the end of this pass, so setting the frame starts no implicit animation beside
        // the explicit slide.
        ca::ActionsOff off;
        view->setFrame(target);
        // The model moves at once; the animation plays from where the view is seen.
        if (layer && from && *from != layer->position()) {
            // A view seen at x 40 whose layer now sits at x 100 slides from 40 to 100 in 0.3
            // seconds. Adding under the same key replaces a running slide, and a change that
            // leaves the position as seen gets none.
            auto slide = ca::BasicAnimation::make("position");
            slide->setFromValue(ns::Any::of(*from));
            slide->setToValue(ns::Any::of(layer->position()));
            slide->setDuration(0.3);
            slide->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
            slide->setFillMode(ca::FillMode::backwards);
            layer->add(slide, key);
            moved.push_back(view);
        }
    }
    return moved;
}

} // namespace corvane
