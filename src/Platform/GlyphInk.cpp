/*
 * Measures where an image has visible ink, to a fraction of a pixel. The image is drawn into a
 * bitmap, the strongest alpha of each column and each row is collected, and inkSpan turns both
 * lists into a start and an end. These are then divided by the scale to return to the image's own
 * units. An image with no size, no ink or too many pixels gives no rectangle.
 */
#include "Platform/GlyphInk.h"

#include "AppKit/GraphicsContext.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace corvane::GlyphInk {

namespace {

// An alpha of 5 out of 255 is ignored and 6 counts.
constexpr double inkThreshold = 0.02;

struct Span {
    double start = 0;
    double end = 0;
};

// The coverage of the two edge pixels places the edges inside them: {0, 0.25, 1, 0.5} starts at 1
// + 1 - 0.25 = 1.75 and ends at 3 + 0.5 = 3.5.
std::optional<Span> inkSpan(const std::vector<double>& coverage)
{
    std::size_t first = coverage.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        if (coverage[i] <= inkThreshold)
            continue;
        if (first == coverage.size())
            first = i;
        last = i;
    }
    if (first == coverage.size())
        return std::nullopt;
    Span span{static_cast<double>(first) + 1 - coverage[first], static_cast<double>(last) + coverage[last]};
    // One faint pixel alone would give a span whose start lies after its end.
    if (span.start > span.end)
        span.start = span.end = static_cast<double>(first) + 0.5;
    return span;
}

} // namespace

std::optional<cg::Rect> rect(const ns::Image& image, double scale)
{
    // Not std::max: it hands a NaN scale straight through, and a NaN pixel size cannot be cast.
    const double s = scale > 1 ? scale : 1.0;
    const cg::Size size = image.size();
    if (!(size.width > 0) || !(size.height > 0))
        return std::nullopt;
    const double pw = std::ceil(s * size.width);
    const double ph = std::ceil(s * size.height);
    // Far past any real glyph; keeps a bogus size from asking for absurd memory.
    if (pw < 1 || ph < 1 || pw * ph > 64.0 * 1024 * 1024)
        return std::nullopt;
    const auto w = static_cast<std::size_t>(pw);
    const auto h = static_cast<std::size_t>(ph);

    auto bitmap = cg::Context::make(nullptr, w, h, 8, 4 * w, cg::ColorSpace::sRGB(), 1);
    if (!bitmap || !bitmap->data())
        return std::nullopt;

    ns::GraphicsContext::saveGraphicsStateOfCurrent();
    ns::GraphicsContext::setCurrent(ns::GraphicsContext::make(bitmap, false));
    bitmap->scaleBy(s, s);
    image.draw(cg::Rect{0, 0, size.width, size.height});
    ns::GraphicsContext::restoreGraphicsStateOfCurrent();
    bitmap->flush();

    std::vector<double> columns(w, 0.0);
    std::vector<double> rows(h, 0.0);
    const auto* bytes = static_cast<const std::uint8_t*>(bitmap->data());
    const std::size_t stride = bitmap->bytesPerRow();
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = bytes + y * stride;
        for (std::size_t x = 0; x < w; ++x) {
            const double a = row[4 * x + 3] / 255.0;
            rows[y] = std::max(rows[y], a);
            columns[x] = std::max(columns[x], a);
        }
    }

    const auto across = inkSpan(columns);
    const auto down = inkSpan(rows);
    if (!across || !down)
        return std::nullopt;
    // Rows count from the top but the rectangle from the bottom, so the lower ink edge gives y:
    // with 40 rows and an end of 30.5 it is 9.5 before scaling.
    return cg::Rect{across->start / s, (ph - down->end) / s, (across->end - across->start) / s,
                    (down->end - down->start) / s};
}

} // namespace corvane::GlyphInk
