#pragma once
// Where a picture actually has ink: the box around every pixel row and column whose strongest
// alpha is above a faint threshold, with partly covered edge pixels counted by their share.
// The search bar fits its glyph with it.

#include "AppKit/Image.h"
#include "CoreGraphics/Rect.h"

#include <optional>

namespace corvane::GlyphInk {

// In points, in the image's own coordinates with the origin at the bottom left. Scales below 1
// count as 1. Absent for an empty image, one without ink, or when no bitmap can be had.
// A lone faint edge (one column or row above the threshold with less than half coverage) gives
// an empty span at that pixel's centre.
std::optional<cg::Rect> rect(const ns::Image& image, double scale);

} // namespace corvane::GlyphInk
