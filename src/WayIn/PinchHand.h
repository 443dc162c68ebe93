#pragma once
// A few scripted hand gestures as frames of touches, for driving the real pinch path without a
// hand on the trackpad. Positions are normalized to a surface, y growing upwards.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "WayIn/PinchRecognizer.h"

namespace corvane {

struct PinchTouch {
    std::int32_t id = 0;
    float x = 0;  // 0 ... 1 across the surface
    float y = 0;
    std::int32_t state = 4;  // touching
    friend bool operator==(const PinchTouch&, const PinchTouch&) = default;
};

namespace PinchHand {

inline constexpr std::string_view names[] = {"pinch", "spread", "swipe", "rest", "zoom", "point"};

// The named script on this surface, ending with one frame without touches; none for a name
// not in `names`.
std::optional<std::vector<std::vector<PinchTouch>>> script(std::string_view name,
                                                           const PinchRecognizer::Surface& surface);

} // namespace PinchHand
} // namespace corvane
