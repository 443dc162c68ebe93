/*
 * Draws icons and a portrait as square bitmaps with vector calls. draw() and drawDemo() choose a
 * paint function and hand it to icon(), which makes the bitmap, lays down the shadow, clips to the
 * rounded body, runs the paint and adds the rim. The paint functions get the body rectangle and
 * measure in fractions of its width, so one set of numbers serves all sizes. drawPortrait() skips
 * icon() and fills the whole square. The demo table and the name list are built on first use and
 * then shared, and their names must agree.
 */
#include "IconArt.h"

#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Gradient.h"
#include "CoreGraphics/Path.h"

#include <cmath>
#include <functional>
#include <map>

namespace corvane::appicon {

namespace {

using Paint = std::function<void(cg::Context&, const cg::Rect& body)>;

// Components run from 0 to 1 and are read as sRGB; opacity is given separately, to colour().
struct RGB {
    double r, g, b;
};

std::shared_ptr<const cg::Color> colour(RGB c, double alpha = 1)
{
    return cg::Color::make(cg::ColorSpace::sRGB(), {c.r, c.g, c.b, alpha});
}

// y grows upwards, so the gradient starts at maxY() with the top colour. The rectangle just sets
// where the colours start and end; icon()'s clip, or the bitmap's edge in drawPortrait(), bounds
// the paint at the sides.
void vertical(cg::Context& ctx, const cg::Rect& r, RGB top, RGB bottom)
{
    const auto gradient = cg::Gradient::make(cg::ColorSpace::sRGB(), {colour(top), colour(bottom)});
    ctx.drawLinearGradient(*gradient, {r.midX(), r.maxY()}, {r.midX(), r.minY()});
}

// Leaves the shape as the current path, for the caller to fill, stroke or clip with. beginPath()
// drops a path left from before, which would otherwise be drawn too.
void roundedPath(cg::Context& ctx, const cg::Rect& r, double radius)
{
    ctx.beginPath();
    ctx.addPath(cg::Path::roundedRect(r, radius, radius));
}

// A clear square bitmap of the sizes an icon file holds; null outside 16...1024 pixels.
std::shared_ptr<cg::Context> square(int pixels)
{
    if (pixels < 16 || pixels > 1024)
        return nullptr;
    const auto side = static_cast<std::size_t>(pixels);
    // No buffer is passed, so the context allocates its own, with 8 bits a component and 4 bytes a
    // pixel: 4096 bytes a row at 1024 pixels.
    return cg::Context::make(nullptr, side, side, 8, side * 4, cg::ColorSpace::sRGB(), 8194);
}

// The platform's icon shape: a rounded body inside a tenth of margin, with a soft shadow below
// and a faint rim, the art clipped to it.
std::shared_ptr<cg::Image> icon(int pixels, const Paint& paint)
{
    auto ctx = square(pixels);
    if (!ctx)
        return nullptr;
    const double s = pixels;
    // At 1024 pixels the body starts at 102.4, is 819.2 wide and has a corner radius of 184.32,
    // which is 0.225 of its width.
    const cg::Rect body{{s * 0.1, s * 0.1}, {s * 0.8, s * 0.8}};
    const double radius = s * 0.18;

    // The grey shape is there to cast the shadow, and the art covers it afterwards. It has to come
    // before the clip, which would cut off the shadow outside the body; the restore keeps the
    // shadow from applying to the art.
    ctx->saveGState();
    ctx->setShadow({0, -s * 0.01}, s * 0.025, cg::Color::make(cg::ColorSpace::sRGB(), {0, 0, 0, 0.3}));
    ctx->setFillColor(0.5, 0.5, 0.5, 1);
    roundedPath(*ctx, body, radius);
    ctx->fillPath();
    ctx->restoreGState();

    // The saved state confines the clip to the art. It also undoes the line width, cap, join and
    // colours a paint function leaves set, so the glyphs need not restore them.
    ctx->saveGState();
    roundedPath(*ctx, body, radius);
    ctx->clip();
    paint(*ctx, body);
    ctx->restoreGState();

    ctx->saveGState();
    ctx->setStrokeColor(cg::Color::make(cg::ColorSpace::sRGB(), {1, 1, 1, 0.12}));
    // From 512 pixels up, the line is s / 512 wide and inset by half of that, so its outer edge
    // lies on the body's edge: at 1024 it is 2 pixels wide and 1 pixel in. Smaller icons keep a
    // 1-pixel line, as a thinner one would fade away.
    ctx->setLineWidth(std::max(1.0, s / 512));
    roundedPath(*ctx, body.insetBy(s / 1024, s / 1024), radius);
    ctx->strokePath();
    ctx->restoreGState();
    return ctx->makeImage();
}

// A square grid of rounded tiles, the launcher's own picture.
void tileGrid(cg::Context& ctx, const cg::Rect& area, int count, const std::function<RGB(int, int)>& tint, double alpha)
{
    // The gaps are taken out first and the tiles share the rest: an area 100 wide with 3 tiles a
    // side gives gaps of 9 and tiles of (100 - 18) / 3, about 27.3. The height is not looked at,
    // so the area must be square.
    const double gap = area.size.width * 0.09;
    const double tile = (area.size.width - gap * (count - 1)) / count;
    for (int row = 0; row < count; ++row)
        for (int column = 0; column < count; ++column) {
            // Row 0 is the top one: its lower edge is one tile below maxY(), and each further row
            // moves down by a tile and a gap.
            const cg::Rect r{{area.minX() + column * (tile + gap), area.maxY() - (row + 1) * tile - row * gap},
                             {tile, tile}};
            ctx.setFillColor(colour(tint(row, column), alpha));
            roundedPath(ctx, r, tile * 0.28);
            ctx.fillPath();
        }
}

void productLight(cg::Context& ctx, const cg::Rect& body)
{
    vertical(ctx, body, {0.35, 0.45, 0.98}, {0.47, 0.24, 0.86});
    // A soft light from the top left.
    const auto glow = cg::Gradient::make(cg::ColorSpace::sRGB(), {colour({1, 1, 1}, 0.28), colour({1, 1, 1}, 0)});
    // The light is centred on the top edge, a quarter of the way across, and reaches 0.9 of the
    // body's width. It ends in white at zero opacity, so it fades out without a visible rim.
    ctx.drawRadialGradient(*glow, {body.minX() + body.size.width * 0.25, body.maxY()}, 0,
                           {body.minX() + body.size.width * 0.25, body.maxY()}, body.size.width * 0.9, 0);
    // The shadow stays set for the whole grid, so each tile casts its own.
    ctx.saveGState();
    ctx.setShadow({0, -body.size.width * 0.012}, body.size.width * 0.03,
                  cg::Color::make(cg::ColorSpace::sRGB(), {0.1, 0.05, 0.3, 0.35}));
    // An inset of 0.21 on both sides leaves the grid 0.58 of the body's width.
    tileGrid(ctx, body.insetBy(body.size.width * 0.21, body.size.width * 0.21), 3,
             [](int row, int column) -> RGB {
                 // Row 1, column 1 is the centre in a grid of 3; with another count the gold tile
                 // would sit off centre.
                 return row == 1 && column == 1 ? RGB{1.0, 0.83, 0.36} : RGB{1, 1, 1};
             },
             0.95);
    ctx.restoreGState();
}

void productDark(cg::Context& ctx, const cg::Rect& body)
{
    vertical(ctx, body, {0.20, 0.21, 0.26}, {0.09, 0.09, 0.12});
    ctx.saveGState();
    ctx.setShadow({0, -body.size.width * 0.012}, body.size.width * 0.03,
                  cg::Color::make(cg::ColorSpace::sRGB(), {0, 0, 0, 0.5}));
    tileGrid(ctx, body.insetBy(body.size.width * 0.21, body.size.width * 0.21), 3,
             [](int row, int column) -> RGB {
                 if (row == 1 && column == 1)
                     return {1.0, 0.80, 0.30};
                 // t grows tile by tile from 0 at the top left to 1 at the bottom right and shifts
                 // blue towards violet. The top right tile has index 2, so t is 0.25 and the
                 // colour 0.455, 0.465, 0.975.
                 const double t = (row * 3 + column) / 8.0;
                 return {0.42 + 0.14 * t, 0.52 - 0.22 * t, 1.0 - 0.1 * t};
             },
             1);
    ctx.restoreGState();
}

// The traditional style: a dark disc on a metal body, holding a grid of coloured tiles.
void traditional(cg::Context& ctx, const cg::Rect& body)
{
    vertical(ctx, body, {0.86, 0.87, 0.90}, {0.62, 0.64, 0.69});
    const double w = body.size.width;
    // The disc's radius is 0.38 of the body's width. The grid is inset a further 0.17 on each
    // side, which leaves it 0.42 wide, with corners about 0.3 from the centre and so inside the
    // disc.
    const cg::Rect disc = body.insetBy(w * 0.12, w * 0.12);
    ctx.saveGState();
    ctx.setShadow({0, -w * 0.01}, w * 0.03, cg::Color::make(cg::ColorSpace::sRGB(), {0, 0, 0, 0.35}));
    ctx.setFillColor(0.16, 0.17, 0.22, 1);
    ctx.fillEllipse(disc);
    // Restored before the grid is drawn, so these tiles cast no shadow, unlike those of the
    // product icon.
    ctx.restoreGState();
    // One colour per tile, row by row from the top left. Nine entries fit a grid of 3; a larger
    // count would read past the end.
    static const RGB palette[] = {{0.98, 0.36, 0.32}, {1.0, 0.62, 0.2},  {1.0, 0.84, 0.26}, {0.36, 0.82, 0.4},
                                  {0.25, 0.75, 0.95}, {0.36, 0.48, 1.0}, {0.7, 0.42, 0.95}, {0.95, 0.42, 0.7}, {0.3, 0.85, 0.75}};
    tileGrid(ctx, disc.insetBy(w * 0.17, w * 0.17), 3,
             [](int row, int column) { return palette[row * 3 + column]; }, 1);
}

// ---- The demo applications: one plain picture each, a coloured body and a simple glyph.

struct Demo {
    // drawDemo() paints these two as the background, then calls glyph with the same body
    // rectangle, all inside icon()'s clip.
    RGB top, bottom;
    std::function<void(cg::Context&, const cg::Rect&)> glyph;
};

// Lines of text from the top down, the last one shorter, like the end of a paragraph. With 3 lines
// the lower edges lie at 0.66, 0.52 and 0.38 of the body's width above its bottom.
void bars(cg::Context& ctx, const cg::Rect& body, RGB ink, int lines)
{
    const double w = body.size.width;
    ctx.setFillColor(colour(ink));
    for (int i = 0; i < lines; ++i) {
        const double width = (i == lines - 1 ? 0.35 : 0.56) * w;
        const cg::Rect r{{body.minX() + w * 0.22, body.maxY() - w * (0.34 + i * 0.14)}, {width, w * 0.06}};
        // Half of the bar's height of 0.06, which makes the ends fully round.
        roundedPath(ctx, r, w * 0.03);
        ctx.fillPath();
    }
}

// x, y and radius are fractions of the body's width, counted from its lower left corner, so 0.5,
// 0.5 is the centre. The width serves both axes because the body is square.
void disc(cg::Context& ctx, const cg::Rect& body, double x, double y, double radius, RGB c, double alpha = 1)
{
    const double w = body.size.width;
    ctx.setFillColor(colour(c, alpha));
    ctx.fillEllipse({{body.minX() + w * (x - radius), body.minY() + w * (y - radius)}, {w * radius * 2, w * radius * 2}});
}

// Uses the same units as disc(), but x and y give the lower left corner. A round of half the
// height makes a pill, and 0 gives square corners.
void box(cg::Context& ctx, const cg::Rect& body, double x, double y, double width, double height, RGB c,
         double round = 0.04, double alpha = 1)
{
    const double w = body.size.width;
    ctx.setFillColor(colour(c, alpha));
    roundedPath(ctx, {{body.minX() + w * x, body.minY() + w * y}, {w * width, w * height}}, w * round);
    ctx.fillPath();
}

// Pictures by exact name, case included. A new entry needs its name in demoNames() as well, or
// demo-home will not make it.
const std::map<std::string, Demo>& demos()
{
    // Static, so the glyph functions can use it without a capture and it still exists when they
    // run later.
    static const RGB white{1, 1, 1};
    static const std::map<std::string, Demo> list{
        {"Calculator", {{0.32, 0.33, 0.36}, {0.16, 0.16, 0.18}, [](cg::Context& c, const cg::Rect& b) {
             // The buttons are centred at 0.28, 0.50 and 0.72 on both axes, with the right-hand
             // column in orange.
             for (int row = 0; row < 3; ++row)
                 for (int column = 0; column < 3; ++column)
                     disc(c, b, 0.28 + column * 0.22, 0.28 + row * 0.22, 0.08,
                          column == 2 ? RGB{1.0, 0.6, 0.1} : RGB{0.62, 0.63, 0.66});
         }}},
        {"Notes", {{1.0, 0.88, 0.42}, {0.98, 0.78, 0.2}, [](cg::Context& c, const cg::Rect& b) {
             // A strip from 0.78 up to the top edge. Its corners are square because icon()'s clip
             // rounds them.
             box(c, b, 0, 0.78, 1, 0.22, {1, 1, 1}, 0, 0.55);
             bars(c, b, {0.55, 0.42, 0.1}, 3);
         }}},
        {"Terminal", {{0.22, 0.23, 0.25}, {0.05, 0.05, 0.06}, [](cg::Context& c, const cg::Rect& b) {
             const double w = b.size.width;
             c.setStrokeColor(cg::Color::make(cg::ColorSpace::sRGB(), {0.85, 0.9, 0.85, 1}));
             c.setLineWidth(w * 0.06);
             c.setLineCap(cg::LineCap::round);
             c.setLineJoin(cg::LineJoin::round);
             c.beginPath();
             // A prompt mark pointing right, with its tip at 0.40, 0.54; the box drawn after it is
             // the cursor.
             c.move({b.minX() + w * 0.24, b.minY() + w * 0.66});
             c.addLine({b.minX() + w * 0.40, b.minY() + w * 0.54});
             c.addLine({b.minX() + w * 0.24, b.minY() + w * 0.42});
             c.strokePath();
             box(c, b, 0.46, 0.38, 0.28, 0.06, {0.85, 0.9, 0.85}, 0.03);
         }}},
        {"Preview", {{0.96, 0.97, 1.0}, {0.82, 0.86, 0.93}, [](cg::Context& c, const cg::Rect& b) {
             box(c, b, 0.18, 0.24, 0.64, 0.52, {0.35, 0.62, 0.95}, 0.05);
             disc(c, b, 0.66, 0.62, 0.07, {1.0, 0.86, 0.3});
             // The clip repeats the rectangle and corners of the blue box above, so the two must
             // change together. The hills are discs centred below the picture's lower edge of
             // 0.24, and the clip leaves their tops: the first rises to 0.16 + 0.28 = 0.44.
             c.saveGState();
             c.beginPath();
             c.addPath(cg::Path::roundedRect({{b.minX() + b.size.width * 0.18, b.minY() + b.size.width * 0.24},
                                              {b.size.width * 0.64, b.size.width * 0.52}},
                                             b.size.width * 0.05, b.size.width * 0.05));
             c.clip();
             disc(c, b, 0.38, 0.16, 0.28, {0.25, 0.65, 0.35});
             disc(c, b, 0.74, 0.12, 0.22, {0.2, 0.55, 0.3});
             c.restoreGState();
         }}},
        {"Mail", {{0.35, 0.7, 1.0}, {0.12, 0.45, 0.95}, [](cg::Context& c, const cg::Rect& b) {
             const double w = b.size.width;
             box(c, b, 0.2, 0.3, 0.6, 0.4, white, 0.04);
             c.setStrokeColor(cg::Color::make(cg::ColorSpace::sRGB(), {0.2, 0.5, 0.95, 1}));
             c.setLineWidth(w * 0.03);
             c.setLineJoin(cg::LineJoin::round);
             c.beginPath();
             // The flap is a V from just under the envelope's top edge at 0.7 down to 0.47.
             c.move({b.minX() + w * 0.22, b.minY() + w * 0.68});
             c.addLine({b.minX() + w * 0.5, b.minY() + w * 0.47});
             c.addLine({b.minX() + w * 0.78, b.minY() + w * 0.68});
             c.strokePath();
         }}},
        {"Calendar", {{1, 1, 1}, {0.93, 0.93, 0.95}, [](cg::Context& c, const cg::Rect& b) {
             box(c, b, 0, 0.72, 1, 0.28, {0.95, 0.27, 0.24}, 0);
             // Rows count up from the bottom here, unlike in tileGrid(). The top row ends at 0.16
             // + 2 * 0.17 + 0.11 = 0.61, clear of the red band that starts at 0.72.
             for (int row = 0; row < 3; ++row)
                 for (int column = 0; column < 4; ++column)
                     box(c, b, 0.17 + column * 0.18, 0.16 + row * 0.17, 0.12, 0.11,
                         row == 1 && column == 2 ? RGB{0.95, 0.27, 0.24} : RGB{0.55, 0.56, 0.6}, 0.025);
         }}},
        {"Music", {{1.0, 0.42, 0.55}, {0.92, 0.2, 0.38}, [](cg::Context& c, const cg::Rect& b) {
             disc(c, b, 0.36, 0.32, 0.1, white);
             disc(c, b, 0.64, 0.38, 0.1, white);
             // Each stem overlaps the right edge of its note head a little, so no gap shows. The
             // beam ends at 0.42 + 0.33 = 0.75, the outer edge of the right stem.
             box(c, b, 0.42, 0.32, 0.05, 0.4, white, 0.02);
             box(c, b, 0.70, 0.38, 0.05, 0.36, white, 0.02);
             box(c, b, 0.42, 0.66, 0.33, 0.08, white, 0.02);
         }}},
        {"Photos", {{1, 1, 1}, {0.94, 0.94, 0.96}, [](cg::Context& c, const cg::Rect& b) {
             static const RGB petals[] = {{1.0, 0.6, 0.1}, {1.0, 0.85, 0.2}, {0.45, 0.8, 0.3}, {0.2, 0.7, 0.85},
                                          {0.35, 0.45, 0.95}, {0.65, 0.4, 0.9}, {0.95, 0.35, 0.55}, {0.98, 0.3, 0.3}};
             for (int i = 0; i < 8; ++i) {
                 // Steps of an eighth of a turn, anticlockwise from the right: petal 2 is at 90
                 // degrees, centred at 0.5, 0.67. Neighbouring centres are about 0.13 apart, as
                 // much as a petal's radius, so the petals overlap and their colours mix at 0.8
                 // opacity.
                 const double a = i * M_PI / 4;
                 disc(c, b, 0.5 + 0.17 * std::cos(a), 0.5 + 0.17 * std::sin(a), 0.13, petals[i], 0.8);
             }
         }}},
        {"Maps", {{0.55, 0.85, 0.5}, {0.35, 0.7, 0.4}, [](cg::Context& c, const cg::Rect& b) {
             box(c, b, 0.0, 0.42, 1, 0.1, {1.0, 0.85, 0.35}, 0);
             // Slightly see-through, so the yellow road still shows where the two cross.
             box(c, b, 0.55, 0, 0.1, 1, {1, 1, 1}, 0, 0.85);
             disc(c, b, 0.34, 0.64, 0.1, {0.95, 0.3, 0.25});
             disc(c, b, 0.34, 0.64, 0.04, white);
         }}},
        {"Weather", {{0.3, 0.6, 0.98}, {0.15, 0.4, 0.85}, [](cg::Context& c, const cg::Rect& b) {
             // The sun comes first, so that the cloud covers part of it.
             disc(c, b, 0.4, 0.6, 0.15, {1.0, 0.85, 0.25});
             disc(c, b, 0.5, 0.4, 0.12, white);
             disc(c, b, 0.66, 0.42, 0.14, white);
             // Joins the two discs into one cloud with a flat base at 0.28, the height where both
             // discs end: 0.4 - 0.12 and 0.42 - 0.14.
             box(c, b, 0.38, 0.28, 0.44, 0.14, white, 0.07);
         }}},
        {"Books", {{1.0, 0.62, 0.22}, {0.95, 0.45, 0.1}, [](cg::Context& c, const cg::Rect& b) {
             box(c, b, 0.22, 0.3, 0.26, 0.42, white, 0.03);
             box(c, b, 0.52, 0.3, 0.26, 0.42, white, 0.03);
             // The spine fills the gap between the pages, from 0.48 to 0.52.
             box(c, b, 0.48, 0.3, 0.04, 0.42, {0.9, 0.4, 0.1}, 0);
         }}},
        {"Podcasts", {{0.75, 0.4, 0.95}, {0.5, 0.2, 0.8}, [](cg::Context& c, const cg::Rect& b) {
             const double w = b.size.width;
             c.setStrokeColor(cg::Color::make(cg::ColorSpace::sRGB(), {1, 1, 1, 1}));
             c.setLineWidth(w * 0.05);
             // The ring's box starts at 0.24, 0.34 and is 0.52 wide, so its centre is 0.5, 0.6,
             // the same as the disc's.
             c.strokeEllipse({{b.minX() + w * 0.24, b.minY() + w * 0.34}, {w * 0.52, w * 0.52}});
             disc(c, b, 0.5, 0.6, 0.09, white);
             box(c, b, 0.46, 0.18, 0.08, 0.32, white, 0.04);
         }}},
        {"Clock", {{0.2, 0.2, 0.22}, {0.08, 0.08, 0.1}, [](cg::Context& c, const cg::Rect& b) {
             const double w = b.size.width;
             disc(c, b, 0.5, 0.5, 0.32, white);
             c.setStrokeColor(cg::Color::make(cg::ColorSpace::sRGB(), {0.1, 0.1, 0.1, 1}));
             c.setLineWidth(w * 0.04);
             c.setLineCap(cg::LineCap::round);
             c.beginPath();
             // Both hands are one line bent at the centre: from twelve down to the middle, then
             // out to about four.
             c.move({b.minX() + w * 0.5, b.minY() + w * 0.72});
             c.addLine({b.minX() + w * 0.5, b.minY() + w * 0.5});
             c.addLine({b.minX() + w * 0.64, b.minY() + w * 0.42});
             c.strokePath();
         }}},
        {"Contacts", {{0.78, 0.62, 0.45}, {0.6, 0.45, 0.3}, [](cg::Context& c, const cg::Rect& b) {
             disc(c, b, 0.5, 0.6, 0.13, white);
             box(c, b, 0.28, 0.22, 0.44, 0.2, white, 0.1);
         }}},
        {"Reminders", {{1, 1, 1}, {0.93, 0.93, 0.95}, [](cg::Context& c, const cg::Rect& b) {
             static const RGB dots[] = {{0.2, 0.5, 0.95}, {0.95, 0.3, 0.25}, {1.0, 0.6, 0.1}};
             for (int row = 0; row < 3; ++row) {
                 // The dot is level with its bar, whose middle is 0.68 plus half of 0.04.
                 // Subtracting the row makes the list run from the top down.
                 disc(c, b, 0.28, 0.7 - row * 0.2, 0.06, dots[row]);
                 box(c, b, 0.4, 0.68 - row * 0.2, 0.36, 0.04, {0.62, 0.63, 0.66}, 0.02);
             }
         }}},
        {"Stocks", {{0.16, 0.16, 0.18}, {0.05, 0.05, 0.06}, [](cg::Context& c, const cg::Rect& b) {
             const double w = b.size.width;
             c.setStrokeColor(cg::Color::make(cg::ColorSpace::sRGB(), {0.3, 0.85, 0.4, 1}));
             c.setLineWidth(w * 0.045);
             c.setLineCap(cg::LineCap::round);
             c.setLineJoin(cg::LineJoin::round);
             c.beginPath();
             c.move({b.minX() + w * 0.2, b.minY() + w * 0.36});
             c.addLine({b.minX() + w * 0.38, b.minY() + w * 0.52});
             c.addLine({b.minX() + w * 0.52, b.minY() + w * 0.42});
             c.addLine({b.minX() + w * 0.8, b.minY() + w * 0.7});
             c.strokePath();
         }}},
        {"Translate", {{0.25, 0.3, 0.4}, {0.1, 0.12, 0.2}, [](cg::Context& c, const cg::Rect& b) {
             // The order matters: the white card is drawn second and covers the blue one's lower
             // right corner.
             box(c, b, 0.18, 0.42, 0.36, 0.34, {0.3, 0.55, 0.98}, 0.06);
             box(c, b, 0.46, 0.24, 0.36, 0.34, white, 0.06);
             box(c, b, 0.28, 0.58, 0.16, 0.04, white, 0.02);
             box(c, b, 0.56, 0.4, 0.16, 0.04, {0.1, 0.12, 0.2}, 0.02);
         }}},
        {"Chess", {{0.85, 0.7, 0.5}, {0.6, 0.42, 0.25}, [](cg::Context& c, const cg::Rect& b) {
             // Squares with an even sum of row and column are painted, 8 of the 16; the body's own
             // colour stands for the rest.
             for (int row = 0; row < 4; ++row)
                 for (int column = 0; column < 4; ++column)
                     if ((row + column) % 2 == 0)
                         box(c, b, 0.2 + column * 0.15, 0.2 + row * 0.15, 0.15, 0.15, {0.35, 0.22, 0.12}, 0);
             disc(c, b, 0.5, 0.6, 0.08, white);
             box(c, b, 0.42, 0.34, 0.16, 0.2, white, 0.04);
         }}},
        {"Voice Memos", {{0.2, 0.2, 0.22}, {0.08, 0.08, 0.1}, [](cg::Context& c, const cg::Rect& b) {
             // Each bar starts half its height below 0.5, which centres it: the tallest, 0.46,
             // spans 0.27 to 0.73. The loop's 7 must match the number of heights.
             static const double heights[] = {0.12, 0.3, 0.46, 0.24, 0.38, 0.18, 0.1};
             for (int i = 0; i < 7; ++i)
                 box(c, b, 0.22 + i * 0.08, 0.5 - heights[i] / 2, 0.04, heights[i], {0.98, 0.3, 0.3}, 0.02);
         }}},
    };
    return list;
}

} // namespace

std::shared_ptr<cg::Image> draw(Art art, int pixels)
{
    switch (art) {
    case Art::product:
        return icon(pixels, productLight);
    case Art::productDark:
        return icon(pixels, productDark);
    case Art::traditional:
        return icon(pixels, traditional);
    }
    // Reached when the value is none of the enumerators. With no default label, a compiler can
    // warn about a new enumerator that has no case.
    return nullptr;
}

std::shared_ptr<cg::Image> drawDemo(const std::string& name, int pixels)
{
    const auto found = demos().find(name);
    if (found == demos().end())
        return nullptr;
    const Demo& demo = found->second;
    // Holding a reference is enough: the table lasts until the program ends, and icon() runs the
    // paint before it returns.
    return icon(pixels, [&demo](cg::Context& ctx, const cg::Rect& body) {
        vertical(ctx, body, demo.top, demo.bottom);
        demo.glyph(ctx, body);
    });
}

// This list sets the order, as the map in demos() is sorted by name. A name without an entry there
// makes drawDemo() return null, which stops demo-home.
const std::vector<std::string>& demoNames()
{
    static const std::vector<std::string> names{"Mail",    "Calendar", "Notes", "Photos",  "Music",    "Maps",
                                                "Weather", "Books",    "Clock", "Preview", "Podcasts", "Calculator",
                                                "Terminal", "Contacts", "Reminders", "Stocks", "Translate",
                                                "Chess", "Voice Memos"};
    return names;
}

std::shared_ptr<cg::Image> drawPortrait(int pixels)
{
    auto ctx = square(pixels);
    if (!ctx)
        return nullptr;
    const double s = pixels;
    // There is no body or margin here, so shapes are placed in fractions of the whole bitmap.
    const cg::Rect all{{0, 0}, {s, s}};
    vertical(*ctx, all, {0.98, 0.74, 0.52}, {0.90, 0.45, 0.40});
    // Head and shoulders, as a contact without a photo shows them; the shoulders run off the
    // bottom edge.
    ctx->setFillColor(colour({1, 1, 1}, 0.9));
    // The head spans 0.44 to 0.78 in height and the shoulders' ellipse -0.28 to 0.34, which leaves
    // a gap of 0.1 between them.
    ctx->fillEllipse({{s * 0.33, s * 0.44}, {s * 0.34, s * 0.34}});
    ctx->fillEllipse({{s * 0.16, -s * 0.28}, {s * 0.68, s * 0.62}});
    return ctx->makeImage();
}

} // namespace corvane::appicon
