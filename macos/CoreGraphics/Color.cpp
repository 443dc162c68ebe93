// Colours as components in a space.

#include "CoreGraphics/Color.h"

#include <algorithm>

namespace cg {

Color::Color(std::shared_ptr<const ColorSpace> space, std::vector<double> components)
    : space_(std::move(space)), components_(std::move(components)) {}

std::shared_ptr<const Color> Color::make(std::shared_ptr<const ColorSpace> space, std::vector<double> components) {
    // An sRGB colour needs 3 + 1 = 4 values and a grey one 1 + 1 = 2. Passing this test also
    // guarantees that back() below has an element to read.
    if (!space || space->numberOfComponents() == 0 || components.size() != space->numberOfComponents() + 1) return nullptr;
    // Only alpha is clamped. Colour components stay as given, so an extended space can hold values
    // outside 0...1.
    components.back() = std::clamp(components.back(), 0.0, 1.0);
    return std::make_shared<const Color>(std::move(space), std::move(components));
}

std::shared_ptr<const Color> Color::srgb(double r, double g, double b, double a) {
    return make(ColorSpace::sRGB(), {r, g, b, a});
}
std::shared_ptr<const Color> Color::genericRGB(double r, double g, double b, double a) {
    return make(ColorSpace::named(colorspacename::genericRGB), {r, g, b, a});
}
std::shared_ptr<const Color> Color::gray(double white, double a) {
    return make(ColorSpace::named(colorspacename::genericGrayGamma2_2), {white, a});
}
// Never destroyed, like the colour spaces: queue threads may still draw with them during exit.
std::shared_ptr<const Color> Color::black() { static const auto& c = *new std::shared_ptr<const Color>(gray(0, 1)); return c; }
std::shared_ptr<const Color> Color::white() { static const auto& c = *new std::shared_ptr<const Color>(gray(1, 1)); return c; }
std::shared_ptr<const Color> Color::clear() { static const auto& c = *new std::shared_ptr<const Color>(gray(0, 0)); return c; }

// Goes back through make, so an alpha of 1.5 is stored as 1.
std::shared_ptr<const Color> Color::copyWithAlpha(double alpha) const {
    std::vector<double> c = components_;
    c.back() = alpha;
    return make(space_, std::move(c));
}

// The rendering intent has no effect on the result.
std::shared_ptr<const Color> Color::converted(std::shared_ptr<const ColorSpace> to, ColorRenderingIntent) const {
    if (!to || to->numberOfComponents() == 0) return nullptr;
    // Alpha is left out because it has no transfer curve, and convert rejects a count that differs
    // from the space's own. It is appended unchanged afterwards.
    std::vector<double> c = ColorSpace::convert(*space_, std::span(components_).first(components_.size() - 1), *to);
    if (c.empty()) return nullptr;
    c.push_back(alpha());
    return make(std::move(to), std::move(c));
}

std::vector<double> Color::srgbComponents() const {
    auto c = converted(ColorSpace::sRGB());
    // If the conversion fails, the colour reads as black with its own alpha, so callers get four
    // values either way.
    return c ? c->components() : std::vector<double>{0, 0, 0, alpha()};
}

} // namespace cg
