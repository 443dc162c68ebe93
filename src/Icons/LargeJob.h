#pragma once
// One large application picture to draw on its own, off the main thread: the icon, or with
// `glass` the icon's glass background mask for that compositing. A plain value, copied into
// the drawing queue's work.

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Image.h"
#include "Foundation/URL.h"
#include "Icons/IconGlassBlend.h"
#include "Icons/IconStyle.h"

#include <memory>
#include <optional>

namespace corvane {

struct LargeJob {
    ns::URL url;
    cg::Float points = 0;
    cg::Float scale = 1;
    long pixels = 1;
    std::shared_ptr<const cg::ColorSpace> space;
    IconStyle style;
    std::optional<IconGlassBlend> glass;

    // The job's picture: the icon (the workspace icon when the services have no icon object),
    // or the glass mask, tagged with the job's space for clear. Null when nothing can be drawn.
    std::shared_ptr<cg::Image> art() const;
};

} // namespace corvane
