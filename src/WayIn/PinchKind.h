#pragma once
// The two trackpad hand gestures the launcher reacts to: the hand pinched together, or spread.

#include <optional>
#include <string_view>

namespace corvane {

enum class PinchKind { pinch, spread };

constexpr std::string_view rawValue(PinchKind kind)
{
    return kind == PinchKind::pinch ? "pinch" : "spread";
}

constexpr std::optional<PinchKind> pinchKind(std::string_view raw)
{
    if (raw == "pinch")
        return PinchKind::pinch;
    if (raw == "spread")
        return PinchKind::spread;
    return std::nullopt;
}

} // namespace corvane
