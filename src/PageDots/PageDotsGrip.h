#pragma once
// The band in which the page dots take the pointer: around the slots, rounded to device pixels.

#include "CoreGraphics/Rect.h"

#include <optional>

namespace corvane::PageDotsGrip {

// Absent for fewer than two slots. With 4 slots, pitch 20 and grip 1: 91 x 30 points.
std::optional<cg::Rect> rect(long slots, double pitch, double grip, cg::Point center, double scale);
double height(double grip, double scale);

} // namespace corvane::PageDotsGrip
