#pragma once
// Breaks an attributed string into lines that fit a width (CTFramesetter and CTTypesetter):
// frames for a rectangle and the size a text needs under constraints (what AppKit's
// boundingRect and label fitting sizes use). Breaks fall after white space and hyphens and at
// hard line breaks; a word wider than the width breaks between characters.

#include "CoreGraphics/Size.h"
#include "CoreText/Frame.h"

#include <limits>
#include <memory>
#include <optional>

namespace ct {

class Framesetter final {
public:
    static std::shared_ptr<const Framesetter> make(AttributedString string);

    const AttributedString& attributedString() const { return string_; }

    // CTTypesetterSuggestLineBreak: how many UTF-16 units from `start` go on a line of the
    // width (at least one character; the hard break and white space at the end included).
    long suggestLineBreak(long start, double width) const;
    // The same, handing back in `line` the line of exactly those characters when measuring
    // made it (a whole paragraph that fits), so it need not be shaped again; else null.
    long suggestLineBreak(long start, double width, std::shared_ptr<const Line>* line) const;
    // CTFramesetterCreateFrame for a rectangular path; range length 0 = to the end.
    std::shared_ptr<const Frame> createFrame(Range range, const cg::Rect& rect) const;
    // CTFramesetterSuggestFrameSizeWithConstraints: the width of the widest line (trailing
    // white space left out) and the height of the lines that fit (ascent + descent + leading
    // each, plus line spacing). A constraint of 0 or infinity means unlimited.
    cg::Size suggestFrameSize(Range range, cg::Size constraints, Range* fitRange = nullptr) const;

    explicit Framesetter(AttributedString string) : string_(std::move(string)) {}

private:
    struct Laid {
        std::vector<std::shared_ptr<const Line>> lines;
        std::vector<cg::Point> origins;  // from the top-left, y down to each baseline
        Range visible;
        double width = 0;
        double height = 0;
    };
    Laid layOut(Range range, double width, double height) const;
    std::optional<long> breakIn(const Line& line, long start, long end, bool whole, double width) const;

    AttributedString string_;
};

} // namespace ct
