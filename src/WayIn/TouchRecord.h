#pragma once
// Reading the multitouch framework's raw 96-byte touch records. Only five fields are used; the
// rest (velocities, angles, pressure) is ignored. Records may be unaligned, so fields are
// copied out rather than cast.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvane::TouchRecord {

inline constexpr std::size_t size = 96;
inline constexpr std::int32_t maxRecords = 32;

struct Fields {
    std::int32_t identifier;
    std::int32_t state;
    float x;  // normalized, 0 at the left edge
    float y;  // normalized, 0 at the bottom edge
    float size;
};

inline Fields at(const void* records, std::int32_t index)
{
    const auto* base = static_cast<const unsigned char*>(records) + std::size_t(index) * size;
    Fields f;
    std::memcpy(&f.identifier, base + 16, 4);
    std::memcpy(&f.state, base + 20, 4);
    std::memcpy(&f.x, base + 32, 4);
    std::memcpy(&f.y, base + 36, 4);
    std::memcpy(&f.size, base + 48, 4);
    return f;
}

// 3 and 4 touch; 5 and 6 lift; 0 and 7 are no contact; above 7 (as unsigned) is invalid.
inline bool touching(std::int32_t state) { return state == 3 || state == 4; }
inline bool lifting(std::int32_t state) { return state == 5 || state == 6; }
inline bool invalid(std::int32_t state) { return std::uint32_t(state) > 7; }
inline bool noContact(std::int32_t state) { return state == 0 || state == 7; }

// Positions a real finger can have: a little beyond the edges, never NaN or infinite.
inline bool plausible(float normalized)
{
    return normalized >= -0.25f && normalized <= 1.25f;  // false for NaN
}

} // namespace corvane::TouchRecord
