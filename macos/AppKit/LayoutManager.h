#pragma once
// Lays the text of a text storage out in a text container (NSLayoutManager), on CoreText's
// typesetter: line fragments stacked from the container's top (y down, as in a flipped view),
// glyphs with the characters they come from, the rectangles of glyph ranges, and drawing of
// glyph ranges into the current graphics context. Main thread only.
//
// Line heights are whole points (ascender, descender and leading each rounded), so labels and
// text views sit on whole-point lines as on the platform. Break modes: the wrapping modes
// break after words (a word wider than the line breaks between characters); a truncating or
// clipping mode gives each paragraph one line, except with a line limit above one, where the
// text wraps and the last line is truncated.

#include "CoreGraphics/Rect.h"
#include "CoreText/Line.h"
#include "ObjC/Object.h"

#include <functional>
#include <memory>
#include <vector>

namespace cg { class Context; }

namespace ns {

class Font;
class TextContainer;
class TextStorage;

class LayoutManager final : public objc::Object {
public:
    static std::shared_ptr<LayoutManager> make() { return std::make_shared<LayoutManager>(); }
    LayoutManager();

    std::shared_ptr<TextStorage> textStorage() const { return storage_.lock(); }
    // One container is laid out (the first); more are kept but get no text.
    void addTextContainer(const std::shared_ptr<TextContainer>& c);
    const std::vector<std::shared_ptr<TextContainer>>& textContainers() const { return containers_; }

    // The rounded line metrics the layout uses for a font.
    static cg::Float defaultLineHeight(const Font& font);
    static cg::Float defaultBaselineOffset(const Font& font);

    void invalidateLayout();
    void ensureLayout(const TextContainer& container);
    void ensureLayout() { layOutIfNeeded(); }
    // How many layout passes ran (tests see invalidation work).
    int layoutPasses() const { return passes_; }

    struct LineFragment {
        cg::Rect rect;       // the whole fragment, in container coordinates
        cg::Rect usedRect;   // padding, glyphs (without trailing white space), padding
        ct::Range glyphRange;
        ct::Range characterRange;
        cg::Float baseline = 0;  // from the fragment's top
        std::shared_ptr<const ct::Line> line;  // as drawn (truncated when the text was cut)
    };
    const std::vector<LineFragment>& lineFragments();
    long numberOfGlyphs();
    ct::Glyph glyph(long glyphIndex);
    long characterIndexForGlyph(long glyphIndex);

    ct::Range glyphRangeForCharacterRange(ct::Range characters, ct::Range* actualCharacterRange = nullptr);
    ct::Range characterRangeForGlyphRange(ct::Range glyphs, ct::Range* actualGlyphRange = nullptr);
    ct::Range glyphRangeForTextContainer(const TextContainer& container);
    void enumerateLineFragments(ct::Range glyphRange,
                                const std::function<void(const cg::Rect& rect, const cg::Rect& usedRect,
                                                         ct::Range glyphRange, bool& stop)>& body);
    cg::Rect lineFragmentRectForGlyph(long glyphIndex, ct::Range* effectiveGlyphRange = nullptr);
    cg::Rect lineFragmentUsedRectForGlyph(long glyphIndex, ct::Range* effectiveGlyphRange = nullptr);
    // A glyph's origin from its fragment's origin: x along the line (padding included), y the baseline.
    cg::Point locationForGlyph(long glyphIndex);
    // The ink-free box of the glyphs: their advances across their fragments' heights.
    cg::Rect boundingRectForGlyphRange(ct::Range glyphRange, const TextContainer& container);
    // One rectangle per line fragment the range touches (selection highlights); an empty range
    // gives a zero-width rectangle at its place.
    std::vector<cg::Rect> enclosingRectsForGlyphRange(ct::Range glyphRange, const TextContainer& container);
    cg::Rect usedRectForTextContainer(const TextContainer& container);
    // Where a caret goes after the last line when the text is empty or ends in a line break.
    cg::Rect extraLineFragmentRect();
    // The caret's rectangle (one point wide) before a character index.
    cg::Rect insertionPointRect(long characterIndex);
    // The character index nearest a point in container coordinates.
    long characterIndexForPoint(cg::Point p);

    // Draws the glyphs with each fragment's origin at `origin` + the fragment's place, into the
    // current graphics context, which is taken as flipped (the platform's text views are).
    void drawGlyphs(ct::Range glyphRange, cg::Point origin);
    // What drawGlyphs drew last: each glyph and its baseline origin in the context (tests).
    struct DrawnGlyph { ct::Glyph glyph; cg::Point position; };
    const std::vector<DrawnGlyph>& lastDrawnGlyphs() const { return drawn_; }

private:
    void layOutIfNeeded();
    void layOut();
    static void drawUnderline(cg::Context& cg, const ct::Run& run, long from, long to, cg::Point lineOrigin);
    void setTextStorage(const std::shared_ptr<TextStorage>& s) { storage_ = s; invalidateLayout(); }

    std::weak_ptr<TextStorage> storage_;
    std::vector<std::shared_ptr<TextContainer>> containers_;
    bool valid_ = false;
    int passes_ = 0;
    std::vector<LineFragment> fragments_;
    struct GlyphEntry { ct::Glyph glyph; long character; cg::Float x; std::size_t fragment; };
    std::vector<GlyphEntry> glyphs_;
    cg::Rect extra_ = cg::Rect::null();
    std::vector<DrawnGlyph> drawn_;
    friend class TextStorage;
};

} // namespace ns
