#pragma once
// An image file read from memory or a file (CGImageSource): how many images it holds, their
// properties, the images themselves and thumbnails. Immutable once made; decoding happens on
// each request, so a source can be shared between threads.

#include "CoreGraphics/Image.h"
#include "Foundation/URL.h"
#include "Foundation/Value.h"
#include "ImageIO/ImageMetadata.h"
#include "ImageIO/ImageProperties.h"

#include <memory>
#include <string>
#include <vector>

namespace cg {

// CGImageSourceStatus, with its raw values.
enum class ImageSourceStatus {
    complete = 0,
    incomplete = -1,
    readingHeader = -2,
    unknownType = -3,
    invalidData = -4,
    unexpectedEOF = -5,
};

struct ImageFrameInfo;

class ImageSource final {
public:
    // CGImageSourceCreateWithData: null only for empty data. Unknown or broken data gives a
    // source with no images and a failure status, as on the platform.
    static std::shared_ptr<const ImageSource> make(ns::Data data, const ns::Value& options = {});
    // CGImageSourceCreateWithURL: null when the file cannot be read (at most 512 MiB).
    static std::shared_ptr<const ImageSource> make(const ns::URL& url, const ns::Value& options = {});
    // The types this source can read.
    static std::vector<std::string> typeIdentifiers();

    // "public.png", "public.jpeg", "com.apple.icns", "public.heic", or empty when unknown. HEIC
    // decodes when the build has libheif, else it has no images and the status unknownType.
    const std::string& type() const { return type_; }
    std::size_t count() const;
    // The largest image of an ICNS container, HEIF's primary item, else 0.
    std::size_t primaryImageIndex() const { return primary_; }
    ImageSourceStatus status() const { return status_; }
    ImageSourceStatus status(std::size_t index) const;

    // The container's own properties ({"FileSize": n}).
    ns::Value copyProperties(const ns::Value& options = {}) const;
    // PixelWidth, PixelHeight, Depth, HasAlpha, ColorModel, DPIWidth, DPIHeight and, when the
    // file has it, Orientation. Null for an index past the end.
    ns::Value copyPropertiesAtIndex(std::size_t index, const ns::Value& options = {}) const;

    // CGImageSourceCopyMetadataAtIndex: the image's XMP (HEIC metadata items, a JPEG's XMP
    // segment, a PNG's "XML:com.adobe.xmp" text); null when it has none.
    std::shared_ptr<const ImageMetadata> copyMetadataAtIndex(std::size_t index) const;

    // The full image: 8 bits per component; RGBA with unpremultiplied alpha (alpha info last)
    // or RGBX (none-skip-last) in sRGB, or 8-bit grey (generic grey gamma 2.2). Null when the
    // index is past the end or the data does not decode.
    std::shared_ptr<Image> createImageAtIndex(std::size_t index, const ns::Value& options = {}) const;
    // A thumbnail made from the image (there are no embedded thumbnails here, so without
    // createThumbnailFromImageAlways or ...IfAbsent it is null), at most thumbnailMaxPixelSize
    // on its longer side (never enlarged), rotated upright when ...WithTransform is set.
    // Premultiplied RGBA, RGBX for opaque pictures, or grey, 8 bits per component.
    std::shared_ptr<Image> createThumbnailAtIndex(std::size_t index, const ns::Value& options = {}) const;

    ImageSource(std::shared_ptr<const ns::Data> data, std::string type, std::vector<ImageFrameInfo> frames,
                ImageSourceStatus status, std::size_t primary = 0);
    ~ImageSource();

private:
    std::shared_ptr<const ns::Data> data_;
    std::string type_;
    std::vector<ImageFrameInfo> frames_;
    ImageSourceStatus status_;
    std::size_t primary_ = 0;
};

} // namespace cg
