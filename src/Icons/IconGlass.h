#pragma once
// The live glass over one application icon: a backdrop capturing what lies behind it, a
// signed-distance-field shape with its element and output effect, an optional tint layer shown
// through a portal, and a plain layer with the icon's glass mask picture, all private Core
// Animation pieces reached by name, on which a glass recipe is applied. Grid cells keep one
// each; the application icon view makes a stand-alone one. Main thread only.

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/Any.h"
#include "Foundation/URL.h"
#include "Icons/IconGlassBlend.h"
#include "Icons/IconGlassRecipe.h"
#include "QuartzCore/Layer.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane {

class IconGlass final {
public:
    // Null when any private class or filter the tree needs is missing; the caller then shows the
    // same picture without glass.
    static std::shared_ptr<IconGlass> make(std::optional<std::string> group);
    // Set as the actions of every layer of the tree: the properties it changes never animate.
    static const ca::Actions& noActions();

    // A complete stand-alone glass for the application's icon at that size and scale in the
    // current icon style, or null (no glass look, no icon-services picture, no private pieces).
    static std::shared_ptr<IconGlass> icon(const ns::URL& application, cg::Float points, cg::Float scale,
                                           std::shared_ptr<const cg::ColorSpace> space);

    // Does nothing for a recipe equal to the one applied last, so callers may apply on every update.
    void apply(const IconGlassRecipe& recipe);
    void setBlend(IconGlassBlend blend);
    // A cg::Image (or anything a layer shows), or empty to clear; `drawnDown` when the picture
    // was drawn larger than it is shown.
    void showMask(ns::Any contents, bool drawnDown);
    // The icon box in the caller's coordinates and the backing scale.
    void place(const cg::Rect& box, cg::Float scale);
    void regroup(const std::optional<std::string>& name);

    // 8 with the tint layer and its portal, else 6.
    int layerCount() const { return tint_ ? 8 : 6; }

    const std::shared_ptr<ca::Layer>& layer() const { return layer_; }
    const std::shared_ptr<ca::Layer>& mask() const { return mask_; }
    const std::optional<IconGlassRecipe>& recipe() const { return recipe_; }
    IconGlassBlend blend() const { return blend_; }

    IconGlass() = default;
    IconGlass(const IconGlass&) = delete;
    IconGlass& operator=(const IconGlass&) = delete;

private:
    struct Tint {
        std::shared_ptr<ca::Layer> layer;
        std::shared_ptr<ca::Layer> portal;
    };

    bool makeTint();
    void setTintFilter(const IconGlassRecipe::TintMatrix& matrix);
    void layout();

    std::shared_ptr<ca::Layer> layer_;
    std::shared_ptr<ca::Layer> mask_;
    std::optional<IconGlassRecipe> recipe_;
    IconGlassBlend blend_ = IconGlassBlend::screen;
    std::shared_ptr<ca::Layer> backdrop_;
    std::shared_ptr<ca::Layer> shape_;
    std::shared_ptr<ca::Layer> source_;
    std::shared_ptr<ca::Layer> element_;
    std::shared_ptr<objc::Object> output_;
    std::optional<Tint> tint_;
    cg::Rect box_;
    cg::Float scale_ = 1;
};

} // namespace corvane
