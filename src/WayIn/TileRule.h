#pragma once
// A one-second window that starts at a moment: whether "now" still lies inside it.

#include <optional>

namespace corvane::TileRule {

inline constexpr double window = 1.0;  // seconds

// True when a start is given and 0 <= now - start < window.
inline bool isWithinWindow(std::optional<double> start, double now) {
    if (!start) return false;
    const double elapsed = now - *start;
    return elapsed >= 0 && elapsed < window;
}

} // namespace corvane::TileRule
