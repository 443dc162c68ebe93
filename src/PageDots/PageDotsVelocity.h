#pragma once
// Recent pointer samples of a press, for the release speed: samples older than 0.1 s fall
// away, and a pause of more than 0.05 s reads as standing still.

#include <vector>

namespace corvane {

struct PageDotsVelocity {
    struct Sample {
        double time = 0;  // media time, seconds
        double x = 0;     // points
    };
    std::vector<Sample> samples;  // oldest first

    void add(double time, double x);
    // Points per second at `now`.
    double value(double now) const;
};

} // namespace corvane
