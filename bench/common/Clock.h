#pragma once
// The benchmarks' clock: seconds on the steady clock.

#include <chrono>

namespace corvane::bench {

inline double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace corvane::bench
