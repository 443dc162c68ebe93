#pragma once
// The median of a run's times with the spread between its 10th and 90th percentiles.

#include <algorithm>
#include <vector>

namespace corvane::bench {

struct Spread {
    double median = 0, low = 0, high = 0;
};

// All zero for no times.
inline Spread spread(std::vector<double> times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() / 10], times[times.size() * 9 / 10]};
}

inline double median(std::vector<double> times)
{
    return spread(std::move(times)).median;
}

} // namespace corvane::bench
