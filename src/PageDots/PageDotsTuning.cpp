/*
 * Keeps each tunable number in a function-local static, built on the getter's first call from a
 * name, a default and two bounds, so later calls reuse it and the getters need no setup order.
 */
#include "PageDots/PageDotsTuning.h"

#include "Platform/Tuning.h"

namespace corvane::PageDotsTuning {

double grip()
{
    static const Tuning::Kept value("pageDotsGrip", 1, {0.5, 3});
    return value.get();
}

double hold()
{
    static const Tuning::Kept value("pageDotsHold", 0.15, {0.02, 2});
    return value.get();
}

double travel()
{
    static const Tuning::Kept value("pageDotsTravel", 16, {0, 200});
    return value.get() / 14;
}

double step()
{
    static const Tuning::Kept value("pageDotsStep", 30, {10, 400});
    return value.get();
}

double flick()
{
    static const Tuning::Kept value("pageDotsFlick", 800, {100, 100000});
    return value.get() / 14;
}

} // namespace corvane::PageDotsTuning
