#pragma once
// Text measuring as AppKit's string drawing asks for it (NSAttributedString.size and
// boundingRect(with:options:)), on top of the framesetter, so every caller measures the same way.

#include "CoreGraphics/Rect.h"
#include "CoreText/AttributedString.h"

namespace ct {

// NSAttributedString.size(): lines broken only at hard breaks; the widest line (trailing white
// space left out) by the sum of the line heights.
cg::Size size(const AttributedString& string);

// boundingRect(with:options:). With usesLineFragmentOrigin the text wraps to size.width (0:
// unlimited) and the rectangle starts at (0, 0) with the lines' height; without it the string
// is one line and the rectangle starts at the baseline: y = -descent, height ascent + descent.
// usesFontLeading adds each line's leading.
cg::Rect boundingRect(const AttributedString& string, cg::Size size, bool usesLineFragmentOrigin,
                      bool usesFontLeading);

} // namespace ct
