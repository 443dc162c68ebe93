/*
 * Turns the pill's tunable measures and the given rectangles into positions for its frame, glyphs
 * and text. The functions keep no state beyond the tuned values, and results feed one another:
 * `capCentreX` gives the centre that `textMinX` starts from, and both go into `centringOffset`.
 */
#include "Search/SearchPill.h"

#include "Platform/Tuning.h"

#include <algorithm>
#include <cmath>

namespace corvane::SearchPill {

double width()
{
    static const Tuning::Kept value("launchpadSearchWidth", 280, {120, 900});
    return value.get();
}

double height()
{
    static const Tuning::Kept value("launchpadSearchHeight", 36, {20, 64});
    return value.get();
}

double fontSize()
{
    static const Tuning::Kept value("launchpadSearchFontSize", 15, {9, 30});
    return value.get();
}

double topNoNotch()
{
    static const Tuning::Kept value("launchpadSearchTopNoNotch", 29, {0, 120});
    return value.get();
}

double glyphRise()
{
    static const Tuning::Kept value("launchpadSearchGlyphRise", 0, {-4, 4});
    return value.get();
}

// A height of 36 gives round(2) + 2 = 4; at 32 or less the inset stays at 2.
double inset(double h)
{
    return std::max(std::round((h - 32) * 0.5), 0.0) + 2;
}

double capCentreX(const cg::Rect& field)
{
    const double h = field.height();
    return field.minX() - inset(h) + h / 2;
}

// Subtracts the padding so that the glyphs, not the text box, start after the gap. Scales below 1
// count as 1.
double textMinX(double capCentre, double f, double padding, double scale)
{
    const double s = std::max(scale, 1.0);
    return std::round(s * (capCentre + glyphSlotWidth(f) / 2 + glyphGap(f) - padding)) / s;
}

double centringOffset(double w, double capCentre, double textStart, double placeholderWidth, double f,
                      double padding)
{
    // Written as a negation so that a NaN width also answers 0.
    if (!(w > 0))
        return 0;
    const double slotLeft = capCentre - glyphSlotWidth(f) / 2;
    const double end = textStart + placeholderWidth + padding;
    const double offset = std::round((w + slotLeft - end) * 0.5 - centringNudge(f) - slotLeft);
    return std::max(offset, 0.0);
}

double glyphCentreY(const cg::Rect& field, double rise)
{
    return field.midY() - rise;
}

cg::Point glyphOrigin(cg::Size size, const cg::Rect& ink, cg::Point centre)
{
    return {centre.x - ink.midX(), centre.y - (size.height - ink.midY())};
}

cg::Point pixelGlyphOrigin(cg::Size size, const cg::Rect& ink, cg::Point centre, double scale)
{
    const double s = std::max(scale, 1.0);
    const cg::Point p = glyphOrigin(size, ink, centre);
    return {std::round(s * p.x) / s, std::round(s * p.y) / s};
}

// Mirrors the left cap's centre, but a wide glyph moves left so its right edge stays within the
// field.
double cancelCentreX(const cg::Rect& field, double glyphWidth)
{
    const double h = field.height();
    return std::min(field.maxX() - glyphWidth / 2, field.maxX() + inset(h) - h / 2);
}

cg::Rect fitText(const cg::Rect& text, const cg::Rect& bounds, double lineHeight, double baselineOffset,
                 double capHeight, double scale)
{
    const double s = std::max(scale, 1.0);
    const double line = std::ceil(lineHeight);
    const double top =
        std::max(std::floor(s * (bounds.midY() + capHeight / 2 - baselineOffset)) / s, bounds.minY());
    // Keeps a whole line above the bottom edge where the bounds allow it, and never starts above
    // the top edge.
    const double y = std::min(std::max(bounds.minY(), bounds.maxY() - line), top);
    const double h = std::min(bounds.maxY() - y, line + 4);
    return {text.origin.x, y, text.size.width, h};
}

cg::Rect frame(const LaunchpadLayout& layout, double containerWidth, double w, double h, double top)
{
    double y = layout.searchCenterY - h / 2;
    // Only a screen without a notch but with a dock band uses `top`, and only when that is higher.
    if (layout.notch <= 0 && layout.dockBand > 0)
        y = std::min(top, y);
    return {std::round((containerWidth - w) * 0.5), std::round(y), w, h};
}

} // namespace corvane::SearchPill
