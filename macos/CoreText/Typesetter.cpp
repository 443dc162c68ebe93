/*
 * Turns a range of an attributed string into positioned glyph runs with HarfBuzz. shape walks the
 * attribute runs that overlap the range, splits them into segments by the font that can show each
 * character, and passes the segments in string order to shapeSegment. One pen is carried through
 * all of them, so positions count from the start of the range. String indices stay those of the
 * whole string throughout.
 */
#include "CoreText/Typesetter.h"

#include "CoreText/Face.h"
#include "Foundation/Strings.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <atomic>

namespace ct::typesetter {

// Looks at a single unit, so both halves of a CR LF pair test true.
bool isHardBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0x85; }

// Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 with units 2. A
// surrogate without its partner comes back as it is, with units 1. The index must lie inside the
// string.
char32_t codePointAt(const std::u16string& s, std::size_t i, int* units) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
        if (units)
            *units = 2;
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
    }
    if (units)
        *units = 1;
    return c;
}

namespace {

const std::shared_ptr<Face>& fallbackFace() {
    // Looked up on first use and then kept for the life of the program, a failed lookup (null)
    // included. Initialising a local static is thread-safe.
    static const std::shared_ptr<Face> face = [] {
        auto file = findFontFile("DejaVu Sans", FC_WEIGHT_REGULAR);
        return file ? loadFace(file->first, file->second) : nullptr;
    }();
    return face;
}

// Characters that belong to the one before them (marks, joiners, variation selectors) and
// must stay in its font so HarfBuzz can combine them.
bool clingsToPrevious(char32_t c) {
    // Joiners, skin tones and tag characters are not marks by general category, so the test below
    // would miss them.
    if (c == 0x200D || c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
        (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F))
        return true;
    const auto cat = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return cat == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           cat == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || cat == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

// Tab is left out because shapeSegment lays it out as a space; the characters matched here get no
// glyph and no width.
bool isControl(char32_t c) { return (c < 0x20 && c != u'\t') || c == 0x7F || isHardBreak(char16_t(c)); }

// A stretch [start, end) of string indices to be shaped in one font.
struct Segment {
    long start, end;
    std::shared_ptr<const Font> font;  // null: control characters, no glyphs
};

// HarfBuzz looks at no more than a few characters either side of what it shapes.
constexpr long shapingContext = 16;

std::atomic<std::uint64_t> gShaped{0};

void shapeSegment(const std::u16string& text, const Attributes& attrs, const Segment& seg, double& pen,
                  std::vector<std::shared_ptr<const Run>>& out) {
    const Font& font = *seg.font;
    // Only the segment and its context are handed over (a line costs its own length, never the
    // whole text's). Neither font has a tab glyph; a tab is laid out as a space rather than a
    // missing-glyph box.
    const long from = std::max(0L, seg.start - shapingContext);
    const long to = std::min(long(text.size()), seg.end + shapingContext);
    std::u16string window(text, std::size_t(from), std::size_t(to - from));
    std::replace(window.begin(), window.end(), u'\t', u' ');
    // Counts the segment's own units, not the context around it. Relaxed order is enough for a
    // plain total that guards no other data.
    gShaped.fetch_add(std::uint64_t(seg.end - seg.start), std::memory_order_relaxed);
    hb_buffer_t* buf = hb_buffer_create();
    // The offset and length mark the part to shape; the rest of the window serves only as context.
    // A segment at 40 has from = 24 and offset 16.
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(window.data()), int(window.size()),
                        unsigned(seg.start - from), int(seg.end - seg.start));
    hb_buffer_guess_segment_properties(buf);
    // Left to right only: no bidirectional reordering in this stand-in.
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_feature_t tnum{HB_TAG('t', 'n', 'u', 'm'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(font.face()->hbFont, buf, font.hasTabularDigits() ? &tnum : nullptr, font.hasTabularDigits() ? 1 : 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    const double s = font.scale();
    const double extra = attrs.kern + attrs.tracking;
    Run::Data d;
    d.font = seg.font;
    d.attributes = attrs;
    d.stringRange = {seg.start, seg.end - seg.start};
    for (unsigned i = 0; i < count; ++i) {
        // HarfBuzz reports clusters as indices into the window, so adding from turns them back
        // into string indices: 16 + 24 = 40.
        const long cluster = long(info[i].cluster) + from;
        int units = pos[i].x_advance;
        // Digits narrower than the font's tabular advance are widened to it, so columns of numbers
        // line up even if the tnum feature changes nothing. A wider digit keeps its advance.
        if (font.hasTabularDigits() && text[std::size_t(cluster)] >= u'0' && text[std::size_t(cluster)] <= u'9')
            units = std::max(units, font.face()->tabularDigitAdvance());
        double advance = units * s;
        // Kerning and tracking are added once for a cluster, after its last glyph. Added to each
        // glyph, they would push an accent away from its letter.
        const bool lastOfCluster = i + 1 == count || info[i + 1].cluster != info[i].cluster;
        if (lastOfCluster)
            advance += extra;
        d.glyphs.push_back(Glyph(info[i].codepoint));
        // The offsets move only this glyph; the pen goes on by the advance alone.
        d.positions.push_back({pen + pos[i].x_offset * s, pos[i].y_offset * s + attrs.baselineOffset});
        d.advances.push_back({advance, 0});
        d.stringIndices.push_back(cluster);
        // Read from the original text, not from the window, where tabs have become spaces.
        const char32_t c = codePointAt(text, std::size_t(cluster));
        d.whitespace.push_back(ns::isWhitespaceOrNewline(c) ? 1 : 0);
        pen += advance;
    }
    hb_buffer_destroy(buf);
    if (!d.glyphs.empty())
        out.push_back(Run::make(std::move(d)));
}

} // namespace

// Total for the whole process, so text shaped twice counts twice.
std::uint64_t shapedUnits() { return gShaped.load(std::memory_order_relaxed); }

std::vector<std::shared_ptr<const Run>> shape(const AttributedString& string, Range range) {
    std::vector<std::shared_ptr<const Run>> out;
    const std::u16string& text = string.utf16();
    const long start = std::clamp(range.location, 0L, long(text.size()));
    // Length 0 means to the end of the text, so callers with an empty range must not call this.
    const long end = std::clamp(range.length == 0 ? long(text.size()) : range.end(), start, long(text.size()));
    double pen = 0;
    for (const auto& run : string.runs()) {
        const long a = std::max(start, run.range.location), b = std::min(end, run.range.end());
        if (a >= b)
            continue;
        const auto primary = run.attributes.resolvedFont();
        if (!primary)
            continue;
        // Made at most once per attribute run. Segments are joined by comparing font pointers, so
        // a new Font for each character would break up the text and its ligatures.
        std::shared_ptr<const Font> fallback;
        std::vector<Segment> segments;
        for (long i = a; i < b;) {
            int units = 1;
            const char32_t c = codePointAt(text, std::size_t(i), &units);
            // A surrogate pair cut by the end of the run or range is taken as one unit, so no
            // segment reaches past b.
            if (i + units > b)
                units = 1;
            std::shared_ptr<const Font> font;
            if (isControl(c)) {
                font = nullptr;
            } else if (!segments.empty() && segments.back().font && clingsToPrevious(c)) {
                font = segments.back().font;
            } else if (c == u'\t' || primary->hasGlyph(c)) {
                font = primary;
            } else {
                if (!fallback && fallbackFace())
                    fallback = std::make_shared<const Font>(fallbackFace(), primary->pointSize(), primary->weight(), false);
                // When neither font has the character, the primary one is used and shows its
                // missing-glyph shape.
                font = fallback && fallback->hasGlyph(c) ? fallback : primary;
            }
            // Null fonts compare equal too, so neighbouring control characters share a segment:
            // "ab\n\ncd" in one font gives [0, 2), [2, 4) without a font and [4, 6).
            if (!segments.empty() && segments.back().font == font && segments.back().end == i)
                segments.back().end = i + units;
            else
                segments.push_back({i, i + units, font});
            i += units;
        }
        // Segments without a font are passed over and leave the pen where it is, so a hard break
        // takes no width but its index stays unused by glyphs.
        for (const auto& seg : segments)
            if (seg.font)
                shapeSegment(text, run.attributes, seg, pen, out);
    }
    return out;
}

} // namespace ct::typesetter
