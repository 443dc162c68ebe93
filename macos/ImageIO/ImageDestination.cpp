/*
 * Takes one image with its settings, encodes it as PNG or JPEG and delivers the bytes. The make
 * factories check the type, count and target, addImage stores the picture, and finalize has
 * straightRGBA8 turn it into plain RGBA, runs the encoder and writes to the shared buffer or the
 * URL. An image has to be added before finalize, and a destination gets one attempt at encoding.
 */
#include "ImageIO/ImageDestination.h"

#include "Foundation/FileManager.h"
#include "ImageIO/Codecs.h"

#include <algorithm>
#include <cmath>

namespace cg {

// Whether the fourth sample counts as alpha is decided by the image's alpha info, not by its
// values, so a skipped byte cannot make a picture transparent.
std::vector<std::uint8_t> straightRGBA8(const Image& image, bool* isGray, bool* hasAlpha) {
    const auto& space = image.colorSpace();
    const bool gray = space && space->model() == ColorSpaceModel::monochrome;
    const ImageAlphaInfo a = image.alphaInfo();
    const bool alpha = a != ImageAlphaInfo::none && a != ImageAlphaInfo::noneSkipFirst && a != ImageAlphaInfo::noneSkipLast;
    if (isGray)
        *isGray = gray;
    if (hasAlpha)
        *hasAlpha = alpha;
    // Files carry no profile here, so RGB pictures are written as sRGB.
    const auto srgb = ColorSpace::sRGB();
    // An RGB picture is asked for in sRGB; grey, untagged and other non-RGB ones pass no target
    // space.
    const std::vector<float> f = image.floatPixels(gray || !space || !space->isRGB() ? nullptr : srgb.get());
    const std::size_t n = image.width() * image.height();
    if (f.size() < n * 4)
        return {};
    std::vector<std::uint8_t> out(n * 4);
    auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = &f[i * 4];
        const float al = alpha ? std::clamp(p[3], 0.0f, 1.0f) : 1.0f;
        // Colour is divided by alpha to undo premultiplication: 0.25 at alpha 0.5 becomes 0.5,
        // stored as 128. At alpha 0 there is nothing to divide by, so the pixel becomes black.
        for (int c = 0; c < 3; ++c)
            out[i * 4 + c] = al > 0 ? byte(p[c] / al) : 0;
        out[i * 4 + 3] = byte(al);
    }
    return out;
}

ImageDestination::ImageDestination(std::string type, std::shared_ptr<ns::Data> data, std::optional<ns::URL> url,
                                   ns::Value options)
    : type_(std::move(type)), data_(std::move(data)), url_(std::move(url)), options_(std::move(options)) {}

namespace {
bool supported(std::string_view type) { return type == imagetype::png || type == imagetype::jpeg; }
} // namespace

std::shared_ptr<ImageDestination> ImageDestination::make(std::shared_ptr<ns::Data> data, std::string_view type,
                                                         std::size_t count, const ns::Value& options) {
    if (!data || !supported(type) || count != 1)
        return nullptr;
    return std::make_shared<ImageDestination>(std::string(type), std::move(data), std::nullopt, options);
}

std::shared_ptr<ImageDestination> ImageDestination::make(const ns::URL& url, std::string_view type, std::size_t count,
                                                         const ns::Value& options) {
    if (!supported(type) || count != 1 || url.path().empty())
        return nullptr;
    return std::make_shared<ImageDestination>(std::string(type), nullptr, url, options);
}

std::vector<std::string> ImageDestination::typeIdentifiers() {
    return {std::string(imagetype::png), std::string(imagetype::jpeg)};
}

void ImageDestination::addImage(std::shared_ptr<const Image> image, const ns::Value& properties) {
    if (image_ || finalized_ || !image)
        return;
    image_ = std::move(image);
    properties_ = properties;
}

bool ImageDestination::finalize() {
    if (finalized_ || !image_)
        return false;
    // Set before encoding, so a failed attempt also uses up the destination and a second call
    // returns false.
    finalized_ = true;
    bool gray = false, alpha = false;
    const auto rgba = straightRGBA8(*image_, &gray, &alpha);
    if (rgba.empty())
        return false;
    std::vector<std::uint8_t> bytes;
    bool ok;
    if (type_ == imagetype::png) {
        ok = imageio::encodePng(rgba, image_->width(), image_->height(), gray, alpha, bytes);
    } else {
        double quality = 0.8;
        // The image's own properties win over the destination's options. A value that does not
        // convert to a number is passed over and the next source is tried.
        for (const ns::Value* source : {&properties_, &options_})
            if (const ns::Value* q = source->find(imagedestinationoption::lossyCompressionQuality))
                if (auto v = q->numberAsDouble()) {
                    quality = *v;
                    break;
                }
        // Maps 0...1 to a whole percentage, so 0.8 becomes 80; the call below raises 0 to 1.
        const int q = int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
        ok = imageio::encodeJpeg(rgba, image_->width(), image_->height(), gray, std::max(1, q), bytes);
    }
    if (!ok)
        return false;
    // Reached only once encoding has succeeded, so a failure above leaves the buffer's old
    // contents alone.
    if (data_) {
        *data_ = std::move(bytes);
        return true;
    }
    return bool(ns::FileManager::defaultManager().write(bytes, *url_, true));
}

} // namespace cg
