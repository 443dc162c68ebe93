// Shadows: the shape's coverage blurred and laid under it in the shadow colour.

#include "CoreGraphics/Context.h"
#include "CoreGraphics/ContextInternal.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace cg {

using namespace detail;

namespace detail {

// A Gaussian blur of a plane of floats, sigma in pixels, in place (separable, clamped kernel).
// Each pass runs tap by tap over whole rows, each tap over just the span it reaches, so no tap
// tests its bounds and the inner loop is a plain multiply-add along a row. Every pixel still
// sums its taps in the same order, so the result is the same to the bit.
void blur(std::vector<float>& plane, int w, int h, double sigma) {
    if (sigma <= 0.01 || w <= 0 || h <= 0) return;
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> k(std::size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += k[std::size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& v : k) v /= sum;
    std::vector<float> tmp(plane.size(), 0.0f);
    for (int y = 0; y < h; ++y) {
        const float* in = plane.data() + std::size_t(y) * std::size_t(w);
        float* out = tmp.data() + std::size_t(y) * std::size_t(w);
        for (int i = -radius; i <= radius; ++i) {
            const float kv = k[std::size_t(i + radius)];
            const int lo = std::max(0, -i), hi = std::min(w, w - i);
            for (int x = lo; x < hi; ++x) out[x] += in[x + i] * kv;
        }
    }
    std::fill(plane.begin(), plane.end(), 0.0f);
    for (int y = 0; y < h; ++y) {
        float* out = plane.data() + std::size_t(y) * std::size_t(w);
        for (int i = -radius; i <= radius; ++i) {
            const int yy = y + i;
            if (yy < 0 || yy >= h) continue;
            const float kv = k[std::size_t(i + radius)];
            const float* in = tmp.data() + std::size_t(yy) * std::size_t(w);
            for (int x = 0; x < w; ++x) out[x] += in[x] * kv;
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
    std::vector<float> plane(std::size_t(bw) * std::size_t(bh));
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            plane[std::size_t(y * bw + x)] = float(reinterpret_cast<const std::uint32_t*>(d + y * tstride)[x] >> 24) / 255.0f;
    blur(plane, bw, bh, sigma);
    const Solid colour = solidFor(st.shadowColor);
    auto mask = own(cairo_image_surface_create(CAIRO_FORMAT_A8, bw, bh));
    unsigned char* m = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            m[y * stride + x] = std::uint8_t(std::lround(std::clamp(plane[std::size_t(y * bw + x)] * colour.rgba[3], 0.0f, 1.0f) * 255));
    cairo_surface_mark_dirty(mask.get());
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, colour.rgba[0], colour.rgba[1], colour.rgba[2], 1);
    cairo_mask_surface(cr, mask.get(), x0 + dx, y0 + dy);
    cairo_restore(cr);
}

} // namespace cg
