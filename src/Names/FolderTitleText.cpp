/*
 * Draws one bold line of text as a picture whose size follows the text. draw() asks fitSize() for
 * a font size, lays the line out at that size, truncates it if it is still too wide, and sizes the
 * surface from the final line plus a margin on each side. The picture size and baseline it returns
 * are points worked back from whole pixels.
 */
#include "Names/FolderTitleText.h"

#include "CoreText/AttributedString.h"
#include "Platform/SurfaceBitmap.h"

#include <algorithm>
#include <cmath>

namespace corvane::FolderTitleText {

namespace {

constexpr double margin = 3;

const std::shared_ptr<const cg::Color>& white()
{
    static const auto made = cg::Color::make(cg::ColorSpace::sRGB(), {1, 1, 1, 1});
    return made;
}

const std::shared_ptr<const cg::Color>& shadow()
{
    static const auto made = cg::Color::make(cg::ColorSpace::sRGB(), {0, 0, 0, 0.35});
    return made;
}

} // namespace

std::shared_ptr<const ct::Font> boldFont(double size)
{
    return ct::Font::systemFont(size, ct::fontweight::bold);
}

std::shared_ptr<const ct::Line> line(const std::string& label, std::shared_ptr<const cg::Color> color, double size)
{
    ct::Attributes a;
    a.font = boldFont(size);
    a.foregroundColor = std::move(color);
    return ct::Line::make(ct::AttributedString(label, a));
}

double fitSize(const std::string& label, double maxWidth, double size, double minimum)
{
    double d = size;
    if (d <= minimum)
        return d;
    while (true) {
        if (line(label, nullptr, d)->width() <= maxWidth)
            return d;
        // Steps to a half point strictly below d: 17 gives floor(33) / 2 = 16.5, and 17.3 gives
        // floor(33.6) / 2 = 16.5. The minimum is returned without checking that the line fits.
        d = std::max(minimum, std::floor(2 * d - 1) / 2);
        if (d == minimum)
            return minimum;
    }
}

std::optional<Drawn> draw(const std::string& label, std::shared_ptr<const cg::ColorSpace> space, double maxWidth,
                          double size, double minimum, double scale)
{
    const double s = std::max(scale, 1.0);
    const double g = fitSize(label, maxWidth, size, minimum);
    auto l = line(label, white(), g);
    if (l->width() > maxWidth) {
        const auto token = line("\u2026", white(), g);
        if (auto cut = l->createTruncatedLine(std::max(maxWidth, 1.0), ct::LineTruncationType::end, token))
            l = std::move(cut);
    }
    // Measured after truncation; if no truncated line could be made, the picture widens to hold
    // the whole one.
    const auto bounds = l->typographicBounds();
    const int pixelWidth = int(std::ceil(s * (bounds.width + 2 * margin)));
    const int pixelHeight = int(std::ceil(s * (bounds.ascent + bounds.descent + 2 * margin)));
    auto pair = SurfaceBitmap::make(pixelWidth, pixelHeight, space);
    if (!pair)
        return std::nullopt;
    cg::Context& c = *pair->context;
    c.scaleBy(s, s);
    c.setShadow({0, -0.5}, 1.5 * s, shadow());
    // Snaps the baseline to a whole pixel: at scale 2 an ascent of 15.3 gives round(36.6) / 2 =
    // 18.5 points from the top.
    const double baseline = std::round(s * (bounds.ascent + margin)) / s;
    c.setTextPosition(margin, pixelHeight / s - baseline);
    l->draw(c);
    SurfaceBitmap::finish(pair->surface, pair->context, space);
    return Drawn{pair->surface, {pixelWidth / s, pixelHeight / s}, margin, baseline, bounds.width, g};
}

} // namespace corvane::FolderTitleText
