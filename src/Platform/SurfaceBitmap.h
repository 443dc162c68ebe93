#pragma once
// Off-screen pictures drawn straight into IOSurface memory, so a layer can show the same pixels
// without a copy and a redraw in place can be signalled to the compositor.
//
// Calling order: make, draw into the context (origin bottom left, one unit = one pixel), then
// finish exactly once. The surface stays locked for writing from make until finish.

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"
#include "IOSurface/Surface.h"

#include <memory>
#include <optional>

namespace corvane::SurfaceBitmap {

// Premultiplied alpha first, 32-bit little-endian: BGRA in memory.
inline constexpr cg::BitmapInfo drawingInfo = 8194;
// The same pixels read with their alpha ignored.
inline constexpr cg::BitmapInfo opaqueInfo = 8198;

struct Pair {
    std::shared_ptr<io::Surface> surface;
    std::shared_ptr<cg::Context> context;
};

// A 'BGRA' surface of 4 bytes per pixel with rows padded to 64 bytes, locked, with a cleared
// context over its memory. Absent for empty sizes or when the surface or context cannot be had.
std::optional<Pair> make(int width, int height, std::shared_ptr<const cg::ColorSpace> space);

// Unlocks the surface, records the colour space on it (so the surface shown directly as layer
// contents carries it) and returns an image over its memory.
std::shared_ptr<cg::Image> finish(const std::shared_ptr<io::Surface>& surface, const std::shared_ptr<cg::Context>& context,
                                  std::shared_ptr<const cg::ColorSpace> space);

// An image reading the surface's memory live (a later redraw shows through); it keeps the
// surface alive. Null when the surface is missing or the image cannot be made.
std::shared_ptr<cg::Image> image(const std::shared_ptr<io::Surface>& surface, std::shared_ptr<const cg::ColorSpace> space,
                                 bool opaque);

} // namespace corvane::SurfaceBitmap
