/*
 * Builds one line of text from shaped runs, then measures it, maps between string indices and x
 * positions, shortens it and draws it. The make functions shape the text and hand the runs to the
 * constructor, which works out the bounds and trailing white space once. Caret lookup and
 * truncation share clustersOf, which regroups the runs' glyphs into characters with a pen
 * position. Truncation builds new runs and a new line and leaves the source line as it was.
 */
#include "CoreText/Line.h"

#include "CoreText/Typesetter.h"

#include <algorithm>
#include <cmath>

namespace ct {

std::shared_ptr<const Line> Line::make(const AttributedString& string) { return make(string, {0, string.length()}); }

// A range of {0, 0} covers the whole string, but length 0 at a later location makes an empty line
// there. Both ends are clamped to the string.
std::shared_ptr<const Line> Line::make(const AttributedString& string, Range range) {
    const long start = std::clamp(range.location, 0L, string.length());
    const long end = range.length == 0 && range.location == 0 ? string.length()
                                                              : std::clamp(range.end(), start, string.length());
    // shape takes length 0 as "to the end", so an empty range has to be caught here or the rest of
    // the text would be laid out.
    auto runs = end > start ? typesetter::shape(string, {start, end - start}) : std::vector<std::shared_ptr<const Run>>{};
    return std::make_shared<const Line>(std::move(runs), Range{start, end - start});
}

Line::Line(std::vector<std::shared_ptr<const Run>> runs, Range range) : runs_(std::move(runs)), range_(range) {
    for (const auto& run : runs_) {
        const TypographicBounds t = run->typographicBounds();
        bounds_.width += t.width;
        bounds_.ascent = std::max(bounds_.ascent, t.ascent);
        bounds_.descent = std::max(bounds_.descent, t.descent);
        bounds_.leading = std::max(bounds_.leading, t.leading);
    }
    // Adds up white space from the last glyph backwards and stops at the first glyph that is not
    // white. A run of nothing but white space leaves i at -1, and the walk goes on into the run
    // before it.
    for (auto r = runs_.rbegin(); r != runs_.rend(); ++r) {
        const auto& d = (*r)->data();
        long i = long(d.glyphs.size()) - 1;
        for (; i >= 0 && d.whitespace[std::size_t(i)]; --i)
            trailing_ += d.advances[std::size_t(i)].width;
        if (i >= 0)
            break;
    }
}

long Line::glyphCount() const {
    long n = 0;
    for (const auto& run : runs_)
        n += run->glyphCount();
    return n;
}

cg::Rect Line::imageBounds() const {
    cg::Rect ink = cg::Rect::null();
    for (const auto& run : runs_)
        ink = ink.union_(run->imageBounds());
    return ink;
}

cg::Rect Line::imageBounds(const cg::Context& context) const {
    const cg::Rect ink = imageBounds();
    if (ink.isNull())
        return ink;
    // The text position takes the place of the matrix's own translation, as in Run::draw, so the
    // bounds land where the ink does.
    cg::AffineTransform t = context.textMatrix();
    const cg::Point at = context.textPosition();
    t.tx = at.x;
    t.ty = at.y;
    return ink.applying(t);
}

namespace {

// A cluster: the glyphs of one character (or ligature) in one run.
struct Cluster {
    std::size_t run;
    long begin, end;  // glyphs in the run
    double pen;       // left edge
    double width;
    long index;       // first UTF-16 index
    bool whitespace;
};

// Joins neighbouring glyphs of a run that carry the same string index, so a letter and its
// separate accent glyph make one cluster as wide as both advances together. Pens add up from
// advances alone and ignore glyph offsets. A cluster is white space only if all its glyphs are.
std::vector<Cluster> clustersOf(const std::vector<std::shared_ptr<const Run>>& runs) {
    std::vector<Cluster> out;
    double pen = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto& d = runs[r]->data();
        for (long g = 0; g < long(d.glyphs.size()); ++g) {
            const auto gi = std::size_t(g);
            if (g > 0 && !out.empty() && out.back().run == r && out.back().index == d.stringIndices[gi]) {
                out.back().end = g + 1;
                out.back().width += d.advances[gi].width;
                out.back().whitespace = out.back().whitespace && d.whitespace[gi];
            } else {
                out.push_back({r, g, g + 1, pen, d.advances[gi].width, d.stringIndices[gi], d.whitespace[gi] != 0});
            }
            pen += d.advances[gi].width;
        }
    }
    return out;
}

} // namespace

double Line::offsetForStringIndex(long index, double* secondaryOffset) const {
    double x = 0;
    if (index >= range_.end()) {
        x = bounds_.width;
    } else if (index > range_.location) {
        auto clusters = clustersOf(runs_);
        // The search below takes the last cluster at or before the index and reads the following
        // cluster's index as its end, so clusters must be in string order.
        std::stable_sort(clusters.begin(), clusters.end(),
                         [](const Cluster& a, const Cluster& b) { return a.index < b.index; });
        const Cluster* found = nullptr;
        long next = range_.end();
        for (std::size_t i = 0; i < clusters.size(); ++i)
            if (clusters[i].index <= index) {
                found = &clusters[i];
                next = i + 1 < clusters.size() ? clusters[i + 1].index : range_.end();
            }
        if (found) {
            x = found->pen;
            // A ligature at index 4, 18 wide and followed by a cluster at 7, puts index 5 at pen +
            // 18 * 1/3 = pen + 6.
            if (index > found->index && next > found->index)
                x += found->width * double(std::min(index, next) - found->index) / double(next - found->index);
        }
    }
    if (secondaryOffset)
        *secondaryOffset = x;
    return x;
}

long Line::stringIndexForPosition(cg::Point position) const {
    if (position.x <= 0)
        return range_.location;
    if (position.x >= bounds_.width)
        return range_.end();
    auto clusters = clustersOf(runs_);
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const Cluster& c = clusters[i];
        if (position.x < c.pen + c.width) {
            // The nearer edge wins: for a cluster at pen 10 with width 8, x = 13 gives its own
            // index and x = 14 the next cluster's.
            if (position.x < c.pen + c.width / 2)
                return c.index;
            // At least one past this index, since clusters from the runs of a truncation token can
            // share a single index.
            return i + 1 < clusters.size() ? std::max(clusters[i + 1].index, c.index + 1) : range_.end();
        }
    }
    return range_.end();
}

double Line::penOffsetForFlush(double flushFactor, double flushWidth) const {
    const double factor = std::clamp(flushFactor, 0.0, 1.0);
    const double used = bounds_.width - trailing_;
    return used >= flushWidth ? 0 : (flushWidth - used) * factor;
}

std::shared_ptr<const Line> Line::createTruncatedLine(double width, LineTruncationType type,
                                                      const std::shared_ptr<const Line>& token) const {
    // Written this way round so that NaN is refused along with negative widths.
    if (!(width >= 0))
        return nullptr;
    // Tested before the token, so a line that fits needs none. shared_from_this needs a line
    // already held by a shared_ptr, as those from make are.
    if (bounds_.width - trailing_ <= width)
        return shared_from_this();
    if (!token)
        return nullptr;
    const double tokenWidth = token->width();
    if (tokenWidth > width)
        return nullptr;
    const double room = width - tokenWidth;
    const auto clusters = clustersOf(runs_);
    const std::size_t n = clusters.size();
    // Kept: clusters [0, head) and [tail, n).
    std::size_t head = 0, tail = n;
    double headWidth = 0, tailWidth = 0;
    // The tolerance keeps rounding in the summed widths from turning away a cluster that exactly
    // fills the room.
    auto fits = [&](double w) { return headWidth + tailWidth + w <= room + 1e-9; };
    switch (type) {
    case LineTruncationType::end:
        while (head < n && fits(clusters[head].width))
            headWidth += clusters[head++].width;
        break;
    case LineTruncationType::start:
        while (tail > 0 && fits(clusters[tail - 1].width))
            tailWidth += clusters[--tail].width;
        break;
    case LineTruncationType::middle:
        // Grow whichever side is shorter, so the cut stays in the middle.
        while (head < tail) {
            // A tie goes to the head: with clusters 10 wide and room for 50, three are kept at the
            // start and two at the end.
            const bool takeHead = headWidth <= tailWidth;
            const double w = takeHead ? clusters[head].width : clusters[tail - 1].width;
            if (!fits(w))
                break;
            if (takeHead)
                headWidth += clusters[head++].width;
            else
                tailWidth += clusters[--tail].width;
        }
        break;
    }
    while (head > 0 && clusters[head - 1].whitespace)
        --head;
    while (tail < n && clusters[tail].whitespace)
        ++tail;
    // Taken after the trimming above, so the dropped white space counts as part of the cut.
    const long cutIndex = head < n ? clusters[head].index : range_.end();
    const long cutEnd = tail < n ? clusters[tail].index : range_.end();

    std::vector<std::shared_ptr<const Run>> runs;
    double pen = 0;
    // Copies clusters [from, to) into new runs, one for each stretch from the same source run,
    // moving pen along as it goes.
    auto appendClusters = [&](std::size_t from, std::size_t to) {
        std::size_t i = from;
        while (i < to) {
            std::size_t j = i;
            while (j + 1 < to && clusters[j + 1].run == clusters[i].run && clusters[j + 1].begin == clusters[j].end)
                ++j;
            const auto& src = runs_[clusters[i].run]->data();
            Run::Data d;
            d.font = src.font;
            d.attributes = src.attributes;
            // Source positions count from the old line's origin. Shifting by the difference of the
            // pens closes the gap and keeps glyph offsets such as those of accents.
            const double dx = pen - clusters[i].pen;
            for (long g = clusters[i].begin; g < clusters[j].end; ++g) {
                const auto gi = std::size_t(g);
                d.glyphs.push_back(src.glyphs[gi]);
                d.positions.push_back({src.positions[gi].x + dx, src.positions[gi].y});
                d.advances.push_back(src.advances[gi]);
                d.stringIndices.push_back(src.stringIndices[gi]);
                d.whitespace.push_back(src.whitespace[gi]);
                pen += src.advances[gi].width;
            }
            const long first = *std::min_element(d.stringIndices.begin(), d.stringIndices.end());
            // The end comes from the next cluster of the full line, even one that was cut away, so
            // the last run of the head stops where the cut begins. The minimum of 1 avoids length
            // 0, which as an argument means "to the end".
            const long last = j + 1 < clusters.size() ? clusters[j + 1].index : range_.end();
            d.stringRange = {first, std::max(1L, last - first)};
            runs.push_back(Run::make(std::move(d)));
            i = j + 1;
        }
    };
    appendClusters(0, head);
    for (const auto& tr : token->glyphRuns()) {
        Run::Data d = tr->data();
        // The token's positions already run on across its own runs, so one shift by the kept
        // head's width places them all, and pen moves only after the loop.
        for (auto& p : d.positions)
            p.x += pen;
        for (auto& index : d.stringIndices)
            index = cutIndex;
        d.stringRange = {cutIndex, cutEnd - cutIndex};
        runs.push_back(Run::make(std::move(d)));
    }
    pen += tokenWidth;
    appendClusters(tail, n);
    // The new line keeps the full range, so the characters cut away still belong to it. The
    // constructor measures it afresh, token included.
    return std::make_shared<const Line>(std::move(runs), range_);
}

void Line::draw(cg::Context& context) const {
    for (const auto& run : runs_)
        run->draw(context);
}

} // namespace ct
