#pragma once
// When a release is a click, and how far a pressed cell moves before it lifts.

#include <optional>

namespace corvane::CellClick {

// "pagePointerSlop" (3, 0...50), read once.
double pagePointerSlop();

// The pressed slot when the release lands on it, the host allows it and control is up.
inline std::optional<long> isClick(std::optional<long> pressed, std::optional<long> released, bool allowed, bool control)
{
    if (pressed && released && *pressed == *released && allowed && !control)
        return pressed;
    return std::nullopt;
}

} // namespace corvane::CellClick
