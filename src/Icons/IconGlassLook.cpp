// Glass looks: blend choice and recipe state.

#include "Icons/IconGlassLook.h"

namespace corvane {

// A dark tinted look loses its tint but keeps `tinted`, which blend() still needs to choose
// screen.
IconGlassLook::IconGlassLook(bool dark, bool tinted, std::optional<IconGlassRecipe::Tint> tint, GlassRelease release)
    : dark(dark), tinted(tinted), tint(tinted && !dark ? tint : std::nullopt), release(release)
{
}

IconGlassBlend IconGlassLook::blend(bool dark, bool tinted, GlassRelease release)
{
    if (release == GlassRelease::macOS26)
        return IconGlassBlend::screen;
    return dark && tinted ? IconGlassBlend::screen : IconGlassBlend::clear;
}

// `tinted` itself is not passed on, so a dark tinted look and a plain dark one give equal states.
IconGlassRecipe IconGlassLook::recipe(const IconGlassEnvironment::Values& values, cg::Float scale) const
{
    return IconGlassRecipe(IconGlassRecipe::State(dark, tint, values.reduceTransparency, values.increaseContrast,
                                                  values.diffusion, scale, release));
}

} // namespace corvane
