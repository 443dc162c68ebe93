#pragma once
// The typographic measure of a line or run (CTLineGetTypographicBounds): its advance width and
// the largest ascent, descent and leading of its fonts, all in points.

namespace ct {

struct TypographicBounds {
    double width = 0;
    double ascent = 0;
    double descent = 0;
    double leading = 0;
    friend bool operator==(const TypographicBounds&, const TypographicBounds&) = default;
};

} // namespace ct
