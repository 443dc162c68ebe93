/*
 * Keeps a text in UTF-8 and UTF-16 together with ordered attribute runs measured in UTF-16 units.
 * The range setters pass a small change to modify, which splits runs at the range's edges, applies
 * the change and lets merge rejoin equal neighbours. Appending shifts the incoming runs and merges
 * too, while substring cuts and rebases them. An empty string has no runs, so its attributes live
 * in empty_. Code that changes the text must update both encodings and the runs together.
 */
#include "CoreText/AttributedString.h"

#include "Foundation/Strings.h"

#include <algorithm>

namespace ct {

// The fallback is created once and shared by later calls.
std::shared_ptr<const Font> Attributes::resolvedFont() const {
    if (font)
        return font;
    static const std::shared_ptr<const Font> fallback = Font::systemFont(12);
    return fallback;
}

namespace {
// Compares contents when the pointers differ, so separately created but equal fonts do not keep
// runs apart in merge.
bool sameFont(const std::shared_ptr<const Font>& a, const std::shared_ptr<const Font>& b) {
    return a == b || (a && b && *a == *b);
}
bool sameColor(const std::shared_ptr<const cg::Color>& a, const std::shared_ptr<const cg::Color>& b) {
    return a == b || (a && b && *a == *b);
}
} // namespace

bool operator==(const Attributes& a, const Attributes& b) {
    return sameFont(a.font, b.font) && sameColor(a.foregroundColor, b.foregroundColor) &&
           a.foregroundColorFromContext == b.foregroundColorFromContext && a.kern == b.kern &&
           a.tracking == b.tracking && a.baselineOffset == b.baselineOffset && a.underlineStyle == b.underlineStyle &&
           a.paragraphStyle == b.paragraphStyle;
}

AttributedString::AttributedString(std::string utf8, Attributes attributes)
    : utf8_(std::move(utf8)), utf16_(ns::utf8ToUTF16(utf8_)) {
    // Broken UTF-8 was replaced on the way to UTF-16; keep both views of the same text.
    utf8_ = ns::utf16ToUTF8(utf16_);
    // A zero-length run is never stored here; the attributes of an empty text go to empty_
    // instead.
    if (!utf16_.empty())
        runs_.push_back({{0, long(utf16_.size())}, std::move(attributes)});
    else
        empty_ = std::move(attributes);
}

const Attributes& AttributedString::attributes(long index, Range* effectiveRange) const {
    // An index at or past the end resolves to the last run.
    for (const auto& run : runs_)
        if (run.range.contains(index) || (index >= run.range.end() && &run == &runs_.back())) {
            if (effectiveRange)
                *effectiveRange = run.range;
            return run.attributes;
        }
    if (effectiveRange)
        *effectiveRange = {0, 0};
    // Reached for an empty string, or for a negative index, which gets the first run's attributes
    // with an empty effective range.
    return runs_.empty() ? empty_ : runs_.front().attributes;
}

template <class F>
void AttributedString::modify(Range range, F change) {
    const long start = std::clamp(range.location, 0L, length());
    const long end = std::clamp(range.end(), start, length());
    // An empty range, or one wholly outside the text, changes nothing.
    if (start == end)
        return;
    std::vector<AttributeRun> out;
    for (const auto& run : runs_) {
        const long a = run.range.location, b = run.range.end();
        if (b <= start || a >= end) {
            out.push_back(run);
            continue;
        }
        // A run is cut into up to three pieces, pushed in text order: changing {3, 4} inside run
        // {0, 10} gives {0, 3}, {3, 4} and {7, 3}.
        if (a < start)
            out.push_back({{a, start - a}, run.attributes});
        AttributeRun mid{{std::max(a, start), std::min(b, end) - std::max(a, start)}, run.attributes};
        change(mid.attributes);
        out.push_back(std::move(mid));
        if (b > end)
            out.push_back({{end, b - end}, run.attributes});
    }
    // Replaced only after the loop, so a change may read attributes that still belong to the old
    // runs.
    runs_ = std::move(out);
    merge();
}

void AttributedString::merge() {
    std::vector<AttributeRun> out;
    for (auto& run : runs_) {
        // Adding lengths is enough because runs are adjacent and in order: equal {0, 3} and {3, 4}
        // become {0, 7}.
        if (!out.empty() && out.back().attributes == run.attributes)
            out.back().range.length += run.range.length;
        else
            out.push_back(std::move(run));
    }
    runs_ = std::move(out);
}

void AttributedString::setAttributes(Range range, const Attributes& attributes) {
    modify(range, [&](Attributes& a) { a = attributes; });
}
void AttributedString::setFont(Range range, std::shared_ptr<const Font> font) {
    // Copied, not moved, because the change runs once for each run touched.
    modify(range, [&](Attributes& a) { a.font = font; });
}
void AttributedString::setForegroundColor(Range range, std::shared_ptr<const cg::Color> color) {
    modify(range, [&](Attributes& a) { a.foregroundColor = color; });
}
void AttributedString::setKern(Range range, double kern) {
    modify(range, [&](Attributes& a) { a.kern = kern; });
}
void AttributedString::setParagraphStyle(Range range, const ParagraphStyle& style) {
    modify(range, [&](Attributes& a) { a.paragraphStyle = style; });
}

void AttributedString::append(const AttributedString& other) {
    // Taken before the text grows, since it is where the appended runs begin.
    const long offset = length();
    utf16_ += other.utf16_;
    utf8_ += other.utf8_;
    for (auto run : other.runs_) {
        run.range.location += offset;
        runs_.push_back(std::move(run));
    }
    merge();
}

AttributedString AttributedString::substring(Range range) const {
    const long start = std::clamp(range.location, 0L, length());
    const long end = std::clamp(range.end(), start, length());
    AttributedString out;
    out.utf16_ = utf16_.substr(std::size_t(start), std::size_t(end - start));
    // Re-encoded from the slice because UTF-16 indices do not correspond to UTF-8 byte positions.
    out.utf8_ = ns::utf16ToUTF8(out.utf16_);
    for (const auto& run : runs_) {
        // Intersects, then rebases to zero: range {2, 5} over runs {0, 4} and {4, 6} yields {0, 2}
        // and {2, 3}.
        const long a = std::max(run.range.location, start), b = std::min(run.range.end(), end);
        if (a < b)
            out.runs_.push_back({{a - start, b - a}, run.attributes});
    }
    // An empty slice still remembers the attributes at its position.
    if (out.runs_.empty())
        out.empty_ = attributes(start);
    return out;
}

} // namespace ct
