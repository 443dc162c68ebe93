// Bitmap contexts drawn with Cairo.
//
// Three ways to the memory, chosen at creation:
//  - direct: Cairo draws on the caller's memory (BGRA premultiplied or BGRX, 32-bit little-endian,
//    and 8-bit alpha, when rows and address suit Cairo);
//  - scratch: Cairo draws on an ARGB32 (or A8) copy that is loaded from the memory before and
//    stored back after every operation (the other 8-bit layouts);
//  - float: Cairo only rasterises coverage into an A8 surface, and the colours are composited
//    here in float straight on the memory (half and single floats), so values outside 0...1 of
//    an extended space survive.
// Blend modes change only what lies under the shape (lerp between the destination and the
// blended result by coverage), which is how the platform bounds them.

#include "CoreGraphics/Context.h"
#include "CoreGraphics/ColorMath.h"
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
#include <variant>

namespace cg {

namespace {

// A path as Cairo's current path; quadratic segments become the equivalent cubic ones.
void appendPath(cairo_t* c, const Path& p) {
    cairo_new_path(c);
    for (const PathElement& e : p.elements()) {
        switch (e.type) {
        case PathElementType::moveToPoint: cairo_move_to(c, e.points[0].x, e.points[0].y); break;
        case PathElementType::addLineToPoint: cairo_line_to(c, e.points[0].x, e.points[0].y); break;
        case PathElementType::addQuadCurveToPoint: {
            double x0, y0;
            cairo_get_current_point(c, &x0, &y0);
            const Point q = e.points[0], to = e.points[1];
            cairo_curve_to(c, x0 + 2.0 / 3 * (q.x - x0), y0 + 2.0 / 3 * (q.y - y0), to.x + 2.0 / 3 * (q.x - to.x),
                           to.y + 2.0 / 3 * (q.y - to.y), to.x, to.y);
            break;
        }
        case PathElementType::addCurveToPoint:
            cairo_curve_to(c, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case PathElementType::closeSubpath: cairo_close_path(c); break;
        }
    }
}

std::atomic<bool> toneMappedDrawingFails{false};

using SurfacePtr = std::shared_ptr<cairo_surface_t>;
SurfacePtr own(cairo_surface_t* s) { return SurfacePtr(s, cairo_surface_destroy); }

struct Solid {
    float rgba[4];  // straight colour in the context's channels, alpha without the state's alpha
};
struct ImageSource {
    const Image* image;
    Rect rect;
    bool tiled;
};
struct GradientSource {
    const Gradient* gradient;
    bool radial;
    Point p0, p1;
    Float r0, r1;
    unsigned options;
};
using Source = std::variant<Solid, ImageSource, GradientSource>;

enum class Mode { direct, scratch, floats };

// Device pixels an operation may change: [x0, x1) × [y0, y1), rows from the top.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

cairo_operator_t cairoOperator(BlendMode m) {
    switch (m) {
    case BlendMode::normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::colorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::colorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::softLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::hardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::copy: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::sourceIn: return CAIRO_OPERATOR_IN;
    case BlendMode::sourceOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::sourceAtop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::destinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::destinationIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::destinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::destinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::xor_: return CAIRO_OPERATOR_XOR;
    case BlendMode::plusDarker: return CAIRO_OPERATOR_MULTIPLY;  // no Cairo equivalent; the nearest darkening
    case BlendMode::plusLighter: return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

// Cairo lets these change pixels outside the shape (inside the clip); we keep them bounded.
bool unbounded(cairo_operator_t o) {
    return o == CAIRO_OPERATOR_IN || o == CAIRO_OPERATOR_OUT || o == CAIRO_OPERATOR_DEST_IN ||
           o == CAIRO_OPERATOR_DEST_ATOP;
}

cairo_filter_t cairoFilter(InterpolationQuality q, bool interpolate) {
    if (!interpolate) return CAIRO_FILTER_NEAREST;
    switch (q) {
    case InterpolationQuality::none: return CAIRO_FILTER_NEAREST;
    case InterpolationQuality::low: return CAIRO_FILTER_BILINEAR;
    case InterpolationQuality::high: return CAIRO_FILTER_BEST;
    default: return CAIRO_FILTER_GOOD;
    }
}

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

// A path that is one rectangle with whole-pixel corners, in device rows from the top: what
// Cairo would cover fully inside and not at all outside.
std::optional<Box> pixelRect(const Path& path, int height) {
    const auto& e = path.elements();
    if (e.size() != 5 || e[0].type != PathElementType::moveToPoint || e[4].type != PathElementType::closeSubpath)
        return std::nullopt;
    Float xs[4], ys[4];
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0 && e[i].type != PathElementType::addLineToPoint) return std::nullopt;
        xs[i] = e[i].points[0].x;
        ys[i] = e[i].points[0].y;
        if (!(std::fabs(xs[i]) <= 1e6 && std::fabs(ys[i]) <= 1e6) || xs[i] != std::floor(xs[i]) || ys[i] != std::floor(ys[i]))
            return std::nullopt;
    }
    const bool across = ys[0] == ys[1] && xs[1] == xs[2] && ys[2] == ys[3] && xs[3] == xs[0];
    const bool up = xs[0] == xs[1] && ys[1] == ys[2] && xs[2] == xs[3] && ys[3] == ys[0];
    if (!across && !up) return std::nullopt;
    const Float x0 = std::min(xs[0], xs[2]), x1 = std::max(xs[0], xs[2]);
    const Float y0 = std::min(ys[0], ys[2]), y1 = std::max(ys[0], ys[2]);
    return Box{int(x0), height - int(y1), int(x1), height - int(y0)};
}

Box intersect(const Box& a, const Box& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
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

struct Context::State {
    AffineTransform ctm;
    std::shared_ptr<const Color> fill = Color::black(), stroke = Color::black();
    Solid fillSolid{{0, 0, 0, 1}}, strokeSolid{{0, 0, 0, 1}};
    double alpha = 1;
    BlendMode blend = BlendMode::normal;
    InterpolationQuality interpolation = InterpolationQuality::defaultQuality;
    Float lineWidth = 1;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    Float miterLimit = 10;
    Float dashPhase = 0;
    std::vector<Float> dashes;
    bool antialias = true, allowsAntialias = true;
    Size shadowOffset;
    Float shadowBlur = 0;
    std::shared_ptr<const Color> shadowColor;
    SurfacePtr clipMask;  // A8, device size; null when no mask clip is set
    // The clip when it is known to be one box of whole pixels (device rows from the top);
    // null once any other shape has clipped.
    std::optional<Box> pixelClip;
    AffineTransform textMatrix;
    bool allowsFontSmoothing = true, shouldSmoothFonts = true;
};

struct Context::Impl {
    std::uint8_t* data = nullptr;
    ns::Data owned;
    std::size_t width = 0, height = 0, bpc = 0, bpp = 0, bpr = 0;
    std::shared_ptr<const ColorSpace> space;
    BitmapInfo info = 0;
    std::shared_ptr<void> keepAlive;
    detail::PixelLayout layout;
    Mode mode = Mode::direct;
    bool skipByte = false;  // direct BGRX: keep the unused byte at 0xFF
    SurfacePtr target;
    cairo_t* cr = nullptr;
    State st;
    std::vector<State> stack;
    Path path;  // the current path, in CG device space (y up)
    Point textPosition;

    ~Impl() {
        if (cr) cairo_destroy(cr);
    }

    int W() const { return int(width); }
    int H() const { return int(height); }

    void applyMatrix() {
        const AffineTransform& t = st.ctm;
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, -t.b, t.c, -t.d, t.tx, double(height) - t.ty);
        cairo_set_matrix(cr, &m);
    }
    void deviceMatrix(cairo_t* c) const {
        cairo_matrix_t m;
        cairo_matrix_init(&m, 1, 0, 0, -1, 0, double(height));
        cairo_set_matrix(c, &m);
    }
    void userMatrix(cairo_t* c) const {
        const AffineTransform& t = st.ctm;
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, -t.b, t.c, -t.d, t.tx, double(height) - t.ty);
        cairo_set_matrix(c, &m);
    }

    Solid solidFor(const std::shared_ptr<const Color>& c) const {
        Solid s{{0, 0, 0, float(c ? c->alpha() : 1)}};
        if (!c || !space) return s;  // alpha-only: only the alpha matters
        auto conv = c->converted(space);
        if (!conv) return s;
        const auto& k = conv->components();
        if (k.size() == 2) s = {{float(k[0]), float(k[0]), float(k[0]), float(k[1])}};
        else if (k.size() == 4) s = {{float(k[0]), float(k[1]), float(k[2]), float(k[3])}};
        return s;
    }

    void emitDevicePath(cairo_t* c, const Path& p) const {
        deviceMatrix(c);
        appendPath(c, p);
    }

    // ---- scratch load/store -------------------------------------------------------------
    // Only the operation's box is copied: the rest of the scratch copy is never read.
    void load(const Box& box) {
        if (mode != Mode::scratch) return;
        cairo_surface_flush(target.get());
        unsigned char* s = cairo_image_surface_get_data(target.get());
        const int stride = cairo_image_surface_get_stride(target.get());
        const auto& l = layout;
        const std::size_t bx0 = std::size_t(box.x0), bx1 = std::size_t(box.x1);
        for (std::size_t y = std::size_t(box.y0); y < std::size_t(box.y1); ++y) {
            const std::uint8_t* p = data + y * bpr + bx0 * l.bytesPerPixel();
            if (l.colorComponents == 0) {
                for (std::size_t x = bx0; x < bx1; ++x) s[std::ptrdiff_t(y) * stride + std::ptrdiff_t(x)] = data[y * bpr + x * l.bytesPerPixel() + std::size_t(l.offA)];
                continue;
            }
            auto* out = reinterpret_cast<std::uint32_t*>(s + std::ptrdiff_t(y) * stride);
            for (std::size_t x = bx0; x < bx1; ++x, p += l.bytesPerPixel()) {
                const std::uint32_t a = l.offA < 0 ? 255 : p[l.offA];
                std::uint32_t r, g, b;
                if (l.colorComponents == 1) r = g = b = p[l.offG];
                else { r = p[l.offR]; g = p[l.offG]; b = p[l.offB]; }
                out[x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
        cairo_surface_mark_dirty(target.get());
    }

    void store(const Box& box) {
        cairo_surface_flush(target.get());
        const std::size_t bx0 = std::size_t(box.x0), bx1 = std::size_t(box.x1);
        if (mode == Mode::direct) {
            if (skipByte)
                for (std::size_t y = std::size_t(box.y0); y < std::size_t(box.y1); ++y)
                    for (std::size_t x = bx0; x < bx1; ++x) data[y * bpr + x * 4 + 3] = 0xFF;
            return;
        }
        if (mode != Mode::scratch) return;
        const unsigned char* s = cairo_image_surface_get_data(target.get());
        const int stride = cairo_image_surface_get_stride(target.get());
        const auto& l = layout;
        const int skip = (l.alpha == ImageAlphaInfo::noneSkipFirst || l.alpha == ImageAlphaInfo::noneSkipLast)
                             ? 6 - l.offR - l.offG - l.offB : -1;
        for (std::size_t y = std::size_t(box.y0); y < std::size_t(box.y1); ++y) {
            std::uint8_t* p = data + y * bpr + bx0 * l.bytesPerPixel();
            if (l.colorComponents == 0) {
                for (std::size_t x = bx0; x < bx1; ++x) data[y * bpr + x * l.bytesPerPixel() + std::size_t(l.offA)] = s[std::ptrdiff_t(y) * stride + std::ptrdiff_t(x)];
                continue;
            }
            const auto* in = reinterpret_cast<const std::uint32_t*>(s + std::ptrdiff_t(y) * stride);
            for (std::size_t x = bx0; x < bx1; ++x, p += l.bytesPerPixel()) {
                const std::uint32_t v = in[x];
                if (l.offA >= 0) p[l.offA] = std::uint8_t(v >> 24);
                if (l.colorComponents == 1) {
                    p[l.offG] = std::uint8_t(v >> 8);
                } else {
                    p[l.offR] = std::uint8_t(v >> 16);
                    p[l.offG] = std::uint8_t(v >> 8);
                    p[l.offB] = std::uint8_t(v);
                }
                if (skip >= 0) p[skip] = 0xFF;
            }
        }
    }

    // ---- sources -----------------------------------------------------------------------
    // Sets the source on a Cairo context whose matrix is the user matrix. Solid colours get
    // `alphaScale` folded in.
    void setSource(cairo_t* c, const Source& src, double alphaScale) const {
        if (const auto* s = std::get_if<Solid>(&src)) {
            cairo_set_source_rgba(c, s->rgba[0], s->rgba[1], s->rgba[2], s->rgba[3] * alphaScale);
        } else if (const auto* im = std::get_if<ImageSource>(&src)) {
            const Image& image = *im->image;
            cairo_surface_t* surf = image.createCairoSurface(space && space->numberOfComponents() > 0 ? space.get() : nullptr);
            cairo_pattern_t* pat = cairo_pattern_create_for_surface(surf);
            cairo_surface_destroy(surf);
            const Rect r = im->rect.standardized();
            // User point -> image pixel: x from minX, y down from maxY.
            cairo_matrix_t m;
            cairo_matrix_init(&m, double(image.width()) / r.width(), 0, 0, -double(image.height()) / r.height(),
                              -r.minX() * double(image.width()) / r.width(), r.maxY() * double(image.height()) / r.height());
            cairo_pattern_set_matrix(pat, &m);
            cairo_pattern_set_filter(pat, cairoFilter(st.interpolation, image.shouldInterpolate()));
            cairo_pattern_set_extend(pat, im->tiled ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
            cairo_set_source(c, pat);
            cairo_pattern_destroy(pat);
        } else if (const auto* g = std::get_if<GradientSource>(&src)) {
            cairo_pattern_t* pat = g->radial ? cairo_pattern_create_radial(g->p0.x, g->p0.y, g->r0, g->p1.x, g->p1.y, g->r1)
                                             : cairo_pattern_create_linear(g->p0.x, g->p0.y, g->p1.x, g->p1.y);
            for (const auto& stop : g->gradient->stops()) {
                const Solid s = solidFor(stop.color);
                cairo_pattern_add_color_stop_rgba(pat, stop.location, s.rgba[0], s.rgba[1], s.rgba[2], s.rgba[3]);
            }
            cairo_pattern_set_extend(pat, g->options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
            cairo_set_source(c, pat);
            cairo_pattern_destroy(pat);
        }
    }

    // ---- one drawing operation ----------------------------------------------------------
    // `shape` makes coverage with whatever source is set (fill, stroke, glyphs, paint); it
    // may be called more than once.
    using Shape = std::function<void(cairo_t*)>;

    // The device box an operation can touch: the shape's ink (recorded, not rasterised) within
    // the clip, grown by a pixel, plus where its shadow falls.
    Box opBox(const Shape& shape, bool withShadow) {
        Box box{0, 0, W(), H()};
        double cx0, cy0, cx1, cy1;
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
        cairo_restore(cr);
        // Bounded so that a paint has extents: the bitmap, grown by what a shadow could bring in.
        const double reach = withShadow ? std::ceil(st.shadowBlur / 2 * 3) + 2 +
                                              std::fabs(st.shadowOffset.width) + std::fabs(st.shadowOffset.height)
                                        : 1;
        const cairo_rectangle_t area{-reach, -reach, W() + 2 * reach, H() + 2 * reach};
        cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, &area);
        cairo_t* c = cairo_create(rec);
        userMatrix(c);
        cairo_set_source_rgba(c, 0, 0, 0, 1);
        shape(c);
        cairo_destroy(c);
        double ix, iy, iw, ih;
        cairo_recording_surface_ink_extents(rec, &ix, &iy, &iw, &ih);
        cairo_surface_destroy(rec);
        if (iw <= 0 || ih <= 0) return Box{};
        Box ink{int(std::floor(ix)) - 1, int(std::floor(iy)) - 1, int(std::ceil(ix + iw)) + 1, int(std::ceil(iy + ih)) + 1};
        if (withShadow) {
            const int pad = int(std::ceil(st.shadowBlur / 2 * 3)) + 2;
            const int dx = int(std::lround(st.shadowOffset.width)), dy = int(std::lround(-st.shadowOffset.height));
            ink = {std::min(ink.x0, ink.x0 + dx - pad), std::min(ink.y0, ink.y0 + dy - pad),
                   std::max(ink.x1, ink.x1 + dx + pad), std::max(ink.y1, ink.y1 + dy + pad)};
        } else {
            // The shadow never reaches outside the clip; the shape itself does not either.
            ink = {std::max(ink.x0, int(std::floor(cx0)) - 1), std::max(ink.y0, int(std::floor(cy0)) - 1),
                   std::min(ink.x1, int(std::ceil(cx1)) + 1), std::min(ink.y1, int(std::ceil(cy1)) + 1)};
        }
        box = {std::max(box.x0, ink.x0), std::max(box.y0, ink.y0), std::min(box.x1, ink.x1), std::min(box.y1, ink.y1)};
        return box;
    }

    void draw(const Shape& shape, const Source& src, std::optional<BlendMode> forced = std::nullopt) {
        const BlendMode mode_ = forced.value_or(st.blend);
        const double alpha = forced ? 1.0 : st.alpha;
        const bool shadow = !forced && st.shadowColor && st.shadowColor->alpha() > 0;
        const Box box = opBox(shape, shadow);
        if (box.empty()) return;
        if (mode == Mode::floats) return drawFloat(shape, src, mode_, alpha, !forced, box);
        load(box);
        cairo_set_antialias(cr, st.antialias && st.allowsAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        if (!forced && st.shadowColor && st.shadowColor->alpha() > 0) drawShadow(shape, src, alpha);
        const cairo_operator_t op = cairoOperator(mode_);
        const bool solid = std::holds_alternative<Solid>(src);
        if (!unbounded(op) && !st.clipMask && (solid || alpha >= 1)) {
            cairo_save(cr);
            cairo_set_operator(cr, op);
            userMatrix(cr);
            setSource(cr, src, alpha);
            shape(cr);
            cairo_restore(cr);
        } else {
            cairo_pattern_t* coverage = makeCoverage(shape, alpha);
            cairo_save(cr);
            cairo_reset_clip(cr);
            cairo_identity_matrix(cr);
            if (!unbounded(op)) {
                cairo_set_operator(cr, op);
                userMatrix(cr);
                setSource(cr, src, 1.0);
                cairo_identity_matrix(cr);
                cairo_mask(cr, coverage);
            } else {
                cairo_push_group(cr);
                cairo_identity_matrix(cr);
                cairo_set_source_surface(cr, target.get(), 0, 0);
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                cairo_paint(cr);
                userMatrix(cr);
                cairo_set_operator(cr, op);
                setSource(cr, src, 1.0);
                cairo_paint(cr);
                cairo_pop_group_to_source(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                cairo_identity_matrix(cr);
                cairo_mask(cr, coverage);
            }
            cairo_restore(cr);
            cairo_pattern_destroy(coverage);
        }
        applyMatrix();
        store(box);
    }

    // Coverage of the shape under the clip, times the mask clip and the alpha.
    cairo_pattern_t* makeCoverage(const Shape& shape, double alpha) {
        cairo_save(cr);
        // Groups come back with the matrix in force at the push; identity keeps them in device space.
        cairo_identity_matrix(cr);
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        userMatrix(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        shape(cr);
        cairo_identity_matrix(cr);
        if (st.clipMask) {
            cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
            cairo_set_source_surface(cr, st.clipMask.get(), 0, 0);
            cairo_paint(cr);
        }
        if (alpha < 1) {
            cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
            cairo_set_source_rgba(cr, 0, 0, 0, alpha);
            cairo_paint(cr);
        }
        cairo_pattern_t* p = cairo_pop_group(cr);
        cairo_restore(cr);
        return p;
    }

    // The shadow is worked out only over the shape's ink box (grown by the blur), so a small
    // shape with a shadow in a large bitmap stays cheap.
    void drawShadow(const Shape& shape, const Source& src, double alpha) {
        cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* c = cairo_create(rec);
        userMatrix(c);
        setSource(c, src, alpha);
        shape(c);
        cairo_destroy(c);
        double ix, iy, iw, ih;
        cairo_recording_surface_ink_extents(rec, &ix, &iy, &iw, &ih);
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

    // A solid fill of a whole-pixel rectangle inside a whole-pixel clip, whose result does
    // not depend on the destination, is the pattern written row by row: no coverage to
    // rasterise, scan and clear. False when the fill is not of that kind.
    bool fillPixelRect(const Path& p, const Solid& solid, BlendMode blendMode, double alpha, bool withShadow) {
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
    void drawFloat(const Shape& shape, const Source& src, BlendMode blendMode, double alpha, bool shadow, const Box& box) {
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
};

Context::Context(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Context::~Context() = default;

std::shared_ptr<Context> Context::make(void* data, std::size_t width, std::size_t height, std::size_t bpc,
                                       std::size_t bytesPerRow, std::shared_ptr<const ColorSpace> space,
                                       BitmapInfo info, std::shared_ptr<void> keepAlive) {
    if (width == 0 || height == 0 || width > 32767 || height > 32767) return nullptr;
    const ImageAlphaInfo alpha = bitmapinfo::alphaInfo(info);
    const ImageByteOrderInfo order = bitmapinfo::byteOrder(info);
    const bool floats = bitmapinfo::isFloat(info);
    if (info & ~(bitmapinfo::alphaInfoMask | bitmapinfo::floatComponents | bitmapinfo::byteOrderMask)) return nullptr;
    // Contexts never hold unpremultiplied alpha.
    if (alpha == ImageAlphaInfo::first || alpha == ImageAlphaInfo::last) return nullptr;
    std::size_t components;
    if (alpha == ImageAlphaInfo::alphaOnly) {
        if (space && space->model() != ColorSpaceModel::monochrome) return nullptr;
        space = nullptr;
        components = 0;
    } else {
        if (!space) return nullptr;
        components = space->numberOfComponents();
        if (space->model() != ColorSpaceModel::rgb && space->model() != ColorSpaceModel::monochrome) return nullptr;
    }
    std::size_t bpp = 0;
    if (bpc == 8 && !floats) {
        if (components == 3) {
            if (alpha == ImageAlphaInfo::none) return nullptr;  // 24-bit RGB is refused, as on the platform
            if (order != ImageByteOrderInfo::orderDefault && order != ImageByteOrderInfo::order32Little &&
                order != ImageByteOrderInfo::order32Big)
                return nullptr;
            bpp = 32;
        } else if (components == 1) {
            if (alpha == ImageAlphaInfo::none) bpp = 8;
            else if (alpha == ImageAlphaInfo::premultipliedLast || alpha == ImageAlphaInfo::premultipliedFirst) bpp = 16;
            else return nullptr;
            if (order == ImageByteOrderInfo::order32Little || order == ImageByteOrderInfo::order32Big) return nullptr;
        } else {
            bpp = 8;
            if (order != ImageByteOrderInfo::orderDefault) return nullptr;
        }
    } else if (floats && (bpc == 16 || bpc == 32) && components == 3) {
        if (alpha != ImageAlphaInfo::premultipliedLast && alpha != ImageAlphaInfo::noneSkipLast) return nullptr;
        if (bpc == 16 && order != ImageByteOrderInfo::order16Little) return nullptr;
        if (bpc == 32 && order != ImageByteOrderInfo::order32Little) return nullptr;
        bpp = bpc * 4;
    } else {
        return nullptr;
    }
    const std::size_t minRow = width * bpp / 8;
    // Chosen rows: padded to 64 bytes in our own memory, tight over the caller's (which may hold
    // no more than the pixels).
    if (bytesPerRow == 0) bytesPerRow = data ? minRow : (minRow + 63) / 64 * 64;
    if (bytesPerRow < minRow) return nullptr;
    const auto layout = detail::PixelLayout::make(bpc, bpp, components, info);
    if (!layout) return nullptr;

    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->bpc = bpc;
    impl->bpp = bpp;
    impl->bpr = bytesPerRow;
    impl->space = std::move(space);
    impl->info = info;
    impl->keepAlive = std::move(keepAlive);
    impl->layout = *layout;
    if (data) {
        impl->data = static_cast<std::uint8_t*>(data);
    } else {
        impl->owned.assign(bytesPerRow * height, 0);
        impl->data = impl->owned.data();
    }
    const bool aligned = reinterpret_cast<std::uintptr_t>(impl->data) % 4 == 0 && bytesPerRow % 4 == 0;
    const bool bgra = bpc == 8 && bpp == 32 && order == ImageByteOrderInfo::order32Little &&
                      (alpha == ImageAlphaInfo::premultipliedFirst || alpha == ImageAlphaInfo::noneSkipFirst);
    if (floats) {
        impl->mode = Mode::floats;
        impl->target = own(cairo_image_surface_create(CAIRO_FORMAT_A8, int(width), int(height)));
    } else if (bgra && aligned) {
        impl->mode = Mode::direct;
        impl->skipByte = alpha == ImageAlphaInfo::noneSkipFirst;
        impl->target = own(cairo_image_surface_create_for_data(
            impl->data, alpha == ImageAlphaInfo::noneSkipFirst ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, int(width),
            int(height), int(bytesPerRow)));
    } else if (components == 0 && aligned) {
        impl->mode = Mode::direct;
        impl->target = own(cairo_image_surface_create_for_data(impl->data, CAIRO_FORMAT_A8, int(width), int(height), int(bytesPerRow)));
    } else {
        impl->mode = Mode::scratch;
        impl->target = own(cairo_image_surface_create(components == 0 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32, int(width), int(height)));
    }
    if (cairo_surface_status(impl->target.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    impl->cr = cairo_create(impl->target.get());
    if (cairo_status(impl->cr) != CAIRO_STATUS_SUCCESS) return nullptr;
    impl->st.fillSolid = impl->solidFor(impl->st.fill);
    impl->st.strokeSolid = impl->solidFor(impl->st.stroke);
    impl->st.pixelClip = Box{0, 0, int(width), int(height)};
    impl->applyMatrix();
    return std::make_shared<Context>(std::move(impl));
}

void* Context::data() const { return impl_->data; }
std::size_t Context::width() const { return impl_->width; }
std::size_t Context::height() const { return impl_->height; }
std::size_t Context::bitsPerComponent() const { return impl_->bpc; }
std::size_t Context::bitsPerPixel() const { return impl_->bpp; }
std::size_t Context::bytesPerRow() const { return impl_->bpr; }
BitmapInfo Context::bitmapInfo() const { return impl_->info; }
ImageAlphaInfo Context::alphaInfo() const { return bitmapinfo::alphaInfo(impl_->info); }
const std::shared_ptr<const ColorSpace>& Context::colorSpace() const { return impl_->space; }

void Context::saveGState() {
    impl_->stack.push_back(impl_->st);
    cairo_save(impl_->cr);
}

void Context::restoreGState() {
    if (impl_->stack.empty()) return;  // unbalanced restore: ignored, as the platform does
    impl_->st = impl_->stack.back();
    impl_->stack.pop_back();
    cairo_restore(impl_->cr);
    impl_->applyMatrix();
}

void Context::concatenate(const AffineTransform& t) {
    impl_->st.ctm = t.concatenating(impl_->st.ctm);
    impl_->applyMatrix();
}
void Context::translateBy(Float x, Float y) { concatenate(AffineTransform::makeTranslation(x, y)); }
void Context::scaleBy(Float sx, Float sy) { concatenate(AffineTransform::makeScale(sx, sy)); }
void Context::rotate(Float radians) { concatenate(AffineTransform::makeRotation(radians)); }
AffineTransform Context::ctm() const { return impl_->st.ctm; }
Point Context::convertToDeviceSpace(Point p) const { return p.applying(impl_->st.ctm); }
Point Context::convertToUserSpace(Point p) const { return p.applying(impl_->st.ctm.inverted()); }

void Context::setFillColor(std::shared_ptr<const Color> color) {
    if (!color) return;
    impl_->st.fill = std::move(color);
    impl_->st.fillSolid = impl_->solidFor(impl_->st.fill);
}
void Context::setFillColor(double r, double g, double b, double a) {
    auto space = impl_->space && impl_->space->isRGB() ? impl_->space : ColorSpace::sRGB();
    setFillColor(Color::make(space, {r, g, b, a}));
}
void Context::setGrayFillColor(double gray, double alpha) { setFillColor(Color::gray(gray, alpha)); }
void Context::setStrokeColor(std::shared_ptr<const Color> color) {
    if (!color) return;
    impl_->st.stroke = std::move(color);
    impl_->st.strokeSolid = impl_->solidFor(impl_->st.stroke);
}
std::shared_ptr<const Color> Context::fillColor() const { return impl_->st.fill; }
std::shared_ptr<const Color> Context::strokeColor() const { return impl_->st.stroke; }
void Context::setLineWidth(Float w) { impl_->st.lineWidth = w; }
void Context::setLineCap(LineCap cap) { impl_->st.cap = cap; }
void Context::setLineJoin(LineJoin join) { impl_->st.join = join; }
void Context::setMiterLimit(Float limit) { impl_->st.miterLimit = limit; }
void Context::setLineDash(Float phase, const std::vector<Float>& lengths) {
    impl_->st.dashPhase = phase;
    impl_->st.dashes = lengths;
}
void Context::setAlpha(double alpha) { impl_->st.alpha = std::clamp(alpha, 0.0, 1.0); }
void Context::setBlendMode(BlendMode mode) { impl_->st.blend = mode; }
BlendMode Context::blendMode() const { return impl_->st.blend; }
void Context::setShouldAntialias(bool on) { impl_->st.antialias = on; }
void Context::setAllowsAntialiasing(bool on) { impl_->st.allowsAntialias = on; }
void Context::setInterpolationQuality(InterpolationQuality q) { impl_->st.interpolation = q; }
InterpolationQuality Context::interpolationQuality() const { return impl_->st.interpolation; }
void Context::setShadow(Size offset, Float blur, std::shared_ptr<const Color> color) {
    impl_->st.shadowOffset = offset;
    impl_->st.shadowBlur = std::max<Float>(0, blur);
    impl_->st.shadowColor = std::move(color);
}
void Context::setShadow(Size offset, Float blur) { setShadow(offset, blur, Color::gray(0, 1.0 / 3.0)); }
void Context::setAllowsFontSmoothing(bool on) { impl_->st.allowsFontSmoothing = on; }
void Context::setShouldSmoothFonts(bool on) { impl_->st.shouldSmoothFonts = on; }
bool Context::allowsFontSmoothing() const { return impl_->st.allowsFontSmoothing; }
bool Context::shouldSmoothFonts() const { return impl_->st.shouldSmoothFonts; }
void Context::setTextMatrix(const AffineTransform& t) { impl_->st.textMatrix = t; }
AffineTransform Context::textMatrix() const { return impl_->st.textMatrix; }
void Context::setTextPosition(Float x, Float y) { impl_->textPosition = {x, y}; }
Point Context::textPosition() const { return impl_->textPosition; }

void Context::beginPath() { impl_->path = Path(); }
void Context::move(Point to) { impl_->path.move(to, &impl_->st.ctm); }
void Context::addLine(Point to) { impl_->path.addLine(to, &impl_->st.ctm); }
void Context::addCurve(Point to, Point c1, Point c2) { impl_->path.addCurve(to, c1, c2, &impl_->st.ctm); }
void Context::addQuadCurve(Point to, Point c) { impl_->path.addQuadCurve(to, c, &impl_->st.ctm); }
void Context::addArc(Point center, Float radius, Float a0, Float a1, bool clockwise) {
    impl_->path.addArc(center, radius, a0, a1, clockwise, &impl_->st.ctm);
}
void Context::addRect(const Rect& r) { impl_->path.addRect(r, &impl_->st.ctm); }
void Context::addEllipse(const Rect& in) { impl_->path.addEllipse(in, &impl_->st.ctm); }
void Context::addPath(const Path& path) { impl_->path.addPath(path, &impl_->st.ctm); }
void Context::closePath() { impl_->path.closeSubpath(); }
bool Context::isPathEmpty() const { return impl_->path.isEmpty(); }
Rect Context::boundingBoxOfPath() const {
    if (impl_->path.isEmpty()) return Rect::null();
    return impl_->path.boundingBox().applying(impl_->st.ctm.inverted());
}
std::optional<Path> Context::path() const {
    if (impl_->path.isEmpty()) return std::nullopt;
    return impl_->path.copy(impl_->st.ctm.inverted());
}

void Context::fillPath(PathFillRule rule) {
    const Path p = std::move(impl_->path);
    impl_->path = Path();
    if (p.isEmpty()) return;
    Impl& m = *impl_;
    if (m.fillPixelRect(p, m.st.fillSolid, m.st.blend, m.st.alpha, m.st.shadowColor && m.st.shadowColor->alpha() > 0)) return;
    m.draw([&m, &p, rule](cairo_t* c) {
        m.emitDevicePath(c, p);
        cairo_set_fill_rule(c, rule == PathFillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(c);
    }, m.st.fillSolid);
}

void Context::strokePath() {
    const Path p = std::move(impl_->path);
    impl_->path = Path();
    if (p.isEmpty()) return;
    Impl& m = *impl_;
    // Strokes are made in user space so the line width scales with the CTM.
    const Path user = p.copy(m.st.ctm.inverted());
    m.draw([&m, &user](cairo_t* c) {
        m.userMatrix(c);
        appendPath(c, user);
        cairo_set_line_width(c, m.st.lineWidth);
        cairo_set_line_cap(c, m.st.cap == LineCap::round ? CAIRO_LINE_CAP_ROUND : m.st.cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(c, m.st.join == LineJoin::round ? CAIRO_LINE_JOIN_ROUND : m.st.join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(c, m.st.miterLimit);
        cairo_set_dash(c, m.st.dashes.data(), int(m.st.dashes.size()), m.st.dashPhase);
        cairo_stroke(c);
    }, m.st.strokeSolid);
}

void Context::drawPath(PathDrawingMode mode) {
    const Path p = impl_->path;
    switch (mode) {
    case PathDrawingMode::fill: fillPath(PathFillRule::winding); break;
    case PathDrawingMode::eoFill: fillPath(PathFillRule::evenOdd); break;
    case PathDrawingMode::stroke: strokePath(); break;
    case PathDrawingMode::fillStroke:
    case PathDrawingMode::eoFillStroke:
        fillPath(mode == PathDrawingMode::eoFillStroke ? PathFillRule::evenOdd : PathFillRule::winding);
        impl_->path = p;
        strokePath();
        break;
    }
}

void Context::clip(PathFillRule rule) {
    const Path p = std::move(impl_->path);
    impl_->path = Path();
    Impl& m = *impl_;
    if (p.isEmpty()) {
        // Clipping to nothing clips everything out.
        m.st.pixelClip = Box{};
        cairo_new_path(m.cr);
        cairo_rectangle(m.cr, 0, 0, 0, 0);
        cairo_clip(m.cr);
        m.applyMatrix();
        return;
    }
    const auto rect = pixelRect(p, m.H());
    m.st.pixelClip = rect && m.st.pixelClip ? std::optional<Box>(intersect(*rect, *m.st.pixelClip)) : std::nullopt;
    m.emitDevicePath(m.cr, p);
    cairo_set_fill_rule(m.cr, rule == PathFillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(m.cr);
    m.applyMatrix();
}

void Context::clip(const Rect& r) {
    beginPath();
    addRect(r);
    clip();
}

void Context::clip(const std::vector<Rect>& rects) {
    beginPath();
    for (const Rect& r : rects) addRect(r);
    clip();
}

void Context::clip(const Rect& r, const Image& mask) {
    Impl& m = *impl_;
    // The mask's coverage: alpha of images with alpha, the grey value of grey images.
    const bool useGrey = mask.alphaInfo() == ImageAlphaInfo::none && mask.colorSpace() &&
                         mask.colorSpace()->model() == ColorSpaceModel::monochrome;
    auto coverage = own(cairo_image_surface_create(CAIRO_FORMAT_A8, int(mask.width()), int(mask.height())));
    unsigned char* cd = cairo_image_surface_get_data(coverage.get());
    const int cs = cairo_image_surface_get_stride(coverage.get());
    for (std::size_t y = 0; y < mask.height(); ++y)
        for (std::size_t x = 0; x < mask.width(); ++x) {
            const auto px = *mask.pixel(x, y);
            cd[std::ptrdiff_t(y) * cs + std::ptrdiff_t(x)] = std::uint8_t(std::lround(std::clamp(useGrey ? px[0] : px[3], 0.0f, 1.0f) * 255));
        }
    cairo_surface_mark_dirty(coverage.get());
    auto next = own(cairo_image_surface_create(CAIRO_FORMAT_A8, m.W(), m.H()));
    cairo_t* c = cairo_create(next.get());
    m.userMatrix(c);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(coverage.get());
    const Rect s = r.standardized();
    cairo_matrix_t pm;
    cairo_matrix_init(&pm, double(mask.width()) / s.width(), 0, 0, -double(mask.height()) / s.height(),
                      -s.minX() * double(mask.width()) / s.width(), s.maxY() * double(mask.height()) / s.height());
    cairo_pattern_set_matrix(pat, &pm);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);  // the rectangle clip below bounds it
    cairo_set_source(c, pat);
    cairo_pattern_destroy(pat);
    cairo_paint(c);
    if (m.st.clipMask) {
        cairo_identity_matrix(c);
        cairo_set_operator(c, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_surface(c, m.st.clipMask.get(), 0, 0);
        cairo_paint(c);
    }
    cairo_destroy(c);
    cairo_surface_flush(next.get());
    m.st.clipMask = next;
    // Outside the rectangle nothing is drawn.
    clip(r);
}

Rect Context::clipBoundingBox() const {
    double x0, y0, x1, y1;
    cairo_clip_extents(impl_->cr, &x0, &y0, &x1, &y1);
    return Rect(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
}

void Context::fill(const Rect& r) {
    beginPath();
    addRect(r);
    fillPath();
}

void Context::fill(const std::vector<Rect>& rects) {
    beginPath();
    for (const Rect& r : rects) addRect(r);
    fillPath();
}

void Context::stroke(const Rect& r) {
    beginPath();
    addRect(r);
    strokePath();
}

void Context::stroke(const Rect& r, Float width) {
    saveGState();
    setLineWidth(width);
    stroke(r);
    restoreGState();
}

void Context::fillEllipse(const Rect& in) {
    beginPath();
    addEllipse(in);
    fillPath();
}

void Context::strokeEllipse(const Rect& in) {
    beginPath();
    addEllipse(in);
    strokePath();
}

void Context::strokeLineSegments(const std::vector<Point>& points) {
    beginPath();
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        move(points[i]);
        addLine(points[i + 1]);
    }
    strokePath();
}

void Context::clear(const Rect& r) {
    Impl& m = *impl_;
    Path p;
    p.addRect(r, &m.st.ctm);
    if (m.fillPixelRect(p, Solid{{0, 0, 0, 0}}, BlendMode::clear, 1.0, false)) return;
    m.draw([&m, &p](cairo_t* c) {
        m.emitDevicePath(c, p);
        cairo_fill(c);
    }, Solid{{0, 0, 0, 0}}, BlendMode::clear);
}

void Context::draw(const Image& image, const Rect& in, bool byTiling) {
    if (in.isNull() || in.isEmpty()) return;
    Impl& m = *impl_;
    Path p;
    p.addRect(in, &m.st.ctm);
    const Source src = ImageSource{&image, in, byTiling};
    if (byTiling) {
        m.draw([](cairo_t* c) { cairo_paint(c); }, src);
        return;
    }
    m.draw([&m, &p](cairo_t* c) {
        m.emitDevicePath(c, p);
        m.userMatrix(c);  // the pattern was set in user space; filling keeps it
        cairo_fill(c);
    }, src);
}

bool Context::draw(const Image& image, const Rect& in, ToneMapping) {
    if (toneMappedDrawingFails.load()) return false;
    draw(image, in);
    return true;
}

void Context::setToneMappedDrawingFailsForTesting(bool fails) { toneMappedDrawingFails.store(fails); }

void Context::drawLinearGradient(const Gradient& g, Point start, Point end, unsigned options) {
    impl_->draw([](cairo_t* c) { cairo_paint(c); }, GradientSource{&g, false, start, end, 0, 0, options});
}

void Context::drawRadialGradient(const Gradient& g, Point c0, Float r0, Point c1, Float r1, unsigned options) {
    impl_->draw([](cairo_t* c) { cairo_paint(c); }, GradientSource{&g, true, c0, c1, r0, r1, options});
}

void Context::drawWithCairo(const std::function<void(cairo_t*)>& paint) {
    Impl& m = *impl_;
    m.draw([&m, &paint](cairo_t* c) {
        m.userMatrix(c);
        cairo_new_path(c);
        cairo_save(c);
        paint(c);
        cairo_restore(c);
    }, m.st.fillSolid);
}

void detail::setFastPathsForTesting(bool on) { fastPathsOn.store(on); }

void Context::flush() { cairo_surface_flush(impl_->target.get()); }

std::shared_ptr<Image> Context::makeImage() const {
    cairo_surface_flush(impl_->target.get());
    ns::Data bytes(impl_->data, impl_->data + impl_->bpr * impl_->height);
    auto provider = DataProvider::make(std::move(bytes));
    return Image::make(impl_->width, impl_->height, impl_->bpc, impl_->bpp, impl_->bpr, impl_->space, impl_->info,
                       std::move(provider));
}

} // namespace cg
