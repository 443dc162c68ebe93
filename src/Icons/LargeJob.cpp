// A single large picture's art through the icon services.

#include "Icons/LargeJob.h"

#include "Icons/IconArt.h"

namespace corvane {

std::shared_ptr<cg::Image> LargeJob::art() const
{
    if (!glass)
        return IconArt::art(url, points, scale, style.value).image;
    auto icon = IconArt::icon(url);
    if (!icon)
        return nullptr;
    auto mask = IconArt::render(icon, points, scale, style.value, true);
    if (!mask)
        return nullptr;
    // The clear blend reads the mask's components as they are, so they are declared to be in
    // the space the glass is composited in.
    if (*glass == IconGlassBlend::clear)
        return space ? mask->copy(space) : nullptr;
    return mask;
}

} // namespace corvane
