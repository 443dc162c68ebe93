/*
 * Turns a kind of fill into a concrete colour in three steps: decide whether the appearance is
 * dark, look up the alpha for that and the contrast setting, then apply it to pure black or white.
 * Nothing is cached between calls except the name list and the colour space, so a caller holding a
 * colour must ask again when either input changes.
 */
#include "Settings/SettingsFill.h"

#include "AppKit/Appearance.h"
#include "AppKit/Workspace.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"

#include <algorithm>
#include <string>
#include <vector>

namespace corvane {

bool SettingsFill::isDark(const ns::Appearance& appearance) {
    namespace n = ns::appearancename;
    // The light names are listed too, so that a light appearance can match one of them instead of
    // being forced onto a dark one.
    static const std::vector<std::string> names{
        std::string(n::aqua),
        std::string(n::darkAqua),
        std::string(n::vibrantDark),
        std::string(n::vibrantLight),
        std::string(n::accessibilityHighContrastAqua),
        std::string(n::accessibilityHighContrastDarkAqua),
        std::string(n::accessibilityHighContrastVibrantDark),
        std::string(n::accessibilityHighContrastVibrantLight),
    };
    const auto match = appearance.bestMatch(names);
    if (!match) return false;
    return *match == n::darkAqua || *match == n::vibrantDark || *match == n::accessibilityHighContrastDarkAqua ||
           *match == n::accessibilityHighContrastVibrantDark;
}

double SettingsFill::alpha(bool dark, bool increaseContrast) const {
    // Fills that scale with contrast are multiplied by c and capped at 1; the others switch
    // to a value of their own.
    const double c = increaseContrast ? 2 : 1;
    // With increased contrast groupFill goes from 0.03 to 0.06 and a dark rim from 0.12 to 0.24.
    const auto scaled = [c](double v) { return std::min(1.0, c * v); };
    switch (kind) {
    case groupFill: return scaled(0.03);
    // Depends on darkness alone; the contrast flag does not change it.
    case groupBorder: return dark ? 0.2 : 0.16;
    case separator: return scaled(12.0 / 255.0);
    case rim: return scaled(dark ? 0.12 : 0.1);
    case highlight: return increaseContrast ? 0.14 : (dark ? 0.07 : 0.08);
    case divider: return scaled(dark ? 0.1 : 0.09);
    case controlFill: return dark ? (increaseContrast ? 0.2 : 0.1) : (increaseContrast ? 0.14 : 0.07);
    case controlPressed: return dark ? (increaseContrast ? 0.3 : 0.18) : (increaseContrast ? 0.24 : 0.14);
    }
    // A kind outside the enumeration comes out fully transparent.
    return 0;
}

std::shared_ptr<const cg::Color> SettingsFill::color(const ns::Appearance& appearance) const {
    static const auto space = cg::ColorSpace::named(cg::colorspacename::sRGB);
    const bool dark = isDark(appearance);
    const double a = alpha(dark, ns::Workspace::shared()->accessibilityDisplayShouldIncreaseContrast());
    const double v = dark ? 1 : 0;
    return cg::Color::make(space, {v, v, v, a});
}

} // namespace corvane
