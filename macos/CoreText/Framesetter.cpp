#include "CoreText/Framesetter.h"

#include "CoreText/Typesetter.h"
#include "Foundation/Strings.h"

#include <algorithm>
#include <cmath>

namespace ct {

Frame::Frame(std::vector<std::shared_ptr<const Line>> lines, std::vector<cg::Point> origins, cg::Rect rect,
             Range range, Range visible)
    : lines_(std::move(lines)), origins_(std::move(origins)), rect_(rect), range_(range), visible_(visible) {}

void Frame::draw(cg::Context& context) const {
    const cg::Point saved = context.textPosition();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        context.setTextPosition(rect_.minX() + origins_[i].x, rect_.minY() + origins_[i].y);
        lines_[i]->draw(context);
    }
    context.setTextPosition(saved.x, saved.y);
}

std::shared_ptr<const Framesetter> Framesetter::make(AttributedString string) {
    return std::make_shared<const Framesetter>(std::move(string));
}

namespace {

bool isIdeograph(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool isBreakingHyphen(char32_t c) { return c == u'-' || c == 0x2010 || c == 0x2013 || c == u'/'; }

// The characters at the end of a stretch whose glyphs can still change with what follows:
// more than any ligature, composition or shaping context spans.
constexpr long settled = 16;

} // namespace

// Where a line from `start` breaks, read from the glyphs of a stretch of its paragraph that
// ends at `end`; `whole` says the stretch is the whole rest of the paragraph, ending at a hard
// break or the text's end. None when the stretch is too short to tell: the answer would lie in
// or after its last characters, whose glyphs can still change with what follows them.
std::optional<long> Framesetter::breakIn(const Line& line, long start, long end, bool whole, double width) const {
    const std::u16string& text = string_.utf16();
    const long safeEnd = whole ? std::numeric_limits<long>::max() : end - settled;
    // The left edge of each character cluster and whether it is white space.
    struct Edge {
        long index;
        double pen, end;
        bool whitespace;
    };
    std::vector<Edge> edges;
    double pen = 0;
    for (const auto& run : line.glyphRuns()) {
        const auto& d = run->data();
        for (std::size_t g = 0; g < d.glyphs.size(); ++g) {
            if (edges.empty() || edges.back().index != d.stringIndices[g])
                edges.push_back({d.stringIndices[g], pen, pen, d.whitespace[g] != 0});
            pen += d.advances[g].width;
            edges.back().end = pen;
        }
    }
    const auto mode = string_.attributes(start).paragraphStyle.value_or(ParagraphStyle{}).lineBreakMode;
    // Width of the text before edge i without the white space that ends it.
    auto usedBefore = [&](std::size_t i) {
        std::size_t j = i;
        while (j > 0 && edges[j - 1].whitespace)
            --j;
        return j == 0 ? 0.0 : edges[j - 1].end;
    };
    long best = -1;
    if (mode != LineBreakMode::byCharWrapping) {
        bool stopped = false;
        for (std::size_t i = 1; i < edges.size(); ++i) {
            if (edges[i].index >= safeEnd)
                return std::nullopt;
            // Past ink beyond the width no later break fits either.
            if (!edges[i - 1].whitespace && edges[i - 1].end > width + 1e-9) {
                stopped = true;
                break;
            }
            const char32_t prev = typesetter::codePointAt(text, std::size_t(edges[i - 1].index));
            const char32_t cur = typesetter::codePointAt(text, std::size_t(edges[i].index));
            const bool prevSpace = edges[i - 1].whitespace, curSpace = edges[i].whitespace;
            const bool opportunity = (prevSpace && !curSpace) || (isBreakingHyphen(prev) && !curSpace && !prevSpace) ||
                                     ((isIdeograph(prev) || isIdeograph(cur)) && !curSpace);
            if (!opportunity)
                continue;
            if (usedBefore(i) <= width + 1e-9) {
                best = edges[i].index;
            } else {
                stopped = true;
                break;
            }
        }
        // A later break might still fit.
        if (!stopped && !whole)
            return std::nullopt;
    }
    if (best < 0) {
        // No word fits: break between characters, keeping at least one.
        if (edges.size() <= 1 && !whole)
            return std::nullopt;
        best = edges.size() > 1 ? edges[1].index : end;
        bool stopped = false;
        for (std::size_t i = 1; i < edges.size(); ++i) {
            if (edges[i].index >= safeEnd)
                return std::nullopt;
            if (edges[i - 1].end <= width + 1e-9 || edges[i - 1].whitespace) {
                best = edges[i].index;
            } else {
                stopped = true;
                break;
            }
        }
        if (!stopped && !whole)
            return std::nullopt;
    }
    return best;
}

long Framesetter::suggestLineBreak(long start, double width) const { return suggestLineBreak(start, width, nullptr); }

long Framesetter::suggestLineBreak(long start, double width, std::shared_ptr<const Line>* fitted) const {
    if (fitted)
        *fitted = nullptr;
    const std::u16string& text = string_.utf16();
    const long n = long(text.size());
    if (start >= n)
        return 0;
    start = std::max(0L, start);
    // Only a stretch of the paragraph is shaped, longer than any line, and doubled while it
    // cannot tell: a line costs about its own length, never its whole paragraph's.
    // A first guess at a line: half an em a character.
    const auto font = string_.attributes(start).resolvedFont();
    const double em = font ? std::max(font->pointSize(), 1.0) : 12;
    const double guess = width < 1e12 ? width / (0.5 * em) : double(n);
    long stretch = long(std::clamp(guess, 16.0, double(n))) + 2 * settled;
    for (;;) {
        const long limit = stretch >= n - start ? n : start + stretch;
        long end = start;
        while (end < limit && !typesetter::isHardBreak(text[std::size_t(end)]))
            ++end;
        const bool whole = end == n || typesetter::isHardBreak(text[std::size_t(end)]);
        long withBreak = end;
        if (whole && withBreak < n) {
            ++withBreak;
            if (text[std::size_t(end)] == u'\r' && withBreak < n && text[std::size_t(withBreak)] == u'\n')
                ++withBreak;
        }
        if (whole && end == start)
            return withBreak - start;
        const auto line = Line::make(string_, {start, end - start});
        if (whole && line->width() - line->trailingWhitespaceWidth() <= width + 1e-9) {
            // The break itself has no glyphs: the same runs over the line's characters.
            if (fitted)
                *fitted = std::make_shared<const Line>(line->glyphRuns(), Range{start, withBreak - start});
            return withBreak - start;
        }
        if (const auto best = breakIn(*line, start, end, whole, width))
            return std::max(1L, *best - start);
        // Long enough for the width at the pace the stretch was inked, with a margin.
        const double pace = line->width() > 0 ? width / line->width() : 2;
        const double wanted = double(end - start) * std::min(pace * 1.25, 1e9) + 64;
        stretch = std::max(stretch * 2, long(std::min(wanted, double(n))));
    }
}

Framesetter::Laid Framesetter::layOut(Range range, double width, double height) const {
    Laid out;
    const long n = string_.length();
    const long start = std::clamp(range.location, 0L, n);
    const long end = range.length == 0 ? n : std::clamp(range.end(), start, n);
    const bool unlimitedW = !(width > 0) || !std::isfinite(width);
    const bool unlimitedH = !(height > 0) || !std::isfinite(height);
    const double w = unlimitedW ? 1e300 : width;
    double top = 0;
    long at = start;
    out.visible = {start, 0};
    while (at < end) {
        long count = std::min(suggestLineBreak(at, w), end - at);
        if (count <= 0)
            break;
        const Attributes& attrs = string_.attributes(at);
        const ParagraphStyle style = attrs.paragraphStyle.value_or(ParagraphStyle{});
        auto line = Line::make(string_, {at, count});
        TypographicBounds t = line->typographicBounds();
        if (line->glyphRuns().empty()) {
            const auto font = attrs.resolvedFont();
            t.ascent = font->ascent();
            t.descent = font->descent();
            t.leading = font->leading();
        }
        double lineHeight = t.ascent + t.descent + t.leading;
        if (style.minimumLineHeight > 0)
            lineHeight = std::max(lineHeight, style.minimumLineHeight);
        if (style.maximumLineHeight > 0)
            lineHeight = std::min(lineHeight, style.maximumLineHeight);
        const double gap = out.lines.empty() ? 0 : style.lineSpacing;
        if (!unlimitedH && top + gap + lineHeight > height + 1e-9)
            break;
        top += gap;
        // The baseline sits ascent below the top; any extra height from a minimum goes above.
        const double baseline = top + lineHeight - t.descent - t.leading;
        const double used = line->width() - line->trailingWhitespaceWidth();
        double x = 0;
        if (!unlimitedW) {
            double factor = 0;
            if (style.alignment == TextAlignment::center)
                factor = 0.5;
            else if (style.alignment == TextAlignment::right)
                factor = 1;
            x = std::max(0.0, (width - used) * factor);
        }
        out.lines.push_back(line);
        out.origins.push_back({x, baseline});
        out.width = std::max(out.width, used);
        top += lineHeight;
        const char16_t last = string_.utf16()[std::size_t(at + count - 1)];
        if (typesetter::isHardBreak(last))
            top += style.paragraphSpacing;
        at += count;
        out.visible.length = at - start;
    }
    out.height = top;
    return out;
}

std::shared_ptr<const Frame> Framesetter::createFrame(Range range, const cg::Rect& rect) const {
    const cg::Rect r = rect.standardized();
    Laid laid = layOut(range, r.width(), r.height() > 0 ? r.height() : 1e-9);
    std::vector<cg::Point> origins;
    for (const auto& p : laid.origins)
        origins.push_back({p.x, r.height() - p.y});
    const long n = string_.length();
    const long start = std::clamp(range.location, 0L, n);
    const long end = range.length == 0 ? n : std::clamp(range.end(), start, n);
    return std::make_shared<const Frame>(std::move(laid.lines), std::move(origins), r, Range{start, end - start},
                                         laid.visible);
}

cg::Size Framesetter::suggestFrameSize(Range range, cg::Size constraints, Range* fitRange) const {
    const Laid laid = layOut(range, constraints.width, constraints.height);
    if (fitRange)
        *fitRange = laid.visible;
    return {laid.width, laid.height};
}

} // namespace ct
