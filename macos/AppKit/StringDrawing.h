#pragma once
// Measuring and drawing attributed strings (NSAttributedString's size, boundingRect and draw),
// through a layout manager with no line-fragment padding, so a label and a string measured
// here agree. Main thread only.

#include "CoreGraphics/Rect.h"
#include "CoreText/AttributedString.h"

namespace ns {

namespace stringdrawingoption {
inline constexpr unsigned usesLineFragmentOrigin = 1, usesFontLeading = 2, usesDeviceMetrics = 8,
                          truncatesLastVisibleLine = 32;
}

// Gives the runs without a foreground colour this one (labels and titles draw in their
// control's resolved text colour).
void fillForegroundColor(ct::AttributedString& s, const std::shared_ptr<const cg::Color>& color);
// The same paragraph alignment on every run.
void setAlignment(ct::AttributedString& s, ct::TextAlignment alignment);

// The size of the text on unlimited lines (one per paragraph).
cg::Size size(const ct::AttributedString& s);
// With usesLineFragmentOrigin the text wraps at the width (0: unlimited) and the rectangle's
// origin is the first line's top-left (0, 0); without it, the text is one line and the
// rectangle sits on the baseline (its y is minus the part below it).
cg::Rect boundingRect(const ct::AttributedString& s, cg::Size size, unsigned options);
// Into the current graphics context: the point is the text's top-left in a flipped context
// and its bottom-left otherwise.
void draw(const ct::AttributedString& s, cg::Point at);
// Wrapped in the rectangle, clipped to it.
void draw(const ct::AttributedString& s, const cg::Rect& in);

} // namespace ns
