#pragma once
// A coloured symbol tile as a value: the symbol (a system one, or one from a bundle), its size
// as a fraction of the tile's side, its weight and the base colour, with an optional top colour
// for the plate's shading (the base lightened by 16 percent when absent).
//
// Renames: the initialiser from a hex value is makeHex (integer colours would make the two
// initialisers ambiguous).

#include "CoreGraphics/Point.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ns {
class Bundle;
class Image;
} // namespace ns

namespace corvane {

struct SettingsTile {
    using RGB = std::array<cg::Float, 3>;

    std::string symbol;
    cg::Float symbolScale = 0.6;
    double weight = 0.3;  // semibold
    // Compared as an object; null for a system symbol.
    std::shared_ptr<const ns::Bundle> bundle;
    cg::Float red = 0, green = 0, blue = 0;
    std::optional<std::uint32_t> top;

    // Base colour from components, semibold, no top colour.
    static SettingsTile make(std::string symbol, std::shared_ptr<const ns::Bundle> bundle, cg::Float red, cg::Float green,
                             cg::Float blue, cg::Float scale);
    // Base colour from a 24-bit 0xRRGGBB value, with the top colour given the same way.
    static SettingsTile makeHex(std::string symbol, std::shared_ptr<const ns::Bundle> bundle, std::uint32_t top,
                             std::uint32_t hex, cg::Float scale, double weight);

    static RGB components(std::uint32_t hex);
    struct Colors {
        RGB top, base;
    };
    Colors colors() const;
    // The symbol as a white monochrome symbol image of (pointSize × symbolScale) points.
    std::shared_ptr<ns::Image> symbolImage(cg::Float pointSize) const;

    friend bool operator==(const SettingsTile&, const SettingsTile&) = default;
};

struct SettingsTileHash {
    std::size_t operator()(const SettingsTile& t) const;
};

} // namespace corvane
