#pragma once
// The miniature Dock's glass floor: a backdrop that filters what lies behind the floor, shaped
// by a signed-distance-field layer, a content layer for the Dock's tiles, and a rim lit by a
// key-and-fill highlight and tinted by a colour matrix, all private Core Animation pieces reached
// by name. Built once; a DockFloorRecipe is applied on every layout. Main thread only.

#include "CoreGraphics/Point.h"
#include "CoreGraphics/Size.h"
#include "Miniature/DockFloorRecipe.h"
#include "QuartzCore/Layer.h"

#include <array>
#include <memory>

namespace objc { class Object; }

namespace corvane {

class DockFloorGlass final {
public:
    // Null when any private layer class, effect class or either filter is missing.
    static std::shared_ptr<DockFloorGlass> make();

    // No implicit action for any property the stack changes; made once.
    static const ca::Actions& quietActions();
    // The actions table, anchor point (0, 0) and position (0, 0) for a layer and every layer below.
    static void quiet(const std::shared_ptr<ca::Layer>& layer);
    // The contents scale and bounds of a layer and every layer below.
    static void resize(const std::shared_ptr<ca::Layer>& layer, cg::Float scale, const cg::Rect& bounds);

    // A floor of `size` at `position`, with a corner radius (held to half the shorter side) and
    // a contents scale. Both filters are made anew each time.
    void apply(const DockFloorRecipe& recipe, cg::Point position, cg::Size size, cg::Float corner, cg::Float scale);

    const std::shared_ptr<ca::Layer>& layer() const { return layer_; }
    const std::shared_ptr<ca::Layer>& content() const { return content_; }
    const std::shared_ptr<ca::Layer>& backdrop() const { return backdrop_; }
    const std::shared_ptr<ca::Layer>& shape() const { return shape_; }
    const std::shared_ptr<ca::Layer>& rim() const { return rim_; }
    const std::array<std::shared_ptr<ca::Layer>, 2>& elements() const { return elements_; }
    const std::shared_ptr<objc::Object>& output() const { return output_; }
    const std::shared_ptr<objc::Object>& keyFill() const { return keyFill_; }

    DockFloorGlass(std::shared_ptr<ca::Layer> backdrop, std::shared_ptr<ca::Layer> shape, std::shared_ptr<ca::Layer> rim,
                   std::array<std::shared_ptr<ca::Layer>, 2> elements, std::shared_ptr<objc::Object> output,
                   std::shared_ptr<objc::Object> keyFill);
    DockFloorGlass(const DockFloorGlass&) = delete;
    DockFloorGlass& operator=(const DockFloorGlass&) = delete;

private:
    std::shared_ptr<ca::Layer> layer_;
    std::shared_ptr<ca::Layer> content_;
    std::shared_ptr<ca::Layer> backdrop_;
    std::shared_ptr<ca::Layer> shape_;
    std::shared_ptr<ca::Layer> rim_;
    std::array<std::shared_ptr<ca::Layer>, 2> elements_;
    std::shared_ptr<objc::Object> output_;
    std::shared_ptr<objc::Object> keyFill_;
};

} // namespace corvane
