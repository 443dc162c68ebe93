#pragma once
// A bitmap drawing context over memory (CGContext of CGBitmapContextCreate), drawn with Cairo.
//
// Coordinates are the platform's: the origin is the bottom-left corner of the bitmap, y grows
// upwards, one unit is one pixel until the CTM is changed. Row 0 in memory is the top row.
//
// Accepted formats (anything else gives null, as the platform refuses it):
//   8 bpc 32 bpp RGB  premultipliedFirst | premultipliedLast | noneSkipFirst | noneSkipLast, in
//                     default, 32-bit big or 32-bit little byte order (8194 and 8198 are BGRA and
//                     BGRX in memory, drawn by Cairo in place)
//   8 bpc  8 bpp grey none;  8 bpc 16 bpp grey premultipliedLast | premultipliedFirst (16-bit
//                     little-endian swaps the two bytes);  8 bpc 8 bpp alphaOnly (space null or grey)
//   16 bpc 64 bpp RGB float premultipliedLast | noneSkipLast, 16-bit little-endian (half floats)
//   32 bpc 128 bpp RGB float premultipliedLast | noneSkipLast, 32-bit little-endian
// bytesPerRow 0 lets the context choose: width × bytes per pixel rounded up to 64 in its own
// memory, exactly width × bytes per pixel over caller memory. A given value below width × bytes
// per pixel is refused. The memory is the truth: each drawing
// operation reads the pixels it changes and writes them back, so the caller may read or change
// the memory between operations without flushing. Float formats keep values outside 0...1
// when the space is extended.
//
// Blend modes are bounded as on the platform: they change only pixels under the shape drawn.

#include "CoreGraphics/BitmapInfo.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/Gradient.h"
#include "CoreGraphics/Image.h"
#include "CoreGraphics/Path.h"

#include <functional>
#include <memory>

typedef struct _cairo cairo_t;

namespace cg {

enum class BlendMode {
    normal, multiply, screen, overlay, darken, lighten, colorDodge, colorBurn, softLight, hardLight,
    difference, exclusion, hue, saturation, color, luminosity,
    clear, copy, sourceIn, sourceOut, sourceAtop, destinationOver, destinationIn, destinationOut,
    destinationAtop, xor_, plusDarker, plusLighter,
};

enum class InterpolationQuality { defaultQuality, none, low, medium, high };
enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
enum class PathDrawingMode { fill, eoFill, stroke, fillStroke, eoFillStroke };
enum class ToneMapping { defaultMapping, none, imageSpecificLumaScaling, referenceWhiteBased, iturRecommended, exrGamma };

class Context final {
public:
    // CGBitmapContextCreate. data null: the context allocates (zeroed) memory it owns. The
    // keepAlive pointer (a surface, a pool slot) is held for the context's lifetime.
    static std::shared_ptr<Context> make(void* data, std::size_t width, std::size_t height,
                                         std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                         std::shared_ptr<const ColorSpace> space, BitmapInfo bitmapInfo,
                                         std::shared_ptr<void> keepAlive = {});
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Bitmap properties.
    void* data() const;
    std::size_t width() const;
    std::size_t height() const;
    std::size_t bitsPerComponent() const;
    std::size_t bitsPerPixel() const;
    std::size_t bytesPerRow() const;
    BitmapInfo bitmapInfo() const;
    ImageAlphaInfo alphaInfo() const;
    const std::shared_ptr<const ColorSpace>& colorSpace() const;

    // Graphics state.
    void saveGState();
    void restoreGState();
    void translateBy(Float x, Float y);
    void scaleBy(Float sx, Float sy);
    void rotate(Float radians);
    void concatenate(const AffineTransform& t);
    AffineTransform ctm() const;  // user space to device space, device y up from the bottom
    AffineTransform userSpaceToDeviceSpaceTransform() const { return ctm(); }
    Point convertToDeviceSpace(Point p) const;
    Point convertToUserSpace(Point p) const;

    void setFillColor(std::shared_ptr<const Color> color);
    void setFillColor(double r, double g, double b, double a);  // in the context's space when RGB, else sRGB
    void setStrokeColor(std::shared_ptr<const Color> color);
    void setGrayFillColor(double gray, double alpha);
    std::shared_ptr<const Color> fillColor() const;
    std::shared_ptr<const Color> strokeColor() const;
    void setLineWidth(Float width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(Float limit);
    void setLineDash(Float phase, const std::vector<Float>& lengths);
    void setAlpha(double alpha);
    void setBlendMode(BlendMode mode);
    BlendMode blendMode() const;
    void setShouldAntialias(bool on);
    void setAllowsAntialiasing(bool on);
    void setInterpolationQuality(InterpolationQuality q);
    InterpolationQuality interpolationQuality() const;
    // A shadow drawn under every following shape: offset in base space (not scaled by the CTM),
    // blur radius in pixels (a Gaussian with sigma = blur / 2), colour null = no shadow.
    void setShadow(Size offset, Float blur, std::shared_ptr<const Color> color);
    void setShadow(Size offset, Float blur);  // black at one third alpha, as on the platform

    // Recorded for text drawing (CoreText reads them).
    void setAllowsFontSmoothing(bool on);
    void setShouldSmoothFonts(bool on);
    bool allowsFontSmoothing() const;
    bool shouldSmoothFonts() const;
    void setTextMatrix(const AffineTransform& t);
    AffineTransform textMatrix() const;
    void setTextPosition(Float x, Float y);
    Point textPosition() const;

    // The current path (in user space, transformed by the CTM as it is added).
    void beginPath();
    void move(Point to);
    void addLine(Point to);
    void addCurve(Point to, Point control1, Point control2);
    void addQuadCurve(Point to, Point control);
    void addArc(Point center, Float radius, Float startAngle, Float endAngle, bool clockwise);
    void addRect(const Rect& r);
    void addEllipse(const Rect& in);
    void addPath(const Path& path);
    void closePath();
    bool isPathEmpty() const;
    Rect boundingBoxOfPath() const;  // in user space
    std::optional<Path> path() const;  // in user space

    // Painting. Each consumes the current path.
    void fillPath(PathFillRule rule = PathFillRule::winding);
    void strokePath();
    void drawPath(PathDrawingMode mode);
    void clip(PathFillRule rule = PathFillRule::winding);

    void fill(const Rect& r);
    void fill(const std::vector<Rect>& rects);
    void stroke(const Rect& r);
    void stroke(const Rect& r, Float width);
    void fillEllipse(const Rect& in);
    void strokeEllipse(const Rect& in);
    void strokeLineSegments(const std::vector<Point>& points);
    // Sets the pixels under the rectangle to transparent (0 for every component).
    void clear(const Rect& r);

    void clip(const Rect& r);
    void clip(const std::vector<Rect>& rects);
    // Clip to a mask image stretched over the rectangle: a grey image is used as coverage
    // (white = paint), an image with alpha (or alpha-only) by its alpha.
    void clip(const Rect& r, const Image& mask);
    // The bounding box of the clip, in user space.
    Rect clipBoundingBox() const;

    // Draws the image stretched into the rectangle (the image's top row at maxY), converting
    // between colour spaces and sampling per the interpolation quality (none: nearest pixel).
    void draw(const Image& image, const Rect& in, bool byTiling = false);
    // Drawing with tone mapping: returns false, and draws nothing, when the platform would
    // refuse; tests force that with setToneMappedDrawingFailsForTesting.
    bool draw(const Image& image, const Rect& in, ToneMapping toneMapping);
    static void setToneMappedDrawingFailsForTesting(bool fails);

    void drawLinearGradient(const Gradient& g, Point start, Point end, unsigned options = 0);
    void drawRadialGradient(const Gradient& g, Point startCenter, Float startRadius, Point endCenter,
                            Float endRadius, unsigned options = 0);

    // Text and other coverage drawn by Cairo: the callback gets a Cairo context whose matrix is
    // this context's CTM with y flipped back to Cairo's device space, whose source is the fill
    // colour (opaque), with the current path empty. It draws coverage (cairo_fill,
    // cairo_show_glyphs); the result is composited with this context's alpha, blend mode, clip
    // and shadow, like a fill.
    void drawWithCairo(const std::function<void(cairo_t*)>& paint);

    // Pixels reach the memory after every operation; flush exists for the platform's calls.
    void flush();
    // A snapshot: the bytes are copied, later drawing does not show in the image.
    std::shared_ptr<Image> makeImage() const;

    struct State;
    struct Impl;
    explicit Context(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace cg
