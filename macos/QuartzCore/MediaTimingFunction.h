#pragma once
// A pacing curve: a cubic Bézier from (0, 0) to (1, 1) through two control points, solved for y
// at a given x. The named curves carry the platform's control points.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "CoreGraphics/Point.h"

namespace ca {

class MediaTimingFunction final {
public:
    // Names: "linear", "easeIn", "easeOut", "easeInEaseOut", "default".
    static std::shared_ptr<MediaTimingFunction> make(const std::string& name);
    static std::shared_ptr<MediaTimingFunction> make(double c1x, double c1y, double c2x, double c2y);
    static std::shared_ptr<MediaTimingFunction> linear();
    static std::shared_ptr<MediaTimingFunction> easeIn();
    static std::shared_ptr<MediaTimingFunction> easeOut();
    static std::shared_ptr<MediaTimingFunction> easeInEaseOut();
    static std::shared_ptr<MediaTimingFunction> defaultCurve();

    // Index 0 is (0, 0) and 3 is (1, 1), as getControlPointAtIndex: answers.
    cg::Point controlPoint(int index) const;
    // The curve's y at x (clamped to 0...1).
    double evaluate(double x) const;
    // Empty for a curve made from control points.
    const std::string& name() const { return name_; }

    bool operator==(const MediaTimingFunction& other) const { return points_ == other.points_; }

    MediaTimingFunction(std::string name, double c1x, double c1y, double c2x, double c2y);

private:
    std::string name_;
    std::array<double, 4> points_;
};

} // namespace ca
