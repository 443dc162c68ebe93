/*
 * Measures attributed text by laying it out and reading off the result: size and the wrapping form
 * of boundingRect go through Framesetter, the other form through a single Line. An empty string
 * gives zeros before any layout.
 */
#include "CoreText/Measure.h"

#include "CoreText/Framesetter.h"

namespace ct {

cg::Size size(const AttributedString& string) {
    if (string.length() == 0)
        return {};
    return Framesetter::make(string)->suggestFrameSize({}, {0, 0});
}

cg::Rect boundingRect(const AttributedString& string, cg::Size size, bool usesLineFragmentOrigin, bool usesFontLeading) {
    if (string.length() == 0)
        return {};
    if (!usesLineFragmentOrigin) {
        const auto line = Line::make(string);
        const TypographicBounds b = line->typographicBounds();
        const double h = b.ascent + b.descent + (usesFontLeading ? b.leading : 0);
        // Ascent 12 and descent 3 give y = -3 and height 15; leading makes the box grow upwards
        // only.
        return {0, -b.descent, line->width() - line->trailingWhitespaceWidth(), h};
    }
    const auto setter = Framesetter::make(string);
    const auto frame = setter->createFrame({}, {0, 0, size.width > 0 ? size.width : 1e300, 1e300});
    double width = 0, height = 0;
    for (const auto& line : frame->lines()) {
        const TypographicBounds b = line->typographicBounds();
        width = std::max(width, line->width() - line->trailingWhitespaceWidth());
        double lineHeight = b.ascent + b.descent + (usesFontLeading ? b.leading : 0);
        // A line holding only a hard break has no runs to measure, so the font at its start gives
        // the height and blank lines still count.
        if (line->glyphRuns().empty()) {
            const auto font = string.attributes(line->stringRange().location).resolvedFont();
            lineHeight = font->ascent() + font->descent() + (usesFontLeading ? font->leading() : 0);
        }
        height += lineHeight;
    }
    return {0, 0, width, height};
}

} // namespace ct
