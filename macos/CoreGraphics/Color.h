#pragma once
// A colour: components in a colour space, alpha last (CGColor). Immutable.

#include "CoreGraphics/ColorSpace.h"

#include <memory>
#include <vector>

namespace cg {

enum class ColorRenderingIntent { defaultIntent, absoluteColorimetric, relativeColorimetric, perceptual, saturation };

class Color final {
public:
    // `components` includes alpha; null when the count does not match the space + 1.
    static std::shared_ptr<const Color> make(std::shared_ptr<const ColorSpace> space, std::vector<double> components);
    static std::shared_ptr<const Color> srgb(double r, double g, double b, double a = 1);
    static std::shared_ptr<const Color> genericRGB(double r, double g, double b, double a = 1);
    static std::shared_ptr<const Color> gray(double white, double a = 1);  // generic grey gamma 2.2
    static std::shared_ptr<const Color> black();
    static std::shared_ptr<const Color> white();
    static std::shared_ptr<const Color> clear();

    const std::shared_ptr<const ColorSpace>& colorSpace() const { return space_; }
    const std::vector<double>& components() const { return components_; }
    std::size_t numberOfComponents() const { return components_.size(); }
    double alpha() const { return components_.back(); }

    std::shared_ptr<const Color> copyWithAlpha(double alpha) const;
    // Null when the space cannot be converted to (pattern and the like; every space here can).
    std::shared_ptr<const Color> converted(std::shared_ptr<const ColorSpace> to,
                                           ColorRenderingIntent intent = ColorRenderingIntent::defaultIntent) const;
    // Red, green, blue, alpha in sRGB (clamped to 0...1).
    std::vector<double> srgbComponents() const;

    friend bool operator==(const Color& a, const Color& b) {
        return *a.space_ == *b.space_ && a.components_ == b.components_;
    }

    Color(std::shared_ptr<const ColorSpace> space, std::vector<double> components);

private:
    std::shared_ptr<const ColorSpace> space_;
    std::vector<double> components_;
};

} // namespace cg
