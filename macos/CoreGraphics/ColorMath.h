#pragma once
// Internal: transfer curves, primaries matrices, half floats and a fast per-pixel converter
// between two colour spaces. Not part of the framework's interface.

#include "CoreGraphics/ColorSpace.h"

#include <array>
#include <cstdint>

namespace cg::detail {

using Mat3 = std::array<double, 9>;

double decode(ColorSpace::Curve curve, double v);  // encoded -> linear, mirrored below 0
double encode(ColorSpace::Curve curve, double v);  // linear -> encoded
Mat3 rgbToXYZ(ColorSpace::Primaries p);
Mat3 invert(const Mat3& m);
Mat3 multiply(const Mat3& a, const Mat3& b);

float halfToFloat(std::uint16_t h);
std::uint16_t floatToHalf(float f);  // round to nearest even, infinities and NaN kept

// Converts unpremultiplied colour triples (grey as r = g = b) from one space to another.
class Converter {
public:
    Converter(const ColorSpace& from, const ColorSpace& to);
    bool identity() const { return identity_; }
    // rgb in place: grey sources read rgb[0]; grey targets write the grey to all three.
    void apply(float rgb[3]) const;

private:
    bool identity_ = true;
    bool fromGray_ = false, toGray_ = false, clamp_ = true;
    ColorSpace::Curve fromCurve_{}, toCurve_{};
    Mat3 m_{};  // linear from -> linear to (for grey targets: row 1 of XYZ)
};

} // namespace cg::detail
