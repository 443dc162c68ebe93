#pragma once
// The neutral translucent fills the settings kit paints behind groups, rows, controls and
// dividers: black at a low alpha in a light appearance, white in a dark one, stronger when the
// system's Increase Contrast is on. The fills keep no state; views recompute them on recolor().
//
// An enumeration with methods: the cases are `SettingsFill::groupFill`..., and a value made
// from one answers color(appearance), so `SettingsFill(SettingsFill::rim).color(a)`.

#include <memory>

namespace cg { class Color; }
namespace ns { class Appearance; }

namespace corvane {

struct SettingsFill {
    enum Kind {
        groupFill,
        groupBorder,
        separator,
        rim,
        highlight,
        divider,
        controlFill,
        controlPressed,
    };
    constexpr SettingsFill(Kind k) : kind(k) {}
    Kind kind;

    // Whether the appearance best matches one of the four dark standard names (no match: light).
    static bool isDark(const ns::Appearance& appearance);
    // The alpha for a darkness and a contrast flag.
    double alpha(bool dark, bool increaseContrast) const;
    // The colour for an appearance, in sRGB, with the workspace's Increase Contrast flag (the
    // system's own value, not the kit's display-option override).
    std::shared_ptr<const cg::Color> color(const ns::Appearance& appearance) const;

    friend bool operator==(SettingsFill, SettingsFill) = default;
};

} // namespace corvane
