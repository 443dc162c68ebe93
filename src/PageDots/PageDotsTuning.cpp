#include "PageDots/PageDotsTuning.h"

#include "Platform/Tuning.h"

namespace corvane::PageDotsTuning {

double grip()
{
    static const double value = Tuning::value("pageDotsGrip", 1, {0.5, 3});
    return value;
}

double hold()
{
    static const double value = Tuning::value("pageDotsHold", 0.15, {0.02, 2});
    return value;
}

double travel()
{
    static const double value = Tuning::value("pageDotsTravel", 16, {0, 200}) / 14;
    return value;
}

double step()
{
    static const double value = Tuning::value("pageDotsStep", 30, {10, 400});
    return value;
}

double flick()
{
    static const double value = Tuning::value("pageDotsFlick", 800, {100, 100000}) / 14;
    return value;
}

} // namespace corvane::PageDotsTuning
