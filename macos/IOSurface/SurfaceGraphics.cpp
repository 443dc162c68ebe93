// CoreGraphics over surfaces.

#include "IOSurface/SurfaceGraphics.h"

namespace io {

namespace {
std::size_t bitsPerComponentFor(const Surface& s, cg::BitmapInfo info) {
    // Floats in 8-byte elements are read as 16-bit halves, 64 bits in all; any other float element
    // size is taken as 32-bit components.
    if (cg::bitmapinfo::isFloat(info)) return s.bytesPerElement() == 8 ? 16 : 32;
    return 8;
}
} // namespace

std::shared_ptr<cg::Context> makeContext(const std::shared_ptr<Surface>& surface,
                                         std::shared_ptr<const cg::ColorSpace> space, cg::BitmapInfo info) {
    if (!surface) return nullptr;
    // The surface's own row stride is passed, since rows may be padded beyond width times element
    // size. The trailing surface argument is what keeps the memory alive behind the context.
    auto context = cg::Context::make(surface->baseAddress(), surface->width(), surface->height(),
                                     bitsPerComponentFor(*surface, info), surface->bytesPerRow(), std::move(space), info,
                                     surface);
    // The pixel size follows from colour space and info, not from the surface, so a 4-byte element
    // needs exactly 32 bits here; otherwise drawing would step across elements wrongly.
    if (context && context->bitsPerPixel() != surface->bytesPerElement() * 8) return nullptr;
    return context;
}

std::shared_ptr<cg::Image> makeImage(const std::shared_ptr<Surface>& surface,
                                     std::shared_ptr<const cg::ColorSpace> space, cg::BitmapInfo info) {
    if (!surface) return nullptr;
    // The provider holds the surface; the last image (or copy) to go lets it go.
    auto provider = cg::DataProvider::make(surface->baseAddress(), surface->bytesPerRow() * surface->height(),
                                           [keep = surface]() mutable { keep.reset(); });
    const std::size_t bpc = bitsPerComponentFor(*surface, info);
    // Bits per pixel come from the element size, so 8 bytes give 64.
    return cg::Image::make(surface->width(), surface->height(), bpc, surface->bytesPerElement() * 8,
                           surface->bytesPerRow(), std::move(space), info, std::move(provider));
}

} // namespace io
