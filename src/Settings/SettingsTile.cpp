/*
 * Fills in tile values and derives from them what drawing needs: the plate's two colours, a white
 * symbol image and a hash. makeHex splits its base colour with components and goes through make,
 * then replaces the semibold weight and adds the top colour. The hash lets a tile be part of a
 * cache key, so it has to stay in step with the fields that equality compares.
 */
#include "Settings/SettingsTile.h"

#include "AppKit/Color.h"
#include "AppKit/Image.h"
#include "CoreText/Font.h"

#include <functional>

namespace corvane {

SettingsTile SettingsTile::make(std::string symbol, std::shared_ptr<const ns::Bundle> bundle, cg::Float red,
                                cg::Float green, cg::Float blue, cg::Float scale) {
    SettingsTile t;
    t.symbol = std::move(symbol);
    t.bundle = std::move(bundle);
    t.red = red, t.green = green, t.blue = blue;
    t.symbolScale = scale;
    t.weight = ct::fontweight::semibold;
    return t;
}

SettingsTile SettingsTile::makeHex(std::string symbol, std::shared_ptr<const ns::Bundle> bundle, std::uint32_t top,
                                std::uint32_t hex, cg::Float scale, double weight) {
    const RGB base = components(hex);
    SettingsTile t = make(std::move(symbol), std::move(bundle), base[0], base[1], base[2], scale);
    t.top = top;
    t.weight = weight;
    return t;
}

SettingsTile::RGB SettingsTile::components(std::uint32_t hex) {
    // 0xFF8000 gives 1, 128 / 255 (about 0.502) and 0; bits above the lowest 24 are dropped.
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0};
}

SettingsTile::Colors SettingsTile::colors() const {
    const RGB base{red, green, blue};
    if (top) return {components(*top), base};
    RGB lighter;
    // Moves each component 16 percent of its way to 1, so a value in 0...1 stays there: 0.5
    // becomes 0.58 and 1 stays 1.
    for (std::size_t i = 0; i < 3; ++i) lighter[i] = base[i] + (1 - base[i]) * 0.16;
    return {lighter, base};
}

std::shared_ptr<ns::Image> SettingsTile::symbolImage(cg::Float pointSize) const {
    auto image = bundle ? ns::Image::symbol(symbol, 0) : ns::Image::systemSymbol(symbol);
    if (!image) return nullptr;
    const auto config = ns::SymbolConfiguration::make(pointSize * symbolScale, weight)
                            .applying(ns::SymbolConfiguration::palette({ns::Color::whiteColor()}))
                            .applying(ns::SymbolConfiguration::preferringMonochrome());
    return image->withSymbolConfiguration(config);
}

std::size_t SettingsTileHash::operator()(const SettingsTile& t) const {
    std::size_t h = std::hash<std::string>{}(t.symbol);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const double v : {double(t.symbolScale), t.weight, double(t.red), double(t.green), double(t.blue)})
        mix(std::hash<double>{}(v));
    // Hashed by address, as the shared pointers compare, so equal tiles hash alike.
    mix(std::hash<const void*>{}(t.bundle.get()));
    // Where an integer hashes to itself, the + 1 keeps a black top (1) apart from no top (0).
    mix(t.top ? std::hash<std::uint32_t>{}(*t.top) + 1 : 0);
    return h;
}

} // namespace corvane
