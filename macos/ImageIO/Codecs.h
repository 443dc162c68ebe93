#pragma once
// Internal: probing, decoding and encoding of PNG and JPEG bytes, and the decoded bitmap the
// source turns into images and thumbnails.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cg {

// What a source knows of one image without decoding it.
struct ImageFrameInfo {
    enum class Codec { png, jpeg, heif } codec = Codec::png;
    std::uint32_t itemID = 0;  // HEIF: the top-level image
    std::size_t offset = 0, length = 0;  // the image's bytes inside the source data
    std::size_t width = 0, height = 0;
    int depth = 8;
    bool hasAlpha = false;
    std::string colorModel;
    int orientation = 0;  // 0: the file says nothing
    double dpiWidth = 72, dpiHeight = 72;
    std::string xmp;  // the XMP packet, when the file carries one for this image
};

namespace imageio {

// Larger images are refused before any pixel memory is taken.
inline constexpr std::size_t maxSide = 1 << 15;
inline constexpr std::size_t maxPixels = std::size_t(1) << 27;

struct Bitmap {
    enum class Kind { gray, rgbx, rgba } kind = Kind::rgba;  // rgba: unpremultiplied unless `premultiplied`
    std::size_t width = 0, height = 0;
    bool premultiplied = false;
    std::vector<std::uint8_t> pixels;  // rows of width × bytesPerPixel, no padding
    std::size_t bytesPerPixel() const { return kind == Kind::gray ? 1 : 4; }
};

bool isPng(std::span<const std::uint8_t> bytes);
bool isJpeg(std::span<const std::uint8_t> bytes);
std::optional<ImageFrameInfo> probePng(std::span<const std::uint8_t> bytes);
std::optional<ImageFrameInfo> probeJpeg(std::span<const std::uint8_t> bytes);
std::optional<Bitmap> decodePng(std::span<const std::uint8_t> bytes);
// A minimum size lets the decoder scale down by 2, 4 or 8 while the result stays at least that
// large (the thumbnail path).
std::optional<Bitmap> decodeJpeg(std::span<const std::uint8_t> bytes, std::size_t minWidth = 0, std::size_t minHeight = 0);

// rgba: unpremultiplied RGBA rows of width × 4.
bool encodePng(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height, bool gray, bool alpha,
               std::vector<std::uint8_t>& out);
bool encodeJpeg(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height, bool gray, int quality,
                std::vector<std::uint8_t>& out);

// HEIF (HEIC) through libheif when this build has it: every top-level image (the primary one's
// index in `primary`), decoded with its rotations applied. Without libheif: nothing.
bool heifAvailable();
std::vector<ImageFrameInfo> probeHeif(std::span<const std::uint8_t> bytes, std::size_t* primary);
std::optional<Bitmap> decodeHeif(std::span<const std::uint8_t> bytes, std::uint32_t itemID);

// EXIF orientation from a TIFF structure (the body of an "Exif\0\0" segment or a PNG eXIf
// chunk); 0 when absent or malformed.
int exifOrientation(std::span<const std::uint8_t> tiff);

// Area-averaged downscale to the size (premultiplied on the way for RGBA).
Bitmap resample(const Bitmap& source, std::size_t width, std::size_t height);
// The bitmap as an EXIF orientation (1...8) says it is meant to be seen.
Bitmap orient(const Bitmap& source, int orientation);

} // namespace imageio
} // namespace cg
