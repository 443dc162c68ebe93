#pragma once
// A glyph run of a line (CTRun): glyphs of one font and one set of attributes, with their
// positions (from the line's origin, y up), advances and the UTF-16 index of the character each
// glyph comes from. Glyphs are in visual order, left to right.

#include "CoreGraphics/Context.h"
#include "CoreText/Attributes.h"
#include "CoreText/Range.h"
#include "CoreText/TypographicBounds.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ct {

class Run final {
public:
    struct Data {
        std::shared_ptr<const Font> font;
        Attributes attributes;
        Range stringRange;
        std::vector<Glyph> glyphs;
        std::vector<cg::Point> positions;
        std::vector<cg::Size> advances;
        std::vector<long> stringIndices;
        // 1 where the glyph's character is white space (for trailing widths and truncation).
        std::vector<std::uint8_t> whitespace;
    };
    static std::shared_ptr<const Run> make(Data data);

    long glyphCount() const { return long(d_.glyphs.size()); }
    const Attributes& attributes() const { return d_.attributes; }
    const std::shared_ptr<const Font>& font() const { return d_.font; }
    Range stringRange() const { return d_.stringRange; }
    const std::vector<Glyph>& glyphs() const { return d_.glyphs; }
    const std::vector<cg::Point>& positions() const { return d_.positions; }
    const std::vector<cg::Size>& advances() const { return d_.advances; }
    const std::vector<long>& stringIndices() const { return d_.stringIndices; }
    // CTRunStatus: 0 here (left to right, no non-identity matrix).
    unsigned status() const { return 0; }

    // Of the glyphs in the range (length 0: to the end): width = sum of advances, ascent,
    // descent and leading of the font.
    TypographicBounds typographicBounds(Range glyphRange = {}) const;
    // Ink of the glyphs in the range, relative to the line origin; null when none has ink.
    cg::Rect imageBounds(Range glyphRange = {}) const;
    // Draws the glyphs of the range at the context's text position (the line origin).
    void draw(cg::Context& context, Range glyphRange = {}) const;

    const Data& data() const { return d_; }
    explicit Run(Data data) : d_(std::move(data)) {}

private:
    Data d_;
};

} // namespace ct
