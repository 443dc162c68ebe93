/*
 * Recognises an image container by its leading bytes, lists the pictures in it and decodes them on
 * request. make probes the data into frame records and keeps the bytes beside them; property and
 * metadata calls answer from those records without decoding pixels. Image and thumbnail calls send
 * a frame's slice of the bytes through decode to the matching codec, and imageOf wraps the
 * resulting bitmap as an Image. Nothing is written to the source after construction, and decoded
 * pictures are not kept, so asking twice decodes twice.
 */
#include "ImageIO/ImageSource.h"

#include "ImageIO/Codecs.h"
#include "Foundation/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace cg {

namespace {

using imageio::Bitmap;

// Reads a big-endian number, whatever the host's byte order: 00 00 01 00 gives 256.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// An ISO media file starts with a box whose type, ftyp, sits at byte 4 and whose major brand sits
// at byte 8, hence the minimum of 12 bytes. The compatible brands after it are not looked at.
bool isHeif(const ns::Data& d) {
    if (d.size() < 12 || std::memcmp(&d[4], "ftyp", 4) != 0)
        return false;
    for (const char* brand : {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1", "avif"})
        if (std::memcmp(&d[8], brand, 4) == 0)
            return true;
    return false;
}

// Adds a frame only when the bytes are PNG or JPEG and the probe succeeds; otherwise the list
// stays as it was.
void addFrame(std::span<const std::uint8_t> bytes, std::size_t offset, std::vector<ImageFrameInfo>& frames) {
    std::optional<ImageFrameInfo> info;
    if (imageio::isPng(bytes))
        info = imageio::probePng(bytes);
    else if (imageio::isJpeg(bytes))
        info = imageio::probeJpeg(bytes);
    if (!info)
        return;
    // The probe saw just this slice, so its place in the whole file is filled in here; decode
    // later cuts the same slice out again.
    info->offset = offset;
    info->length = bytes.size();
    frames.push_back(*info);
}

// ICNS: 'icns', total length, then elements of type, length (header included) and data.
// Members holding PNG (or plain JPEG) are images; JPEG 2000 and the older RLE, ARGB and mask
// kinds are skipped.
void parseIcns(const ns::Data& d, std::vector<ImageFrameInfo>& frames) {
    // The caller has checked that the 8 header bytes exist. A declared total beyond the real data
    // is cut to what is there.
    const std::size_t total = std::min<std::size_t>(be32(&d[4]), d.size());
    std::size_t at = 8;
    while (at + 8 <= total) {
        const std::size_t len = be32(&d[at + 4]);
        // A length under 8 could not cover its own header and would make len - 8 wrap around; one
        // past the end would read outside the data. Either ends the walk but keeps the frames
        // found so far. For example, an element at 8 with length 108 has its 100 data bytes at 16,
        // and the next element starts at 116.
        if (len < 8 || len > total - at)
            break;
        addFrame({d.data() + at + 8, len - 8}, at + 8, frames);
        at += len;
    }
}

const ns::Value* option(const ns::Value& options, std::string_view key) { return options.find(key); }
// Accepts a boolean or a number, where nonzero means true. An absent key or a value of another
// kind counts as false.
bool flag(const ns::Value& options, std::string_view key) {
    const ns::Value* v = option(options, key);
    if (!v)
        return false;
    if (auto b = v->boolValue())
        return *b;
    auto n = v->numberAsDouble();
    return n && *n != 0;
}

// A picture larger than this, wanted smaller, is scaled while it is read.
constexpr std::size_t wholeDecodeLimit = std::size_t(16) << 20;

// With a size (a thumbnail's), the result may already have it.
std::optional<Bitmap> decode(const ns::Data& data, const ImageFrameInfo& f, std::size_t w = 0, std::size_t h = 0) {
    const std::span<const std::uint8_t> bytes{data.data() + f.offset, f.length};
    if (f.codec == ImageFrameInfo::Codec::png) {
        // The limit counts decoded bytes at 4 per pixel: 2048 × 2048 is exactly 16 MiB and is
        // still decoded whole, while anything larger goes to the scaling decoder if a smaller size
        // is wanted. A size of 0 asks for the full picture.
        if (w > 0 && h > 0 && (w < f.width || h < f.height) && f.width * f.height * 4 > wholeDecodeLimit)
            return imageio::decodePngScaled(bytes, w, h);
        return imageio::decodePng(bytes);
    }
    if (f.codec == ImageFrameInfo::Codec::heif)
        return imageio::decodeHeif(bytes, f.itemID, w, h);
    return imageio::decodeJpeg(bytes, w, h);
}

std::shared_ptr<Image> imageOf(Bitmap b) {
    const std::size_t w = b.width, h = b.height;
    std::shared_ptr<const ColorSpace> space;
    std::size_t bpp = 32;
    BitmapInfo info = 0;
    switch (b.kind) {
    case Bitmap::Kind::gray:
        space = ColorSpace::named(colorspacename::genericGrayGamma2_2);
        bpp = 8;
        info = bitmapinfo::make(ImageAlphaInfo::none);
        break;
    case Bitmap::Kind::rgbx:
        space = ColorSpace::sRGB();
        info = bitmapinfo::make(ImageAlphaInfo::noneSkipLast);
        break;
    case Bitmap::Kind::rgba:
        space = ColorSpace::sRGB();
        info = bitmapinfo::make(b.premultiplied ? ImageAlphaInfo::premultipliedLast : ImageAlphaInfo::last);
        break;
    }
    if (!space)
        space = ColorSpace::deviceGray();
    auto provider = DataProvider::make(std::move(b.pixels));
    if (!provider)
        return nullptr;
    // Rows are packed without padding: w bytes each for grey, 4 × w for the 32-bit kinds.
    return Image::make(w, h, 8, bpp, w * bpp / 8, std::move(space), info, std::move(provider));
}

} // namespace

// Members are initialised in declaration order, so primary_ is checked against frames_ after it
// has been filled. An index out of range becomes 0.
ImageSource::ImageSource(std::shared_ptr<const ns::Data> data, std::string type, std::vector<ImageFrameInfo> frames,
                         ImageSourceStatus status, std::size_t primary)
    : data_(std::move(data)), type_(std::move(type)), frames_(std::move(frames)), status_(status),
      primary_(primary < frames_.size() ? primary : 0) {
    // For ICNS the passed index gives way to the frame with the largest area; on a tie the earlier
    // one stays.
    if (type_ == imagetype::icns)
        for (std::size_t i = 1; i < frames_.size(); ++i)
            if (frames_[i].width * frames_[i].height > frames_[primary_].width * frames_[primary_].height)
                primary_ = i;
}

// Defined here because the header only forward-declares ImageFrameInfo, and destroying the vector
// needs the complete type.
ImageSource::~ImageSource() = default;

std::size_t ImageSource::count() const { return frames_.size(); }

std::shared_ptr<const ImageSource> ImageSource::make(ns::Data data, const ns::Value&) {
    if (data.empty())
        return nullptr;
    // The bytes move into shared ownership first, and d refers to that copy, so frame offsets
    // found below stay valid for the source's lifetime.
    auto shared = std::make_shared<const ns::Data>(std::move(data));
    const ns::Data& d = *shared;
    std::string type;
    std::vector<ImageFrameInfo> frames;
    std::size_t primary = 0;
    ImageSourceStatus status = ImageSourceStatus::unknownType;
    // The type is decided by content alone; the options, including a type hint, are not consulted.
    if (imageio::isPng(d)) {
        type = imagetype::png;
        addFrame(d, 0, frames);
    } else if (imageio::isJpeg(d)) {
        type = imagetype::jpeg;
        addFrame(d, 0, frames);
    } else if (d.size() >= 8 && std::memcmp(d.data(), "icns", 4) == 0) {
        type = imagetype::icns;
        parseIcns(d, frames);
    } else if (isHeif(d)) {
        type = imagetype::heic;
        frames = imageio::probeHeif(d, &primary);
    }
    // A recognised type without usable frames is invalid data. The exception is HEIC in a build
    // without a decoder, which keeps unknownType, as if the format were not recognised.
    if (!frames.empty())
        status = ImageSourceStatus::complete;
    else if (!type.empty() && (type != imagetype::heic || imageio::heifAvailable()))
        status = ImageSourceStatus::invalidData;
    return std::make_shared<const ImageSource>(std::move(shared), std::move(type), std::move(frames), status, primary);
}

std::shared_ptr<const ImageSource> ImageSource::make(const ns::URL& url, const ns::Value& options) {
    // A FIFO, folder or device in the picture's place is refused without blocking.
    constexpr std::size_t limit = std::size_t{512} << 20;
    auto data = ns::readRegularFile(url.path(), limit);
    if (!data || data->empty())
        return nullptr;
    return make(std::move(*data), options);
}

std::vector<std::string> ImageSource::typeIdentifiers() {
    std::vector<std::string> types = {std::string(imagetype::png), std::string(imagetype::jpeg),
                                      std::string(imagetype::icns)};
    if (imageio::heifAvailable())
        types.emplace_back(imagetype::heic);
    return types;
}

// An index past the end of a good source reports invalidData, since complete would promise an
// image; a source that failed as a whole repeats its own status.
ImageSourceStatus ImageSource::status(std::size_t index) const {
    return index < frames_.size() ? ImageSourceStatus::complete : status_ == ImageSourceStatus::complete
                                                                     ? ImageSourceStatus::invalidData
                                                                     : status_;
}

ns::Value ImageSource::copyProperties(const ns::Value&) const {
    ns::Value::Dictionary d;
    d[std::string(imageproperty::fileSize)] = ns::Value(static_cast<long long>(data_->size()));
    return ns::Value(std::move(d));
}

ns::Value ImageSource::copyPropertiesAtIndex(std::size_t index, const ns::Value&) const {
    if (index >= frames_.size())
        return {};
    const ImageFrameInfo& f = frames_[index];
    ns::Value::Dictionary d;
    d[std::string(imageproperty::pixelWidth)] = ns::Value(static_cast<long long>(f.width));
    d[std::string(imageproperty::pixelHeight)] = ns::Value(static_cast<long long>(f.height));
    d[std::string(imageproperty::depth)] = ns::Value(f.depth);
    d[std::string(imageproperty::hasAlpha)] = ns::Value(f.hasAlpha);
    d[std::string(imageproperty::colorModel)] = ns::Value(f.colorModel);
    d[std::string(imageproperty::dpiWidth)] = ns::Value(f.dpiWidth);
    d[std::string(imageproperty::dpiHeight)] = ns::Value(f.dpiHeight);
    // A value below 1 means no orientation was found, so the key is left out instead of carrying a
    // number outside EXIF's range.
    if (f.orientation >= 1)
        d[std::string(imageproperty::orientation)] = ns::Value(f.orientation);
    return ns::Value(std::move(d));
}

std::shared_ptr<const ImageMetadata> ImageSource::copyMetadataAtIndex(std::size_t index) const {
    if (index >= frames_.size() || frames_[index].xmp.empty())
        return nullptr;
    return ImageMetadata::make(frames_[index].xmp);
}

std::shared_ptr<Image> ImageSource::createImageAtIndex(std::size_t index, const ns::Value&) const {
    if (index >= frames_.size())
        return nullptr;
    auto bitmap = decode(*data_, frames_[index]);
    if (!bitmap)
        return nullptr;
    return imageOf(std::move(*bitmap));
}

std::shared_ptr<Image> ImageSource::createThumbnailAtIndex(std::size_t index, const ns::Value& options) const {
    if (index >= frames_.size())
        return nullptr;
    // Both options have the same effect here; without either one no thumbnail is made.
    if (!flag(options, imagesourceoption::createThumbnailFromImageAlways) &&
        !flag(options, imagesourceoption::createThumbnailFromImageIfAbsent))
        return nullptr;
    const ImageFrameInfo& f = frames_[index];
    std::size_t tw = f.width, th = f.height;
    if (const ns::Value* v = option(options, imagesourceoption::thumbnailMaxPixelSize)) {
        const auto n = v->numberAsDouble();
        const double longer = double(std::max(f.width, f.height));
        // A missing, non-numeric or below 1 limit, or one that the picture already fits, leaves
        // the full size, so nothing is enlarged.
        if (n && *n >= 1 && *n < longer) {
            // The limit is rounded down first, so 256.7 counts as 256: a 4000 × 3000 picture gets
            // scale 0.064 and becomes 256 × 192. The minimum of 1 below keeps a very thin picture
            // from losing its short side.
            const double scale = std::floor(*n) / longer;
            tw = std::max<std::size_t>(1, std::size_t(std::lround(f.width * scale)));
            th = std::max<std::size_t>(1, std::size_t(std::lround(f.height * scale)));
        }
    }
    auto bitmap = decode(*data_, f, tw, th);
    if (!bitmap)
        return nullptr;
    Bitmap b = std::move(*bitmap);
    // The decoder may return another size than asked for, so the exact one is enforced here.
    // Unpremultiplied RGBA goes through resample even when its size fits, because thumbnails are
    // handed out with premultiplied alpha.
    if (b.width != tw || b.height != th || (b.kind == Bitmap::Kind::rgba && !b.premultiplied))
        b = imageio::resample(b, tw, th);
    // Turning comes after scaling, so fewer pixels are moved and tw and th can be worked out in
    // the stored orientation. Orientation 1 is already upright; a quarter turn swaps the sides,
    // 256 × 192 to 192 × 256, and so keeps the limit on the longer one.
    if (flag(options, imagesourceoption::createThumbnailWithTransform) && f.orientation >= 2)
        b = imageio::orient(b, f.orientation);
    return imageOf(std::move(b));
}

} // namespace cg
