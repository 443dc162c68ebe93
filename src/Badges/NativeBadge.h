#pragma once
// The badge colours: the standard red (translucent or solid), the clear white look, and the
// looks tinted from the system icon style's tint colour through four fixed colour matrices.

#include "CoreGraphics/Color.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace corvane::NativeBadge {

struct Style {
    enum class Kind { tinted, standard, clear };
    Kind kind = Kind::standard;
    // Only for `tinted`.
    std::shared_ptr<const cg::Color> tint;
    bool dark = false;

    static Style standard() { return {}; }
    static Style clear() { return {Kind::clear, nullptr, false}; }
    static Style tinted(std::shared_ptr<const cg::Color> tint, bool dark) { return {Kind::tinted, std::move(tint), dark}; }

    // Tinted looks are equal when their colours are equal and their dark flags match.
    friend bool operator==(const Style& a, const Style& b);
};

enum class Contrast { translucent, solidLight, solidDark };

// Each colour component becomes offset + scale × component, the alpha alphaOffset + alphaScale × alpha.
struct Matrix {
    float scale = 1;
    float offset = 0;
    float alphaScale = 1;
    float alphaOffset = 0;
};

inline constexpr Matrix lightTintFill{0.100000024f, 0.84999996f, 0.100000024f, 0.9f};
inline constexpr Matrix darkTintFill{1, 0.1f, 1, 0};
inline constexpr Matrix lightTintText{1, -0.5f, 1, 0};
inline constexpr Matrix darkTintText{1, -0.55f, 1, 0.55f};

// From the system icon style's traits: themes 3 to 5 are clear, 6 to 8 tinted when the tint
// can be transformed, everything else standard.
Style style(std::optional<std::int64_t> theme, bool dark, const std::shared_ptr<const cg::Color>& tint);
// Solid (dark or light) when either condition holds, else translucent.
Contrast contrast(bool first, bool second, bool dark);

std::shared_ptr<const cg::Color> contrastColor(Contrast contrast);
std::shared_ptr<const cg::Color> fillColor(const Style& style, Contrast contrast);
std::shared_ptr<const cg::Color> textColor(const Style& style);
// A generic RGB colour from a grey or RGB colour through the matrix, unclamped; null for any
// other colour.
std::shared_ptr<const cg::Color> apply(const Matrix& matrix, const std::shared_ptr<const cg::Color>& color);

} // namespace corvane::NativeBadge
