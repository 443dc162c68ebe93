// The page dots' tunables in one table: the keys they are read under, their built-in values and
// the bounds a stored number must keep to (travel and flick are stored in points and given in
// pitches of 14 points).

#include <gtest/gtest.h>

#include "PageDots/PageDotsTuning.h"
#include "support/TunableTable.h"

using namespace corvane;

TEST(PageDotsDefaults, EveryTunableHasItsKeyDefaultAndBounds)
{
    test::expectTunables({
        {"pageDotsGrip", [] { return PageDotsTuning::grip(); }, 1, 0.5, 3},
        {"pageDotsHold", [] { return PageDotsTuning::hold(); }, 0.15, 0.02, 2},
        {"pageDotsTravel", [] { return PageDotsTuning::travel(); }, 16, 0, 200, 14},
        {"pageDotsStep", [] { return PageDotsTuning::step(); }, 30, 10, 400},
        {"pageDotsFlick", [] { return PageDotsTuning::flick(); }, 800, 100, 100000, 14},
    });
}
