/*
 * Renders a tile's symbol to a small premultiplied bitmap. On a cache miss, image() has the symbol
 * drawn large, keeps only its alpha, measures the ink through inkRect and edges, gets the placing
 * from snapOffset and averages blocks of 8 by 8 samples into output pixels. A step that fails ends
 * in null, and null is not cached, so the next call tries again.
 */
#include "Settings/SettingsTileGlyph.h"

#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "CoreGraphics/BitmapInfo.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/DataProvider.h"
#include "CoreGraphics/Image.h"
#include "Dispatch/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace corvane::SettingsTileGlyph {

namespace {

struct KeyHash {
    std::size_t operator()(const Key& k) const {
        // Different factors for size and scale, so that two equal values do not cancel each other
        // out in the xor.
        return SettingsTileHash{}(k.tile) ^ (std::hash<double>{}(k.size) * 31) ^ (std::hash<double>{}(k.scale) * 131);
    }
};

std::unordered_map<Key, std::shared_ptr<cg::Image>, KeyHash>& cache() {
    static std::unordered_map<Key, std::shared_ptr<cg::Image>, KeyHash> glyphs;
    return glyphs;
}

constexpr long grid = 8;

} // namespace

std::size_t cacheCount() { return cache().size(); }

std::optional<std::vector<std::uint8_t>> alphaBitmap(const ns::Image& image, cg::Float width, cg::Float height) {
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    const auto w = std::size_t(std::ceil(width)), h = std::size_t(std::ceil(height));
    auto context = cg::Context::make(nullptr, w, h, 8, 0, cg::ColorSpace::named(cg::colorspacename::sRGB),
                                     cg::bitmapinfo::premultipliedLast);
    if (!context) return std::nullopt;
    ns::GraphicsContext::with(ns::GraphicsContext::make(context, false), [&] { image.draw({0, 0, width, height}); });
    const auto* bytes = static_cast<const std::uint8_t*>(context->data());
    std::vector<std::uint8_t> alpha(w * h);
    // The context was made with 0 bytes per row, which lets it choose and pad its rows, so the
    // stride is read back. Alpha is the last of the four bytes of a pixel.
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) alpha[y * w + x] = bytes[y * context->bytesPerRow() + x * 4 + 3];
    return alpha;
}

std::optional<Edges> edges(const std::vector<double>& coverage) {
    const auto first = std::find_if(coverage.begin(), coverage.end(), [](double c) { return c > 0; });
    if (first == coverage.end()) return std::nullopt;
    const auto last = std::find_if(coverage.rbegin(), coverage.rend(), [](double c) { return c > 0; });
    const std::size_t i0 = std::size_t(first - coverage.begin());
    const std::size_t i1 = coverage.size() - 1 - std::size_t(last - coverage.rbegin());
    // The first inked index is taken as filled from its far side, the last from its near side.
    // Coverages {0, 0.25, 1, 0.5} start at 1 + 1 - 0.25 = 1.75 and end at 3 + 0.5 = 3.5, a length
    // of 1.75.
    const cg::Float start = cg::Float(i0) + 1 - coverage[i0];
    const cg::Float end = cg::Float(i1) + coverage[i1];
    return Edges{start, end - start};
}

std::optional<cg::Rect> inkRect(std::size_t width, std::size_t height, const std::vector<std::uint8_t>& alpha) {
    if (alpha.size() < width * height) return std::nullopt;
    std::vector<double> columns(width, 0), rows(height, 0);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const double c = alpha[y * width + x] / 255.0;
            // The strongest pixel stands for its column and row; a sum would grow with the length
            // of the stroke and could pass 1.
            columns[x] = std::max(columns[x], c);
            rows[y] = std::max(rows[y], c);
        }
    const auto xs = edges(columns), ys = edges(rows);
    if (!xs || !ys) return std::nullopt;
    return cg::Rect{xs->start, ys->start, xs->length, ys->length};
}

long snapOffset(cg::Float min, cg::Float size, long side) {
    // Rounds in output pixels before going back to the grid, which puts the near edge on a
    // multiple of 8. With min 3.4, size 80 and side 16: (16 - 10) / 2 = 3 pixels, 24 in the grid,
    // less 3 gives 21.
    return grid * long(std::round((cg::Float(side) - size / grid) * 0.5)) - long(std::round(min));
}

std::shared_ptr<cg::Image> image(const SettingsTile& tile, cg::Float size, cg::Float scale) {
    dispatch::assertMain();
    const Key key{tile, size, scale};
    if (auto found = cache().find(key); found != cache().end()) return found->second;

    const long l = long(std::round(size * scale));
    if (!(l > 0)) return nullptr;
    auto symbol = tile.symbolImage(size * scale * grid);
    if (!symbol) return nullptr;
    const cg::Size natural = symbol->size();
    const auto alpha = alphaBitmap(*symbol, natural.width, natural.height);
    if (!alpha) return nullptr;
    const auto w = std::size_t(std::ceil(natural.width)), h = std::size_t(std::ceil(natural.height));
    const auto ink = inkRect(w, h, *alpha);
    if (!ink) return nullptr;

    const long ox = snapOffset(ink->minX(), ink->size.width, l);
    const long oy = snapOffset(ink->minY(), ink->size.height, l);
    const long span = grid * l;
    std::vector<std::uint32_t> sums(std::size_t(l * l), 0);
    for (std::size_t i = 0; i < h; ++i) {
        const long u = oy + long(i);
        // Samples outside the square are dropped. Without the tests here and below, they would be
        // added to a wrong pixel or write outside sums.
        if (u < 0 || u >= span) continue;
        for (std::size_t j = 0; j < w; ++j) {
            const long v = ox + long(j);
            if (v < 0 || v >= span) continue;
            sums[std::size_t(l * (u / grid) + v / grid)] += (*alpha)[i * w + j];
        }
    }
    ns::Data pixels(std::size_t(l * l * 4));
    for (std::size_t p = 0; p < sums.size(); ++p) {
        // The mean of 64 samples, rounded to nearest: a sum of 96 gives 128 / 64 = 2. A full block
        // sums to 64 × 255 = 16320 and gives 255.
        const auto a = std::uint8_t(std::min<std::uint32_t>(255, (sums[p] + 32) / 64));
        // Four equal bytes are white already multiplied by its alpha, as premultipliedLast
        // expects.
        std::fill_n(pixels.begin() + std::ptrdiff_t(p * 4), 4, a);
    }
    auto out = cg::Image::make(std::size_t(l), std::size_t(l), 8, 32, std::size_t(4 * l),
                               cg::ColorSpace::named(cg::colorspacename::sRGB), cg::bitmapinfo::premultipliedLast,
                               cg::DataProvider::make(std::move(pixels)), false);
    if (out) cache().emplace(key, out);
    return out;
}

} // namespace corvane::SettingsTileGlyph
