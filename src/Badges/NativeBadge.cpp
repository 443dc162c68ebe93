/*
 * Chooses the badge's look from the icon theme and turns it into fill and text colours. A theme
 * first becomes a style, which the colour functions then resolve, running the tint through a
 * matrix for tinted looks. When a tint cannot be transformed they fall back to the standard
 * colours, so they return a colour for every style.
 */
#include "Badges/NativeBadge.h"

namespace corvane::NativeBadge {

bool operator==(const Style& a, const Style& b)
{
    if (a.kind != b.kind)
        return false;
    // Tint and dark flag have no effect on the other kinds, so they are not compared.
    if (a.kind != Style::Kind::tinted)
        return true;
    if (a.dark != b.dark)
        return false;
    // With a tint missing, the two are equal only if both lack one; this also guards the
    // dereference below.
    if (!a.tint || !b.tint)
        return !a.tint && !b.tint;
    return *a.tint == *b.tint;
}

Style style(std::optional<std::int64_t> theme, bool dark, const std::shared_ptr<const cg::Color>& tint)
{
    if (!theme)
        return Style::standard();
    if (*theme >= 3 && *theme <= 5)
        return Style::clear();
    // A trial run with one matrix is enough, because whether the transform succeeds depends on the
    // colour and not on the matrix.
    if (*theme >= 6 && *theme <= 8 && tint && apply(lightTintFill, tint))
        return Style::tinted(tint, dark);
    return Style::standard();
}

Contrast contrast(bool first, bool second, bool dark)
{
    // The dark flag matters only once one of the conditions holds.
    if (first || second)
        return dark ? Contrast::solidDark : Contrast::solidLight;
    return Contrast::translucent;
}

std::shared_ptr<const cg::Color> contrastColor(Contrast contrast)
{
    switch (contrast) {
    case Contrast::solidLight:
        return cg::Color::srgb(1.0, 0.259, 0.212, 1.0);
    case Contrast::solidDark:
        return cg::Color::srgb(0.843, 0.0, 0.082, 1.0);
    case Contrast::translucent:
        break;
    }
    return cg::Color::srgb(1.0, 0.2314, 0.1882, 0.92);
}

// Contrast affects only the standard red, including the fallback; clear and tinted fills ignore
// it.
std::shared_ptr<const cg::Color> fillColor(const Style& style, Contrast contrast)
{
    switch (style.kind) {
    case Style::Kind::clear:
        return cg::Color::srgb(1, 1, 1, 1);
    case Style::Kind::tinted:
        if (auto c = apply(style.dark ? darkTintFill : lightTintFill, style.tint))
            return c;
        break;
    case Style::Kind::standard:
        break;
    }
    return contrastColor(contrast);
}

std::shared_ptr<const cg::Color> textColor(const Style& style)
{
    switch (style.kind) {
    case Style::Kind::clear:
        return cg::Color::srgb(0.35, 0.35, 0.35, 1);
    case Style::Kind::tinted:
        // Falls through to white when the tint gives no colour, matching the red fallback of the
        // fill.
        if (auto c = apply(style.dark ? darkTintText : lightTintText, style.tint))
            return c;
        break;
    case Style::Kind::standard:
        break;
    }
    return cg::Color::srgb(1, 1, 1, 1);
}

// A component of 0.5 through the light fill matrix gives 0.85 + 0.1 * 0.5 = 0.9. Results can leave
// the 0 to 1 range: 0.3 through the light text matrix gives -0.2.
std::shared_ptr<const cg::Color> apply(const Matrix& m, const std::shared_ptr<const cg::Color>& color)
{
    if (!color || !color->colorSpace())
        return nullptr;
    const auto& c = color->components();
    const auto channel = [&](double v) { return static_cast<double>(m.offset) + static_cast<double>(m.scale) * v; };
    const auto alpha = [&](double a) { return static_cast<double>(m.alphaOffset) + static_cast<double>(m.alphaScale) * a; };
    switch (color->colorSpace()->model()) {
    case cg::ColorSpaceModel::monochrome: {
        if (c.empty())
            return nullptr;
        const double grey = channel(c[0]);
        // Grey fills all three channels, and a missing alpha counts as 1 before the matrix is
        // applied.
        return cg::Color::genericRGB(grey, grey, grey, alpha(c.size() > 1 ? c[1] : 1));
    }
    case cg::ColorSpaceModel::rgb:
        if (c.size() < 3)
            return nullptr;
        return cg::Color::genericRGB(channel(c[0]), channel(c[1]), channel(c[2]), alpha(c.size() > 3 ? c[3] : 1));
    default:
        return nullptr;
    }
}

} // namespace corvane::NativeBadge
