// The names' tunables in one table: the keys they are read under, their built-in values and
// the bounds a stored number must keep to.

#include <gtest/gtest.h>

#include "Names/NameAtlas.h"
#include "Names/NameFade.h"
#include "support/TunableTable.h"

using namespace corvane;

TEST(NamesDefaults, EveryTunableHasItsKeyDefaultAndBounds)
{
    test::expectTunables({
        {"nameHideBlurRadius", [] { return NameFade::hideBlurRadius(); }, 7, 0, 40},
        {"nameHideScale", [] { return NameFade::hideScale(); }, 0.9, 0.5, 1},
        {"nameShadowBlur", [] { return NameAtlas::shadowBlur(); }, 3.75, 0, 20},
    });
}
