#include "ImageIO/Codecs.h"

#ifdef CORVANE_HAVE_HEIF
#include <libheif/heif.h>
#endif

#include <algorithm>
#include <memory>
#include <vector>

namespace cg::imageio {

#ifdef CORVANE_HAVE_HEIF

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;

// libheif bounds what it decodes (a grid's canvas, a coded picture) by one side limit, a square,
// and takes the memory for it before any pixel is checked. So a picture's longest side, squared,
// must itself be a picture we would hold: 8192 is far above any icon or wallpaper and keeps
// libheif's planes, its RGB copy and ours well under a gigabyte.
constexpr int maxHeifSide = 8192;
static_assert(std::size_t(maxHeifSide) * maxHeifSide <= maxPixels);
// A grid's tiles are coded whole even where they overhang its picture.
constexpr int maxHeifTile = 4096;

Context open(std::span<const std::uint8_t> bytes) {
    Context ctx(heif_context_alloc());
    if (!ctx)
        return nullptr;
    heif_context_set_maximum_image_size_limit(ctx.get(), maxHeifSide + 1);
    if (heif_context_read_from_memory_without_copy(ctx.get(), bytes.data(), bytes.size(), nullptr).code !=
        heif_error_Ok)
        return nullptr;
    return ctx;
}

// The longest side the item declares, as shown and as coded (before a crop or a turn); 0 when a
// side is missing or past the bound.
int declaredSide(heif_image_handle* h) {
    const int sides[] = {heif_image_handle_get_width(h), heif_image_handle_get_height(h),
                         heif_image_handle_get_ispe_width(h), heif_image_handle_get_ispe_height(h)};
    int longest = 0;
    for (int side : sides) {
        if (side <= 0 || side > maxHeifSide)
            return 0;
        longest = std::max(longest, side);
    }
    return longest;
}

std::string xmpOf(heif_image_handle* h) {
    const int n = heif_image_handle_get_number_of_metadata_blocks(h, "mime");
    if (n <= 0 || n > 64)
        return {};
    std::vector<heif_item_id> ids(static_cast<std::size_t>(n));
    heif_image_handle_get_list_of_metadata_block_IDs(h, "mime", ids.data(), n);
    for (heif_item_id id : ids) {
        const char* type = heif_image_handle_get_metadata_content_type(h, id);
        if (!type || std::string_view(type) != "application/rdf+xml")
            continue;
        const std::size_t size = heif_image_handle_get_metadata_size(h, id);
        if (size == 0 || size > (16u << 20))
            continue;
        std::string out(size, '\0');
        if (heif_image_handle_get_metadata(h, id, out.data()).code == heif_error_Ok)
            return out;
    }
    return {};
}

} // namespace

bool heifAvailable() { return true; }

std::vector<ImageFrameInfo> probeHeif(std::span<const std::uint8_t> bytes, std::size_t* primary) {
    std::vector<ImageFrameInfo> frames;
    Context ctx = open(bytes);
    if (!ctx)
        return frames;
    const int n = heif_context_get_number_of_top_level_images(ctx.get());
    if (n <= 0 || n > 4096)
        return frames;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(n));
    heif_context_get_list_of_top_level_image_IDs(ctx.get(), ids.data(), n);
    heif_item_id primaryID = 0;
    heif_context_get_primary_image_ID(ctx.get(), &primaryID);
    for (heif_item_id id : ids) {
        heif_image_handle* raw = nullptr;
        if (heif_context_get_image_handle(ctx.get(), id, &raw).code != heif_error_Ok)
            continue;
        Handle h(raw);
        ImageFrameInfo f;
        f.codec = ImageFrameInfo::Codec::heif;
        f.itemID = id;
        f.length = bytes.size();
        f.width = std::size_t(std::max(0, heif_image_handle_get_width(h.get())));
        f.height = std::size_t(std::max(0, heif_image_handle_get_height(h.get())));
        if (declaredSide(h.get()) == 0)
            continue;
        f.hasAlpha = heif_image_handle_has_alpha_channel(h.get()) != 0;
        f.depth = std::max(8, heif_image_handle_get_luma_bits_per_pixel(h.get()));
        f.colorModel = "RGB";
        f.xmp = xmpOf(h.get());
        if (id == primaryID && primary)
            *primary = frames.size();
        frames.push_back(std::move(f));
    }
    return frames;
}

std::optional<Bitmap> decodeHeif(std::span<const std::uint8_t> bytes, std::uint32_t itemID, std::size_t width,
                                 std::size_t height) {
    Context ctx = open(bytes);
    if (!ctx)
        return std::nullopt;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_image_handle(ctx.get(), itemID, &raw).code != heif_error_Ok)
        return std::nullopt;
    Handle h(raw);
    const int side = declaredSide(h.get());
    if (side == 0)
        return std::nullopt;
    // Nothing libheif decodes for this item (a grid's canvas, the coded picture, its alpha) may
    // pass the item's longest side, or a tile's, which may overhang a small picture; libheif
    // refuses before it takes the memory. What still comes out larger is refused below.
    heif_context_set_maximum_image_size_limit(ctx.get(), std::max(side, maxHeifTile) + 1);
    const std::size_t declaredWidth = std::size_t(heif_image_handle_get_width(h.get()));
    const std::size_t declaredHeight = std::size_t(heif_image_handle_get_height(h.get()));
    const bool alpha = heif_image_handle_has_alpha_channel(h.get()) != 0;
    heif_image* img = nullptr;
    if (heif_decode_image(h.get(), &img, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          nullptr).code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, ImageFree> image(img);
    const int w = heif_image_get_width(img, heif_channel_interleaved);
    const int hgt = heif_image_get_height(img, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
    if (!plane || w <= 0 || hgt <= 0 || std::size_t(w) > declaredWidth || std::size_t(hgt) > declaredHeight)
        return std::nullopt;
    const Bitmap::Kind kind = alpha ? Bitmap::Kind::rgba : Bitmap::Kind::rgbx;
    const std::size_t W = std::size_t(w), H = std::size_t(hgt), in = alpha ? 4 : 3;
    const auto widen = [&](std::size_t y, std::uint8_t* d) {
        for (std::size_t x = 0; x < W; ++x, d += 4) {
            const std::uint8_t* p = plane + y * std::size_t(stride) + x * in;
            d[0] = p[0], d[1] = p[1], d[2] = p[2];
            d[3] = alpha ? p[3] : 255;
        }
    };
    // Wanted smaller, the rows are averaged down straight from libheif's picture, so it is
    // never held twice at full size.
    if (width > 0 && height > 0 && (width < W || height < H)) {
        RowResampler rows(kind, false, W, H, std::min(width, W), std::min(height, H));
        std::vector<std::uint8_t> row(W * 4);
        for (std::size_t y = 0; y < H; ++y) {
            widen(y, row.data());
            rows.add(row.data());
        }
        return rows.finish();
    }
    Bitmap out;
    out.width = W;
    out.height = H;
    out.kind = kind;
    out.pixels.resize(W * H * 4);
    for (std::size_t y = 0; y < H; ++y)
        widen(y, &out.pixels[y * W * 4]);
    return out;
}

#else

bool heifAvailable() { return false; }
std::vector<ImageFrameInfo> probeHeif(std::span<const std::uint8_t>, std::size_t*) { return {}; }
std::optional<Bitmap> decodeHeif(std::span<const std::uint8_t>, std::uint32_t, std::size_t, std::size_t) { return std::nullopt; }

#endif

} // namespace cg::imageio
