#pragma once
// A named colour space. Spaces compare by name (CFEqual); RGB and grey spaces carry real
// primaries and transfer curves so that drawing between two of them converts the values.

#include "Foundation/Value.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cg {

enum class ColorSpaceModel { unknown = -1, monochrome = 0, rgb = 1, cmyk = 2, lab = 3, deviceN = 4, indexed = 5, pattern = 6, xyz = 7 };

namespace colorspacename {
inline constexpr std::string_view sRGB = "kCGColorSpaceSRGB";
inline constexpr std::string_view displayP3 = "kCGColorSpaceDisplayP3";
inline constexpr std::string_view extendedDisplayP3 = "kCGColorSpaceExtendedDisplayP3";
inline constexpr std::string_view extendedSRGB = "kCGColorSpaceExtendedSRGB";
inline constexpr std::string_view extendedLinearSRGB = "kCGColorSpaceExtendedLinearSRGB";
inline constexpr std::string_view linearSRGB = "kCGColorSpaceLinearSRGB";
inline constexpr std::string_view genericRGBLinear = "kCGColorSpaceGenericRGBLinear";
inline constexpr std::string_view genericRGB = "kCGColorSpaceGenericRGB";  // gamma 1.8 primaries of the old generic profile
inline constexpr std::string_view genericGrayGamma2_2 = "kCGColorSpaceGenericGrayGamma2_2";
inline constexpr std::string_view extendedGray = "kCGColorSpaceExtendedGray";
inline constexpr std::string_view linearGray = "kCGColorSpaceLinearGray";
inline constexpr std::string_view genericCMYK = "kCGColorSpaceGenericCMYK";
// The device spaces have these names here (they have none on the platform).
inline constexpr std::string_view deviceRGB = "kCGColorSpaceDeviceRGB";
inline constexpr std::string_view deviceGray = "kCGColorSpaceDeviceGray";
inline constexpr std::string_view deviceCMYK = "kCGColorSpaceDeviceCMYK";
} // namespace colorspacename

class ColorSpace final {
public:
    // Null for a name this system does not know.
    static std::shared_ptr<const ColorSpace> named(std::string_view name);
    static std::shared_ptr<const ColorSpace> sRGB();
    static std::shared_ptr<const ColorSpace> deviceRGB();
    static std::shared_ptr<const ColorSpace> deviceGray();
    static std::shared_ptr<const ColorSpace> deviceCMYK();

    const std::string& name() const { return name_; }
    ColorSpaceModel model() const { return model_; }
    std::size_t numberOfComponents() const;
    bool isRGB() const { return model_ == ColorSpaceModel::rgb; }
    // Extended-range spaces keep values outside 0...1 (drawing into them does not clamp).
    bool isExtended() const { return extended_; }
    bool isWideGamutRGB() const;
    bool isLinear() const { return linear_; }

    // The space's property-list form: its name as a string. The device spaces have none.
    std::optional<ns::Value> copyPropertyList() const;
    static std::shared_ptr<const ColorSpace> make(const ns::Value& propertyList);

    // Converts colour components (without alpha) from one space to another through linear
    // XYZ (D65, no chromatic adaptation needed between these spaces). Grey goes through
    // luminance; CMYK converts naively (1-c)(1-k). Values are clamped to 0...1 unless `to` is
    // extended. Empty when the component count does not match `from`.
    static std::vector<double> convert(const ColorSpace& from, std::span<const double> components,
                                       const ColorSpace& to);
    // True when converting between the two changes nothing (same primaries and curve).
    static bool sameEncoding(const ColorSpace& a, const ColorSpace& b);

    friend bool operator==(const ColorSpace& a, const ColorSpace& b) { return a.name_ == b.name_; }

    // Internal description used by the converter; public only so the table can be built.
    enum class Primaries { none, srgb, displayP3, genericRGB };
    enum class Curve { linear, srgb, gamma18, gamma22 };
    ColorSpace(std::string name, ColorSpaceModel model, Primaries primaries, Curve curve, bool extended);
    Primaries primaries() const { return primaries_; }
    Curve curve() const { return curve_; }

private:
    std::string name_;
    ColorSpaceModel model_;
    Primaries primaries_;
    Curve curve_;
    bool extended_;
    bool linear_;
};

// CFEqual on two optional spaces: both null, or both present with the same name.
bool equal(const std::shared_ptr<const ColorSpace>& a, const std::shared_ptr<const ColorSpace>& b);

} // namespace cg
