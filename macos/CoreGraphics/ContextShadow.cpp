// Shadows: the shape's coverage blurred and laid under it in the shadow colour.

#include "CoreGraphics/Context.h"
#include "CoreGraphics/ContextInternal.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace cg {

using namespace detail;

namespace detail {

namespace {

// Four floats added and multiplied lane by lane (plain SSE on x86-64, NEON on arm64).
using Lanes = float __attribute__((vector_size(16)));
constexpr int lanes = 4;

Lanes load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Sixteen neighbouring pixels, each the sum over the taps of in(t)[j] * k[t], in tap order.
template <class Row> void sixteen(const Row& in, const float* k, int t0, int t1, float* out) {
    Lanes a0{}, a1{}, a2{}, a3{};
    for (int t = t0; t < t1; ++t) {
        const float* p = in(t);
        const float kv = k[t];
        a0 += load(p) * kv;
        a1 += load(p + lanes) * kv;
        a2 += load(p + 2 * lanes) * kv;
        a3 += load(p + 3 * lanes) * kv;
    }
    std::memcpy(out, &a0, sizeof a0);
    std::memcpy(out + lanes, &a1, sizeof a1);
    std::memcpy(out + 2 * lanes, &a2, sizeof a2);
    std::memcpy(out + 3 * lanes, &a3, sizeof a3);
}

constexpr int block = 4 * lanes;

} // namespace

// A Gaussian blur of a plane of floats, sigma in pixels, in place (separable, clamped kernel).
// Every pixel sums its taps in kernel order, starting from zero; a tap outside the plane adds
// nothing. Rows are read from a copy padded with zeros, so no tap tests its bounds, and pixels
// go sixteen at a time with their sums held in registers over all the taps. The sums and their
// order are those of the plain loop, so the result is the same to the bit.
void blur(std::vector<float>& plane, int w, int h, double sigma) {
    if (sigma <= 0.01 || w <= 0 || h <= 0) return;
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    const int taps = 2 * radius + 1;
    std::vector<float> k(std::size_t(taps), 0.0f);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += k[std::size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& v : k) v /= sum;
    const int blocks = (w + block - 1) / block;
    const std::size_t uw = std::size_t(w);
    // The horizontal pass reads each row from a copy with zeros either side and writes whole
    // blocks into the rows of `across`, widened to whole blocks, which the vertical pass reads.
    const std::size_t wide = std::size_t(blocks * block);
    std::vector<float> padded(wide + std::size_t(2 * radius), 0.0f);
    std::vector<float> across(wide * std::size_t(h), 0.0f);
    for (int y = 0; y < h; ++y) {
        std::copy_n(plane.data() + std::size_t(y) * uw, uw, padded.data() + radius);
        float* out = across.data() + std::size_t(y) * wide;
        for (int b = 0; b < blocks; ++b) {
            const float* in = padded.data() + b * block;
            sixteen([in](int t) { return in + t; }, k.data(), 0, taps, out + b * block);
        }
    }
    float result[block];
    for (int y = 0; y < h; ++y) {
        // Only the taps whose rows lie inside the plane.
        const int t0 = std::max(0, radius - y), t1 = std::min(taps, h - y + radius);
        float* out = plane.data() + std::size_t(y) * uw;
        for (int b = 0; b < blocks; ++b) {
            const float* column = across.data() + std::size_t(b * block);
            sixteen([&](int t) { return column + std::size_t(y + t - radius) * wide; }, k.data(), t0, t1, result);
            std::copy_n(result, std::min(block, w - b * block), out + b * block);
        }
    }
}

} // namespace detail

// The shadow is worked out only over the shape's ink box (grown by the blur), so a small
// shape with a shadow in a large bitmap stays cheap.
void Context::Impl::drawShadow(const Shape& shape, const Source& src, double alpha, const Outline& outline) {
    // An opaque colour covers just as the outline's black does, so the outline the drawing box
    // was measured from serves; recording the shape again would lay out its glyphs again, under
    // locks that Cairo shares between threads.
    const auto* solid = std::get_if<Solid>(&src);
    const bool opaque = solid && solid->rgba[3] * alpha >= 1 && outline.recording;
    cairo_surface_t* rec;
    double ix, iy, iw, ih;
    if (opaque) {
        rec = cairo_surface_reference(outline.recording.get());
        ix = outline.x, iy = outline.y, iw = outline.width, ih = outline.height;
    } else {
        rec = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* c = cairo_create(rec);
        userMatrix(c);
        setSource(c, src, alpha);
        shape(c);
        cairo_destroy(c);
        cairo_recording_surface_ink_extents(rec, &ix, &iy, &iw, &ih);
    }
    const double sigma = st.shadowBlur / 2;
    const int pad = int(std::ceil(sigma * 3)) + 1;
    const int dx = int(std::lround(st.shadowOffset.width)), dy = int(std::lround(-st.shadowOffset.height));
    // Shape pixels whose shadow can land in the bitmap.
    const int x0 = std::max(int(std::floor(ix)) - pad, -dx - pad), y0 = std::max(int(std::floor(iy)) - pad, -dy - pad);
    const int x1 = std::min(int(std::ceil(ix + iw)) + pad, W() - dx + pad), y1 = std::min(int(std::ceil(iy + ih)) + pad, H() - dy + pad);
    if (iw <= 0 || ih <= 0 || x1 <= x0 || y1 <= y0) {
        cairo_surface_destroy(rec);
        return;
    }
    const int bw = x1 - x0, bh = y1 - y0;
    auto tmp = own(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bw, bh));
    cairo_t* r = cairo_create(tmp.get());
    cairo_set_source_surface(r, rec, -x0, -y0);
    cairo_paint(r);
    cairo_destroy(r);
    cairo_surface_destroy(rec);
    cairo_surface_flush(tmp.get());
    const unsigned char* d = cairo_image_surface_get_data(tmp.get());
    const int tstride = cairo_image_surface_get_stride(tmp.get());
    // Each alpha byte's share of 255, worked out once rather than divided per pixel.
    static const auto shares = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[std::size_t(i)] = float(i) / 255.0f;
        return t;
    }();
    std::vector<float> plane(std::size_t(bw) * std::size_t(bh));
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            plane[std::size_t(y * bw + x)] = shares[reinterpret_cast<const std::uint32_t*>(d + y * tstride)[x] >> 24];
    blur(plane, bw, bh, sigma);
    const Solid colour = solidFor(st.shadowColor);
    auto mask = own(cairo_image_surface_create(CAIRO_FORMAT_A8, bw, bh));
    unsigned char* m = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            // Rounds half up, as lround does for these non-negative values; in double the
            // added half is exact.
            m[y * stride + x] = std::uint8_t(double(std::clamp(plane[std::size_t(y * bw + x)] * colour.rgba[3], 0.0f, 1.0f) * 255) + 0.5);
    cairo_surface_mark_dirty(mask.get());
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, colour.rgba[0], colour.rgba[1], colour.rgba[2], 1);
    cairo_mask_surface(cr, mask.get(), x0 + dx, y0 + dy);
    cairo_restore(cr);
}

} // namespace cg
