// Gradients: colour stops in one space.

#include "CoreGraphics/Gradient.h"

namespace cg {

// Turns colours and locations into stops held in one colour space. The overload for flat
// components cuts them into colours and hands these to the other, which converts and places them.
// One bad colour makes the whole gradient null.
Gradient::Gradient(std::shared_ptr<const ColorSpace> space, std::vector<Stop> stops)
    : space_(std::move(space)), stops_(std::move(stops)) {}

std::shared_ptr<const Gradient> Gradient::make(std::shared_ptr<const ColorSpace> space,
                                               const std::vector<std::shared_ptr<const Color>>& colors,
                                               std::vector<double> locations) {
    if (!space || colors.empty() || (!locations.empty() && locations.size() != colors.size())) return nullptr;
    std::vector<Stop> stops;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (!colors[i]) return nullptr;
        auto c = colors[i]->converted(space);
        if (!c) return nullptr;
        // Without locations the stops are spread evenly, three at 0, 0.5 and 1. A lone colour sits
        // at 0, which avoids dividing by zero. Given locations are kept in their order, unsorted
        // and unclamped.
        const double at = !locations.empty() ? locations[i] : colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1);
        stops.push_back({at, std::move(c)});
    }
    return std::make_shared<const Gradient>(std::move(space), std::move(stops));
}

std::shared_ptr<const Gradient> Gradient::make(std::shared_ptr<const ColorSpace> space, const std::vector<double>& components,
                                               std::vector<double> locations) {
    if (!space) return nullptr;
    // The extra component is alpha, so an RGB space takes four numbers a colour.
    const std::size_t n = space->numberOfComponents() + 1;
    if (n < 2 || components.empty() || components.size() % n != 0) return nullptr;
    std::vector<std::shared_ptr<const Color>> colors;
    // A colour that comes back null is caught by the other overload.
    for (std::size_t i = 0; i < components.size(); i += n)
        colors.push_back(Color::make(space, std::vector<double>(components.begin() + long(i), components.begin() + long(i + n))));
    return make(space, colors, std::move(locations));
}

} // namespace cg
