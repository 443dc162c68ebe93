#pragma once
// Insets from each edge of a rectangle (NSEdgeInsets), in points.

#include "CoreGraphics/Point.h"

namespace ns {

struct EdgeInsets {
    cg::Float top = 0, left = 0, bottom = 0, right = 0;
    friend constexpr bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

} // namespace ns
