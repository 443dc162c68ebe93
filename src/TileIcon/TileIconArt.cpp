/*
 * Draws the tile's picture into the current graphics context. A picture file is decoded and drawn
 * directly, while an application icon is first measured in device pixels, then rendered at that
 * size in the chosen style. Each step that yields nothing ends the drawing or falls back to a
 * plainer source.
 */
#include "TileIcon/TileIconArt.h"

#include "AppKit/GraphicsContext.h"
#include "CoreGraphics/Context.h"
#include "Icons/IconArt.h"
#include "Icons/IconBitmap.h"
#include "ImageIO/ImageSource.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// The width of a rectangle once the context's transform has taken it to device pixels.
double deviceWidth(const cg::Context& context, const cg::Rect& rect)
{
    // All four corners are converted because the transform may flip or rotate the rectangle, so
    // neither edge is sure to be the leftmost.
    const cg::Point corners[] = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()}, {rect.minX(), rect.maxY()},
                                 {rect.maxX(), rect.maxY()}};
    double low = INFINITY, high = -INFINITY;
    for (const auto& corner : corners) {
        const double x = context.convertToDeviceSpace(corner).x;
        low = std::min(low, x);
        high = std::max(high, x);
    }
    return high - low;
}

} // namespace

TileIconArt::TileIconArt(TileIconPicture picture, const cg::Rect& frame) : ns::View(frame), picture_(std::move(picture)) {}

void TileIconArt::draw(const cg::Rect&)
{
    const auto current = ns::GraphicsContext::current();
    if (!current)
        return;
    cg::Context& context = current->cgContext();
    const cg::Rect area = bounds();
    if (!(area.size.width > 0))
        return;

    if (picture_.kind == TileIconPicture::Kind::file) {
        context.setInterpolationQuality(cg::InterpolationQuality::high);
        // Loaded afresh on every draw: the file may have been replaced.
        const auto source = cg::ImageSource::make(picture_.url);
        if (const auto image = source ? source->createImageAtIndex(0) : nullptr)
            context.draw(*image, area);
        return;
    }

    const double pixels = std::round(deviceWidth(context, area));
    IconArt::Style style;
    if (picture_.isDark)
        style = IconArt::style(2);
    // Serves light pictures, and dark ones for which no dark style was found.
    if (!style)
        style = IconArt::currentStyle();
    if (!(pixels > 0))
        return;
    // Pixels per point: a 128-point width covering 256 pixels gives 2.
    const double scale = pixels / area.size.width;
    std::shared_ptr<cg::Image> image;
    if (picture_.isLight() && IconArt::isGlassStyle(style))
        if (const auto icon = IconArt::icon(picture_.url))
            image = IconArt::render(icon, area.size.width, scale, style, true);
    // Reached for dark pictures and other styles, and also when the glass rendering gave no image.
    if (!image)
        image = IconArt::art(picture_.url, area.size.width, scale, style).image;
    if (!image)
        return;
    // From here one unit is one device pixel: 128 points over 256 pixels scale by 0.5. The saved
    // state keeps that scale from affecting later drawing.
    context.saveGState();
    // Rendered at the exact device size, stretched to the bounds when they are not square.
    context.scaleBy(area.size.width / pixels, area.size.height / pixels);
    context.setInterpolationQuality(cg::InterpolationQuality::high);
    IconBitmap::draw(*image, cg::Rect(0, 0, pixels, pixels), context);
    context.restoreGState();
}

} // namespace corvane
