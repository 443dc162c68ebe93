#pragma once
// Internal: the parts of a bitmap context that its source files share. Not part of the
// framework's interface.
//
// Context.cpp (creation, the graphics state, snapshots), ContextPaths.cpp (the current path,
// fills, strokes, clips), ContextDrawing.cpp (one drawing operation through Cairo: scratch
// copies, sources, coverage, images and gradients), ContextShadow.cpp (blur and shadows),
// ContextFloat.cpp (float compositing and its fast paths).

#include "CoreGraphics/Context.h"
#include "CoreGraphics/PixelLayout.h"

#include <cairo.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace cg::detail {

using SurfacePtr = std::shared_ptr<cairo_surface_t>;
inline SurfacePtr own(cairo_surface_t* s) { return SurfacePtr(s, cairo_surface_destroy); }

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

inline Box intersect(const Box& a, const Box& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// A path as Cairo's current path; quadratic segments become the equivalent cubic ones.
void appendPath(cairo_t* c, const Path& p);

// A path that is one rectangle with whole-pixel corners, in device rows from the top: what
// Cairo would cover fully inside and not at all outside.
std::optional<Box> pixelRect(const Path& path, int height);

// A Gaussian blur of a plane of floats, sigma in pixels, in place (separable, clamped kernel).
void blur(std::vector<float>& plane, int w, int h, double sigma);

} // namespace cg::detail

namespace cg {

struct Context::State {
    AffineTransform ctm;
    std::shared_ptr<const Color> fill = Color::black(), stroke = Color::black();
    detail::Solid fillSolid{{0, 0, 0, 1}}, strokeSolid{{0, 0, 0, 1}};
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
    detail::SurfacePtr clipMask;  // A8, device size; null when no mask clip is set
    // The clip when it is known to be one box of whole pixels (device rows from the top);
    // null once any other shape has clipped.
    std::optional<detail::Box> pixelClip;
    AffineTransform textMatrix;
    bool allowsFontSmoothing = true, shouldSmoothFonts = true;
};

struct Context::Impl {
    using Solid = detail::Solid;
    using Source = detail::Source;
    using Box = detail::Box;
    using Mode = detail::Mode;

    std::uint8_t* data = nullptr;
    ns::Data owned;
    std::size_t width = 0, height = 0, bpc = 0, bpp = 0, bpr = 0;
    std::shared_ptr<const ColorSpace> space;
    BitmapInfo info = 0;
    std::shared_ptr<void> keepAlive;
    detail::PixelLayout layout;
    Mode mode = Mode::direct;
    bool skipByte = false;  // direct BGRX: keep the unused byte at 0xFF
    detail::SurfacePtr target;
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

    // Matrices, colours and the scratch copy (ContextDrawing.cpp).
    void applyMatrix();
    void deviceMatrix(cairo_t* c) const;
    void userMatrix(cairo_t* c) const;
    Solid solidFor(const std::shared_ptr<const Color>& c) const;
    void emitDevicePath(cairo_t* c, const Path& p) const;
    void load(const Box& box);
    void store(const Box& box);
    void setSource(cairo_t* c, const Source& src, double alphaScale) const;

    // ---- one drawing operation ----------------------------------------------------------
    // `shape` makes coverage with whatever source is set (fill, stroke, glyphs, paint); it
    // may be called more than once.
    using Shape = std::function<void(cairo_t*)>;

    // The shape recorded in opaque black (device space) and its ink extents.
    struct Outline {
        detail::SurfacePtr recording;
        double x = 0, y = 0, width = 0, height = 0;
    };
    // `outline`, when given, keeps the recording the box was measured from.
    Box opBox(const Shape& shape, bool withShadow, Outline* outline = nullptr);
    void draw(const Shape& shape, const Source& src, std::optional<BlendMode> forced = std::nullopt);
    cairo_pattern_t* makeCoverage(const Shape& shape, double alpha);
    void drawShadow(const Shape& shape, const Source& src, double alpha, const Outline& outline);  // ContextShadow.cpp
    // ContextFloat.cpp
    bool fillPixelRect(const Path& p, const Solid& solid, BlendMode blendMode, double alpha, bool withShadow);
    void drawFloat(const Shape& shape, const Source& src, BlendMode blendMode, double alpha, bool shadow, const Box& box);
};

} // namespace cg
