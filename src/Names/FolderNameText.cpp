/*
 * Turns a label into a laid-out line, a pixel rectangle and, on request, a picture, using one
 * shared font and colour. Text goes through line(), which may truncate it, then prepare(), which
 * grows the ink by a margin and rounds outwards to whole pixels; draw() and glyphStarts() both
 * build on that result. Rectangles are relative to the baseline origin with y down, while drawing
 * has y up, so signs flip between the two.
 */
#include "Names/FolderNameText.h"

#include "CoreGraphics/ColorSpace.h"
#include "CoreText/AttributedString.h"
#include "Names/NameAtlas.h"
#include "Platform/SurfaceBitmap.h"

#include <algorithm>
#include <cmath>

namespace corvane::FolderNameText {

namespace {

ct::Attributes attributes()
{
    ct::Attributes a;
    a.font = font();
    a.foregroundColor = color();
    return a;
}

double visibleWidth(const ct::Line& line)
{
    return line.width() - line.trailingWhitespaceWidth();
}

} // namespace

const std::shared_ptr<const ct::Font>& font()
{
    static const auto made = ct::Font::monospacedDigitSystemFont(fontSize, ct::fontweight::medium);
    return made;
}

double ascent()
{
    return font()->ascent();
}

double descent()
{
    return font()->descent();
}

const std::shared_ptr<const cg::Color>& color()
{
    static const auto made = cg::Color::make(cg::ColorSpace::sRGB(), {1, 1, 1, 1});
    return made;
}

const std::shared_ptr<const cg::Color>& shadowColor()
{
    static const auto made = cg::Color::make(cg::ColorSpace::sRGB(), {0, 0, 0, 0.2});
    return made;
}

// Trailing white space does not count against maxWidth. When no truncated line can be made, for
// instance because even the ellipsis is too wide, the whole line comes back, so the result can be
// wider than maxWidth.
std::shared_ptr<const ct::Line> line(const std::string& label, double maxWidth)
{
    const ct::Attributes a = attributes();
    auto whole = ct::Line::make(ct::AttributedString(label, a));
    if (visibleWidth(*whole) <= maxWidth)
        return whole;
    const auto token = ct::Line::make(ct::AttributedString("\u2026", a));
    auto cut = whole->createTruncatedLine(std::max(maxWidth, 0.0), ct::LineTruncationType::middle, token);
    return cut ? cut : whole;
}

double measure(const std::string& label, double maxWidth)
{
    return visibleWidth(*line(label, maxWidth));
}

std::optional<Prepared> prepare(const std::string& label, double maxWidth, std::optional<double> margin, double scale)
{
    if (!(scale > 0) || label.empty())
        return std::nullopt;
    const double m = margin.value_or(defaultMargin);
    auto l = line(label, maxWidth);
    const double textWidth = visibleWidth(*l);
    const cg::Rect ink = l->imageBounds();
    if (!(textWidth > 0) || ink.isEmpty() || ink.isInfinite())
        return std::nullopt;
    const int left = int(std::floor(scale * (ink.minX() - m)));
    const int right = int(std::ceil(scale * (ink.maxX() + m)));
    // Less room above the ink than below it: the shadow falls one point down.
    const int top = int(std::floor(scale * (-ink.maxY() - (m - 1))));
    // At scale 2 with margin 4.5 and ink from y -3 to 10, top is floor(2 * -13.5) = -27 and bottom
    // is ceil(2 * 8.5) = 17, a height of 44.
    const int bottom = int(std::ceil(scale * (m - ink.minY() + 1)));
    if (left >= right || top >= bottom)
        return std::nullopt;
    return Prepared{std::move(l), textWidth, left, top, right - left, bottom - top};
}

std::optional<Drawn> draw(const std::string& label, double maxWidth, std::optional<double> shadowBlur,
                          std::optional<double> margin, bool shadow, double scale)
{
    const auto p = prepare(label, maxWidth, margin, scale);
    if (!p)
        return std::nullopt;
    auto pair = SurfaceBitmap::make(p->width, p->height, cg::ColorSpace::sRGB());
    if (!pair)
        return std::nullopt;
    cg::Context& c = *pair->context;
    // Shadow offset and blur ignore the context's transform, so scale is applied to them by hand.
    if (shadow)
        c.setShadow({0, -scale}, scale * shadowBlur.value_or(NameAtlas::shadowBlur()), shadowColor());
    c.setTextMatrix(cg::AffineTransform::identity());
    c.scaleBy(scale, scale);
    // Height plus top is the bottom edge again: 44 - 27 = 17 pixels, so at scale 2 the baseline
    // sits 8.5 points above the picture's lower edge.
    c.setTextPosition(-p->left / scale, (p->height + p->top) / scale);
    p->line->draw(c);
    SurfaceBitmap::finish(pair->surface, pair->context, cg::ColorSpace::sRGB());
    return Drawn{pair->surface,
                 {p->width / scale, p->height / scale},
                 {-p->left / scale, -p->top / scale},
                 p->textWidth};
}

std::vector<int> glyphStarts(const std::string& label, double maxWidth, double scale)
{
    const auto p = prepare(label, maxWidth, std::nullopt, scale);
    if (!p)
        return {};
    std::vector<int> columns;
    for (const auto& run : p->line->glyphRuns()) {
        const auto& positions = run->positions();
        const auto& advances = run->advances();
        // Glyphs without an advance get no column. At scale 2 with left -8, a glyph at 7.3 points
        // rounds to 15 and lands in column 23.
        for (std::size_t i = 0; i < positions.size() && i < advances.size(); ++i)
            if (advances[i].width > 0)
                columns.push_back(std::max(0, int(std::round(scale * positions[i].x)) - p->left));
    }
    // unique() drops only neighbouring equals, so the sort must come first.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

} // namespace corvane::FolderNameText
