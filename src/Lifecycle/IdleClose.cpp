#include "Lifecycle/IdleClose.h"

namespace corvane::IdleClose {

Verdict verdict(double first, double second, double limit)
{
    double m = second < first ? second : first;
    // Comparisons with NaN are false, so a NaN shortest time falls to 0 and a NaN limit closes.
    if (!(m >= 0))
        m = 0;
    if (limit > m)
        return Verdict::lookAgain(limit - m);
    return Verdict::close();
}

std::optional<double> capped(std::optional<double> limit, bool when)
{
    if (!when)
        return limit;
    if (!limit || *limit > cap)
        return cap;
    return limit;
}

} // namespace corvane::IdleClose
