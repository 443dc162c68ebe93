#pragma once
// The per-style inputs of icon glass: light or dark, tinted and its tint colour, and the system
// glass generation followed. With the environment's values and a scale it gives a recipe, and it
// decides how the glass is composited.

#include "Icons/IconGlassBlend.h"
#include "Icons/IconGlassEnvironment.h"
#include "Icons/IconGlassRecipe.h"
#include "Platform/GlassRelease.h"

#include <optional>

namespace corvane {

struct IconGlassLook {
    bool dark = false;
    bool tinted = false;
    std::optional<IconGlassRecipe::Tint> tint; // only for a tinted light look
    GlassRelease release = GlassRelease::macOS26;

    IconGlassLook() = default;
    // The tint is kept only when the look is tinted and not dark.
    IconGlassLook(bool dark, bool tinted, std::optional<IconGlassRecipe::Tint> tint, GlassRelease release);

    // screen on the older generation; on the newer, screen for dark tinted looks, else clear.
    IconGlassBlend blend() const { return blend(dark, tinted, release); }
    static IconGlassBlend blend(bool dark, bool tinted, GlassRelease release);

    IconGlassRecipe recipe(const IconGlassEnvironment::Values& values, cg::Float scale) const;

    friend bool operator==(const IconGlassLook&, const IconGlassLook&) = default;
};

} // namespace corvane
