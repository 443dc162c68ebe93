#pragma once
// Drawing into and reading from a surface with CoreGraphics: a bitmap context over a surface's
// memory and an image over it, both keeping the surface alive.

#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"
#include "IOSurface/Surface.h"

namespace io {

// A context over the surface's memory (width, height, bytes per row of the surface). 8-bit
// formats for 1, 2 and 4 bytes per element, half floats for 8. Null when CoreGraphics refuses.
// The caller locks the surface around drawing as the platform asks.
std::shared_ptr<cg::Context> makeContext(const std::shared_ptr<Surface>& surface,
                                         std::shared_ptr<const cg::ColorSpace> space, cg::BitmapInfo info);

// An image reading the surface's live memory (no copy): a later redraw of the surface shows
// through. The data provider keeps the surface alive until the last image holding it goes.
std::shared_ptr<cg::Image> makeImage(const std::shared_ptr<Surface>& surface,
                                     std::shared_ptr<const cg::ColorSpace> space, cg::BitmapInfo info);

} // namespace io
