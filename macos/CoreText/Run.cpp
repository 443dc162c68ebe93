/*
 * Holds the glyphs of one font and measures or draws a range of them. make brings the arrays to
 * one length, and the other methods then index them by glyph without checks, reading their range
 * through clampRange. Positions from the typesetter already contain the baseline offset, so ink
 * bounds and drawing use them as they are.
 */
#include "CoreText/Run.h"

#include "CoreText/Face.h"

#include <cairo.h>

#include <algorithm>

namespace ct {

// Cuts or pads the arrays to the glyph count. Missing string indices take the start of the run's
// range, missing flags mean "not white space", and a missing font is resolved from the attributes.
std::shared_ptr<const Run> Run::make(Data data) {
    const std::size_t n = data.glyphs.size();
    data.positions.resize(n);
    data.advances.resize(n);
    data.stringIndices.resize(n, data.stringRange.location);
    data.whitespace.resize(n, 0);
    if (!data.font)
        data.font = data.attributes.resolvedFont();
    return std::make_shared<const Run>(std::move(data));
}

namespace {
// Turns a range into glyph bounds [a, b). With 5 glyphs, {2, 0} gives [2, 5), {3, 10} gives [3, 5)
// and {9, 1} gives the empty [5, 5).
std::pair<long, long> clampRange(Range r, long count) {
    const long a = std::clamp(r.location, 0L, count);
    const long b = r.length == 0 ? count : std::clamp(r.end(), a, count);
    return {a, b};
}
} // namespace

TypographicBounds Run::typographicBounds(Range glyphRange) const {
    const auto [a, b] = clampRange(glyphRange, glyphCount());
    TypographicBounds t;
    for (long i = a; i < b; ++i)
        t.width += d_.advances[std::size_t(i)].width;
    if (d_.font) {
        // Raised text reaches higher and hangs less: ascent 10, descent 3 and an offset of 4 give
        // 14 and -1. These values are the font's, whichever glyphs are in the range.
        t.ascent = d_.font->ascent() + d_.attributes.baselineOffset;
        t.descent = d_.font->descent() - d_.attributes.baselineOffset;
        t.leading = d_.font->leading();
    }
    return t;
}

cg::Rect Run::imageBounds(Range glyphRange) const {
    const auto [a, b] = clampRange(glyphRange, glyphCount());
    cg::Rect ink = cg::Rect::null();
    for (long i = a; i < b; ++i) {
        // The box counts from the glyph's own origin, so it is moved to the glyph's position
        // before it joins the ink.
        const cg::Rect box = d_.font->boundingRect(d_.glyphs[std::size_t(i)]);
        if (!box.isNull())
            ink = ink.union_(box.offsetBy(d_.positions[std::size_t(i)].x, d_.positions[std::size_t(i)].y));
    }
    return ink;
}

void Run::draw(cg::Context& context, Range glyphRange) const {
    // Plain variables, not a structured binding: clang 14 cannot capture bindings in lambdas.
    const auto range = clampRange(glyphRange, glyphCount());
    const long a = range.first, b = range.second;
    if (a >= b || !d_.font)
        return;
    // Saved and restored so this run's colour does not leak into a later run that takes its colour
    // from the context.
    context.saveGState();
    if (d_.attributes.foregroundColor)
        context.setFillColor(d_.attributes.foregroundColor);
    else if (!d_.attributes.foregroundColorFromContext)
        context.setFillColor(cg::Color::black());
    const cg::AffineTransform tm = context.textMatrix();
    const cg::Point at = context.textPosition();
    const Font& font = *d_.font;
    context.drawWithCairo([&](cairo_t* cr) {
        // Text space (y up) to user space: the text matrix's linear part, then the position.
        cairo_matrix_t text;
        cairo_matrix_init(&text, tm.a, tm.b, tm.c, tm.d, at.x, at.y);
        cairo_transform(cr, &text);
        cairo_set_font_face(cr, font.face()->cairoFace);
        cairo_matrix_t fm;
        // Cairo's glyph space is y down; the flip keeps glyphs upright in y-up text space.
        cairo_matrix_init(&fm, font.pointSize(), 0, 0, -font.pointSize(), 0, 0);
        cairo_set_font_matrix(cr, &fm);
        cairo_font_options_t* options = cairo_font_options_create();
        // Without hinting, outlines and spacing scale evenly and stay in step with the fractional
        // positions from shaping.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr, options);
        // Cairo copies the options when they are set, so they can be freed at once.
        cairo_font_options_destroy(options);
        std::vector<cairo_glyph_t> glyphs;
        glyphs.reserve(std::size_t(b - a));
        for (long i = a; i < b; ++i)
            glyphs.push_back({d_.glyphs[std::size_t(i)], d_.positions[std::size_t(i)].x, d_.positions[std::size_t(i)].y});
        cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    });
    context.restoreGState();
}

} // namespace ct
