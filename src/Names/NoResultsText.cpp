/*
 * Typesets the title once, sizes a bitmap from the line's measures and draws into it. The size
 * handed back is the bitmap's, in points, so `frame` can centre the picture without stretching it.
 */
#include "Names/NoResultsText.h"

#include "CoreText/AttributedString.h"
#include "CoreText/Font.h"
#include "CoreText/Line.h"
#include "Foundation/Bundle.h"
#include "Platform/SurfaceBitmap.h"

#include <algorithm>
#include <cmath>

namespace corvane::NoResultsText {

namespace {

const ct::Attributes& attributes()
{
    static const ct::Attributes made = [] {
        ct::Attributes a;
        a.font = ct::Font::systemFont(40, ct::fontweight::light);
        a.foregroundColor = cg::Color::make(cg::ColorSpace::sRGB(), {0.265, 0.265, 0.265, 1});
        return a;
    }();
    return made;
}

} // namespace

std::string title()
{
    // "The search found nothing"
    auto bundle = ns::Bundle::main();
    return bundle ? bundle->localizedString("No Results", "") : std::string("No Results");
}

std::optional<Drawn> draw(std::shared_ptr<const cg::ColorSpace> space, double scale)
{
    const double s = std::max(scale, 1.0);
    const auto line = ct::Line::make(ct::AttributedString(title(), attributes()));
    const auto bounds = line->typographicBounds();
    // Rounding up keeps a partly covered last pixel. At scale 2 a width of 180.3 needs 361 pixels,
    // reported as 180.5 points.
    const int pixelWidth = int(std::ceil(s * bounds.width));
    const int pixelHeight = int(std::ceil(s * (bounds.ascent + bounds.descent)));
    auto pair = SurfaceBitmap::make(pixelWidth, pixelHeight, space);
    if (!pair)
        return std::nullopt;
    pair->context->scaleBy(s, s);
    // The baseline is lifted by the descent so that letter tails fit in the bitmap.
    pair->context->setTextPosition(0, bounds.descent);
    line->draw(*pair->context);
    SurfaceBitmap::finish(pair->surface, pair->context, space);
    return Drawn{pair->surface, pixelWidth / s, pixelHeight / s};
}

cg::Rect frame(cg::Size size, const cg::Rect& area, double scale)
{
    const double s = std::max(scale, 1.0);
    // The origin is rounded to whole pixels to keep the text sharp. For a size of 180.5 by 48 in
    // an 800 by 600 area at (0, 0) and scale 2, it is (310, 291).
    return {std::round(s * (area.midX() - size.width / 2)) / s, std::round(s * (area.midY() + 15 - size.height / 2)) / s,
            size.width, size.height};
}

} // namespace corvane::NoResultsText
