// Float compositing: Cairo rasterises coverage only, and the colours are blended here, pixel
// by pixel in premultiplied float, straight on the memory; with the fast paths for solid fills
// and half-float bitmaps.

#include "CoreGraphics/Context.h"
#include "CoreGraphics/ContextInternal.h"
#include "CoreGraphics/FastPaths.h"
#include "CoreGraphics/HalfFloat.h"
#include "CoreGraphics/PixelLayout.h"

#include <cairo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace cg {

using namespace detail;

namespace {

float separable(BlendMode m, float s, float d) {
    switch (m) {
    case BlendMode::multiply: return s * d;
    case BlendMode::screen: return s + d - s * d;
    case BlendMode::overlay: return d <= 0.5f ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    case BlendMode::darken: return std::min(s, d);
    case BlendMode::lighten: return std::max(s, d);
    case BlendMode::colorDodge: return d == 0 ? 0 : s >= 1 ? 1 : std::min(1.0f, d / (1 - s));
    case BlendMode::colorBurn: return d >= 1 ? 1 : s <= 0 ? 0 : 1 - std::min(1.0f, (1 - d) / s);
    case BlendMode::hardLight: return s <= 0.5f ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    case BlendMode::softLight: {
        if (s <= 0.5f) return d - (1 - 2 * s) * d * (1 - d);
        const float g = d <= 0.25f ? ((16 * d - 12) * d + 4) * d : std::sqrt(d);
        return d + (2 * s - 1) * (g - d);
    }
    case BlendMode::difference: return std::fabs(s - d);
    case BlendMode::exclusion: return s + d - 2 * s * d;
    default: return s;
    }
}

// Premultiplied float blending.
std::array<float, 4> blendFloat(BlendMode m, const std::array<float, 4>& s, const std::array<float, 4>& d) {
    const float sa = s[3], da = d[3];
    std::array<float, 4> r{};
    auto each = [&](auto f) { for (int i = 0; i < 4; ++i) r[std::size_t(i)] = f(s[std::size_t(i)], d[std::size_t(i)]); };
    switch (m) {
    case BlendMode::clear: return {0, 0, 0, 0};
    case BlendMode::copy: return s;
    case BlendMode::sourceIn: each([&](float a, float) { return a * da; }); return r;
    case BlendMode::sourceOut: each([&](float a, float) { return a * (1 - da); }); return r;
    case BlendMode::sourceAtop: each([&](float a, float b) { return a * da + b * (1 - sa); }); return r;
    case BlendMode::destinationOver: each([&](float a, float b) { return b + a * (1 - da); }); return r;
    case BlendMode::destinationIn: each([&](float, float b) { return b * sa; }); return r;
    case BlendMode::destinationOut: each([&](float, float b) { return b * (1 - sa); }); return r;
    case BlendMode::destinationAtop: each([&](float a, float b) { return b * sa + a * (1 - da); }); return r;
    case BlendMode::xor_: each([&](float a, float b) { return a * (1 - da) + b * (1 - sa); }); return r;
    case BlendMode::plusLighter: each([&](float a, float b) { return a + b; }); return r;
    case BlendMode::plusDarker:
        for (int i = 0; i < 3; ++i) r[std::size_t(i)] = std::max(0.0f, (sa + da - 1) - ((da - d[std::size_t(i)]) + (sa - s[std::size_t(i)])));
        r[3] = sa + da - sa * da;
        return r;
    case BlendMode::multiply: case BlendMode::screen: case BlendMode::overlay: case BlendMode::darken:
    case BlendMode::lighten: case BlendMode::colorDodge: case BlendMode::colorBurn: case BlendMode::softLight:
    case BlendMode::hardLight: case BlendMode::difference: case BlendMode::exclusion: {
        for (int i = 0; i < 3; ++i) {
            const float cs = sa > 0 ? s[std::size_t(i)] / sa : 0, cd = da > 0 ? d[std::size_t(i)] / da : 0;
            r[std::size_t(i)] = s[std::size_t(i)] * (1 - da) + d[std::size_t(i)] * (1 - sa) + sa * da * separable(m, cs, cd);
        }
        r[3] = sa + da - sa * da;
        return r;
    }
    default:  // normal, and the non-separable modes (drawn as normal in float contexts)
        // An opaque source hides the destination, whatever it holds (infinities too).
        if (sa == 1) return s;
        each([&](float a, float b) { return a + b * (1 - sa); });
        return r;
    }
}

std::atomic<bool> fastPathsOn{true};

// One float compositing operation: where it writes, its coverage planes and how it blends.
struct Composite {
    std::uint8_t* data;
    std::size_t bpr;
    const unsigned char* cov;
    int covStride;
    const unsigned char* clip;  // null without a mask clip
    int clipStride;
    float alpha;
    BlendMode mode;
    bool extended;
    Box box;
};

inline float coverageOf(const Composite& k, int x, int y) {
    float c = float(k.cov[y * k.covStride + x]) / 255.0f;
    if (k.clip) c *= float(k.clip[y * k.clipStride + x]) / 255.0f;
    return c * k.alpha;
}

// Outside an extended space premultiplied values stay within 0...alpha...1.
inline void finishValue(std::array<float, 4>& v, bool extended) {
    if (extended) return;
    v[3] = std::clamp(v[3], 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) v[std::size_t(i)] = std::clamp(v[std::size_t(i)], 0.0f, v[3]);
}

// The blended result over `d`, lerped by coverage `c` (0 < c ≤ 1); full coverage takes the
// blended value as it is.
inline std::array<float, 4> compositePixel(const Composite& k, const std::array<float, 4>& s,
                                           const std::array<float, 4>& d, float c) {
    auto r = blendFloat(k.mode, s, d);
    if (c < 1)
        for (std::size_t i = 0; i < 4; ++i) r[i] = d[i] + (r[i] - d[i]) * c;
    finishValue(r, k.extended);
    return r;
}

// Scanning coverage for runs: 64 bytes a test where the processor compares 16 at once.
#if defined(__SSE2__)
inline bool all64(const unsigned char* p, __m128i value) {
    const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), value);
    const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), value);
    const __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), value);
    const __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), value);
    return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d))) == 0xFFFF;
}
#endif

// How many pixels from x on (before `end`) have no coverage at all.
inline int emptyRun(const Composite& k, int x, int end, int y) {
    const unsigned char* cov = k.cov + y * k.covStride;
    int i = x;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (i + 64 <= end && all64(cov + i, zero)) i += 64;
#endif
    for (std::uint64_t w; i + 8 <= end; i += 8) {
        std::memcpy(&w, cov + i, 8);
        if (w != 0) break;
    }
    while (i < end && cov[i] == 0) ++i;
    return i - x;
}

// How many pixels from x on (before `end`) are fully covered, the mask clip included.
inline int fullRun(const Composite& k, int x, int end, int y) {
    const unsigned char* cov = k.cov + y * k.covStride;
    const unsigned char* clip = k.clip ? k.clip + y * k.clipStride : nullptr;
    constexpr std::uint64_t all = ~std::uint64_t(0);
    int i = x;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi8(char(0xFF));
    while (i + 64 <= end && all64(cov + i, ones) && (!clip || all64(clip + i, ones))) i += 64;
#endif
    for (std::uint64_t w, m; i + 8 <= end; i += 8) {
        std::memcpy(&w, cov + i, 8);
        if (clip) std::memcpy(&m, clip + i, 8);
        else m = all;
        if ((w & m) != all) break;
    }
    while (i < end && cov[i] == 255 && (!clip || clip[i] == 255)) ++i;
    return i - x;
}

template <std::size_t Bytes>
void fillPattern(std::uint8_t* p, const std::uint8_t* pattern, int count) {
    std::uint64_t words[Bytes / 8];
    std::memcpy(words, pattern, Bytes);
#if defined(__x86_64__)
    // A long run of one 8-byte value is what the string store does best: it writes whole
    // cache lines without reading them first, as memset does (about three times the speed of
    // a loop of vector stores on a freshly cleared bitmap).
    if (Bytes == 8 && count >= 64) {
        std::size_t n = std::size_t(count);
        asm volatile("rep stosq" : "+D"(p), "+c"(n) : "a"(words[0]) : "memory");
        return;
    }
#endif
    for (int i = 0; i < count; ++i, p += Bytes) std::memcpy(p, words, Bytes);
}

inline void putPattern(std::uint8_t* p, const std::uint8_t* pattern, std::size_t bytesPerPixel, int count) {
    if (bytesPerPixel == 8) return fillPattern<8>(p, pattern, count);
    if (bytesPerPixel == 16) return fillPattern<16>(p, pattern, count);
    for (int i = 0; i < count; ++i, p += bytesPerPixel) std::memcpy(p, pattern, bytesPerPixel);
}

// Under full coverage copy, clear and an opaque normal fill give one value whatever the
// destination holds: the bytes of that value, or nothing when the result depends on it.
// `s` is premultiplied; `alpha` is the state's.
std::optional<std::array<std::uint8_t, 16>> fullCoveragePattern(const std::array<float, 4>& s, BlendMode mode, float alpha,
                                                                 const detail::PixelLayout& layout, bool extended) {
    if (layout.offA < 0 || layout.bytesPerPixel() > 16 || alpha != 1) return std::nullopt;
    if (mode != BlendMode::copy && mode != BlendMode::clear && !(mode == BlendMode::normal && s[3] == 1)) return std::nullopt;
    auto r = blendFloat(mode, s, {0, 0, 0, 0});
    finishValue(r, extended);
    std::array<std::uint8_t, 16> bytes{};
    layout.write(bytes.data(), r);
    return bytes;
}

// Any layout, one pixel at a time through the layout's reader and writer. `pattern` (the
// bytes of the result under full coverage, when that does not depend on the destination) and
// `skipRuns` are the fast paths; without them this is the reference loop.
template <class Source>
void compositeEach(const Composite& k, const detail::PixelLayout& layout, const Source& source,
                   const std::uint8_t* pattern, bool skipRuns) {
    const std::size_t bpp = layout.bytesPerPixel();
    for (int y = k.box.y0; y < k.box.y1; ++y) {
        std::uint8_t* row = k.data + std::size_t(y) * k.bpr;
        for (int x = k.box.x0; x < k.box.x1;) {
            if (skipRuns) {
                if (const int n = emptyRun(k, x, k.box.x1, y)) {
                    x += n;
                    continue;
                }
                if (const int n = pattern ? fullRun(k, x, k.box.x1, y) : 0) {
                    putPattern(row + std::size_t(x) * bpp, pattern, bpp, n);
                    x += n;
                    continue;
                }
            }
            const float c = coverageOf(k, x, y);
            std::uint8_t* p = row + std::size_t(x) * bpp;
            if (c > 0) {
                if (pattern && c == 1) std::memcpy(p, pattern, bpp);
                else layout.write(p, compositePixel(k, source(x, y), layout.read(p), c));
            }
            ++x;
        }
    }
}

// Half-float RGBA, premultiplied, little-endian (the layer and tile bitmaps): full runs take
// the pattern, the rest goes through float a run of pixels at a time.
template <class Source>
void compositeHalfRGBA(const Composite& k, const Source& source, const std::uint8_t* pattern) {
    const int w = k.box.x1 - k.box.x0;
    std::vector<float> floats(static_cast<std::size_t>(w) * 4), cover(static_cast<std::size_t>(w));
    std::vector<std::uint16_t> halves(static_cast<std::size_t>(w) * 4);
    for (int y = k.box.y0; y < k.box.y1; ++y) {
        std::uint8_t* row = k.data + std::size_t(y) * k.bpr;
        // Pixels [start, x) are partly covered: converted, composited and written back together.
        int start = -1;
        auto flush = [&](int end) {
            const std::size_t n = std::size_t(end - start);
            std::uint8_t* p = row + std::size_t(start) * 8;
            std::memcpy(halves.data(), p, n * 8);
            detail::half::toFloats(halves.data(), floats.data(), n * 4);
            for (std::size_t i = 0; i < n; ++i) {
                const int x = start + int(i);
                float* f = &floats[i * 4];
                const auto r = compositePixel(k, source(x, y), {f[0], f[1], f[2], f[3]}, cover[std::size_t(x - k.box.x0)]);
                std::memcpy(f, r.data(), sizeof(float) * 4);
            }
            detail::half::fromFloats(floats.data(), halves.data(), n * 4);
            std::memcpy(p, halves.data(), n * 8);
            start = -1;
        };
        for (int x = k.box.x0; x < k.box.x1;) {
            int n = emptyRun(k, x, k.box.x1, y);
            const bool full = n == 0 && pattern && (n = fullRun(k, x, k.box.x1, y)) > 0;
            if (n > 0) {
                if (start >= 0) flush(x);
                if (full) putPattern(row + std::size_t(x) * 8, pattern, 8, n);
                x += n;
                continue;
            }
            const float c = coverageOf(k, x, y);
            if (c > 0) {
                if (start < 0) start = x;
                cover[std::size_t(x - k.box.x0)] = c;
            } else if (start >= 0) {
                flush(x);
            }
            ++x;
        }
        if (start >= 0) flush(k.box.x1);
    }
}

} // namespace

// A solid fill of a whole-pixel rectangle inside a whole-pixel clip, whose result does
// not depend on the destination, is the pattern written row by row: no coverage to
// rasterise, scan and clear. False when the fill is not of that kind.
bool Context::Impl::fillPixelRect(const Path& p, const Solid& solid, BlendMode blendMode, double alpha, bool withShadow) {
    if (mode != Mode::floats || withShadow || st.clipMask || !st.pixelClip || !fastPathsOn.load(std::memory_order_relaxed))
        return false;
    const auto rect = pixelRect(p, H());
    if (!rect) return false;
    const float a = solid.rgba[3];
    const auto pattern = fullCoveragePattern({solid.rgba[0] * a, solid.rgba[1] * a, solid.rgba[2] * a, a}, blendMode,
                                             float(alpha), layout, space && space->isExtended());
    if (!pattern) return false;
    const Box box = intersect(intersect(*rect, *st.pixelClip), Box{0, 0, W(), H()});
    const std::size_t bpp = layout.bytesPerPixel();
    for (int y = box.y0; !box.empty() && y < box.y1; ++y)
        putPattern(data + std::size_t(y) * bpr + std::size_t(box.x0) * bpp, pattern->data(), bpp, box.x1 - box.x0);
    return true;
}

// ---- float compositing --------------------------------------------------------------
void Context::Impl::drawFloat(const Shape& shape, const Source& src, BlendMode blendMode, double alpha, bool shadow, const Box& box) {
    // Coverage into the A8 target, under the clip. The target is all clear between
    // operations: each one clears its box again when it is done.
    cairo_save(cr);
    cairo_set_antialias(cr, st.antialias && st.allowsAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    userMatrix(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    shape(cr);
    cairo_restore(cr);
    applyMatrix();
    cairo_surface_flush(target.get());
    const unsigned char* cov = cairo_image_surface_get_data(target.get());
    const int covStride = cairo_image_surface_get_stride(target.get());
    const unsigned char* clip = st.clipMask ? cairo_image_surface_get_data(st.clipMask.get()) : nullptr;
    const int clipStride = st.clipMask ? cairo_image_surface_get_stride(st.clipMask.get()) : 0;

    // Per-pixel source in premultiplied float.
    const bool extended = space && space->isExtended();
    std::function<std::array<float, 4>(int, int)> source;
    std::optional<std::array<float, 4>> solidColour;
    std::vector<float> pixels;
    if (const auto* s = std::get_if<Solid>(&src)) {
        const float a = s->rgba[3];
        const std::array<float, 4> c{s->rgba[0] * a, s->rgba[1] * a, s->rgba[2] * a, a};
        solidColour = c;
        source = [c](int, int) { return c; };
    } else if (const auto* im = std::get_if<ImageSource>(&src)) {
        const Image& image = *im->image;
        pixels = image.floatPixels(space && space->numberOfComponents() > 0 ? space.get() : nullptr);
        const Rect r = im->rect.standardized();
        const AffineTransform inv = st.ctm.inverted();
        const int iw = int(image.width()), ih = int(image.height());
        const bool nearest = !image.shouldInterpolate() || st.interpolation == InterpolationQuality::none;
        const double h = double(height);
        const bool tiled = im->tiled;
        source = [&pixels, r, inv, iw, ih, nearest, h, tiled](int x, int y) {
            const Point u = Point{x + 0.5, h - (y + 0.5)}.applying(inv);
            const double fx = (u.x - r.minX()) / r.width() * iw, fy = (r.maxY() - u.y) / r.height() * ih;
            auto at = [&](int px, int py) {
                if (tiled) { px = ((px % iw) + iw) % iw; py = ((py % ih) + ih) % ih; }
                else { px = std::clamp(px, 0, iw - 1); py = std::clamp(py, 0, ih - 1); }
                const float* p = &pixels[std::size_t((py * iw + px) * 4)];
                return std::array<float, 4>{p[0], p[1], p[2], p[3]};
            };
            if (nearest) return at(int(std::floor(fx)), int(std::floor(fy)));
            const double gx = fx - 0.5, gy = fy - 0.5;
            const int x0 = int(std::floor(gx)), y0 = int(std::floor(gy));
            const float tx = float(gx - x0), ty = float(gy - y0);
            const auto a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
            std::array<float, 4> o{};
            for (std::size_t i = 0; i < 4; ++i)
                o[i] = (a[i] * (1 - tx) + b[i] * tx) * (1 - ty) + (c[i] * (1 - tx) + d[i] * tx) * ty;
            return o;
        };
    } else {
        // Gradients go through Cairo at 8 bits per channel.
        auto tmp = own(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W(), H()));
        cairo_t* c = cairo_create(tmp.get());
        userMatrix(c);
        setSource(c, src, 1.0);
        cairo_paint(c);
        cairo_destroy(c);
        cairo_surface_flush(tmp.get());
        const unsigned char* d = cairo_image_surface_get_data(tmp.get());
        const int stride = cairo_image_surface_get_stride(tmp.get());
        pixels.resize(width * height * 4);
        for (int y = 0; y < H(); ++y)
            for (int x = 0; x < W(); ++x) {
                const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(d + y * stride)[x];
                float* p = &pixels[std::size_t((y * W() + x) * 4)];
                p[0] = float((v >> 16) & 255) / 255; p[1] = float((v >> 8) & 255) / 255;
                p[2] = float(v & 255) / 255; p[3] = float(v >> 24) / 255;
            }
        const int w = W();
        source = [&pixels, w](int x, int y) {
            const float* p = &pixels[std::size_t((y * w + x) * 4)];
            return std::array<float, 4>{p[0], p[1], p[2], p[3]};
        };
    }

    auto coverageAt = [&](int x, int y) {
        float c = float(cov[y * covStride + x]) / 255.0f;
        if (clip) c *= float(clip[y * clipStride + x]) / 255.0f;
        return c * float(alpha);
    };
    auto finish = [&](std::array<float, 4>& v) { finishValue(v, extended); };

    if (shadow && st.shadowColor && st.shadowColor->alpha() > 0) {
        int bx0 = W(), by0 = H(), bx1 = -1, by1 = -1;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x)
                if (cov[y * covStride + x]) {
                    bx0 = std::min(bx0, x); bx1 = std::max(bx1, x);
                    by0 = std::min(by0, y); by1 = std::max(by1, y);
                }
        if (bx1 >= 0) {
            const double sigma = st.shadowBlur / 2;
            const int pad = int(std::ceil(sigma * 3)) + 1;
            bx0 -= pad; by0 -= pad; bx1 += pad; by1 += pad;  // the plane reads coverage only inside the box
            const int bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
            std::vector<float> plane(std::size_t(bw) * std::size_t(bh));
            for (int y = std::max(by0, box.y0); y <= std::min(by1, box.y1 - 1); ++y)
                for (int x = std::max(bx0, box.x0); x <= std::min(bx1, box.x1 - 1); ++x) {
                    const float c = coverageAt(x, y);
                    plane[std::size_t((y - by0) * bw + (x - bx0))] = c > 0 ? c * source(x, y)[3] : 0;
                }
            blur(plane, bw, bh, sigma);
            const Solid sc = solidFor(st.shadowColor);
            const int dx = int(std::lround(st.shadowOffset.width)), dy = int(std::lround(-st.shadowOffset.height));
            for (int py = 0; py < bh; ++py)
                for (int px = 0; px < bw; ++px) {
                    const int x = px + bx0 + dx, y = py + by0 + dy;
                    if (x < 0 || y < 0 || x >= W() || y >= H()) continue;
                    const float a = plane[std::size_t(py * bw + px)] * sc.rgba[3];
                    if (a <= 0) continue;
                    std::uint8_t* p = data + std::size_t(y) * bpr + std::size_t(x) * layout.bytesPerPixel();
                    auto d = layout.read(p);
                    const std::array<float, 4> s{sc.rgba[0] * a, sc.rgba[1] * a, sc.rgba[2] * a, a};
                    auto r = blendFloat(BlendMode::normal, s, d);
                    finish(r);
                    layout.write(p, r);
                }
        }
    }

    const Composite k{data, bpr, cov, covStride, clip, clipStride, float(alpha), blendMode, extended, box};
    const bool fast = fastPathsOn.load(std::memory_order_relaxed);
    const bool halfRGBA = fast && std::endian::native == std::endian::little && layout.floats && layout.bpc == 16 &&
                          layout.offR == 0 && layout.offG == 2 && layout.offB == 4 && layout.offA == 6;
    std::optional<std::array<std::uint8_t, 16>> patternBytes;
    if (fast && solidColour) patternBytes = fullCoveragePattern(*solidColour, blendMode, k.alpha, layout, extended);
    const std::uint8_t* pattern = patternBytes ? patternBytes->data() : nullptr;
    auto run = [&](const auto& src) {
        if (halfRGBA) compositeHalfRGBA(k, src, pattern);
        else compositeEach(k, layout, src, pattern, fast);
    };
    if (solidColour) run([c = *solidColour](int, int) { return c; });
    else run(source);
    cairo_save(cr);
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
    applyMatrix();
}

void detail::setFastPathsForTesting(bool on) { fastPathsOn.store(on); }

} // namespace cg
