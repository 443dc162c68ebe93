#pragma once
// Immutable pixels: a size, a pixel layout (bits per component and pixel, bytes per row,
// bitmap information), a colour space and a data provider that holds the bytes. An image over
// caller memory reads that memory live; a copy or crop shares the provider.

#include "CoreGraphics/BitmapInfo.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/DataProvider.h"
#include "CoreGraphics/Rect.h"

#include <array>
#include <memory>
#include <optional>

typedef struct _cairo_surface cairo_surface_t;

namespace cg {

class Image final : public std::enable_shared_from_this<Image> {
public:
    // CGImageCreate. Null when the layout is inconsistent (bpp < components × bpc, rows shorter
    // than width × bpp / 8, a provider shorter than bytesPerRow × (height - 1) + the last row,
    // zero sizes, an alpha info that does not fit the space). An alpha-only image has no space.
    static std::shared_ptr<Image> make(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                       std::size_t bitsPerPixel, std::size_t bytesPerRow,
                                       std::shared_ptr<const ColorSpace> space, BitmapInfo bitmapInfo,
                                       std::shared_ptr<DataProvider> provider, bool shouldInterpolate = true,
                                       ColorRenderingIntent intent = ColorRenderingIntent::defaultIntent);

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t bitsPerComponent() const { return bpc_; }
    std::size_t bitsPerPixel() const { return bpp_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    const std::shared_ptr<const ColorSpace>& colorSpace() const { return space_; }
    BitmapInfo bitmapInfo() const { return bitmapInfo_; }
    ImageAlphaInfo alphaInfo() const { return bitmapinfo::alphaInfo(bitmapInfo_); }
    ImageByteOrderInfo byteOrderInfo() const { return bitmapinfo::byteOrder(bitmapInfo_); }
    bool shouldInterpolate() const { return shouldInterpolate_; }
    ColorRenderingIntent renderingIntent() const { return intent_; }
    const std::shared_ptr<DataProvider>& dataProvider() const { return provider_; }
    bool isMask() const { return false; }
    // Headroom above SDR white (1 for ordinary images), recorded and copied.
    float contentHeadroom() const { return headroom_; }

    // A copy sharing the same pixels (and provider).
    std::shared_ptr<Image> createCopy() const;
    // Null when the new space has another number of components.
    std::shared_ptr<Image> copy(std::shared_ptr<const ColorSpace> space) const;
    std::shared_ptr<Image> copyWithContentHeadroom(float headroom) const;
    // CGImageCreateWithImageInRect: the rectangle (pixels, top-left origin, integral) intersected
    // with the image; null when the intersection is empty. Shares the provider.
    std::shared_ptr<Image> cropping(const Rect& rect) const;

    // Start of pixel row y (row 0 is the top of the picture), or null past the end.
    const std::uint8_t* row(std::size_t y) const;
    // A pixel read back as premultiplied floats in the image's own space, in R, G, B, A order
    // (grey: G, G, G, A; alpha-only: 0, 0, 0, A). Absent outside the image.
    std::optional<std::array<float, 4>> pixel(std::size_t x, std::size_t y) const;

    // A Cairo ARGB32 surface (premultiplied, top row first) holding the image converted to the
    // given RGB space (null: no colour conversion). The caller destroys it and must not write
    // to it: an image already in that layout is wrapped, not copied. Used to draw the image
    // with Cairo (renderers, contexts).
    cairo_surface_t* createCairoSurface(const ColorSpace* into = nullptr) const;
    // Premultiplied float RGBA (4 floats per pixel, rows of width × 4), converted to `into`
    // (null: unconverted); values outside 0...1 survive for extended spaces.
    std::vector<float> floatPixels(const ColorSpace* into = nullptr) const;

    Image(std::size_t width, std::size_t height, std::size_t bpc, std::size_t bpp, std::size_t bytesPerRow,
          std::shared_ptr<const ColorSpace> space, BitmapInfo info, std::shared_ptr<DataProvider> provider,
          std::size_t offset, bool interpolate, ColorRenderingIntent intent, float headroom);

private:
    std::size_t width_, height_, bpc_, bpp_, bytesPerRow_;
    std::shared_ptr<const ColorSpace> space_;
    BitmapInfo bitmapInfo_;
    std::shared_ptr<DataProvider> provider_;
    std::size_t offset_;  // first byte of the top-left pixel in the provider (crops)
    bool shouldInterpolate_;
    ColorRenderingIntent intent_;
    float headroom_;
};

} // namespace cg
