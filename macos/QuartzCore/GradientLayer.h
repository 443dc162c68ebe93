#pragma once
// A layer that fills its bounds with a colour gradient (CAGradientLayer). Start and end points
// are in unit coordinates of the bounds ((0, 0) the bottom-left corner, y up, as the layer's
// own space); "axial" runs along the line between them, "radial" spreads from the start point
// to an ellipse through the end point, "conic" sweeps around the start point.

#include "QuartzCore/Layer.h"

namespace ca {

class GradientLayer final : public Layer {
public:
    static std::shared_ptr<GradientLayer> make();

    const std::vector<ColorRef>& colors() const { return colors_; }
    void setColors(std::vector<ColorRef> colors);
    // Empty: evenly spread.
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> locations);
    cg::Point startPoint() const { return startPoint_; }
    void setStartPoint(cg::Point p);
    cg::Point endPoint() const { return endPoint_; }
    void setEndPoint(cg::Point p);
    // "axial", "radial" or "conic".
    const std::string& type() const { return type_; }
    void setType(std::string type);

    GradientLayer();
    GradientLayer(const GradientLayer& other);

protected:
    std::shared_ptr<Layer> clone() const override;

private:
    std::vector<ColorRef> colors_;
    std::vector<double> locations_;
    cg::Point startPoint_{0.5, 0};
    cg::Point endPoint_{0.5, 1};
    std::string type_ = "axial";
};

} // namespace ca
