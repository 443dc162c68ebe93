// libFuzzer over the image readers: any bytes give a source whose images and thumbnails are
// either made or refused, never a crash, and every image made has its whole size in memory.
// Seeds in fuzz-corpus/source: small PNGs (RGBA, palette with transparency, 16-bit grey,
// interlaced), baseline, grey and progressive JPEGs, and an ICNS with one PNG member.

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
    return 0;
}
