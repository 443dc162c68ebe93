#include "ImageIO/Codecs.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace cg::imageio {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool sizeAllowed(std::size_t w, std::size_t h) {
    return w > 0 && h > 0 && w <= maxSide && h <= maxSide && w * h <= maxPixels;
}

constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The longest chunk but picture data libpng takes, and what it may allocate for one (this
// system's libpng is built without a limit of its own). The chunks the readers use are small
// (a palette is 768 bytes); text chunks, which inflate to as much as libpng allows and of which
// a file may carry a thousand, are skipped unread.
constexpr png_alloc_size_t pngChunkMemory = 8 << 20;
constexpr png_uint_32 pngChunkCache = 64;

// The chunks a whole-picture read uses: the picture's own and those that set how its colours
// convert. libpng's simplified reader keeps its structures to itself, so the others are taken
// out of the bytes before it sees them: text above all, which it would inflate only to throw
// away, and the embedded colour profile, whose stated length it would allocate before reading
// a byte of it (libpng takes from a profile only whether it is sRGB, which it assumes without
// one). Of the ancillary chunks kept, only the first of each kind.
bool usedByWholePictureRead(const std::uint8_t* type)
{
    static constexpr const char* used[] = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND",
                                           "gAMA", "cHRM", "sRGB", "sBIT", "bKGD"};
    for (const char* u : used)
        if (std::memcmp(type, u, 4) == 0)
            return true;
    return false;
}

// The PNG with only those chunks, in one pass. It ends at a chunk that runs past the end of
// the bytes, so no chunk libpng sees claims more than the file holds.
std::vector<std::uint8_t> withoutUnusedChunks(std::span<const std::uint8_t> b)
{
    std::vector<std::uint8_t> out(b.begin(), b.begin() + 8);
    out.reserve(b.size());
    std::vector<std::array<std::uint8_t, 4>> seen;
    std::size_t at = 8;
    while (at + 12 <= b.size()) {
        const std::uint32_t len = be32(&b[at]);
        if (len > b.size() - at - 12)
            break;
        const std::uint8_t* type = &b[at + 4];
        // Critical chunks all stay, so that libpng refuses an unknown or misplaced one as it
        // always has (and as the row reader does).
        const bool critical = (type[0] & 0x20) == 0;
        const std::array<std::uint8_t, 4> name{type[0], type[1], type[2], type[3]};
        const bool again = std::find(seen.begin(), seen.end(), name) != seen.end();
        if (critical || (usedByWholePictureRead(type) && !again)) {
            out.insert(out.end(), b.begin() + at, b.begin() + at + 12 + len);
            if (!critical && !again)
                seen.push_back(name);
        }
        at += 12 + len;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    return out;
}

} // namespace

bool isPng(std::span<const std::uint8_t> b) { return b.size() >= 8 && std::memcmp(b.data(), pngSignature, 8) == 0; }
bool isJpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// ---- PNG ----

std::optional<ImageFrameInfo> probePng(std::span<const std::uint8_t> b) {
    if (!isPng(b) || b.size() < 33)
        return std::nullopt;
    ImageFrameInfo info;
    info.codec = ImageFrameInfo::Codec::png;
    info.length = b.size();
    // Walk the chunks for the header, the physical pixel size and EXIF.
    std::size_t at = 8;
    bool header = false, transparency = false;
    int colorType = 0;
    while (at + 12 <= b.size()) {
        const std::uint32_t len = be32(&b[at]);
        if (len > b.size() - at - 12)
            break;
        const std::uint8_t* type = &b[at + 4];
        const std::uint8_t* body = &b[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0 && len >= 13) {
            info.width = be32(body);
            info.height = be32(body + 4);
            info.depth = body[8];
            colorType = body[9];
            header = true;
        } else if (std::memcmp(type, "pHYs", 4) == 0 && len >= 9 && body[8] == 1) {
            // Pixels per metre.
            info.dpiWidth = be32(body) * 0.0254;
            info.dpiHeight = be32(body + 4) * 0.0254;
        } else if (std::memcmp(type, "eXIf", 4) == 0) {
            info.orientation = exifOrientation({body, len});
        } else if (std::memcmp(type, "iTXt", 4) == 0 && len > 22 && std::memcmp(body, "XML:com.adobe.xmp\0", 18) == 0) {
            // keyword, compression flag and method, language and translated keyword, then text.
            const std::uint8_t* end = body + len;
            const std::uint8_t* p = body + 18;
            const bool compressed = p[0] != 0;
            p += 2;
            for (int skip = 0; skip < 2 && p < end; ++skip)
                while (p < end && *p++ != 0) {
                }
            if (!compressed && p <= end)
                info.xmp.assign(reinterpret_cast<const char*>(p), std::size_t(end - p));
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            transparency = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + len;
    }
    if (!header || !sizeAllowed(info.width, info.height))
        return std::nullopt;
    info.hasAlpha = (colorType & 4) != 0 || transparency;
    info.colorModel = (colorType & 2) || colorType == 3 ? "RGB" : "Gray";
    return info;
}

std::optional<Bitmap> decodePng(std::span<const std::uint8_t> b) {
    auto info = probePng(b);
    if (!info)
        return std::nullopt;
    const std::vector<std::uint8_t> used = withoutUnusedChunks(b);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, used.data(), used.size()))
        return std::nullopt;
    Bitmap out;
    out.width = image.width;
    out.height = image.height;
    if (!sizeAllowed(out.width, out.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool color = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    if (!color && !alpha) {
        out.kind = Bitmap::Kind::gray;
        image.format = PNG_FORMAT_GRAY;
    } else {
        out.kind = alpha ? Bitmap::Kind::rgba : Bitmap::Kind::rgbx;
        image.format = PNG_FORMAT_RGBA;
    }
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    png_image_free(&image);
    return out;
}

namespace {

// Everything the streaming reader needs across a longjmp lives here, made before setjmp.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::vector<std::uint8_t> row;
    std::unique_ptr<RowResampler> rows;
    std::vector<float> sums;  // interlaced: the output's running sums
    std::vector<std::vector<std::pair<std::size_t, float>>> byColumn, byRow;
    ~PngRead() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void pngReadBytes(png_structp png, png_bytep into, png_size_t n) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    if (n > r->bytes.size() - r->at)
        png_error(png, "truncated");
    std::memcpy(into, r->bytes.data() + r->at, n);
    r->at += n;
}
void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngQuiet(png_structp, png_const_charp) {}

// Which output samples each source sample feeds, and by how much: the resampler's taps turned
// around, for pixels that arrive out of order.
std::vector<std::vector<std::pair<std::size_t, float>>> feeds(std::size_t from, std::size_t to) {
    std::vector<std::vector<std::pair<std::size_t, float>>> out(from);
    for (std::size_t i = 0; i < to; ++i) {
        const double step = double(from) / double(to), a = i * step, b = (i + 1) * step;
        for (std::size_t s = std::size_t(a); s < from && double(s) < b; ++s) {
            const double w = std::min(b, double(s + 1)) - std::max(a, double(s));
            if (w > 1e-12)
                out[s].emplace_back(i, float(w / step));
        }
    }
    return out;
}

} // namespace

// Read row by row with libpng's own API, so only one source row and the output are ever held.
// Interlaced pictures arrive as seven sub-pictures; their pixels are summed straight into the
// output. 16-bit samples are scaled to 8 bits as they are (the whole-picture path treats a
// 16-bit file without gamma as linear light).
std::optional<Bitmap> decodePngScaled(std::span<const std::uint8_t> b, std::size_t width, std::size_t height) {
    if (!isPng(b) || width == 0 || height == 0)
        return std::nullopt;
    auto state = std::make_unique<PngRead>();
    state->bytes = b;
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.get(), pngFail, pngQuiet);
    if (!state->png)
        return std::nullopt;
    state->info = png_create_info_struct(state->png);
    if (!state->info)
        return std::nullopt;
    png_structp png = state->png;
    png_infop info = state->info;
    if (setjmp(png_jmpbuf(png)))
        return std::nullopt;
    png_set_user_limits(png, maxSide, maxSide);
    // Only the picture's own chunks and its transparency are read; every other chunk, text
    // above all, is skipped without being inflated.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, pngChunkMemory);
    png_set_chunk_cache_max(png, pngChunkCache);
    png_set_read_fn(png, state.get(), pngReadBytes);
    png_read_info(png, info);
    const std::size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!sizeAllowed(w, h))
        return std::nullopt;
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    const bool color = (colorType & PNG_COLOR_MASK_COLOR) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (!color && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (transparency)
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_scale_16(png);
    Bitmap::Kind kind = Bitmap::Kind::gray;
    if (alpha) {
        kind = Bitmap::Kind::rgba;
        if (!color)
            png_set_gray_to_rgb(png);
    } else if (color) {
        kind = Bitmap::Kind::rgbx;
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_read_update_info(png, info);
    const std::size_t bpp = kind == Bitmap::Kind::gray ? 1 : 4;
    if (png_get_rowbytes(png, info) != w * bpp)
        return std::nullopt;
    const std::size_t outWidth = std::min(width, w), outHeight = std::min(height, h);
    state->row.resize(w * bpp);
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        state->rows = std::make_unique<RowResampler>(kind, false, w, h, outWidth, outHeight);
        for (std::size_t y = 0; y < h; ++y) {
            png_read_row(png, state->row.data(), nullptr);
            state->rows->add(state->row.data());
        }
        return state->rows->finish();
    }
    state->byColumn = feeds(w, outWidth);
    state->byRow = feeds(h, outHeight);
    state->sums.assign(outWidth * outHeight * bpp, 0.0f);
    const bool premultiply = kind == Bitmap::Kind::rgba;
    for (int pass = 0; pass < 7; ++pass) {
        const std::size_t columns = PNG_PASS_COLS(w, pass), passRows = PNG_PASS_ROWS(h, pass);
        if (columns == 0 || passRows == 0)
            continue;  // libpng skips an empty pass too
        for (std::size_t r = 0; r < passRows; ++r) {
            png_read_row(png, state->row.data(), nullptr);
            const std::size_t y = PNG_PASS_START_ROW(pass) + (r << PNG_PASS_ROW_SHIFT(pass));
            for (std::size_t k = 0; k < columns; ++k) {
                const std::size_t x = PNG_PASS_START_COL(pass) + (k << PNG_PASS_COL_SHIFT(pass));
                const std::uint8_t* p = &state->row[k * bpp];
                float v[4] = {float(p[0]), 0, 0, 0};
                if (bpp == 4) {
                    const float a = premultiply ? p[3] / 255.0f : 1.0f;
                    v[0] = p[0] * a, v[1] = p[1] * a, v[2] = p[2] * a, v[3] = p[3];
                }
                for (const auto& [oy, wy] : state->byRow[y])
                    for (const auto& [ox, wx] : state->byColumn[x]) {
                        float* d = &state->sums[(oy * outWidth + ox) * bpp];
                        for (std::size_t c = 0; c < bpp; ++c)
                            d[c] += wy * wx * v[c];
                    }
            }
        }
    }
    Bitmap out;
    out.kind = kind;
    out.width = outWidth;
    out.height = outHeight;
    out.premultiplied = premultiply;
    out.pixels.resize(state->sums.size());
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = std::uint8_t(std::clamp(std::lround(state->sums[i]), 0L, 255L));
    if (kind == Bitmap::Kind::rgbx)
        for (std::size_t i = 3; i < out.pixels.size(); i += 4)
            out.pixels[i] = 255;
    return out;
}

bool encodePng(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height, bool gray, bool alpha,
               std::vector<std::uint8_t>& out) {
    if (!sizeAllowed(width, height) || rgba.size() < width * height * 4)
        return false;
    std::vector<std::uint8_t> packed;
    const std::uint8_t* src = rgba.data();
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    if (gray || !alpha) {
        const std::size_t channels = (gray ? 1 : 3) + (alpha ? 1 : 0);
        packed.resize(width * height * channels);
        for (std::size_t i = 0; i < width * height; ++i) {
            const std::uint8_t* p = &rgba[i * 4];
            std::uint8_t* d = &packed[i * channels];
            if (gray) {
                d[0] = p[0];
            } else {
                d[0] = p[0], d[1] = p[1], d[2] = p[2];
            }
            if (alpha)
                d[channels - 1] = p[3];
        }
        src = packed.data();
        image.format = gray ? (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY) : PNG_FORMAT_RGB;
    } else {
        image.format = PNG_FORMAT_RGBA;
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, src, 0, nullptr))
        return false;
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, src, 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.resize(size);
    return true;
}

// ---- JPEG ----

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}
void jpegQuiet(j_common_ptr, int) {}

// Everything that must survive a longjmp lives here, made before setjmp.
struct JpegRead {
    jpeg_decompress_struct cinfo;
    JpegError err;
    bool created = false;
    std::vector<std::uint8_t> cmykRow;  // not locals: a longjmp would skip their destructors
    std::vector<std::uint8_t> decodedRow;
    std::unique_ptr<RowResampler> rows;
    ~JpegRead() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

std::size_t scaled(std::size_t v, unsigned denom) { return (v + denom - 1) / denom; }

void readExif(jpeg_decompress_struct& cinfo, ImageFrameInfo& info) {
    static constexpr char xmpHeader[] = "http://ns.adobe.com/xap/1.0/";  // with its NUL: 29 bytes
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1)
            continue;
        if (m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0 && info.orientation == 0)
            info.orientation = exifOrientation({m->data + 6, m->data_length - 6});
        else if (m->data_length > sizeof xmpHeader && std::memcmp(m->data, xmpHeader, sizeof xmpHeader) == 0)
            info.xmp.assign(reinterpret_cast<const char*>(m->data) + sizeof xmpHeader, m->data_length - sizeof xmpHeader);
    }
}

// Reads the header (and, with `out`, the pixels). False on any decoding error.
bool jpeg(std::span<const std::uint8_t> b, ImageFrameInfo& info, Bitmap* out, std::size_t minWidth, std::size_t minHeight) {
    if (!isJpeg(b))
        return false;
    auto state = std::make_unique<JpegRead>();
    jpeg_decompress_struct& cinfo = state->cinfo;
    cinfo.err = jpeg_std_error(&state->err.mgr);
    state->err.mgr.error_exit = jpegFail;
    state->err.mgr.emit_message = jpegQuiet;
    if (setjmp(state->err.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    state->created = true;
    jpeg_mem_src(&cinfo, b.data(), static_cast<unsigned long>(b.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    info.codec = ImageFrameInfo::Codec::jpeg;
    info.length = b.size();
    info.width = cinfo.image_width;
    info.height = cinfo.image_height;
    info.depth = cinfo.data_precision;
    info.hasAlpha = false;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    info.colorModel = cmyk ? "CMYK" : gray ? "Gray" : "RGB";
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        if (cinfo.density_unit == 1) {
            info.dpiWidth = cinfo.X_density;
            info.dpiHeight = cinfo.Y_density;
        } else if (cinfo.density_unit == 2) {
            info.dpiWidth = cinfo.X_density * 2.54;
            info.dpiHeight = cinfo.Y_density * 2.54;
        }
    }
    readExif(cinfo, info);
    if (!sizeAllowed(info.width, info.height))
        return false;
    if (!out)
        return true;

    const bool scales = minWidth > 0 && minHeight > 0;
    unsigned denom = 1;
    if (scales)
        while (denom < 8 && scaled(info.width, denom * 2) >= minWidth && scaled(info.height, denom * 2) >= minHeight)
            denom *= 2;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
    cinfo.out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_EXT_RGBX;
    jpeg_start_decompress(&cinfo);
    const std::size_t decodedWidth = cinfo.output_width, decodedHeight = cinfo.output_height;
    const Bitmap::Kind kind = gray ? Bitmap::Kind::gray : Bitmap::Kind::rgbx;
    const std::size_t bpp = gray ? 1 : 4;
    // Past what libjpeg's scaling reaches, rows are averaged down as they come, so the picture
    // is never held at its decoded size.
    const bool averages = scales && (std::min(minWidth, decodedWidth) != decodedWidth ||
                                     std::min(minHeight, decodedHeight) != decodedHeight);
    if (averages)
        state->rows = std::make_unique<RowResampler>(kind, false, decodedWidth, decodedHeight,
                                                     std::min(minWidth, decodedWidth), std::min(minHeight, decodedHeight));
    else {
        out->width = decodedWidth;
        out->height = decodedHeight;
        out->kind = kind;
        out->pixels.assign(out->width * out->height * bpp, 0);
    }
    std::vector<std::uint8_t>& cmykRow = state->cmykRow;
    std::vector<std::uint8_t>& decodedRow = state->decodedRow;
    cmykRow.resize(cmyk ? decodedWidth * 4 : 0);
    decodedRow.resize(averages ? decodedWidth * bpp : 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        std::uint8_t* rowPixels = averages ? decodedRow.data() : &out->pixels[y * decodedWidth * bpp];
        JSAMPROW row = cmyk ? cmykRow.data() : rowPixels;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            return false;
        if (cmyk) {
            // Adobe writes CMYK inverted; a naive conversion is enough for the "not RGB" path.
            const bool inverted = cinfo.saw_Adobe_marker;
            for (std::size_t x = 0; x < decodedWidth; ++x) {
                const std::uint8_t* p = &cmykRow[x * 4];
                int c = p[0], m = p[1], ye = p[2], k = p[3];
                if (!inverted)
                    c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
                std::uint8_t* d = rowPixels + x * 4;
                d[0] = std::uint8_t(c * k / 255);
                d[1] = std::uint8_t(m * k / 255);
                d[2] = std::uint8_t(ye * k / 255);
                d[3] = 255;
            }
        }
        if (averages)
            state->rows->add(rowPixels);
    }
    jpeg_finish_decompress(&cinfo);
    if (averages)
        *out = state->rows->finish();
    return true;
}

struct JpegWrite {
    jpeg_compress_struct cinfo;
    JpegError err;
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ~JpegWrite() {
        if (created)
            jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

} // namespace

std::optional<ImageFrameInfo> probeJpeg(std::span<const std::uint8_t> b) {
    ImageFrameInfo info;
    if (!jpeg(b, info, nullptr, 0, 0))
        return std::nullopt;
    return info;
}

std::optional<Bitmap> decodeJpeg(std::span<const std::uint8_t> b, std::size_t minWidth, std::size_t minHeight) {
    ImageFrameInfo info;
    Bitmap out;
    if (!jpeg(b, info, &out, minWidth, minHeight))
        return std::nullopt;
    return out;
}

bool encodeJpeg(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height, bool gray, int quality,
                std::vector<std::uint8_t>& out) {
    if (!sizeAllowed(width, height) || rgba.size() < width * height * 4)
        return false;
    auto state = std::make_unique<JpegWrite>();
    std::vector<std::uint8_t> grayRow(gray ? width : 0);
    jpeg_compress_struct& cinfo = state->cinfo;
    cinfo.err = jpeg_std_error(&state->err.mgr);
    state->err.mgr.error_exit = jpegFail;
    state->err.mgr.emit_message = jpegQuiet;
    if (setjmp(state->err.jump))
        return false;
    jpeg_create_compress(&cinfo);
    state->created = true;
    jpeg_mem_dest(&cinfo, &state->buffer, &state->size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = gray ? 1 : 4;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::size_t y = cinfo.next_scanline;
        JSAMPROW row;
        if (gray) {
            for (std::size_t x = 0; x < width; ++x)
                grayRow[x] = rgba[(y * width + x) * 4];
            row = grayRow.data();
        } else {
            row = const_cast<JSAMPROW>(&rgba[y * width * 4]);
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    out.assign(state->buffer, state->buffer + state->size);
    return true;
}

} // namespace cg::imageio
