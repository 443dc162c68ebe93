#pragma once
// One line of laid-out text (CTLine): glyph runs, typographic and ink bounds, caret offsets for
// UTF-16 string indices, truncation with a token, and drawing at the context's text position.
// Immutable; safe to share between threads.

#include "CoreGraphics/Context.h"
#include "CoreText/AttributedString.h"
#include "CoreText/Run.h"
#include "CoreText/TypographicBounds.h"

#include <memory>
#include <vector>

namespace ct {

enum class LineTruncationType { start = 0, end = 1, middle = 2 };

class Line final : public std::enable_shared_from_this<Line> {
public:
    // CTLineCreateWithAttributedString. Hard line breaks are laid out as nothing (the platform
    // draws no glyph for them either); the line still covers them.
    static std::shared_ptr<const Line> make(const AttributedString& string);
    // A line of part of a string (what a typesetter makes); indices stay the string's own.
    static std::shared_ptr<const Line> make(const AttributedString& string, Range range);

    const std::vector<std::shared_ptr<const Run>>& glyphRuns() const { return runs_; }
    Range stringRange() const { return range_; }
    long glyphCount() const;
    TypographicBounds typographicBounds() const { return bounds_; }
    double width() const { return bounds_.width; }
    // The advance of white space at the end of the line.
    double trailingWhitespaceWidth() const { return trailing_; }
    // The ink of every glyph from the line's origin (y up); null for a line without ink.
    cg::Rect imageBounds() const;
    // The same placed as drawing would: through the context's text matrix and position.
    cg::Rect imageBounds(const cg::Context& context) const;

    // The caret x for a UTF-16 index (CTLineGetOffsetForStringIndex): the leading edge of the
    // character; inside a ligature, a share of it; at or past the line's end, its width. Left to
    // right only, so the secondary offset equals the primary one.
    double offsetForStringIndex(long index, double* secondaryOffset = nullptr) const;
    // The string index of the caret position nearest to x.
    long stringIndexForPosition(cg::Point position) const;
    // Where to start the pen so the line (without trailing white space) sits flush: factor 0 =
    // left, 0.5 = centred, 1 = right, in a width.
    double penOffsetForFlush(double flushFactor, double flushWidth) const;

    // CTLineCreateTruncatedLine. The line itself when it already fits; null when the token is
    // wider than the width (or absent and the line does not fit). White space next to the cut
    // is dropped; the token's glyphs carry the index of the first character cut away.
    std::shared_ptr<const Line> createTruncatedLine(double width, LineTruncationType type,
                                                    const std::shared_ptr<const Line>& token) const;

    // CTLineDraw: the glyphs at the context's text position, through its text matrix and CTM,
    // each run in its foreground colour, with the context's shadow, alpha, clip and blend mode.
    void draw(cg::Context& context) const;

    Line(std::vector<std::shared_ptr<const Run>> runs, Range range);

private:
    std::vector<std::shared_ptr<const Run>> runs_;
    Range range_;
    TypographicBounds bounds_;
    double trailing_ = 0;
};

} // namespace ct
