// libFuzzer over the image readers: any bytes give a source whose images and thumbnails are
// either made or refused, never a crash, and every image made has its whole size in memory.
// Seeds in fuzz-corpus/source: small PNGs (RGBA, palette with transparency, 16-bit grey,
// interlaced), baseline, grey and progressive JPEGs, an ICNS with one PNG member, and HEICs of
// one picture and of two with an XMP packet. Thumbnails are asked at a small size and at one
// under the picture's, so both the whole decode and the scaling reader run.

#include "ImageIO/Codecs.h"
#include "ImageIO/ImageSource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto source = cg::ImageSource::make(ns::Data(data, data + size));
    if (!source)
        return 0;
    ns::Value::Dictionary options;
    options["kCGImageSourceCreateThumbnailFromImageAlways"] = true;
    options["kCGImageSourceCreateThumbnailWithTransform"] = true;
    options["kCGImageSourceThumbnailMaxPixelSize"] = 16;
    for (std::size_t i = 0; i < source->count() && i < 4; ++i) {
        (void)source->copyPropertiesAtIndex(i);
        for (auto image : {source->createImageAtIndex(i), source->createThumbnailAtIndex(i, ns::Value(options))})
            if (image && !image->row(image->height() - 1))
                std::abort();
    }
    // The row-by-row readers, as a picture too large to decode whole would take them.
    const std::span<const std::uint8_t> bytes(data, size);
    for (const std::size_t side : {std::size_t(1), std::size_t(7)}) {
        std::optional<cg::imageio::Bitmap> scaled;
        if (cg::imageio::isPng(bytes))
            scaled = cg::imageio::decodePngScaled(bytes, side, side);
        else if (cg::imageio::isJpeg(bytes))
            scaled = cg::imageio::decodeJpeg(bytes, side, side);
        if (scaled && (scaled->width > side || scaled->height > side ||
                       scaled->pixels.size() != scaled->width * scaled->height * scaled->bytesPerPixel()))
            std::abort();
    }
    return 0;
}
