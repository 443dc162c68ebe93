#pragma once
// When a release is a click, and how far a pressed cell moves before it lifts.

#include "CoreGraphics/Point.h"

#include <cmath>
#include <optional>

namespace corvane::CellClick {

// "pagePointerSlop" (3, 0...50), read once.
double pagePointerSlop();

// Whether a press has moved far enough to lift: `slop` or more along either axis, so a slop of 0
// lifts at the first drag.
inline bool lifts(cg::Point pressed, cg::Point now, double slop)
{
    return std::abs(now.x - pressed.x) >= slop || std::abs(now.y - pressed.y) >= slop;
}

// The pressed slot when the release lands on it, the host allows it and control is up.
inline std::optional<long> isClick(std::optional<long> pressed, std::optional<long> released, bool allowed, bool control)
{
    if (pressed && released && *pressed == *released && allowed && !control)
        return pressed;
    return std::nullopt;
}

} // namespace corvane::CellClick
