#pragma once
// A colour gradient: colours at locations 0...1 in one colour space (CGGradient).

#include "CoreGraphics/Color.h"

#include <memory>
#include <vector>

namespace cg {

enum GradientDrawingOptions : unsigned {
    drawsBeforeStartLocation = 1,
    drawsAfterEndLocation = 2,
};

class Gradient final {
public:
    // Colours are converted to the space; empty locations spread the colours evenly. Null
    // for no colours or a count mismatch.
    static std::shared_ptr<const Gradient> make(std::shared_ptr<const ColorSpace> space,
                                                const std::vector<std::shared_ptr<const Color>>& colors,
                                                std::vector<double> locations = {});
    // Components: numberOfComponents + 1 per stop.
    static std::shared_ptr<const Gradient> make(std::shared_ptr<const ColorSpace> space,
                                                const std::vector<double>& components, std::vector<double> locations);

    struct Stop {
        double location;
        std::shared_ptr<const Color> color;
    };
    const std::shared_ptr<const ColorSpace>& colorSpace() const { return space_; }
    const std::vector<Stop>& stops() const { return stops_; }

    Gradient(std::shared_ptr<const ColorSpace> space, std::vector<Stop> stops);

private:
    std::shared_ptr<const ColorSpace> space_;
    std::vector<Stop> stops_;
};

} // namespace cg
