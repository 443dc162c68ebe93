#pragma once
// The live glass of a folder plate or a larger card: a backdrop with a signed-distance-field
// body and its output effect, and a lit rim with a key-fill highlight and a colour matrix, all
// private Core Animation pieces reached by name. Its numbers come from a PlateGlassRecipe that
// is recomputed at every placing. Main thread only.

#include "CoreGraphics/Rect.h"
#include "Folders/PlateGlassRecipe.h"
#include "Platform/GlassRelease.h"
#include "QuartzCore/Layer.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class PlateGlass final {
public:
    // Null when any private layer class, effect or filter it needs is missing; the owner then
    // draws the plate without glass.
    static std::shared_ptr<PlateGlass> make(std::optional<std::string> group, PlateGlassRecipe::Kind kind, bool dark,
                                            GlassRelease release);
    // Set as the actions of every layer of the tree: the properties it changes never animate.
    static const ca::Actions& noActions();

    // The root; the owner adds it to its own layers.
    const std::shared_ptr<ca::Layer>& layer() const { return layer_; }
    // Plate or card, fixed at making.
    PlateGlassRecipe::Kind recipe() const { return kind_; }
    GlassRelease release() const { return release_; }
    bool isDark() const { return isDark_; }

    // The plate rectangle in the owner's coordinates, the elements' corner radius and the
    // backing scale; recomputes the recipe and sets the lights when they changed.
    void place(const cg::Rect& rect, double cornerRadius, double scale);
    // Sets the backdrop's group name, or clears it.
    void regroup(const std::optional<std::string>& name);
    // The rim matrix is set again only when darkness changes it.
    void setDark(bool dark);

    // The backdrop and the rim, in that order: what a spring-load blink holds hidden.
    std::vector<std::shared_ptr<ca::Layer>> glowLayers() const
    {
        std::vector<std::shared_ptr<ca::Layer>> layers;
        for (const auto& layer : {backdrop_, rim_})
            if (layer)
                layers.push_back(layer);
        return layers;
    }

    PlateGlass() = default;
    PlateGlass(const PlateGlass&) = delete;
    PlateGlass& operator=(const PlateGlass&) = delete;

private:
    struct Placed {
        double height;
        double hairline;
    };

    void applyRecipe();
    void setLights(double height);
    void setRimMatrix();

    std::shared_ptr<ca::Layer> layer_;
    PlateGlassRecipe::Kind kind_ = PlateGlassRecipe::Kind::plate;
    GlassRelease release_ = GlassRelease::macOS26;
    bool isDark_ = false;
    std::shared_ptr<ca::Layer> backdrop_;
    std::shared_ptr<ca::Layer> shape_;
    std::shared_ptr<ca::Layer> rim_;
    std::array<std::shared_ptr<ca::Layer>, 2> elements_;
    std::shared_ptr<objc::Object> output_;
    std::shared_ptr<objc::Object> keyFill_;
    PlateGlassRecipe::Inputs lights_;
    std::optional<Placed> placed_;
    std::vector<std::shared_ptr<ca::Layer>> own_;
};

} // namespace corvane
