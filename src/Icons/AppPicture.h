#pragma once
// Single application pictures larger than a grid icon (the appearance pane's preview), drawn
// one at a time in the order asked on the queue "gg.velk.corvane.icons.picture" into IOSurfaces
// handed back on the main queue.

#include "CoreGraphics/ColorSpace.h"
#include "Foundation/URL.h"
#include "IOSurface/Surface.h"
#include "Icons/LargeJob.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvane::AppPicture {

using Done = std::function<void(std::shared_ptr<io::Surface>)>;

// Main thread. Draws the application's icon at round(points x scale) pixels (at least 1) in the
// theme's style (the current style when none is given or the theme does not take); `done` runs
// once on the main queue with the surface, or null when no picture or surface could be made.
void draw(const ns::URL& application, cg::Float points, cg::Float scale, std::shared_ptr<const cg::ColorSpace> space,
          std::optional<std::uint32_t> theme, Done done);

// The job's picture drawn into a fresh surface of pixels x pixels in its space; null when there
// is no picture or no surface. Runs on the calling (drawing) thread; shared with the icon
// cache's large pictures.
std::shared_ptr<io::Surface> render(const LargeJob& job);

} // namespace corvane::AppPicture
