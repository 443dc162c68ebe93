/*
 * Breaks the storage's text into a stack of line fragments and one flat glyph table, then answers
 * geometry, hit-testing, caret and drawing requests from them. Layout is lazy: a new storage or
 * container clears a flag, and the next query rebuilds everything. Glyph indices run on through
 * the fragments in order, and each table entry keeps its character, x and fragment, which is how
 * glyph ranges, character ranges and rectangles are turned into one another. Drawing walks the
 * runs of the stored lines, so what is drawn matches what was measured.
 */
#include "AppKit/LayoutManager.h"

#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "AppKitClasses.h"
#include "CoreGraphics/Context.h"
#include "CoreText/Framesetter.h"

#include <algorithm>
#include <cmath>

namespace ns {

namespace {

// Distances from the baseline to the line's top and bottom; leading counts as part of the lower
// one.
struct Metrics { cg::Float above = 0, below = 0; };

// Rounding comes before adding: ascent 11.5 and descent 2.5 with no leading give 12 + 3 = 15, not
// 14.
Metrics metricsOf(const ct::Font& f) {
    return {std::round(f.ascent()), std::round(f.descent()) + std::round(f.leading())};
}

bool isHardBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// The end of the paragraph that starts at `start`, its break included.
long paragraphEnd(const std::u16string& s, long start) {
    // A CR LF pair is one break: in "a\r\nb" from 0 the break is found at 1 and the result is 3,
    // so the LF does not start an empty paragraph.
    for (long i = start; i < long(s.size()); ++i)
        if (isHardBreak(s[std::size_t(i)])) return (s[std::size_t(i)] == u'\r' && i + 1 < long(s.size()) && s[std::size_t(i) + 1] == u'\n') ? i + 2 : i + 1;
    return long(s.size());
}

bool truncates(ct::LineBreakMode m) {
    return m == ct::LineBreakMode::byTruncatingHead || m == ct::LineBreakMode::byTruncatingTail ||
           m == ct::LineBreakMode::byTruncatingMiddle;
}

ct::LineTruncationType truncationType(ct::LineBreakMode m) {
    switch (m) {
    case ct::LineBreakMode::byTruncatingHead: return ct::LineTruncationType::start;
    case ct::LineBreakMode::byTruncatingMiddle: return ct::LineTruncationType::middle;
    default: return ct::LineTruncationType::end;
    }
}

} // namespace

LayoutManager::LayoutManager() : objc::Object(appkitClass("NSLayoutManager")) {}

cg::Float LayoutManager::defaultLineHeight(const Font& font) {
    const Metrics m = metricsOf(*font.ctFont());
    return m.above + m.below;
}

cg::Float LayoutManager::defaultBaselineOffset(const Font& font) { return metricsOf(*font.ctFont()).above; }

// shared_from_this needs this manager to be owned by a shared_ptr already, as make() arranges.
void LayoutManager::addTextContainer(const std::shared_ptr<TextContainer>& c) {
    if (!c) return;
    containers_.push_back(c);
    c->layoutManager_ = std::static_pointer_cast<LayoutManager>(shared_from_this());
    invalidateLayout();
}

void LayoutManager::invalidateLayout() { valid_ = false; }

void LayoutManager::ensureLayout(const TextContainer&) { layOutIfNeeded(); }

void LayoutManager::layOutIfNeeded() {
    if (!valid_) layOut();
}

void LayoutManager::layOut() {
    // Set before the work, so that the early return below also counts as a finished layout:
    // without storage or container the results stay empty until the next invalidation.
    valid_ = true;
    ++passes_;
    fragments_.clear();
    glyphs_.clear();
    extra_ = cg::Rect::null();
    auto storage = storage_.lock();
    if (!storage || containers_.empty()) return;
    const TextContainer& container = *containers_.front();
    const ct::AttributedString& text = storage->attributedString();
    const std::u16string& u = text.utf16();
    const long n = text.length();
    const cg::Float pad = container.lineFragmentPadding();
    // From half the unbounded width up, the container counts as having no right edge. Lines then
    // break against 1e15 points, and truncation and alignment are skipped.
    const bool boundedWidth = container.size().width < TextContainer::unbounded / 2;
    const cg::Float lineWidth = boundedWidth ? std::max<cg::Float>(container.size().width - 2 * pad, 0) : 1e15;
    const cg::Float height = container.size().height;
    const ct::LineBreakMode mode = container.lineBreakMode();
    const std::size_t maxLines = container.maximumNumberOfLines();
    // One line per paragraph unless wrapping (or truncating with room for several lines).
    const bool wraps = !(truncates(mode) || mode == ct::LineBreakMode::byClipping) || (truncates(mode) && maxLines > 1);
    auto framesetter = ct::Framesetter::make(text);

    cg::Float y = 0;
    long start = 0, paraEnd = 0;
    while (start < n) {
        // A limit of zero means no limit.
        if (maxLines && fragments_.size() == maxLines) break;
        const bool lastAllowed = maxLines && fragments_.size() + 1 == maxLines;
        // Found once for each paragraph, not again for each of its lines.
        if (start >= paraEnd) paraEnd = paragraphEnd(u, start);
        long count;
        std::shared_ptr<const ct::Line> line;
        // A last line that will be truncated takes the whole rest of its paragraph, so that there
        // is text past the edge to cut. Elsewhere the suggested break is held to at least one
        // character, without which a very narrow container would keep this loop from advancing.
        if (!wraps || (lastAllowed && truncates(mode))) count = paraEnd - start;
        else count = std::clamp(framesetter->suggestLineBreak(start, lineWidth, &line), 1L, n - start);
        // The line handed back with the suggestion is reused only if it covers exactly this count.
        if (!line || line->stringRange().length != count) line = ct::Line::make(text, {start, count});
        // Trailing white space may hang over the edge without causing a cut, and the small
        // tolerance absorbs rounding errors.
        const bool cut = truncates(mode) && boundedWidth &&
                         line->width() - line->trailingWhitespaceWidth() > lineWidth + 1e-9;
        if (cut) {
            // The ellipsis takes the attributes of the range's last character. If no truncated
            // line can be made, the full one stays.
            const long last = std::max(start + count - 1, start);
            auto token = ct::Line::make(ct::AttributedString("\u2026", text.attributes(last)));
            if (auto t = line->createTruncatedLine(lineWidth, truncationType(mode), token)) line = t;
        }

        // The two maxima are taken separately because all runs share a baseline: runs of 12 above,
        // 3 below and 10 above, 5 below need 12 + 5 = 17.
        Metrics m{};
        for (auto& run : line->glyphRuns()) {
            const Metrics rm = metricsOf(*run->font());
            m.above = std::max(m.above, rm.above);
            m.below = std::max(m.below, rm.below);
        }
        if (line->glyphRuns().empty()) m = metricsOf(*text.attributes(start).resolvedFont());
        const cg::Float h = m.above + m.below;
        // The first line is kept even when it is taller than the container. Leaving here keeps
        // start below n, so no extra caret line is added for text that did not fit.
        if (!fragments_.empty() && y + h > height + 1e-9) break;

        const auto& style = text.attributes(start).paragraphStyle;
        // Alignment ignores trailing white space: with a line width of 100 and 60 inked, centring
        // shifts by 40 / 2 = 20 and right alignment by 40. Text wider than the line is not
        // shifted.
        const cg::Float inked = line->width() - line->trailingWhitespaceWidth();
        cg::Float shift = 0;
        if (style && boundedWidth) {
            if (style->alignment == ct::TextAlignment::center) shift = std::max<cg::Float>((lineWidth - inked) / 2, 0);
            else if (style->alignment == ct::TextAlignment::right) shift = std::max<cg::Float>(lineWidth - inked, 0);
        }
        LineFragment f;
        f.rect = {0, y, boundedWidth ? container.size().width : inked + 2 * pad, h};
        // A clipped line uses no more than the container's width.
        f.usedRect = {shift, y, boundedWidth ? std::min(inked + 2 * pad, container.size().width) : inked + 2 * pad, h};
        f.characterRange = {start, count};
        f.baseline = m.above;
        f.line = line;
        // The glyphs come from the line as drawn, so a truncated line adds only its shortened
        // glyphs while characterRange still covers all the text it stands for. The fragment is
        // pushed after this loop, so fragments_.size() is its own index until then.
        f.glyphRange.location = long(glyphs_.size());
        for (auto& run : line->glyphRuns())
            for (long g = 0; g < run->glyphCount(); ++g)
                glyphs_.push_back({run->glyphs()[std::size_t(g)], run->stringIndices()[std::size_t(g)],
                                   pad + shift + run->positions()[std::size_t(g)].x, fragments_.size()});
        f.glyphRange.length = long(glyphs_.size()) - f.glyphRange.location;
        fragments_.push_back(std::move(f));
        y += h;
        start += count;
        if (!wraps && maxLines == 1) break;
    }
    // A caret after a final line break, or in empty text, sits on a line of its own.
    if (n == 0 || (start >= n && isHardBreak(u.back()))) {
        // The last character's font gives the height, with index 0 asked for when the text is
        // empty. At this point y is the bottom of the last fragment.
        const Metrics m = metricsOf(*text.attributes(std::max(n - 1, 0L)).resolvedFont());
        extra_ = {0, y, boundedWidth ? container.size().width : 2 * pad, m.above + m.below};
    }
}

const std::vector<LayoutManager::LineFragment>& LayoutManager::lineFragments() {
    layOutIfNeeded();
    return fragments_;
}

long LayoutManager::numberOfGlyphs() {
    layOutIfNeeded();
    return long(glyphs_.size());
}

ct::Glyph LayoutManager::glyph(long i) {
    layOutIfNeeded();
    return i >= 0 && i < long(glyphs_.size()) ? glyphs_[std::size_t(i)].glyph : 0;
}

long LayoutManager::characterIndexForGlyph(long i) {
    layOutIfNeeded();
    // An index outside the table maps to the text's length, so the position after the last glyph
    // converts to the position after the last character.
    if (i >= 0 && i < long(glyphs_.size())) return glyphs_[std::size_t(i)].character;
    auto s = storage_.lock();
    return s ? s->length() : 0;
}

// Finds the first glyph at or after the range's start, then the first at or after its end; where
// none is found, the end of the table stands in.
ct::Range LayoutManager::glyphRangeForCharacterRange(ct::Range chars, ct::Range* actual) {
    layOutIfNeeded();
    long first = long(glyphs_.size()), last = long(glyphs_.size());
    for (long g = 0; g < long(glyphs_.size()); ++g)
        if (glyphs_[std::size_t(g)].character >= chars.location) { first = g; break; }
    for (long g = first; g < long(glyphs_.size()); ++g)
        if (glyphs_[std::size_t(g)].character >= chars.location + chars.length) { last = g; break; }
    // Characters inside a ligature pull in the whole glyph.
    auto storage = storage_.lock();
    const long n = storage ? storage->length() : 0;
    // Say glyphs start at characters 0, 1 and 3, the second covering 1 and 2. Asking for {2, 1}
    // first finds glyph 2, steps back to glyph 1 and returns {1, 1}; the actual character range is
    // then {1, 2}.
    if (chars.length > 0 && chars.location < n && first > 0 && glyphs_[std::size_t(first) - 1].character < chars.location &&
        (first == long(glyphs_.size()) || glyphs_[std::size_t(first)].character > chars.location))
        --first;
    const ct::Range r{first, std::max(last - first, 0L)};
    if (actual) *actual = characterRangeForGlyphRange(r);
    return r;
}

ct::Range LayoutManager::characterRangeForGlyphRange(ct::Range glyphs, ct::Range* actual) {
    layOutIfNeeded();
    auto storage = storage_.lock();
    const long n = storage ? storage->length() : 0;
    const long gn = long(glyphs_.size());
    // Both ends are held to the table, and the end to no less than the start, so odd ranges shrink
    // instead of indexing outside it.
    const long g0 = std::clamp(glyphs.location, 0L, gn), g1 = std::clamp(glyphs.location + glyphs.length, g0, gn);
    if (actual) *actual = {g0, g1 - g0};
    const long c0 = g0 < gn ? glyphs_[std::size_t(g0)].character : n;
    // The range runs up to the next glyph's character, or to the end of the text after the last
    // glyph. That takes in every character of a glyph that stands for several.
    const long c1 = g1 == g0 ? c0 : g1 < gn ? glyphs_[std::size_t(g1)].character : n;
    return {c0, std::max(c1 - c0, 0L)};
}

ct::Range LayoutManager::glyphRangeForTextContainer(const TextContainer& c) {
    layOutIfNeeded();
    // A container other than the first gets an empty range placed after the last glyph.
    if (containers_.empty() || containers_.front().get() != &c) return {long(glyphs_.size()), 0};
    return {0, long(glyphs_.size())};
}

void LayoutManager::enumerateLineFragments(ct::Range range,
                                           const std::function<void(const cg::Rect&, const cg::Rect&, ct::Range, bool&)>& body) {
    layOutIfNeeded();
    bool stop = false;
    for (auto& f : fragments_) {
        // Ends are exclusive: a range {3, 4} ends at 7 and does not touch a fragment that starts
        // at glyph 7.
        const bool touches = f.glyphRange.location < range.end() && range.location < f.glyphRange.end();
        if (!touches) continue;
        body(f.rect, f.usedRect, f.glyphRange, stop);
        if (stop) return;
    }
}

namespace {
// Callers pass the number of fragments as the fallback, which cannot be a real index and so marks
// a glyph that lies on no line.
std::size_t fragmentOf(const std::vector<LayoutManager::LineFragment>& fs, long glyph, std::size_t fallback) {
    for (std::size_t i = 0; i < fs.size(); ++i)
        if (fs[i].glyphRange.contains(glyph)) return i;
    return fallback;
}
} // namespace

// A glyph on no line gives a zero rectangle and leaves the effective range unwritten.
cg::Rect LayoutManager::lineFragmentRectForGlyph(long g, ct::Range* effective) {
    layOutIfNeeded();
    const std::size_t i = fragmentOf(fragments_, g, fragments_.size());
    if (i == fragments_.size()) return cg::Rect::zero();
    if (effective) *effective = fragments_[i].glyphRange;
    return fragments_[i].rect;
}

cg::Rect LayoutManager::lineFragmentUsedRectForGlyph(long g, ct::Range* effective) {
    layOutIfNeeded();
    const std::size_t i = fragmentOf(fragments_, g, fragments_.size());
    if (i == fragments_.size()) return cg::Rect::zero();
    if (effective) *effective = fragments_[i].glyphRange;
    return fragments_[i].usedRect;
}

cg::Point LayoutManager::locationForGlyph(long g) {
    layOutIfNeeded();
    if (g < 0 || g >= long(glyphs_.size())) return {};
    const auto& e = glyphs_[std::size_t(g)];
    return {e.x, fragments_[e.fragment].baseline};
}

cg::Rect LayoutManager::boundingRectForGlyphRange(ct::Range range, const TextContainer& c) {
    cg::Rect out = cg::Rect::null();
    for (auto& r : enclosingRectsForGlyphRange(range, c)) out = out.union_(r);
    return out.isNull() ? cg::Rect::zero() : out;
}

std::vector<cg::Rect> LayoutManager::enclosingRectsForGlyphRange(ct::Range range, const TextContainer&) {
    layOutIfNeeded();
    std::vector<cg::Rect> out;
    const long gn = long(glyphs_.size());
    // The next glyph's x serves as the right edge only within the same line, since the next line's
    // first glyph is back at the left. For the last glyph, padding 5 and 60 inked make the used
    // rectangle end at 70, and 70 - 5 = 65 is where the ink stops.
    auto xEnd = [&](const LineFragment& f, long g) {
        // The right edge of glyph g-1 on its line (the line's inked end for its last glyph).
        if (g < f.glyphRange.end()) return glyphs_[std::size_t(g)].x;
        return f.usedRect.maxX() - containers_.front()->lineFragmentPadding();
    };
    for (auto& f : fragments_) {
        const long a = std::max(range.location, f.glyphRange.location);
        const long b = std::min(range.end(), f.glyphRange.end());
        if (range.length == 0) {
            // The position after the last glyph lies in no fragment's range, so the last fragment
            // takes it.
            if (range.location >= f.glyphRange.location && (range.location < f.glyphRange.end() || (range.location == gn && &f == &fragments_.back()))) {
                const cg::Float x = xEnd(f, range.location);
                out.push_back({x, f.rect.origin.y, 0, f.rect.size.height});
                break;
            }
            continue;
        }
        if (a >= b) continue;
        const cg::Float x0 = glyphs_[std::size_t(a)].x, x1 = xEnd(f, b);
        out.push_back({x0, f.rect.origin.y, std::max<cg::Float>(x1 - x0, 0), f.rect.size.height});
    }
    // Reached for an empty range that matched no fragment, as in empty text. The extra rectangle
    // is set only by a layout that had a container, so front() is valid here.
    if (out.empty() && range.length == 0 && !extra_.isNull())
        out.push_back({extra_.origin.x + containers_.front()->lineFragmentPadding(), extra_.origin.y, 0, extra_.size.height});
    return out;
}

// Joins the fragments' used rectangles; the extra caret line is not counted.
cg::Rect LayoutManager::usedRectForTextContainer(const TextContainer&) {
    layOutIfNeeded();
    cg::Rect out = cg::Rect::null();
    for (auto& f : fragments_) out = out.union_(f.usedRect);
    return out.isNull() ? cg::Rect::zero() : out;
}

cg::Rect LayoutManager::extraLineFragmentRect() {
    layOutIfNeeded();
    return extra_.isNull() ? cg::Rect::zero() : extra_;
}

cg::Rect LayoutManager::insertionPointRect(long index) {
    layOutIfNeeded();
    const cg::Float pad = containers_.empty() ? 0 : containers_.front()->lineFragmentPadding();
    auto storage = storage_.lock();
    const long n = storage ? storage->length() : 0;
    for (std::size_t i = 0; i < fragments_.size(); ++i) {
        const auto& f = fragments_[i];
        const bool last = i + 1 == fragments_.size();
        const bool endsInBreak = f.characterRange.length > 0 && isHardBreak(storage->attributedString().utf16()[std::size_t(f.characterRange.end() - 1)]);
        // An index where two lines meet belongs to the later one: with ranges {0, 6} and {6, 4},
        // index 6 goes to the second. The end of the text, 10, stays on that line unless it ends
        // in a break, in which case the caret moves to the extra line.
        if (index < f.characterRange.end() || (last && index == n && !endsInBreak)) {
            // The line measures from its own start, so padding and alignment shift are added; an
            // index before the fragment is held to its first character.
            const cg::Float x = pad + f.usedRect.origin.x + f.line->offsetForStringIndex(std::max(index, f.characterRange.location));
            return {x, f.rect.origin.y, 1, f.rect.size.height};
        }
    }
    const cg::Rect e = extraLineFragmentRect();
    return {e.origin.x + pad, e.origin.y, 1, e.size.height};
}

// Points above the text fall on the first line and points below it on the last, because only each
// fragment's lower edge is tested.
long LayoutManager::characterIndexForPoint(cg::Point p) {
    layOutIfNeeded();
    if (fragments_.empty()) return 0;
    const cg::Float pad = containers_.front()->lineFragmentPadding();
    const LineFragment* f = &fragments_.back();
    for (auto& frag : fragments_)
        if (p.y < frag.rect.maxY()) { f = &frag; break; }
    // Padding and alignment shift come off first, as the line measures from its own start. The
    // clamp keeps the answer within this line's characters.
    long i = f->line->stringIndexForPosition({p.x - pad - f->usedRect.origin.x, 0});
    return std::clamp(i, f->characterRange.location, f->characterRange.end());
}

void LayoutManager::drawUnderline(cg::Context& cg, const ct::Run& run, long from, long to, cg::Point lineOrigin) {
    // Under the glyphs from..to of the run, at the font's underline place (below the baseline,
    // which is down in this flipped space), in the run's colour.
    const auto& positions = run.positions();
    const auto& advances = run.advances();
    const cg::Float x0 = lineOrigin.x + positions[std::size_t(from)].x;
    // The end is exclusive, so the right edge is the last glyph's place plus its advance. This
    // needs from < to, which drawGlyphs checks before calling.
    const cg::Float x1 = lineOrigin.x + positions[std::size_t(to - 1)].x + advances[std::size_t(to - 1)].width;
    const ct::Font& font = *run.font();
    const cg::Float thickness = std::max<cg::Float>(font.underlineThickness(), 1);
    cg.saveGState();
    auto colour = run.attributes().foregroundColor;
    if (colour) cg.setFillColor(colour);
    else cg.setFillColor(0, 0, 0, 1);
    // CoreText gives positions below the baseline as negative, so subtracting moves down: baseline
    // 20, position -2 and thickness 1 fill from 21.5 to 22.5.
    cg.fill({x0, lineOrigin.y - font.underlinePosition() - thickness / 2, x1 - x0, thickness});
    cg.restoreGState();
}

void LayoutManager::drawGlyphs(ct::Range range, cg::Point origin) {
    layOutIfNeeded();
    // Cleared before the context check, so a call without a current context leaves an empty
    // record, not the previous one.
    drawn_.clear();
    auto gc = GraphicsContext::current();
    if (!gc) return;
    cg::Context& cg = gc->cgContext();
    cg.saveGState();
    // Glyphs stand upright in the flipped space the layout lives in.
    cg.setTextMatrix(cg::AffineTransform::makeScale(1, -1));
    const cg::Float pad = containers_.empty() ? 0 : containers_.front()->lineFragmentPadding();
    for (auto& f : fragments_) {
        if (!(f.glyphRange.location < range.end() && range.location < f.glyphRange.end())) continue;
        // Run positions count from the line's start, so the alignment shift and padding are added
        // here once for the whole line.
        const cg::Point lineOrigin{origin.x + f.rect.origin.x + f.usedRect.origin.x + pad, origin.y + f.rect.origin.y + f.baseline};
        long g = f.glyphRange.location;
        for (auto& run : f.line->glyphRuns()) {
            // g is the table index of the run's first glyph, and subtracting it gives indices
            // within the run. For a run of 5 at g = 10 and a range {12, 6}, a = 12 and b = 15, so
            // {2, 3} is drawn.
            const long a = std::max(range.location, g), b = std::min(range.end(), g + run->glyphCount());
            if (a < b) {
                cg.setTextPosition(lineOrigin.x, lineOrigin.y);
                run->draw(cg, {a - g, b - a});
                if (run->attributes().underlineStyle) drawUnderline(cg, *run, a - g, b - g, lineOrigin);
                for (long i = a; i < b; ++i)
                    drawn_.push_back({run->glyphs()[std::size_t(i - g)],
                                      {lineOrigin.x + run->positions()[std::size_t(i - g)].x, lineOrigin.y}});
            }
            // Advances even for runs outside the range, or the later runs would get wrong indices.
            g += run->glyphCount();
        }
    }
    cg.restoreGState();
}

} // namespace ns
