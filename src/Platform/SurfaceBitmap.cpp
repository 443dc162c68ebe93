/*
 * Allocates a pixel surface, hands out a drawing context over its memory and wraps that same
 * memory in an image without copying it. A successful make leaves the surface locked; finish
 * flushes the context, ends the lock and passes on to image, which can also be called by itself.
 * Failures come back as an empty or null result.
 */
#include "Platform/SurfaceBitmap.h"

#include "CoreGraphics/DataProvider.h"

#include <utility>

namespace corvane::SurfaceBitmap {

std::optional<Pair> make(int width, int height, std::shared_ptr<const cg::ColorSpace> space)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    io::SurfaceProperties properties;
    properties.width = static_cast<std::size_t>(width);
    properties.height = static_cast<std::size_t>(height);
    properties.bytesPerElement = 4;
    // Adding 63 and clearing the low six bits rounds up to a multiple of 64: a width of 10 gives
    // 40 bytes and a row of 64, a width of 17 gives 68 and a row of 128.
    properties.bytesPerRow = (static_cast<std::size_t>(width) * 4 + 63) & ~std::size_t{63};
    properties.pixelFormat = io::pixelformat::bgra;
    auto surface = io::Surface::make(properties);
    if (!surface)
        return std::nullopt;

    surface->lock();
    auto context = cg::Context::make(surface->baseAddress(), surface->width(), surface->height(), 8,
                                     surface->bytesPerRow(), std::move(space), drawingInfo, surface);
    // The caller gets no pair to pass to finish, so the lock has to be released here.
    if (!context) {
        surface->unlock();
        return std::nullopt;
    }
    context->clear(cg::Rect{0, 0, static_cast<double>(width), static_cast<double>(height)});
    return Pair{std::move(surface), std::move(context)};
}

std::shared_ptr<cg::Image> finish(const std::shared_ptr<io::Surface>& surface, const std::shared_ptr<cg::Context>& context,
                                  std::shared_ptr<const cg::ColorSpace> space)
{
    if (!surface)
        return nullptr;
    // Pending drawing must reach the memory while the surface is still locked.
    if (context)
        context->flush();
    surface->unlock();
    // The property list is copied before the space is moved into the image below. Without a space
    // the surface simply goes untagged.
    if (space)
        if (auto plist = space->copyPropertyList())
            surface->setValue(io::colorSpaceKey, std::move(*plist));
    return image(surface, std::move(space), false);
}

std::shared_ptr<cg::Image> image(const std::shared_ptr<io::Surface>& surface, std::shared_ptr<const cg::ColorSpace> space,
                                 bool opaque)
{
    if (!surface)
        return nullptr;
    // The provider holds the surface, so the memory it reads outlives every image over it.
    auto provider = cg::DataProvider::make(surface->baseAddress(), surface->bytesPerRow() * surface->height(),
                                           [keep = surface]() mutable { keep.reset(); });
    if (!provider)
        return nullptr;
    return cg::Image::make(surface->width(), surface->height(), 8, 32, surface->bytesPerRow(), std::move(space),
                           opaque ? opaqueInfo : drawingInfo, std::move(provider));
}

} // namespace corvane::SurfaceBitmap
