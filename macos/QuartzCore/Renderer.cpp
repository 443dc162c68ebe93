#include "QuartzCore/Renderer.h"

#include "CoreGraphics/DataProvider.h"
#include "CoreGraphics/Image.h"
#include "IOSurface/Surface.h"
#include "IOSurface/SurfaceGraphics.h"
#include "Metal/Metal.h"
#include "ObjC/EncodedValue.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/GradientLayer.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/ShapeLayer.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace ca {

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;

SurfacePtr newSurface(int width, int height) {
    return SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

bool usable(cairo_surface_t* s) {
    return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_data(s);
}

// The pixels of `from` in the box x0..x1, y0..y1 (half-open, inside the surface).
SurfacePtr copySurface(cairo_surface_t* from, int x0, int y0, int x1, int y1) {
    cairo_surface_flush(from);
    if (!usable(from) || x1 <= x0 || y1 <= y0) return newSurface(0, 0);
    const int w = x1 - x0, h = y1 - y0;
    SurfacePtr copy = newSurface(w, h);
    if (!usable(copy.get())) return copy;
    const int sf = cairo_image_surface_get_stride(from), st = cairo_image_surface_get_stride(copy.get());
    const unsigned char* src = cairo_image_surface_get_data(from) + std::ptrdiff_t(y0) * sf + std::ptrdiff_t(x0) * 4;
    unsigned char* dst = cairo_image_surface_get_data(copy.get());
    for (int y = 0; y < h; ++y) std::memcpy(dst + y * st, src + y * sf, std::size_t(w) * 4);
    cairo_surface_mark_dirty(copy.get());
    return copy;
}

// A two-channel 8-bit surface as the GPU samples it: the first channel in red, the second in
// green, no blue, fully opaque. A colour-matrix filter on the layer (grey and alpha, say) turns
// it into what it stands for.
std::shared_ptr<cg::Image> twoChannelImage(io::Surface& surface) {
    const std::size_t w = surface.width(), h = surface.height(), stride = surface.bytesPerRow();
    if (w == 0 || h == 0 || stride < w * 2) return nullptr;
    ns::Data rgba(w * h * 4);
    surface.lock(io::lockReadOnly);
    if (const auto* base = static_cast<const std::uint8_t*>(surface.baseAddress()))
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint8_t* from = base + y * stride;
            std::uint8_t* to = rgba.data() + y * w * 4;
            for (std::size_t x = 0; x < w; ++x) {
                to[4 * x] = from[2 * x];
                to[4 * x + 1] = from[2 * x + 1];
                to[4 * x + 2] = 0;
                to[4 * x + 3] = 255;
            }
        }
    surface.unlock(io::lockReadOnly);
    return cg::Image::make(w, h, 8, 32, w * 4, cg::ColorSpace::sRGB(), cg::bitmapinfo::make(cg::ImageAlphaInfo::noneSkipLast),
                           cg::DataProvider::make(std::move(rgba)));
}

// Per-pixel work on a premultiplied ARGB32 surface. `f` depends on the pixel alone, so a run
// of equal pixels (the clear rest of a window-sized group, a flat fill) is worked out once.
template <class F> void eachPixel(cairo_surface_t* s, F&& f) {
    cairo_surface_flush(s);
    if (!usable(s)) return;
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    std::uint32_t lastIn = 0, lastOut = f(0);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            if (row[x] != lastIn) {
                lastIn = row[x];
                lastOut = f(lastIn);
            }
            row[x] = lastOut;
        }
    }
    cairo_surface_mark_dirty(s);
}

// The smallest box holding every pixel that is not fully clear; none for a clear surface.
struct InkBox {
    int x0, y0, x1, y1; // half-open
};
std::optional<InkBox> inkBox(const unsigned char* data, int w, int h, int stride) {
    int y0 = -1, y1 = -1, x0 = w, x1 = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        // Most rows are clear: one pass that the compiler vectorises tells them apart.
        std::uint32_t any = 0;
        for (int x = 0; x < w; ++x) any |= row[x];
        if (any == 0) continue;
        int first = 0;
        while (row[first] == 0) ++first;
        int last = w;
        while (row[last - 1] == 0) --last;
        if (y0 < 0) y0 = y;
        y1 = y + 1;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
    }
    if (y0 < 0) return std::nullopt;
    return InkBox{x0, y0, x1, y1};
}

// The half-width of each of the three box blurs that stand in for a Gaussian of `sigma`; none
// below half a pixel or with effects off.
int boxRadius(double sigma) {
    if (!(sigma >= 0.5) || !Renderer::effectsOn()) return 0;
    // Past a few hundred pixels a blur is a wash of the average; the cap keeps it bounded.
    sigma = std::min(sigma, 256.0);
    // Box width for three passes: sqrt(12σ²/3 + 1).
    const int box = std::max(1, int(std::lround(std::sqrt(4 * sigma * sigma + 1))));
    return box / 2;
}

// How far a blur of `sigma` reaches: a pixel's blurred value depends on no pixel farther away
// (three passes each way, each spreading by the box's half-width).
int blurReach(double sigma) { return 3 * boxRadius(sigma); }

// A Gaussian of standard deviation sigma, approximated by three box blurs. Clear pixels stay
// clear beyond the blur's reach, so only the inked box grown by that reach is worked, to the
// same bytes as the whole surface would give; a clear surface is left as it is.
void blur(cairo_surface_t* s, double sigma) {
    if (!(sigma >= 0.5) || !Renderer::effectsOn()) return;
    cairo_surface_flush(s);
    if (!usable(s)) return;
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int r = boxRadius(sigma);
    const auto ink = inkBox(data, w, h, stride);
    if (!ink) return;
    const int reach = blurReach(sigma);
    const int bx0 = std::max(0, ink->x0 - reach), bx1 = std::min(w, ink->x1 + reach);
    const int by0 = std::max(0, ink->y0 - reach), by1 = std::min(h, ink->y1 + reach);
    const int bw = bx1 - bx0, bh = by1 - by0;
    unsigned char* origin = data + std::ptrdiff_t(by0) * stride + std::ptrdiff_t(bx0) * 4;
    std::vector<int> line(std::size_t(std::max(bw, bh)) * 4);
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? bw : bh, lines = horizontal ? bh : bw;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> unsigned char* {
                return horizontal ? origin + std::ptrdiff_t(l) * stride + i * 4 : origin + std::ptrdiff_t(i) * stride + l * 4;
            };
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 4; ++c) line[std::size_t(i) * 4 + c] = at(i)[c];
            int sum[4] = {0, 0, 0, 0};
            for (int i = 0; i <= std::min(r, n - 1); ++i)
                for (int c = 0; c < 4; ++c) sum[c] += line[std::size_t(i) * 4 + c];
            const int span = 2 * r + 1;
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < 4; ++c) at(i)[c] = static_cast<unsigned char>(sum[c] / span);
                const int out = i - r, in = i + r + 1;
                for (int c = 0; c < 4; ++c) {
                    if (out >= 0) sum[c] -= line[std::size_t(out) * 4 + c];
                    if (in < n) sum[c] += line[std::size_t(in) * 4 + c];
                }
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    cairo_surface_mark_dirty(s);
}

struct RGBA {
    double r, g, b, a;
};

RGBA unpack(std::uint32_t p) {
    const double a = ((p >> 24) & 0xff) / 255.0;
    if (a == 0) return {0, 0, 0, 0};
    return {((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a};
}

// Colours are clamped before they are premultiplied: a channel past 1 at part alpha would
// otherwise come out brighter than its alpha allows and add light where it is composited.
std::uint32_t pack(RGBA c) {
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    auto byte = [](double v) { return std::uint32_t(std::lround(v * 255)); };
    const double a = unit(c.a);
    return (byte(a) << 24) | (byte(unit(c.r) * a) << 16) | (byte(unit(c.g) * a) << 8) | byte(unit(c.b) * a);
}

std::optional<std::array<double, 20>> colorMatrixOf(const ns::Any& v) {
    std::array<double, 20> m{};
    if (auto a = v.as<std::array<float, 20>>()) {
        for (int i = 0; i < 20; ++i) m[i] = (*a)[i];
        return m;
    }
    if (auto a = v.as<std::array<double, 20>>()) return *a;
    if (auto e = v.as<objc::EncodedValue>())
        if (auto floats = e->get<std::array<float, 20>>("{CAColorMatrix=ffffffffffffffffffff}")) {
            for (int i = 0; i < 20; ++i) m[i] = (*floats)[i];
            return m;
        }
    if (auto a = v.as<std::vector<float>>(); a && a->size() == 20) {
        for (int i = 0; i < 20; ++i) m[i] = (*a)[i];
        return m;
    }
    if (auto a = v.as<std::vector<double>>(); a && a->size() == 20) {
        for (int i = 0; i < 20; ++i) m[i] = (*a)[i];
        return m;
    }
    return std::nullopt;
}

// The matrix works on unpremultiplied colour: the colour the layer drew in a pixel, and what
// comes out covers the pixel as much as that did (the matrix's alpha is taken of a whole pixel
// and scaled by the pixel's own). So a clear pixel stays clear whatever the offsets, and a pixel's edge is
// as soft after as before; an opaque pixel gets exactly what the matrix says.
void applyColorMatrix(cairo_surface_t* s, const std::array<double, 20>& m) {
    eachPixel(s, [&](std::uint32_t p) {
        const RGBA c = unpack(p);
        if (c.a == 0) return std::uint32_t(0);
        const double in[4] = {c.r, c.g, c.b, 1};
        double out[4];
        for (int row = 0; row < 4; ++row) {
            out[row] = m[row * 5 + 4];
            for (int k = 0; k < 4; ++k) out[row] += m[row * 5 + k] * in[k];
        }
        return pack({out[0], out[1], out[2], std::clamp(out[3], 0.0, 1.0) * c.a});
    });
}

std::array<double, 4> srgb(const ColorRef& c, std::array<double, 4> fallback) {
    if (!c) return fallback;
    auto v = c->srgbComponents();
    if (v.size() < 4) return fallback;
    return {v[0], v[1], v[2], v[3]};
}

ColorRef colorOf(const ns::Any& v) {
    if (auto c = v.as<ColorRef>()) return *c;
    if (auto c = v.as<std::shared_ptr<cg::Color>>()) return *c;
    return nullptr;
}

// What a filter does, by its type; empty for a disabled one (or none).
std::string filterType(const objc::Object& object) {
    if (auto* filter = dynamic_cast<const Filter*>(&object)) return filter->isEnabled() ? filter->type() : std::string();
    // The values are kept while read: a string points into the Any that holds it.
    if (const ns::Any t = object.value("type"); t.string()) return *t.string();
    if (const ns::Any n = object.value("name"); n.string()) return *n.string();  // a Core Image style filter named after what it does
    return {};
}

// The blur's sigma in pixels for a filter of `type` that blurs; none for one that does not.
std::optional<double> blurSigma(const objc::Object& object, const std::string& type, double scale) {
    if (type != "gaussianBlur" && type != "variableBlur" && type != "glassBackground" && type != "CIGaussianBlur" &&
        type != "blur")
        return std::nullopt;
    double radius = object.value("inputRadius").number().value_or(type == "glassBackground" ? 8 : 0);
    // A variable blur's mask fades it towards the clear side; half the radius stands in.
    if (type == "variableBlur") radius *= 0.5;
    return radius * scale;
}

// How far the filters' blurs reach together: the rest of them work pixel by pixel.
int filtersReach(const std::vector<std::shared_ptr<objc::Object>>& filters, double scale) {
    int reach = 0;
    for (auto& object : filters)
        if (object)
            if (const auto sigma = blurSigma(*object, filterType(*object), scale)) reach += blurReach(*sigma);
    return reach;
}

// Filters on a layer's own picture (or on what a backdrop captured).
void applyFilters(cairo_surface_t* s, const std::vector<std::shared_ptr<objc::Object>>& filters, double scale) {
    for (auto& object : filters) {
        if (!object) continue;
        const std::string type = filterType(*object);
        auto input = [&](const char* key) { return object->value(key); };
        if (const auto sigma = blurSigma(*object, type, scale)) {
            blur(s, *sigma);
            // Glass tints what it blurred by its own matrix when it has one.
            if (type == "glassBackground")
                if (auto m = colorMatrixOf(input("inputColorMatrix"))) applyColorMatrix(s, *m);
        } else if (type == "colorMatrix" || type == "vibrantColorMatrix") {
            if (auto m = colorMatrixOf(input("inputColorMatrix"))) applyColorMatrix(s, *m);
        } else if (type == "multiplyColor") {
            const auto c = srgb(colorOf(input("inputColor")), {1, 1, 1, 1});
            eachPixel(s, [&](std::uint32_t p) {
                RGBA x = unpack(p);
                return pack({x.r * c[0], x.g * c[1], x.b * c[2], x.a * c[3]});
            });
        } else if (type == "colorSaturate") {
            const double amount = input("inputAmount").number().value_or(1);
            eachPixel(s, [&](std::uint32_t p) {
                RGBA x = unpack(p);
                const double l = 0.2126 * x.r + 0.7152 * x.g + 0.0722 * x.b;
                return pack({l + (x.r - l) * amount, l + (x.g - l) * amount, l + (x.b - l) * amount, x.a});
            });
        } else if (type == "colorBrightness") {
            const double amount = input("inputAmount").number().value_or(0);
            eachPixel(s, [&](std::uint32_t p) {
                RGBA x = unpack(p);
                return pack({x.r + amount, x.g + amount, x.b + amount, x.a});
            });
        }
    }
}

// A layer's filters on the picture it drew into a window-sized surface. They act on what the
// layer drew (its bounds and its sublayers as composited); no filter here gives a clear pixel
// colour, and a blur spreads ink no farther than its reach, so only the inked box grown by the
// filters' reach together is worked: the same bytes as the whole surface gives. A clear surface
// is left as it is.
void applyFiltersToInk(cairo_surface_t* s, const std::vector<std::shared_ptr<objc::Object>>& filters, double scale) {
    if (filters.empty()) return;
    cairo_surface_flush(s);
    if (!usable(s)) return;
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const auto ink = inkBox(data, w, h, stride);
    if (!ink) return;
    const int reach = filtersReach(filters, scale);
    const int x0 = std::max(0, ink->x0 - reach), x1 = std::min(w, ink->x1 + reach);
    const int y0 = std::max(0, ink->y0 - reach), y1 = std::min(h, ink->y1 + reach);
    // The box as a surface of its own over the same memory: the filters work it in place.
    SurfacePtr area(cairo_image_surface_create_for_data(data + std::ptrdiff_t(y0) * stride + std::ptrdiff_t(x0) * 4,
                                                        CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0, stride));
    if (!usable(area.get())) return;
    applyFilters(area.get(), filters, scale);
    cairo_surface_flush(area.get());
    area.reset();
    cairo_surface_mark_dirty(s);
}

void addPath(cairo_t* cr, const cg::Path& path) {
    for (auto& e : path.elements()) {
        switch (e.type) {
        case cg::PathElementType::moveToPoint: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
        case cg::PathElementType::addLineToPoint: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
        case cg::PathElementType::addQuadCurveToPoint: {
            double x0 = e.points[0].x, y0 = e.points[0].y;
            if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
            const auto q = e.points[0], end = e.points[1];
            cairo_curve_to(cr, x0 + 2.0 / 3 * (q.x - x0), y0 + 2.0 / 3 * (q.y - y0), end.x + 2.0 / 3 * (q.x - end.x),
                           end.y + 2.0 / 3 * (q.y - end.y), end.x, end.y);
            break;
        }
        case cg::PathElementType::addCurveToPoint:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case cg::PathElementType::closeSubpath: cairo_close_path(cr); break;
        }
    }
}

void drawGradient(cairo_t* c, const GradientLayer& g) {
    const auto& colors = g.colors();
    if (colors.empty()) return;
    const cg::Rect b = g.bounds();
    auto unit = [&](cg::Point u) { return cg::Point{b.minX() + u.x * b.width(), b.minY() + u.y * b.height()}; };
    const cg::Point s = unit(g.startPoint()), e = unit(g.endPoint());
    cairo_pattern_t* pattern;
    if (g.type() == "radial") {
        const double rx = std::max(1e-6, std::fabs(e.x - s.x)), ry = std::max(1e-6, std::fabs(e.y - s.y));
        pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
        cairo_matrix_t m;
        cairo_matrix_init(&m, rx, 0, 0, ry, s.x, s.y);
        cairo_matrix_invert(&m);
        cairo_pattern_set_matrix(pattern, &m);
    } else {
        pattern = cairo_pattern_create_linear(s.x, s.y, e.x, e.y);
    }
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const double at = i < g.locations().size() ? g.locations()[i]
                          : colors.size() > 1       ? double(i) / double(colors.size() - 1)
                                                    : 0;
        const auto v = srgb(colors[i], {0, 0, 0, 0});
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(at, 0.0, 1.0), v[0], v[1], v[2], v[3]);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(c);
    cairo_rectangle(c, b.minX(), b.minY(), b.width(), b.height());
    cairo_set_source(c, pattern);
    cairo_fill(c);
    cairo_restore(c);
    cairo_pattern_destroy(pattern);
}

void drawShapePath(cairo_t* c, const ShapeLayer& s) {
    if (!s.path()) return;
    cairo_save(c);
    cairo_new_path(c);
    addPath(c, *s.path());
    if (auto fill = s.fillColor()) {
        const auto v = srgb(fill, {0, 0, 0, 1});
        cairo_set_fill_rule(c, s.fillRule() == "even-odd" ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_set_source_rgba(c, v[0], v[1], v[2], v[3]);
        cairo_fill_preserve(c);
    }
    if (auto stroke = s.strokeColor(); stroke && s.lineWidth() > 0) {
        const auto v = srgb(stroke, {0, 0, 0, 1});
        cairo_set_source_rgba(c, v[0], v[1], v[2], v[3]);
        cairo_set_line_width(c, s.lineWidth());
        cairo_set_line_cap(c, s.lineCap() == "round" ? CAIRO_LINE_CAP_ROUND : s.lineCap() == "square" ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(c, s.lineJoin() == "round" ? CAIRO_LINE_JOIN_ROUND : s.lineJoin() == "bevel" ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
        cairo_stroke_preserve(c);
    }
    cairo_new_path(c);
    cairo_restore(c);
}

cairo_operator_t operatorFor(const ns::Any& compositing) {
    std::string name;
    if (auto s = compositing.as<std::string>()) name = *s;
    else if (auto f = compositing.object<Filter>()) name = f->type();
    if (name == "multiplyBlendMode" || name == "multiply") return CAIRO_OPERATOR_MULTIPLY;
    if (name == "screenBlendMode" || name == "clearIconBlendMode") return CAIRO_OPERATOR_SCREEN;
    if (name == "overlayBlendMode") return CAIRO_OPERATOR_OVERLAY;
    if (name == "plusL") return CAIRO_OPERATOR_ADD;
    if (name == "plusD") return CAIRO_OPERATOR_MULTIPLY;
    if (name == "destIn") return CAIRO_OPERATOR_DEST_IN;
    if (name == "destOut") return CAIRO_OPERATOR_DEST_OUT;
    if (name == "sourceIn") return CAIRO_OPERATOR_IN;
    if (name == "darkenBlendMode") return CAIRO_OPERATOR_DARKEN;
    if (name == "lightenBlendMode") return CAIRO_OPERATOR_LIGHTEN;
    return CAIRO_OPERATOR_OVER;
}

// The outline of the bounds with the layer's corners. Continuous corners start earlier and
// bend more gently than circular ones (a squircle-like cubic per corner).
void shapePath(cairo_t* cr, const cg::Rect& b, double radius, unsigned corners, bool continuous) {
    const double w = b.width(), h = b.height(), x = b.minX(), y = b.minY();
    double r = std::min({std::max(0.0, radius), w / 2, h / 2});
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    double k = 0.5523;  // circular arc by one cubic
    if (continuous) {
        r = std::min({r * 1.528665, w / 2, h / 2});
        k = 0.64;
    }
    auto rr = [&](unsigned mask) { return (corners & mask) ? r : 0.0; };
    // Layer space has y up: minY is the bottom edge.
    const double bl = rr(minXMinYCorner), br = rr(maxXMinYCorner), tr = rr(maxXMaxYCorner), tl = rr(minXMaxYCorner);
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x + bl, y);
    cairo_line_to(cr, x + w - br, y);
    if (br > 0) cairo_curve_to(cr, x + w - br + br * k, y, x + w, y + br - br * k, x + w, y + br);
    cairo_line_to(cr, x + w, y + h - tr);
    if (tr > 0) cairo_curve_to(cr, x + w, y + h - tr + tr * k, x + w - tr + tr * k, y + h, x + w - tr, y + h);
    cairo_line_to(cr, x + tl, y + h);
    if (tl > 0) cairo_curve_to(cr, x + tl - tl * k, y + h, x, y + h - tl + tl * k, x, y + h - tl);
    cairo_line_to(cr, x, y + bl);
    if (bl > 0) cairo_curve_to(cr, x, y + bl - bl * k, x + bl - bl * k, y, x + bl, y);
    cairo_close_path(cr);
}

// The plane mapping of a 4x4 layer transform as the affine map through three bounds corners,
// exact for affine transforms; perspective is divided through at those corners.
cairo_matrix_t affineThroughCorners(const Transform3D& t, const cg::Rect& b) {
    if (t.isAffine() || b.isEmpty()) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.m11, t.m12, t.m21, t.m22, t.m41, t.m42);
        return m;
    }
    const cg::Point p0 = t.apply({b.minX(), b.minY()});
    const cg::Point p1 = t.apply({b.maxX(), b.minY()});
    const cg::Point p2 = t.apply({b.minX(), b.maxY()});
    const double w = b.width(), h = b.height();
    const double a = (p1.x - p0.x) / w, bb = (p1.y - p0.y) / w, c = (p2.x - p0.x) / h, d = (p2.y - p0.y) / h;
    cairo_matrix_t m;
    cairo_matrix_init(&m, a, bb, c, d, p0.x - a * b.minX() - c * b.minY(), p0.y - bb * b.minX() - d * b.minY());
    return m;
}

Transform3D aboutAnchor(const Layer& p, const Transform3D& t) {
    const cg::Rect b = p.bounds();
    const double ax = b.origin.x + p.anchorPoint().x * b.size.width;
    const double ay = b.origin.y + p.anchorPoint().y * b.size.height;
    return Transform3D::makeTranslation(-ax, -ay, 0).concat(t).concat(Transform3D::makeTranslation(ax, ay, 0));
}

Transform3D toParent(const Layer& p) {
    const cg::Rect b = p.bounds();
    const double ax = b.origin.x + p.anchorPoint().x * b.size.width;
    const double ay = b.origin.y + p.anchorPoint().y * b.size.height;
    return Transform3D::makeTranslation(-ax, -ay, -p.anchorPointZ())
        .concat(p.transform())
        .concat(Transform3D::makeTranslation(p.position().x, p.position().y, p.zPosition()));
}

class Painter {
public:
    Painter(int width, int height, double time, double scale) : width_(width), height_(height), time_(time), scale_(scale) {}

    // `flippedAbove`: whether an odd number of geometry flips (flipped superlayers, and view
    // flips in a transform) act on the layer from above. They place it; they never turn its
    // contents image over.
    void drawLayer(cairo_t* cr, const Layer& model, const cairo_matrix_t& parentToDevice, const Transform3D& parentSub,
                   bool isRoot, bool flippedAbove = false) {
        auto shown = model.presentationAt(time_);
        const Layer& p = *shown;
        if (p.isHidden() || p.opacity() <= 0) return;
        // The root's own transform is not drawn, so neither is a flip in it.
        const bool flipped = flippedAbove != (p.transformFlipsGeometry() && !isRoot);

        const Transform3D local = isRoot ? Transform3D::identity() : toParent(p).concat(parentSub);
        const cairo_matrix_t a = affineThroughCorners(local, p.bounds());
        cairo_matrix_t m;
        cairo_matrix_multiply(&m, &a, &parentToDevice);

        const bool hasShadow = p.shadowOpacity() > 0 && !isRoot;
        const bool backdrop = model.cls() && model.cls()->isSubclassOf("CABackdropLayer");
        // A sublayer's blend mode applies against what this layer draws beneath it, not against
        // the whole picture (an unbounded one such as "destIn" would erase everything else).
        const bool blendsSublayers = std::any_of(model.sublayers().begin(), model.sublayers().end(),
                                                 [](const auto& s) { return !s->compositingFilter().isEmpty(); });
        const bool group = p.opacity() < 1 || p.mask() || !p.filters().empty() || !p.compositingFilter().isEmpty() ||
                           (blendsSublayers && !isRoot);
        // Opacity and blending alone need no pixel access: Cairo's own group, clipped to the
        // bounds for a leaf without a shadow, keeps the picture small.
        const bool lightGroup = group && !p.mask() && (p.filters().empty() || backdrop);
        SurfacePtr own;
        CairoPtr ownCr;
        cairo_t* c = cr;
        if (lightGroup) {
            cairo_save(cr);
            // An unbounded operator ("destIn" and the like) acts beyond the layer's bounds too,
            // so only bounded ones may be clipped to them.
            const cairo_operator_t op = operatorFor(p.compositingFilter());
            const bool unbounded = op == CAIRO_OPERATOR_CLEAR || op == CAIRO_OPERATOR_SOURCE || op == CAIRO_OPERATOR_IN ||
                                   op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN ||
                                   op == CAIRO_OPERATOR_DEST_ATOP;
            if (model.sublayers().empty() && !hasShadow && !unbounded) {
                cairo_set_matrix(cr, &m);
                cairo_rectangle(cr, p.bounds().minX(), p.bounds().minY(), p.bounds().width(), p.bounds().height());
                cairo_clip(cr);
            }
            cairo_push_group(cr);
        } else if (group) {
            own = newSurface(width_, height_);
            ownCr = CairoPtr(cairo_create(own.get()));
            c = ownCr.get();
        }
        cairo_save(c);
        cairo_set_matrix(c, &m);
        const cg::Rect b = p.bounds();
        const bool continuous = p.cornerCurve() == "continuous";
        auto shape = [&](cairo_t* on) { shapePath(on, b, p.cornerRadius(), p.maskedCorners(), continuous); };

        if (hasShadow) drawShadow(c, p, m, shape);
        if (backdrop || !p.backgroundFilters().empty()) drawBackdrop(cr, c, p, backdrop, shape);

        if (auto bg = p.backgroundColor()) {
            const auto v = srgb(bg, {0, 0, 0, 0});
            cairo_set_source_rgba(c, v[0], v[1], v[2], v[3]);
            shape(c);
            cairo_fill(c);
        }
        cairo_save(c);
        if (p.masksToBounds()) {
            shape(c);
            cairo_clip(c);
        }
        if (auto* gradient = dynamic_cast<const GradientLayer*>(&p)) drawGradient(c, *gradient);
        drawContents(c, p, flipped);
        if (auto* shapeLayer = dynamic_cast<const ShapeLayer*>(&p)) drawShapePath(c, *shapeLayer);
        // Sublayers: lower z first, list order among equals.
        std::vector<std::shared_ptr<Layer>> order = model.sublayers();
        std::stable_sort(order.begin(), order.end(), [&](auto& x, auto& y) { return x->zPosition() < y->zPosition(); });
        Transform3D sub = aboutAnchor(p, p.sublayerTransform());
        if (p.isGeometryFlipped())
            sub = Transform3D::makeScale(1, -1, 1).concat(Transform3D::makeTranslation(0, b.minY() + b.maxY(), 0)).concat(sub);
        for (auto& s : order) drawLayer(c, *s, m, sub, false, flipped != p.isGeometryFlipped());
        cairo_restore(c);

        if (p.borderWidth() > 0) {
            const auto v = srgb(p.borderColor(), {0, 0, 0, 1});
            const double bw = p.borderWidth();
            const cg::Rect inset = b.insetBy(bw / 2, bw / 2);
            if (!inset.isNull()) {
                shapePath(c, inset, std::max(0.0, p.cornerRadius() - bw / 2), p.maskedCorners(), continuous);
                cairo_set_source_rgba(c, v[0], v[1], v[2], v[3]);
                cairo_set_line_width(c, bw);
                cairo_stroke(c);
            }
        }
        cairo_restore(c);

        if (lightGroup) {
            cairo_pop_group_to_source(cr);
            cairo_identity_matrix(cr);
            cairo_set_operator(cr, operatorFor(p.compositingFilter()));
            cairo_paint_with_alpha(cr, p.opacity());
            cairo_restore(cr);
            return;
        }
        if (!group) return;
        if (!backdrop) applyFiltersToInk(own.get(), p.filters(), scale_);
        if (p.mask()) applyMask(own.get(), *p.mask(), m, flipped);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, operatorFor(p.compositingFilter()));
        cairo_set_source_surface(cr, own.get(), 0, 0);
        cairo_paint_with_alpha(cr, p.opacity());
        cairo_restore(cr);
    }

private:
    template <class Shape> void drawShadow(cairo_t* c, const Layer& p, const cairo_matrix_t& m, Shape&& shape) {
        SurfacePtr s = newSurface(width_, height_);
        CairoPtr sc(cairo_create(s.get()));
        cairo_matrix_t shifted = m;
        cairo_matrix_translate(&shifted, p.shadowOffset().width, p.shadowOffset().height);
        cairo_set_matrix(sc.get(), &shifted);
        if (p.shadowPath()) {
            addPath(sc.get(), *p.shadowPath());
        } else {
            shape(sc.get());
        }
        const auto v = srgb(p.shadowColor(), {0, 0, 0, 1});
        cairo_set_source_rgba(sc.get(), v[0], v[1], v[2], v[3] * p.shadowOpacity());
        cairo_fill(sc.get());
        blur(s.get(), p.shadowRadius() / 2 * scale_);
        cairo_save(c);
        cairo_identity_matrix(c);
        cairo_set_source_surface(c, s.get(), 0, 0);
        cairo_paint(c);
        cairo_restore(c);
    }

    // What lies beneath, blurred and tinted by the layer's filters, inside its shape. Only the
    // shape's box shows, and no pixel there depends on one beyond the blurs' reach, so only that
    // box grown by the reach is captured and filtered: the same bytes as the whole picture gives.
    template <class Shape>
    void drawBackdrop(cairo_t* beneath, cairo_t* c, const Layer& p, bool backdrop, Shape&& shape) {
        const double backdropScale = scale_ * std::max(0.0, p.value("scale").number().value_or(1));
        const int reach = (backdrop ? filtersReach(p.filters(), backdropScale) : 0) + filtersReach(p.backgroundFilters(), scale_);
        cairo_save(c);
        shape(c);
        cairo_identity_matrix(c);
        double x0, y0, x1, y1;
        cairo_fill_extents(c, &x0, &y0, &x1, &y1);
        cairo_new_path(c);
        cairo_restore(c);
        cairo_surface_t* target = cairo_get_target(beneath);
        const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
        // A pixel the shape's edge touches is drawn in part: the box takes it whole.
        const auto grown = [&](double v, int by, int limit) { return int(std::clamp(v + by, 0.0, double(limit))); };
        const int bx0 = grown(std::floor(x0) - 1, -reach, w), bx1 = grown(std::ceil(x1) + 1, reach, w);
        const int by0 = grown(std::floor(y0) - 1, -reach, h), by1 = grown(std::ceil(y1) + 1, reach, h);
        if (bx1 <= bx0 || by1 <= by0) return;
        SurfacePtr captured = copySurface(target, bx0, by0, bx1, by1);
        if (backdrop) applyFilters(captured.get(), p.filters(), backdropScale);
        applyFilters(captured.get(), p.backgroundFilters(), scale_);
        cairo_save(c);
        shape(c);
        cairo_clip(c);
        cairo_identity_matrix(c);
        cairo_set_source_surface(c, captured.get(), bx0, by0);
        cairo_paint(c);
        cairo_restore(c);
    }

    void drawContents(cairo_t* c, const Layer& p, bool flipped) {
        std::shared_ptr<cg::Image> image = p.contentsImage();
        if (!image) {
            if (auto surface = p.contentsSurface(); surface && surface->bytesPerElement() == 4)
                image = io::makeImage(surface, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
            else if (surface && surface->bytesPerElement() == 2)
                image = twoChannelImage(*surface);
        }
        if (!image) return;
        SurfacePtr src(image->createCairoSurface(cg::ColorSpace::sRGB().get()));
        if (!src || cairo_surface_status(src.get()) != CAIRO_STATUS_SUCCESS) return;
        const double iw = double(image->width()), ih = double(image->height());
        // The contents rect is in unit coordinates of the image, origin at its top-left.
        const cg::Rect cr = p.contentsRect().standardized();
        const double sx = std::clamp(cr.minX(), 0.0, 1.0) * iw, sy = std::clamp(cr.minY(), 0.0, 1.0) * ih;
        const double sw = std::clamp(cr.maxX(), 0.0, 1.0) * iw - sx, sh = std::clamp(cr.maxY(), 0.0, 1.0) * ih - sy;
        if (sw <= 0 || sh <= 0) return;
        const double scale = p.contentsScale() > 0 ? p.contentsScale() : 1;
        const cg::Rect b = p.bounds();
        double w = sw / scale, h = sh / scale;
        const std::string& g = p.contentsGravity();
        if (g == "resize") {
            w = b.width();
            h = b.height();
        } else if (g == "resizeAspect" || g == "resizeAspectFill") {
            const double f = g == "resizeAspect" ? std::min(b.width() / w, b.height() / h) : std::max(b.width() / w, b.height() / h);
            w *= f;
            h *= f;
        }
        double x = b.midX() - w / 2, y = b.midY() - h / 2;
        // Gravity names are in the layer's visual sense: "top" is the top edge (maxY, y up).
        if (g.find("eft") != std::string::npos || g == "left") x = b.minX();
        if (g.find("ight") != std::string::npos || g == "right") x = b.maxX() - w;
        if (g == "top" || g == "topLeft" || g == "topRight") y = b.maxY() - h;
        if (g == "bottom" || g == "bottomLeft" || g == "bottomRight") y = b.minY();
        const bool nearest = p.magnificationFilter() == "nearest" && w >= sw;
        // Under flipped geometry an image is turned back within the bounds, so it shows upright
        // with its gravity in the visual sense; drawn contents already follow the geometry.
        const bool upright = flipped && !p.contentsAreDrawn();
        cairo_save(c);
        if (upright) {
            cairo_translate(c, 0, b.minY() + b.maxY());
            cairo_scale(c, 1, -1);
        }
        drawNineSlices(c, src.get(), {sx, sy, sw, sh}, p.contentsCenter(), {x, y, w, h}, scale, nearest);
        cairo_restore(c);
    }

    // Draws the image's source rectangle (pixels, rows from the top) into a destination
    // rectangle (layer coordinates, y up) in nine slices cut by `center` (unit coordinates of
    // the source): the corners keep their size in points, the edges stretch along their
    // side and the middle both ways; the default center {0, 0, 1, 1} is one slice stretched
    // whole. Each slice samples only its own pixels and pads its edges, so a stretched image
    // keeps solid edges instead of fading into transparency.
    static void drawNineSlices(cairo_t* c, cairo_surface_t* src, const cg::Rect& source, const cg::Rect& center,
                               const cg::Rect& dest, double scale, bool nearest) {
        const cg::Rect cc = center.standardized();
        const auto unit = [](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0); };
        // Source cuts, in pixels.
        const double sxs[4] = {source.minX(), source.minX() + unit(cc.minX()) * source.width(),
                               source.minX() + std::max(unit(cc.minX()), unit(cc.maxX())) * source.width(), source.maxX()};
        const double sys[4] = {source.minY(), source.minY() + unit(cc.minY()) * source.height(),
                               source.minY() + std::max(unit(cc.minY()), unit(cc.maxY())) * source.height(), source.maxY()};
        // Destination cuts, in points: the caps at their own size, shrunk together when the
        // destination is smaller than both.
        const auto cuts = [&](const double* s, double start, double length, bool down) {
            double lead = (s[1] - s[0]) / scale, trail = (s[3] - s[2]) / scale;
            if (lead + trail > length && lead + trail > 0) {
                const double f = length / (lead + trail);
                lead *= f;
                trail *= f;
            }
            std::array<double, 4> d{};
            if (down) d = {start + length, start + length - lead, start + trail, start};
            else d = {start, start + lead, start + length - trail, start + length};
            return d;
        };
        const auto dxs = cuts(sxs, dest.minX(), dest.width(), false);
        // Image rows run from the top, which is the destination's maxY.
        const auto dys = cuts(sys, dest.minY(), dest.height(), true);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                const double dx0 = dxs[col], dx1 = dxs[col + 1], dyTop = dys[row], dyBottom = dys[row + 1];
                if (dx1 - dx0 <= 1e-9 || dyTop - dyBottom <= 1e-9) continue;
                // A slice with no pixels of its own (a zero-width middle) stretches the one
                // pixel line at its place.
                double x0 = std::round(sxs[col]), x1 = std::round(sxs[col + 1]);
                double y0 = std::round(sys[row]), y1 = std::round(sys[row + 1]);
                if (x1 <= x0) x1 = x0 + 1;
                if (y1 <= y0) y1 = y0 + 1;
                drawSlice(c, src, x0, y0, x1 - x0, y1 - y0, {dx0, dyBottom, dx1 - dx0, dyTop - dyBottom}, nearest);
            }
    }

    static void drawSlice(cairo_t* c, cairo_surface_t* src, double sx, double sy, double sw, double sh,
                          const cg::Rect& d, bool nearest) {
        const int iw = cairo_image_surface_get_width(src), ih = cairo_image_surface_get_height(src);
        const int x = std::clamp(int(sx), 0, std::max(0, iw - 1)), y = std::clamp(int(sy), 0, std::max(0, ih - 1));
        const int w = std::clamp(int(sw), 1, std::max(1, iw - x)), h = std::clamp(int(sh), 1, std::max(1, ih - y));
        // The slice's own pixels, so padding repeats its edge and never its neighbour's. A
        // slice that is the whole image is those pixels already.
        const bool whole = x == 0 && y == 0 && w == iw && h == ih && cairo_image_surface_get_format(src) == CAIRO_FORMAT_ARGB32;
        SurfacePtr own;
        cairo_surface_t* slice = src;
        if (!whole) {
            own = newSurface(w, h);
            slice = own.get();
            CairoPtr sc(cairo_create(slice));
            cairo_set_operator(sc.get(), CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(sc.get(), src, -x, -y);
            cairo_paint(sc.get());
        }
        cairo_save(c);
        cairo_rectangle(c, d.minX(), d.minY(), d.width(), d.height());
        cairo_clip(c);
        cairo_translate(c, d.minX(), d.maxY());
        cairo_scale(c, d.width() / w, -d.height() / h);
        cairo_set_source_surface(c, slice, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(c), nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        cairo_paint(c);
        cairo_restore(c);
    }

    // The mask layer lies in the layer's bounds coordinates, like a sublayer; its alpha keeps.
    void applyMask(cairo_surface_t* s, const Layer& mask, const cairo_matrix_t& m, bool flipped) {
        SurfacePtr ms = newSurface(width_, height_);
        CairoPtr mc(cairo_create(ms.get()));
        drawLayer(mc.get(), mask, m, Transform3D::identity(), false, flipped);
        SurfacePtr result = newSurface(width_, height_);
        CairoPtr rc(cairo_create(result.get()));
        cairo_set_source_surface(rc.get(), s, 0, 0);
        cairo_mask_surface(rc.get(), ms.get(), 0, 0);
        cairo_surface_flush(result.get());
        // Back into s.
        CairoPtr sc(cairo_create(s));
        cairo_set_operator(sc.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(sc.get(), result.get(), 0, 0);
        cairo_paint(sc.get());
    }

    int width_, height_;
    double time_;
    double scale_;
};

} // namespace

Renderer::Renderer(std::shared_ptr<cg::Context> target) : target_(std::move(target)) {}

std::shared_ptr<Renderer> Renderer::make(std::shared_ptr<cg::Context> target) {
    if (!target) return nullptr;
    return std::make_shared<Renderer>(std::move(target));
}

std::shared_ptr<Renderer> Renderer::make(std::shared_ptr<mtl::Texture> texture,
                                         std::shared_ptr<const cg::ColorSpace> space) {
    if (!texture) return nullptr;
    auto target = texture->bitmapContext(space ? std::move(space) : cg::ColorSpace::sRGB());
    if (!target) return nullptr;
    auto renderer = std::make_shared<Renderer>(std::move(target));
    renderer->texture_ = std::move(texture);
    renderer->bottomUp_ = true;
    return renderer;
}

cg::Rect Renderer::bounds() const {
    if (bounds_) return *bounds_;
    return layer_ ? layer_->bounds() : cg::Rect::zero();
}

void Renderer::beginFrame(double mediaTime) {
    frameTime_ = mediaTime;
    updated_.reset();
}

void Renderer::addUpdate(const cg::Rect& r) { updated_ = updated_ ? updated_->union_(r) : r; }

void Renderer::endFrame() {
    frameTime_.reset();
    ++frames_;
}

void Renderer::render() {
    if (!target_ || !layer_) return;
    const int width = int(target_->width()), height = int(target_->height());
    const cg::Rect b = bounds();
    if (width <= 0 || height <= 0 || b.isEmpty()) return;
    SurfacePtr surface = newSurface(width, height);
    if (!usable(surface.get())) return;
    {
        CairoPtr cr(cairo_create(surface.get()));
        const double sx = width / b.width(), sy = height / b.height();
        cairo_matrix_t device;
        // Layer space has y up; the bitmap's row 0 is the top.
        cairo_matrix_init(&device, sx, 0, 0, -sy, -b.minX() * sx, b.maxY() * sy);
        Painter painter(width, height, frameTime_.value_or(currentMediaTime()), std::sqrt(sx * sy));
        painter.drawLayer(cr.get(), *layer_, device, Transform3D::identity(), true);
    }
    cairo_surface_flush(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* pixels = cairo_image_surface_get_data(surface.get());
    const auto info = target_->bitmapInfo();
    if ((info == cg::bitmapinfo::premultipliedFirst32Little || info == cg::bitmapinfo::noneSkipFirst32Little) &&
        target_->bitsPerPixel() == 32 && target_->data()) {
        auto* out = static_cast<unsigned char*>(target_->data());
        for (int y = 0; y < height; ++y) {
            const int row = bottomUp_ ? height - 1 - y : y;
            std::memcpy(out + std::size_t(row) * target_->bytesPerRow(), pixels + y * stride, std::size_t(width) * 4);
        }
        return;
    }
    // Another bitmap format: draw the picture through CoreGraphics.
    ns::Data bytes(pixels, pixels + std::size_t(stride) * std::size_t(height));
    auto image = cg::Image::make(std::size_t(width), std::size_t(height), 8, 32, std::size_t(stride), cg::ColorSpace::sRGB(),
                                 cg::bitmapinfo::premultipliedFirst32Little, cg::DataProvider::make(std::move(bytes)));
    if (!image) return;
    target_->saveGState();
    target_->setBlendMode(cg::BlendMode::copy);
    if (bottomUp_) {
        target_->translateBy(0, height);
        target_->scaleBy(1, -1);
    }
    target_->draw(*image, cg::Rect(0, 0, width, height));
    target_->restoreGState();
}

std::shared_ptr<cg::Context> Renderer::render(const std::shared_ptr<Layer>& layer, double scale) {
    if (!layer || scale <= 0) return nullptr;
    const cg::Rect b = layer->bounds();
    const auto width = std::size_t(std::lround(b.width() * scale)), height = std::size_t(std::lround(b.height() * scale));
    if (width == 0 || height == 0) return nullptr;
    auto context = cg::Context::make(nullptr, width, height, 8, 0, cg::ColorSpace::sRGB(),
                                     cg::bitmapinfo::premultipliedFirst32Little);
    if (!context) return nullptr;
    Renderer renderer(context);
    renderer.setLayer(layer);
    renderer.beginFrame(currentMediaTime());
    renderer.render();
    renderer.endFrame();
    return context;
}

void Layer::render(cg::Context& context) {
    const cg::AffineTransform ctm = context.ctm();
    const double scale = std::max(std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c)), 1e-6);
    auto self = std::static_pointer_cast<Layer>(shared_from_this());
    auto bitmap = Renderer::render(self, scale);
    if (!bitmap) return;
    auto image = bitmap->makeImage();
    if (image) context.draw(*image, bounds());
}

bool Renderer::effectsOn() {
    static const bool on = [] {
        const char* v = std::getenv("CA_RENDER_EFFECTS");
        return !(v && std::string_view(v) == "off");
    }();
    return on;
}

bool Renderer::writePNG(const cg::Context& bitmap, const std::string& path) {
    if (!bitmap.data() || bitmap.bitsPerPixel() != 32) return false;
    std::error_code error;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    SurfacePtr s(cairo_image_surface_create_for_data(static_cast<unsigned char*>(bitmap.data()), CAIRO_FORMAT_ARGB32,
                                                     int(bitmap.width()), int(bitmap.height()), int(bitmap.bytesPerRow())));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return false;
    return cairo_surface_write_to_png(s.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool Renderer::writePNG(const std::shared_ptr<Layer>& layer, const std::string& path, double scale) {
    auto bitmap = render(layer, scale);
    return bitmap && writePNG(*bitmap, path);
}

} // namespace ca
