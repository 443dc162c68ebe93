#pragma once
// Internal: probing, decoding and encoding of PNG and JPEG bytes, and the decoded bitmap the
// source turns into images and thumbnails.

#include <cstddef>
#include <cstdint>
#include <deque>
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
// The picture at a size no larger than its own (the thumbnail path), scaled while it is read:
// memory follows the size asked for, whatever the picture's. Premultiplied when it has alpha.
std::optional<Bitmap> decodePngScaled(std::span<const std::uint8_t> bytes, std::size_t width, std::size_t height);
// With a size (the thumbnail path), the result has that size (never more than the picture's):
// the decoder scales by 2, 4 or 8 while staying at least as large, then averages rows down as
// they come, so the picture is never held at its full size.
std::optional<Bitmap> decodeJpeg(std::span<const std::uint8_t> bytes, std::size_t width = 0, std::size_t height = 0);

// rgba: unpremultiplied RGBA rows of width × 4.
bool encodePng(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height, bool gray, bool alpha,
               std::vector<std::uint8_t>& out);
bool encodeJpeg(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height, bool gray, int quality,
                std::vector<std::uint8_t>& out);

// HEIF (HEIC) through libheif when this build has it: every top-level image (the primary one's
// index in `primary`), decoded with its rotations applied; with a smaller size, averaged down
// row by row from libheif's picture. Without libheif: nothing.
bool heifAvailable();
std::vector<ImageFrameInfo> probeHeif(std::span<const std::uint8_t> bytes, std::size_t* primary);
std::optional<Bitmap> decodeHeif(std::span<const std::uint8_t> bytes, std::uint32_t itemID, std::size_t width = 0,
                                 std::size_t height = 0);

// EXIF orientation from a TIFF structure (the body of an "Exif\0\0" segment or a PNG eXIf
// chunk); 0 when absent or malformed.
int exifOrientation(std::span<const std::uint8_t> tiff);

// Area-averaged downscale to the size (premultiplied on the way for RGBA).
Bitmap resample(const Bitmap& source, std::size_t width, std::size_t height);

// The same downscale fed one source row at a time, top row first, so a decoder can scale while
// it reads: besides the result it holds one row and the few output rows still being summed.
class RowResampler final {
public:
    struct Tap {
        std::size_t index;
        float weight;
    };

    RowResampler(Bitmap::Kind kind, bool premultiplied, std::size_t fromWidth, std::size_t fromHeight, std::size_t width,
                 std::size_t height);
    ~RowResampler();
    // The next source row: fromWidth pixels of the kind's bytes.
    void add(const std::uint8_t* row);
    // The scaled bitmap; rows never fed count as zeros.
    Bitmap finish();

private:
    void horizontal(const std::uint8_t* row);
    void emit();

    std::size_t bpp_;
    bool premultiply_;
    Bitmap out_;
    std::vector<std::vector<Tap>> xt_, yt_;  // per output column and row: the source samples it covers
    std::vector<float> row_;                 // the last source row, scaled across
    std::deque<std::vector<float>> open_;    // output rows begun, from `done_` on
    std::size_t next_ = 0, done_ = 0;        // source rows fed, output rows finished
};
// The bitmap as an EXIF orientation (1...8) says it is meant to be seen.
Bitmap orient(const Bitmap& source, int orientation);

} // namespace imageio
} // namespace cg
