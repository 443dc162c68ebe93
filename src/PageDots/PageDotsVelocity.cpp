/*
 * Estimates pointer speed from the newest sample and the oldest one within 0.05 s of it.
 */
#include "PageDots/PageDotsVelocity.h"

#include <algorithm>

namespace corvane {

void PageDotsVelocity::add(double time, double x)
{
    samples.push_back({time, x});
    std::erase_if(samples, [time](const Sample& s) { return time - s.time > 0.1; });
}

double PageDotsVelocity::value(double now) const
{
    if (samples.empty())
        return 0;
    const Sample last = samples.back();
    if (now - last.time > 0.05)
        return 0;
    // The newest sample itself matches, so a result is found.
    const auto first = std::find_if(samples.begin(), samples.end(),
                                    [&](const Sample& s) { return last.time - s.time <= 0.05; });
    // A lone sample spans no time and would divide by zero.
    if (first->time < last.time)
        return (last.x - first->x) / (last.time - first->time);
    return 0;
}

} // namespace corvane
