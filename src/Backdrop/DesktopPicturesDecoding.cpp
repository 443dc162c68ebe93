/*
 * Turns a still picture or a video's first frame into an image over a new surface, cut and shrunk
 * to what the layer will show, and tests surfaces pixel by pixel. Both loaders get a crop and a
 * scale from `placement` and finish in `copyToSurface`. For stills the decoder does the shrinking,
 * so the copy only crops; for video the copy does both. Any failing step ends the load with an
 * empty result.
 */
#include "Backdrop/DesktopPictures.h"

#include "AVFoundation/AVFoundation.h"
#include "CoreGraphics/Context.h"
#include "Platform/SurfaceBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvane::DesktopPictures {

namespace {

// These must match the strings the `gravity` function returns. "center" has no constant and takes
// the last branch of `placement`.
constexpr std::string_view resizeAspectFill = "resizeAspectFill";
constexpr std::string_view resizeAspect = "resizeAspect";
constexpr std::string_view resize = "resize";

// Holds a surface's lock for reading while a test looks at its pixels.
struct ReadLock {
    explicit ReadLock(io::Surface& s) : surface(s) { surface.lock(io::lockReadOnly); }
    ~ReadLock() { surface.unlock(io::lockReadOnly); }
    // A copy would unlock the surface a second time.
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    io::Surface& surface;
};

// Rows are stepped by bytesPerRow because they can be padded beyond width times 4. The caller must
// hold the lock while it uses the pointer.
const std::uint8_t* row(const io::Surface& surface, std::size_t y)
{
    return static_cast<const std::uint8_t*>(surface.baseAddress()) + y * surface.bytesPerRow();
}

} // namespace

Placement placement(cg::Size source, cg::Size target, std::string_view gravity)
{
    // The negated comparisons also catch NaN; such sizes give the whole picture at scale 1.
    const double W = source.width, H = source.height, w = target.width, h = target.height;
    if (!(W > 0) || !(H > 0) || !(w > 0) || !(h > 0))
        return {};
    if (gravity == resizeAspectFill) {
        // For a 4000x3000 source and a 1920x1080 target the full width stays and 2250 rows are
        // visible, so the crop starts at y 0.125 with height 0.75 and the scale is 1920 / 4000 =
        // 0.48.
        const double aspect = w / h;
        double visibleWidth = W, visibleHeight = H;
        if (aspect < W / H)
            visibleWidth = H * aspect;
        else
            visibleHeight = W / aspect;
        return {{(1 - visibleWidth / W) / 2, (1 - visibleHeight / H) / 2, visibleWidth / W, visibleHeight / H},
                std::min(w / visibleWidth, 1.0)};
    }
    // Nothing is cropped here. Taking the larger ratio for "resize" keeps enough pixels on both
    // axes: 4000x3000 into 1000x1500 gives 0.25 and 0.5, so 0.5 is used.
    double scale;
    if (gravity == resizeAspect)
        scale = std::min({w / W, h / H, 1.0});
    else if (gravity == resize)
        scale = std::max(w / W, h / H);
    else
        scale = std::max(w, h) / std::max(W, H);
    // The cap means a small source is never enlarged here.
    return {{0, 0, 1, 1}, std::min(scale, 1.0)};
}

std::optional<Held> loadPicture(const ns::URL& url, bool dark, std::string_view gravity, double width, double height)
{
    if (!(width >= 1) || !(height >= 1))
        return std::nullopt;
    const auto source = cg::ImageSource::make(url);
    if (!source)
        return std::nullopt;
    const std::size_t index = variantIndex(*source, dark).value_or(source->primaryImageIndex());
    const auto size = pixelSize(*source, index);
    if (!size)
        return std::nullopt;
    const Placement place = placement(*size, {width, height}, gravity);

    namespace option = cg::imagesourceoption;
    ns::Value::Dictionary options;
    options.emplace(option::createThumbnailFromImageAlways, ns::Value(true));
    options.emplace(option::createThumbnailWithTransform, ns::Value(true));
    // The limit applies to the longer side: 4000 at scale 0.48 asks for 1920, giving a 1920x1440
    // thumbnail of a 4000x3000 picture. Rounding up avoids falling short of the target.
    options.emplace(option::thumbnailMaxPixelSize,
                    ns::Value(std::ceil(std::max(size->width, size->height) * place.scale)));
    options.emplace(option::shouldCacheImmediately, ns::Value(true));
    const auto thumbnail = source->createThumbnailAtIndex(index, ns::Value(std::move(options)));
    if (!thumbnail)
        return std::nullopt;

    // A picture in a model other than RGB, such as gray or CMYK, is drawn into sRGB instead.
    auto space = thumbnail->colorSpace();
    if (!space || space->model() != cg::ColorSpaceModel::rgb)
        space = cg::ColorSpace::sRGB();
    if (!space)
        return std::nullopt;
    const auto alpha = thumbnail->alphaInfo();
    const bool opaque = alpha == cg::ImageAlphaInfo::none || alpha == cg::ImageAlphaInfo::noneSkipLast ||
                        alpha == cg::ImageAlphaInfo::noneSkipFirst;
    // The scale is 1 because the thumbnail is already shrunk; passing `place.scale` would shrink
    // it twice.
    return copyToSurface(*thumbnail, std::move(space), opaque, place.crop, 1);
}

std::optional<Held> loadVideoFrame(const ns::URL& url, double width, double height)
{
    if (!(width >= 1) || !(height >= 1))
        return std::nullopt;
    auto space = cg::ColorSpace::named(cg::colorspacename::displayP3);
    if (!space)
        return std::nullopt;
    auto generator = av::AssetImageGenerator::make(av::URLAsset::make(url));
    generator->setAppliesPreferredTrackTransform(true);
    const auto frame = generator->copyCGImage(cm::Time::makeWithSeconds(0, 600));
    if (!frame)
        return std::nullopt;
    // The frame is decoded at full size, so the placement uses its real dimensions and the copy
    // below does the scaling.
    const Placement place = placement({static_cast<double>(frame->width()), static_cast<double>(frame->height())},
                                      {width, height}, resizeAspectFill);
    return copyToSurface(*frame, std::move(space), true, place.crop, place.scale);
}

std::optional<Held> copyToSurface(const cg::Image& image, std::shared_ptr<const cg::ColorSpace> space, bool opaque,
                                  const cg::Rect& crop, double scale)
{
    // `sw` and `sh` are the size of the whole scaled image; the target is just the cropped part of
    // it. A 1920x1440 image with crop y 0.125 and height 0.75 gives a 1920x1080 target and is
    // drawn at y 180 + 1080 - 1440 = -180, which cuts 180 rows from top and bottom.
    const double sw = static_cast<double>(image.width()) * scale;
    const double sh = static_cast<double>(image.height()) * scale;
    const double targetWidth = std::round(crop.size.width * sw);
    const double targetHeight = std::round(crop.size.height * sh);
    // Also refuses sizes no surface could hold (and NaN).
    if (!(targetWidth >= 1) || !(targetHeight >= 1) || targetWidth > 65536 || targetHeight > 65536)
        return std::nullopt;
    auto made = SurfaceBitmap::make(static_cast<int>(targetWidth), static_cast<int>(targetHeight), space);
    if (!made)
        return std::nullopt;
    auto& context = *made->context;
    // Copy mode writes the source's alpha as it is instead of blending it with what the surface
    // holds.
    context.setBlendMode(cg::BlendMode::copy);
    context.setInterpolationQuality(cg::InterpolationQuality::high);
    // The context's origin is its bottom-left corner: the crop's top edge meets the target's.
    const cg::Rect into{-std::round(sw * crop.origin.x), std::round(sh * crop.origin.y) + targetHeight - sh, sw, sh};
    context.draw(image, into);
    // `finish` runs for every picture; for an opaque one its image is then replaced by another
    // over the same surface.
    auto picture = SurfaceBitmap::finish(made->surface, made->context, space);
    if (picture && opaque)
        picture = SurfaceBitmap::image(made->surface, space, true);
    if (!picture)
        return std::nullopt;
    return Held{std::move(picture), std::move(made->surface)};
}

// Each pixel is compared with the first one, not its neighbour, so a slow gradient still fails.
// With tolerance 2 and a first value of 100, 98 to 102 pass. The fourth byte is ignored, and an
// empty surface is not uniform.
bool isUniform(io::Surface& surface, int tolerance)
{
    const std::size_t width = surface.width(), height = surface.height();
    if (width == 0 || height == 0)
        return false;
    ReadLock lock(surface);
    const std::uint8_t* first = row(surface, 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* p = row(surface, y);
        for (std::size_t x = 0; x < width; ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(first[c])) > tolerance)
                    return false;
    }
    return true;
}

// Only the fourth byte counts, whatever the colour bytes hold. An empty surface counts as clear,
// unlike in `isUniform`.
bool isClear(io::Surface& surface)
{
    ReadLock lock(surface);
    for (std::size_t y = 0; y < surface.height(); ++y) {
        const std::uint8_t* p = row(surface, y);
        for (std::size_t x = 0; x < surface.width(); ++x, p += 4)
            if (p[3] != 0)
                return false;
    }
    return true;
}

bool sameContents(io::Surface& a, io::Surface& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    ReadLock lockA(a);
    ReadLock lockB(b);
    // Just the pixel bytes are compared, since padding at the row ends may differ between surfaces
    // with equal pictures.
    const std::size_t bytes = a.width() * 4;
    for (std::size_t y = 0; y < a.height(); ++y)
        if (std::memcmp(row(a, y), row(b, y), bytes) != 0)
            return false;
    return true;
}

} // namespace corvane::DesktopPictures
