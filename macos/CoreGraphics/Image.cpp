// Images: a pixel layout over a data provider.

#include "CoreGraphics/Image.h"
#include "CoreGraphics/ColorMath.h"
#include "CoreGraphics/PixelLayout.h"

#include <cairo.h>

#include <climits>
#include <memory>

#include <algorithm>
#include <cmath>

namespace cg {

namespace {
// Checks a pixel layout against a byte provider, then hands the pixels out as row pointers, floats
// or a Cairo surface. The function here turns the stored format fields into a PixelLayout,
// accepting one or three colour components, or none for alpha-only; make refuses a format it
// rejects, and the readers call it again and use the result unchecked. Copies and crops build a
// new Image over the same provider, so no pixel moves and a crop differs only in size and start
// offset. Colour conversion works on straight colour, so the readers divide by alpha before it and
// multiply back after.
std::optional<detail::PixelLayout> layoutOf(std::size_t bpc, std::size_t bpp, const ColorSpace* space, BitmapInfo info) {
    const bool alphaOnly = bitmapinfo::alphaInfo(info) == ImageAlphaInfo::alphaOnly;
    std::size_t n = alphaOnly ? 0 : space ? space->numberOfComponents() : 0;
    if (!alphaOnly && (n != 1 && n != 3)) return std::nullopt;
    return detail::PixelLayout::make(bpc, bpp, n, info);
}
} // namespace

// Stores its arguments without checking them. The checks are in make; createCopy and cropping pass
// on values an existing image already holds.
Image::Image(std::size_t width, std::size_t height, std::size_t bpc, std::size_t bpp, std::size_t bytesPerRow,
             std::shared_ptr<const ColorSpace> space, BitmapInfo info, std::shared_ptr<DataProvider> provider,
             std::size_t offset, bool interpolate, ColorRenderingIntent intent, float headroom)
    : width_(width), height_(height), bpc_(bpc), bpp_(bpp), bytesPerRow_(bytesPerRow), space_(std::move(space)),
      bitmapInfo_(info), provider_(std::move(provider)), offset_(offset), shouldInterpolate_(interpolate),
      intent_(intent), headroom_(headroom) {}

std::shared_ptr<Image> Image::make(std::size_t width, std::size_t height, std::size_t bpc, std::size_t bpp,
                                   std::size_t bytesPerRow, std::shared_ptr<const ColorSpace> space, BitmapInfo info,
                                   std::shared_ptr<DataProvider> provider, bool shouldInterpolate,
                                   ColorRenderingIntent intent) {
    if (width == 0 || height == 0 || !provider) return nullptr;
    // An alpha-only image may come without a space, since layoutOf then counts no colour
    // components whatever the space is.
    if (bitmapinfo::alphaInfo(info) != ImageAlphaInfo::alphaOnly && !space) return nullptr;
    if (!layoutOf(bpc, bpp, space.get(), info)) return nullptr;
    // Bits are rounded up to whole bytes, so a partly used last byte still counts as part of the
    // row.
    const std::size_t rowBytes = (width * bpp + 7) / 8;
    if (bytesPerRow < rowBytes) return nullptr;
    // The last row needs only its pixels, not its padding. Three 32-bit pixels by two rows at 16
    // bytes per row need 16 + 12 = 28 bytes, not 32.
    if (provider->length() < bytesPerRow * (height - 1) + rowBytes) return nullptr;
    return std::make_shared<Image>(width, height, bpc, bpp, bytesPerRow, std::move(space), info, std::move(provider), 0,
                                   shouldInterpolate, intent, 1.0f);
}

std::shared_ptr<Image> Image::createCopy() const {
    return std::make_shared<Image>(width_, height_, bpc_, bpp_, bytesPerRow_, space_, bitmapInfo_, provider_, offset_,
                                   shouldInterpolate_, intent_, headroom_);
}

std::shared_ptr<Image> Image::copy(std::shared_ptr<const ColorSpace> space) const {
    // The number of components must stay the same because layoutOf depends on it; the readers rely
    // on the layout found by make still existing after the space is swapped.
    if (!space || !space_ || space->numberOfComponents() != space_->numberOfComponents()) return nullptr;
    auto c = createCopy();
    // Nothing else holds the new copy yet, so changing its field does not alter an image someone
    // is already using.
    c->space_ = std::move(space);
    return c;
}

std::shared_ptr<Image> Image::copyWithContentHeadroom(float headroom) const {
    auto c = createCopy();
    c->headroom_ = headroom;
    return c;
}

std::shared_ptr<Image> Image::cropping(const Rect& rect) const {
    // Clipping to the image keeps the origin from going negative and the size within the picture,
    // which the conversions to std::size_t below need.
    const Rect r = rect.integral().intersection(Rect(0, 0, Float(width_), Float(height_)));
    if (r.isNull() || r.isEmpty()) return nullptr;
    const std::size_t x = std::size_t(r.minX()), y = std::size_t(r.minY());
    // The offset counts whole bytes, so a crop cannot begin in the middle of one.
    if ((x * bpp_) % 8 != 0) return nullptr;
    // The row stride stays that of the full picture, so row still steps over the pixels cut away.
    // The new offset adds to the old one, which makes a crop of a crop work: x = 2, y = 3 at 32
    // bits per pixel and 64 bytes per row moves the start by 3 * 64 + 8 = 200 bytes.
    return std::make_shared<Image>(std::size_t(r.width()), std::size_t(r.height()), bpc_, bpp_, bytesPerRow_, space_,
                                   bitmapInfo_, provider_, offset_ + y * bytesPerRow_ + x * bpp_ / 8,
                                   shouldInterpolate_, intent_, headroom_);
}

const std::uint8_t* Image::row(std::size_t y) const {
    if (y >= height_) return nullptr;
    return provider_->bytePointer() + offset_ + y * bytesPerRow_;
}

std::optional<std::array<float, 4>> Image::pixel(std::size_t x, std::size_t y) const {
    if (x >= width_ || y >= height_) return std::nullopt;
    const auto l = layoutOf(bpc_, bpp_, space_.get(), bitmapInfo_);
    return l->read(row(y) + x * l->bytesPerPixel());
}

std::vector<float> Image::floatPixels(const ColorSpace* into) const {
    const auto l = layoutOf(bpc_, bpp_, space_.get(), bitmapInfo_);
    std::vector<float> out(width_ * height_ * 4);
    std::optional<detail::Converter> conv;
    if (into && space_) conv.emplace(*space_, *into);
    // An identity conversion is skipped, which saves the division and multiplication by alpha for
    // each pixel.
    const bool convert = conv && !conv->identity();
    for (std::size_t y = 0; y < height_; ++y) {
        const std::uint8_t* p = row(y);
        for (std::size_t x = 0; x < width_; ++x, p += l->bytesPerPixel()) {
            std::array<float, 4> c = l->read(p);
            // A fully transparent pixel has no colour to recover and would divide by zero, so it
            // stays as read. Otherwise a stored 0.25 at alpha 0.5 is converted as 0.5 and then
            // halved again. Nothing is clamped here.
            if (convert && c[3] > 0) {
                float rgb[3] = {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
                conv->apply(rgb);
                for (int i = 0; i < 3; ++i) c[i] = rgb[i] * c[3];
            }
            std::copy(c.begin(), c.end(), out.begin() + long((y * width_ + x) * 4));
        }
    }
    return out;
}

// Tries four ways, cheapest first: wrap the provider's bytes, copy whole BGRA pixels, premultiply
// 8-bit components in integers, or go through floats. A needed colour conversion rules out the
// first three.
cairo_surface_t* Image::createCairoSurface(const ColorSpace* into) const {
    const auto l = layoutOf(bpc_, bpp_, space_.get(), bitmapInfo_);
    std::optional<detail::Converter> conv;
    if (into && space_) conv.emplace(*space_, *into);
    const bool convert = conv && !conv->identity();
    // Bytes B, G, R, A read as one little-endian 32-bit word are Cairo's ARGB32. Straight alpha is
    // excluded because Cairo expects premultiplied colour; a missing alpha is allowed, and the
    // copy loop fills in 255.
    const bool fastBGRA = !convert && bpc_ == 8 && bpp_ == 32 && l->offB == 0 && l->offG == 1 && l->offR == 2 &&
                          (l->offA == 3 || l->offA < 0) && l->alpha != ImageAlphaInfo::first && l->alpha != ImageAlphaInfo::last;
    // Pixels already in Cairo's own layout are wrapped, not copied: icons and faces are drawn
    // this way many times a second. The surface keeps the image's bytes alive for as long as
    // Cairo holds it; Cairo never writes to a source.
    const std::uint8_t* first = row(0);
    // Wrapping needs a real alpha byte, as Cairo would read an unused fourth byte as alpha. The
    // stride and address must suit 32-bit pixels, and the sizes must fit the int parameters.
    if (fastBGRA && l->offA == 3 && first && width_ > 0 && height_ > 0 && bytesPerRow_ % 4 == 0 &&
        reinterpret_cast<std::uintptr_t>(first) % 4 == 0 && width_ <= std::size_t(INT_MAX / 4) &&
        height_ <= std::size_t(INT_MAX) && bytesPerRow_ <= std::size_t(INT_MAX)) {
        cairo_surface_t* wrapped = cairo_image_surface_create_for_data(
            const_cast<unsigned char*>(first), CAIRO_FORMAT_ARGB32, int(width_), int(height_), int(bytesPerRow_));
        if (cairo_surface_status(wrapped) == CAIRO_STATUS_SUCCESS) {
            static cairo_user_data_key_t holderKey;
            // The heap-held shared_ptr is a second owner of the provider. Until Cairo accepts it
            // as user data the unique_ptr still owns it, so a failure frees it here and the code
            // falls through to copying.
            auto holder = std::make_unique<std::shared_ptr<DataProvider>>(provider_);
            if (cairo_surface_set_user_data(wrapped, &holderKey, holder.get(), [](void* p) {
                    delete static_cast<std::shared_ptr<DataProvider>*>(p);
                }) == CAIRO_STATUS_SUCCESS) {
                holder.release();  // owned by the surface now
                return wrapped;
            }
        }
        cairo_surface_destroy(wrapped);
    }
    // Any other 8-bit integer layout (decoded PNG and JPEG pictures among them) skips the floats.
    const bool bytes8 = !convert && !fastBGRA && bpc_ == 8 && !l->floats && (l->colorComponents == 0 || l->colorComponents == 1 || l->colorComponents == 3);
    const bool straight = l->alpha == ImageAlphaInfo::first || l->alpha == ImageAlphaInfo::last;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width_), int(height_));
    // A failed surface is returned as it is, so the caller can read the error from its status.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards.
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (std::size_t y = 0; y < height_; ++y) {
        const std::uint8_t* p = row(y);
        auto* out = reinterpret_cast<std::uint32_t*>(dst + std::ptrdiff_t(y) * stride);
        if (fastBGRA) {
            for (std::size_t x = 0; x < width_; ++x, p += 4)
                out[x] = (std::uint32_t(l->offA < 0 ? 255 : p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
            continue;
        }
        if (bytes8) {
            // The float path below, in integers: (v * a + 127) / 255 is v * a / 255 rounded, and
            // a colour never exceeds its alpha once premultiplied.
            for (std::size_t x = 0; x < width_; ++x, p += l->bytesPerPixel()) {
                const std::uint32_t a = l->offA >= 0 ? p[l->offA] : 255;
                // An alpha-only image keeps these zeros and becomes black with varying alpha.
                std::uint32_t r = 0, g = 0, b = 0;
                if (l->colorComponents == 1) {
                    r = g = b = p[l->offG];
                } else if (l->colorComponents == 3) {
                    r = p[l->offR];
                    g = p[l->offG];
                    b = p[l->offB];
                }
                if (straight) {
                    // For example, 200 at alpha 128 gives (25600 + 127) / 255 = 100.
                    r = (r * a + 127) / 255;
                    g = (g * a + 127) / 255;
                    b = (b * a + 127) / 255;
                }
                out[x] = (a << 24) | (std::min(r, a) << 16) | (std::min(g, a) << 8) | std::min(b, a);
            }
            continue;
        }
        for (std::size_t x = 0; x < width_; ++x, p += l->bytesPerPixel()) {
            std::array<float, 4> c = l->read(p);
            if (convert && c[3] > 0) {
                float rgb[3] = {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
                conv->apply(rgb);
                for (int i = 0; i < 3; ++i) c[i] = rgb[i] * c[3];
            }
            // Limits a colour to its pixel's alpha, itself held to 0...1, before rounding, so the
            // bytes stay valid premultiplied values. A colour of 0.9 at alpha 0.5 is cut to 0.5,
            // and both become 128.
            const auto q = [&](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.0f, c[3] < 1 ? std::clamp(c[3], 0.0f, 1.0f) : 1.0f) * 255.0f)); };
            out[x] = (q(c[3] > 1 ? 1 : c[3]) << 24) | (q(c[0]) << 16) | (q(c[1]) << 8) | q(c[2]);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

} // namespace cg
