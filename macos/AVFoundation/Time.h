#pragma once
// A media time as a rational number of seconds (CMTime): value / timescale.

#include <cmath>
#include <cstdint>

namespace cm {

struct Time {
    std::int64_t value = 0;
    std::int32_t timescale = 0;  // 0: invalid

    static constexpr Time make(std::int64_t value, std::int32_t timescale) { return {value, timescale}; }
    static Time makeWithSeconds(double seconds, std::int32_t preferredTimescale) {
        return {std::int64_t(std::llround(seconds * preferredTimescale)), preferredTimescale};
    }
    static constexpr Time zero() { return {0, 1}; }
    constexpr bool isValid() const { return timescale > 0; }
    constexpr double seconds() const { return isValid() ? double(value) / timescale : 0.0; }
    friend constexpr bool operator==(const Time&, const Time&) = default;
};

} // namespace cm
