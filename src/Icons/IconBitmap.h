#pragma once
// The common picture format of icons and folder faces: square, 8-bit components, premultiplied
// alpha first, 32-bit little-endian words, rows padded to 64 bytes. Pools size their slots
// from it, so every picture of a side fits one slot exactly. Pictures are drawn into
// zero-filled scratch memory, copied once into a pool slot and handed out as images over the
// slot; glass masks of the clear blend keep the icon's component values (no colour matching).
// Given a set of writes, the copy is queued to the pool slot's file instead (the scratch goes
// with it) and the picture's pixels are there once those writes are waited for.
// Everything here runs on any thread and shares nothing.

#include "CoreGraphics/BitmapInfo.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"
#include "Icons/IconGlassBlend.h"
#include "Icons/IconPool.h"
#include "Icons/IconPools.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace corvane::IconBitmap {

// Premultiplied alpha first (2) in 32-bit little-endian words (8192): BGRA in memory.
inline constexpr cg::BitmapInfo bitmapInfo = 8194;

// 4 x max(side, 1) rounded up to a multiple of 64.
std::size_t bytesPerRow(long side);

// bytesPerRow(side) x max(side, 1): the slot size of a pool for that side.
std::size_t bytes(long side);

// A picture of `pixels` square drawn by `draw` (interpolation high, fully transparent at the
// start), as an image over a slot of `pool`. Null for a side below 1, a space that is not RGB,
// a side too large for the pool's slots, or when scratch, context or slot cannot be had.
std::shared_ptr<cg::Image> picture(long pixels, const std::shared_ptr<const cg::ColorSpace>& space,
                                   const std::shared_ptr<IconPool>& pool,
                                   const std::function<void(cg::Context&)>& draw,
                                   IconPool::Writes* writes = nullptr);

// The image drawn over the whole square (with draw(image, rect, context)), over a pool slot.
std::shared_ptr<cg::Image> draw(const cg::Image& image, long pixels, const std::shared_ptr<const cg::ColorSpace>& space,
                                const std::shared_ptr<IconPool>& pool, IconPool::Writes* writes = nullptr);

// Draws the image into the rectangle without tone mapping, first re-rendering it at exactly the
// rectangle's pixel size when its own size differs (so the context never resamples it twice).
void draw(const cg::Image& image, const cg::Rect& rect, cg::Context& context);

// The glass mask of the image at `pixels` in the family's pool for that side: for screen a
// colour-matched picture, for clear the image's component values (maskData). Null for a side
// below 1 or an image that is empty or not square.
std::shared_ptr<cg::Image> mask(const cg::Image& image, IconGlassBlend blend,
                                const std::shared_ptr<const cg::ColorSpace>& space, IconPools& pools, long pixels,
                                IconPool::Writes* writes = nullptr);

// The image's component values at `pixels`, drawn in half floats in the image's own space and
// converted to eight bits without colour matching, tagged with `space`. Null when either space
// is missing or not RGB, the side does not fit the pool, or a step fails.
std::shared_ptr<cg::Image> maskData(const cg::Image& image, long pixels, const std::shared_ptr<const cg::ColorSpace>& space,
                                    const std::shared_ptr<IconPool>& pool, IconPool::Writes* writes = nullptr);

} // namespace corvane::IconBitmap
