#pragma once
// Writes images to PNG or JPEG (CGImageDestination), into memory or a file. One image per
// destination, as these two types hold.

#include "CoreGraphics/Image.h"
#include "Foundation/URL.h"
#include "Foundation/Value.h"
#include "ImageIO/ImageProperties.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cg {

class ImageDestination final {
public:
    // CGImageDestinationCreateWithData: finalize() writes into `data` (replacing what it held).
    // Null for a type other than "public.png" or "public.jpeg", a count other than 1, or null data.
    static std::shared_ptr<ImageDestination> make(std::shared_ptr<ns::Data> data, std::string_view type,
                                                  std::size_t count = 1, const ns::Value& options = {});
    // CGImageDestinationCreateWithURL: finalize() writes the file atomically.
    static std::shared_ptr<ImageDestination> make(const ns::URL& url, std::string_view type, std::size_t count = 1,
                                                  const ns::Value& options = {});
    static std::vector<std::string> typeIdentifiers();

    // Further images past the count are ignored. Properties may carry
    // kCGImageDestinationLossyCompressionQuality (0...1, JPEG only; 0.8 when absent).
    void addImage(std::shared_ptr<const Image> image, const ns::Value& properties = {});
    // Encodes and writes. False when no image was added, the image's pixels cannot be read,
    // encoding fails, the file cannot be written, or it was already finalised.
    bool finalize();

    ImageDestination(std::string type, std::shared_ptr<ns::Data> data, std::optional<ns::URL> url, ns::Value options);

private:
    std::string type_;
    std::shared_ptr<ns::Data> data_;
    std::optional<ns::URL> url_;
    ns::Value options_;
    std::shared_ptr<const Image> image_;
    ns::Value properties_;
    bool finalized_ = false;
};

// Every pixel of an image as unpremultiplied 8-bit RGBA in sRGB (grey images: grey in all three
// channels), rows of width × 4; what the encoders write. Empty when the pixels cannot be read.
std::vector<std::uint8_t> straightRGBA8(const Image& image, bool* isGray = nullptr, bool* hasAlpha = nullptr);

} // namespace cg
