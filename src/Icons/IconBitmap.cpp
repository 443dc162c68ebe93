// Pictures in the common icon format, drawn in scratch memory and kept in pool slots.

#include "Icons/IconBitmap.h"

#include "Accelerate/Conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace corvane::IconBitmap {

namespace {
constexpr std::size_t rowAlignment = 64;
// 16-bit float components, premultiplied last, 16-bit little-endian.
constexpr cg::BitmapInfo halfFloatInfo = 4353;

std::size_t side1(long side) { return static_cast<std::size_t>(std::max(side, 1L)); }
std::size_t aligned(std::size_t raw) { return (raw + rowAlignment - 1) / rowAlignment * rowAlignment; }

// Zero-filled scratch from the allocator, freed when the owner goes, on every path. Not fresh
// anonymous mappings: mapping and unmapping once per picture serialises every drawing thread on
// the process's memory map (and shoots down their TLBs); freed scratch goes back to the system
// with the cache's give-back once drawing is done.
class Scratch final {
public:
    explicit Scratch(std::size_t length) : bytes_(length ? std::calloc(1, length) : nullptr) {}
    // For a queued copy: the pool's own scratch, which the pool keeps for the next pictures.
    Scratch(IconPool& pool, std::size_t length, const IconPool::Writes* writes)
        : bytes_(writes ? pool.scratch(length) : IconPool::Bytes(length ? std::calloc(1, length) : nullptr))
    {
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    void* data() const { return bytes_.get(); }
    explicit operator bool() const { return bytes_ != nullptr; }
    IconPool::Bytes release() { return std::move(bytes_); }

private:
    IconPool::Bytes bytes_;
};

bool isRGB(const std::shared_ptr<const cg::ColorSpace>& space) { return space && space->isRGB(); }

// The scratch copied into the pool now, or queued with the writes to the slot's file.
std::shared_ptr<cg::DataProvider> pooled(IconPool& pool, Scratch& scratch, std::size_t length, IconPool::Writes* writes)
{
    if (writes)
        return pool.provider(scratch.release(), length, *writes);
    return pool.provider(scratch.data(), length);
}

// Drawing without tone mapping; the plain draw when the tone-mapped call refuses.
void drawUnmapped(cg::Context& context, const cg::Image& image, const cg::Rect& rect)
{
    if (!context.draw(image, rect, cg::ToneMapping::none))
        context.draw(image, rect, false);
}

long roundHalfAway(double v) { return static_cast<long>(std::round(v)); }
} // namespace

std::size_t bytesPerRow(long side) { return aligned(4 * side1(side)); }

std::size_t bytes(long side) { return bytesPerRow(side) * side1(side); }

std::shared_ptr<cg::Image> picture(long pixels, const std::shared_ptr<const cg::ColorSpace>& space,
                                   const std::shared_ptr<IconPool>& pool,
                                   const std::function<void(cg::Context&)>& draw, IconPool::Writes* writes)
{
    if (pixels < 1 || !isRGB(space) || !pool)
        return nullptr;
    const std::size_t side = static_cast<std::size_t>(pixels);
    const std::size_t rowBytes = bytesPerRow(pixels);
    const std::size_t length = rowBytes * side;
    if (length > pool->slotLength())
        return nullptr;
    Scratch scratch(*pool, length, writes);
    if (!scratch)
        return nullptr;
    auto context = cg::Context::make(scratch.data(), side, side, 8, rowBytes, space, bitmapInfo);
    if (!context)
        return nullptr;
    context->setInterpolationQuality(cg::InterpolationQuality::high);
    if (draw)
        draw(*context);
    context->flush();
    context.reset();
    auto provider = pooled(*pool, scratch, length, writes);
    if (!provider)
        return nullptr;
    return cg::Image::make(side, side, 8, 32, rowBytes, space, bitmapInfo, std::move(provider), true,
                           cg::ColorRenderingIntent::defaultIntent);
}

std::shared_ptr<cg::Image> draw(const cg::Image& image, long pixels, const std::shared_ptr<const cg::ColorSpace>& space,
                                const std::shared_ptr<IconPool>& pool, IconPool::Writes* writes)
{
    const double side = static_cast<double>(pixels);
    return picture(
        pixels, space, pool, [&](cg::Context& context) { draw(image, cg::Rect{0, 0, side, side}, context); }, writes);
}

void draw(const cg::Image& image, const cg::Rect& rect, cg::Context& context)
{
    // The rectangle's size in the context's own units (device pixels).
    const cg::AffineTransform t = context.ctm();
    const long w = roundHalfAway(std::abs(rect.size.width) * std::hypot(t.a, t.b));
    const long h = roundHalfAway(std::abs(rect.size.height) * std::hypot(t.c, t.d));
    const bool rerender = w > 0 && h > 0 &&
                          (static_cast<std::size_t>(w) != image.width() || static_cast<std::size_t>(h) != image.height()) &&
                          image.colorSpace() && image.bitsPerPixel() % 8 == 0;
    if (!rerender) {
        drawUnmapped(context, image, rect);
        return;
    }
    const std::size_t rowBytes = aligned(static_cast<std::size_t>(w) * image.bitsPerPixel() / 8);
    Scratch scratch(rowBytes * static_cast<std::size_t>(h));
    if (!scratch) {
        drawUnmapped(context, image, rect);
        return;
    }
    std::shared_ptr<cg::Image> rendered;
    if (auto own = cg::Context::make(scratch.data(), w, h, image.bitsPerComponent(), rowBytes, image.colorSpace(),
                                     image.bitmapInfo())) {
        own->setInterpolationQuality(cg::InterpolationQuality::high);
        drawUnmapped(*own, image, cg::Rect{0, 0, double(w), double(h)});
        own->flush();
        // The provider only borrows the scratch, which outlives every use below.
        auto provider = cg::DataProvider::make(scratch.data(), rowBytes * static_cast<std::size_t>(h));
        rendered = cg::Image::make(w, h, image.bitsPerComponent(), image.bitsPerPixel(), rowBytes, image.colorSpace(),
                                   image.bitmapInfo(), std::move(provider), false, image.renderingIntent());
        if (rendered && image.contentHeadroom() > 0)
            if (auto withHeadroom = rendered->copyWithContentHeadroom(image.contentHeadroom()))
                rendered = std::move(withHeadroom);
    }
    drawUnmapped(context, rendered ? *rendered : image, rect);
}

std::shared_ptr<cg::Image> mask(const cg::Image& image, IconGlassBlend blend,
                                const std::shared_ptr<const cg::ColorSpace>& space, IconPools& pools, long pixels,
                                IconPool::Writes* writes)
{
    if (pixels <= 0 || image.width() == 0 || image.height() != image.width())
        return nullptr;
    auto pool = pools.pool(pixels);
    if (blend == IconGlassBlend::screen)
        return draw(image, pixels, space, pool, writes);
    return maskData(image, pixels, space, pool, writes);
}

std::shared_ptr<cg::Image> maskData(const cg::Image& image, long pixels, const std::shared_ptr<const cg::ColorSpace>& space,
                                    const std::shared_ptr<IconPool>& pool, IconPool::Writes* writes)
{
    if (!isRGB(image.colorSpace()) || !isRGB(space) || pixels < 1 || !pool)
        return nullptr;
    const std::size_t side = static_cast<std::size_t>(pixels);
    const std::size_t r8 = bytesPerRow(pixels);
    const std::size_t n = r8 * side;
    if (n > pool->slotLength())
        return nullptr;
    const std::size_t r16 = aligned(8 * side);
    Scratch halves(r16 * side);
    Scratch bytes8(*pool, n, writes);
    if (!halves || !bytes8)
        return nullptr;
    // The image's own space: its components reach the buffer unconverted.
    auto context = cg::Context::make(halves.data(), side, side, 16, r16, image.colorSpace(), halfFloatInfo);
    if (!context)
        return nullptr;
    context->setBlendMode(cg::BlendMode::copy);
    context->setInterpolationQuality(image.width() == side ? cg::InterpolationQuality::none
                                                           : cg::InterpolationQuality::high);
    drawUnmapped(*context, image, cg::Rect{0, 0, double(side), double(side)});
    context->flush();

    const vimage::Buffer source{halves.data(), side, 4 * side, r16};
    const vimage::Buffer planar8{bytes8.data(), side, 4 * side, r8};
    if (vimage::Convert_Planar16FtoPlanar8(&source, &planar8, vimage::kvImageDoNotTile) < 0)
        return nullptr;
    // R, G, B, A in memory become B, G, R, A.
    const std::uint8_t permute[4] = {2, 1, 0, 3};
    const vimage::Buffer pixels8{bytes8.data(), side, side, r8};
    if (vimage::PermuteChannels_ARGB8888(&pixels8, &pixels8, permute, vimage::kvImageDoNotTile) < 0)
        return nullptr;
    auto provider = pooled(*pool, bytes8, n, writes);
    if (!provider)
        return nullptr;
    return cg::Image::make(side, side, 8, 32, r8, space, bitmapInfo, std::move(provider), true,
                           cg::ColorRenderingIntent::defaultIntent);
}

} // namespace corvane::IconBitmap
