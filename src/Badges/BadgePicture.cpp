/*
 * Lays out a badge in reference units, scales it to the icon box and paints it into a bitmap whose
 * surface the finished picture keeps. Layout comes first because the label size decides how large
 * the bitmap is. Shadows, capsule and text are then painted in that order, each over the one
 * before. The rectangles are stored with the picture so that it can later be placed on an icon
 * without measuring again. Measuring and drawing cut the text in the same way, so both work on the
 * same characters.
 */
#include "Badges/BadgePicture.h"

#include "CoreGraphics/Path.h"
#include "CoreText/AttributedString.h"
#include "CoreText/Font.h"
#include "CoreText/Line.h"
#include "Foundation/Strings.h"
#include "Platform/SurfaceBitmap.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr double textPoints = 25;
constexpr double referenceHeight = 54;
constexpr double capsuleHeight = 50;
constexpr double widestText = 129.28;
// Room on each side of the label for the shadow, whose larger blur is 6 points.
constexpr double margin = 6;

constexpr std::size_t shownCharacters = 64;
constexpr std::size_t shownBytes = 1024;

// Halves away from zero, as the platform's rounding.
double rounded(double v) { return std::round(v); }

std::shared_ptr<const ct::Line> line(const std::string& text, double points, std::shared_ptr<const cg::Color> color)
{
    ct::Attributes attributes;
    attributes.font = ct::Font::systemFont(points);
    attributes.foregroundColor = std::move(color);
    return ct::Line::make(ct::AttributedString(text, attributes));
}

} // namespace

// The result is a view into the caller's text and must not outlive it. A plain text of 70 letters
// comes back as its first 64; a text within both limits comes back whole.
std::string_view BadgePicture::shownText(std::string_view text)
{
    const bool cut = text.size() > shownBytes;
    const auto characters = ns::graphemeClusters(text.substr(0, shownBytes));
    // A cut may have split the last character (or left it short of its combining marks).
    std::size_t keep = std::min(characters.size(), shownCharacters);
    if (cut && keep == characters.size() && keep > 0)
        --keep;
    if (keep == characters.size() && !cut)
        return text;
    // Reached, for example, when one character fills the whole first 1024 bytes and was dropped
    // above as possibly split.
    if (keep == 0)
        return {};
    // The clusters must be views into the text itself, since the kept length is the distance from
    // its start to the end of the last kept cluster.
    const auto& last = characters[keep - 1];
    return text.substr(0, static_cast<std::size_t>(last.data() + last.size() - text.data()));
}

// With width 15, box 128 and size 1, the badge is 54 wide and high, its capsule 50. The horizontal
// start is pulled back from 0.789 to 0.588 of the box, giving x 75, and the vertical one to 0.598,
// giving y 128 - 77 - 54 = -3. The badge thus overhangs the icon by 1 point on the right and 3 at
// the top.
BadgePicture::Geometry BadgePicture::Geometry::measured(const std::string& text, double width, double box, double size)
{
    // Text is rounded to whole units, then capped; 20 units of padding only widen the badge once
    // the text exceeds 34.
    const double t = std::min(std::floor(width + 0.5), widestText);
    const double f = std::max(t + 20, referenceHeight);
    const double k = size / 128;
    const double g = k * f;
    const double d = k * referenceHeight;
    double h = 1 - g / 2;
    if (h < 0)
        h = 0;
    else if (g + h > 1.01)
        h = 1.01 - g;
    // Measured up from the bottom of the box, and turned into a distance from the top when the
    // label is built.
    double e = 1 - d / 2;
    if (e < 0)
        e = 0;
    else if (d + e > 1.02)
        e = 1.02 - d;
    const double b = std::max(box, 1.0);
    Geometry out;
    out.label = {rounded(b * h), b - rounded(b * e) - rounded(b * d), rounded(b * g), rounded(b * d)};
    out.fill = {rounded(b * (k * (f - 4))), rounded(b * (k * capsuleHeight))};
    out.canvasWidth = f;
    out.textWidth = t;
    // The digit one sits one unit further left.
    out.textLeft = std::ceil(f / 2 - t / 2) - (text == "1" ? 1 : 0);
    return out;
}

// Only the width is needed here, so the line is made without a colour.
BadgePicture::Geometry::Geometry(const std::string& text, double box, double size)
    : Geometry(measured(text, line(std::string(shownText(text)), textPoints, nullptr)->width(), box, size))
{
}

std::shared_ptr<const BadgePicture> BadgePicture::make(const std::string& text, std::shared_ptr<const cg::ColorSpace> space,
                                                       const NativeBadge::Style& style, NativeBadge::Contrast contrast, double box,
                                                       double scale, double size)
{
    const Geometry geometry(text, box, size);
    const double s = std::max(scale, 1.0);
    const double W = geometry.label.size.width + 2 * margin;
    const double H = geometry.label.size.height + 2 * margin;
    const double pixelsWide = std::ceil(s * W);
    const double pixelsHigh = std::ceil(s * H);
    // Written as negated comparisons so that a NaN size also ends here.
    if (!(pixelsWide >= 1) || !(pixelsHigh >= 1))
        return nullptr;
    auto pair = SurfaceBitmap::make(static_cast<int>(pixelsWide), static_cast<int>(pixelsHigh), space);
    if (!pair)
        return nullptr;
    cg::Context& context = *pair->context;
    // From here on coordinates are points, while the bitmap is sized in pixels.
    context.scaleBy(s, s);
    // Rectangles are laid out from the top; drawing has its origin at the bottom.
    const auto flipped = [H](const cg::Rect& r) { return cg::Rect{r.origin.x, H - r.maxY(), r.size.width, r.size.height}; };

    const cg::Rect labelArea{margin, margin, geometry.label.size.width, geometry.label.size.height};
    const cg::Rect capsule{margin + (labelArea.size.width - geometry.fill.width) / 2,
                           margin + (labelArea.size.height - geometry.fill.height) / 2, geometry.fill.width, geometry.fill.height};
    // Half the height as radius gives round ends. It fits because the width is at least 54 - 4 =
    // 50 units, never less than the height.
    const cg::Path capsulePath = cg::Path::roundedRect(flipped(capsule), capsule.size.height / 2, capsule.size.height / 2);

    // The shape is drawn far to the right and its shadow offset back, so only the shadow lands.
    const auto shadowPass = [&](cg::Size offset, double blur) {
        // The saved state keeps the shift and the shadow from reaching the capsule and text drawn
        // later.
        context.saveGState();
        context.translateBy(4 * W, 0);
        // Shadow offset and blur ignore the context's scale, so callers pass them in pixels,
        // multiplied by the scale; the shift of 4 * W above is scaled and so matches -4 * W * s.
        context.setShadow(offset, blur, cg::Color::srgb(0, 0, 0, 0.2));
        context.addPath(capsulePath);
        context.setFillColor(cg::Color::black());
        context.fillPath(cg::PathFillRule::winding);
        context.restoreGState();
    };
    shadowPass({-4 * W * s, -s}, 6 * s);
    shadowPass({-4 * W * s, 0}, 3.5 * s);

    context.addPath(capsulePath);
    context.setFillColor(NativeBadge::fillColor(style, contrast));
    context.fillPath(cg::PathFillRule::winding);

    // Label sides were rounded to whole points, so the smaller ratio is taken to keep the text
    // canvas inside both.
    const double S = std::min(labelArea.size.height / referenceHeight, labelArea.size.width / geometry.canvasWidth);
    const cg::Rect textBox{labelArea.midX() - geometry.canvasWidth * S / 2, labelArea.midY() - referenceHeight * S / 2,
                           geometry.canvasWidth * S, referenceHeight * S};
    const double ascent = ct::Font::systemFont(textPoints)->ascent();
    const double x = textBox.origin.x + S * geometry.textLeft;
    const double lowerEdge = H - textBox.maxY();
    // The baseline is snapped to a whole pixel. With an ascent of 24, S at 1 and a lower edge of
    // 6, it is 15 + 4 + 6 = 25 points, which is pixel 50 at scale 2.
    const double y = rounded(s * (S * (std::floor(27 - ascent / 2) + 4) + lowerEdge)) / s;
    auto textLine = line(std::string(shownText(text)), textPoints * S, NativeBadge::textColor(style));
    context.setTextPosition(x, y);
    textLine->draw(context);

    SurfaceBitmap::finish(pair->surface, pair->context, space);

    auto picture = std::make_shared<BadgePicture>();
    // The full text is kept, even where only its beginning was drawn.
    picture->text_ = text;
    picture->surface_ = pair->surface;
    picture->size_ = {W, H};
    picture->capsule_ = capsule;
    picture->label_ = labelArea;
    picture->labelOrigin_ = geometry.label.origin;
    picture->box_ = std::max(box, 1.0);
    picture->scale_ = s;
    return picture;
}

// Text stays empty and the box stays 1 in such a picture.
std::shared_ptr<const BadgePicture> BadgePicture::drawn(std::shared_ptr<io::Surface> surface, cg::Size size, cg::Rect capsule,
                                                       cg::Rect label, cg::Point labelOrigin, double scale)
{
    auto picture = std::make_shared<BadgePicture>();
    picture->surface_ = std::move(surface);
    picture->size_ = size;
    picture->capsule_ = capsule;
    picture->label_ = label;
    picture->labelOrigin_ = labelOrigin;
    picture->scale_ = scale;
    return picture;
}

cg::Rect BadgePicture::frame(const cg::Rect& icon) const
{
    // The label's inset is subtracted so the label, not the margin, lands at its offset: an icon
    // at x 100 with label offset 75 and inset 6 gives 169.
    return {icon.origin.x + labelOrigin_.x - label_.origin.x, icon.origin.y + labelOrigin_.y - label_.origin.y, size_.width,
            size_.height};
}

} // namespace corvane
