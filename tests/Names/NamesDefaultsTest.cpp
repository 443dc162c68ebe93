// The names' tunables in one table (the keys they are read under, their built-in values and
// the bounds a stored number must keep to), and the units an atlas page is costed in.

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

// A page is costed in whole rows of 64 bytes and whole blocks of 16 KiB: here a one-shelf page
// 80 wide (320-byte rows, 80 KiB) beats a two-shelf one 48 wide (192-byte rows, 96 KiB).
TEST(NamesDefaults, PagesAreCostedInRowsOf64BytesAndBlocksOf16KiB)
{
    const auto packed = NameAtlas::pack({NameAtlas::ItemSize{20, 256}, NameAtlas::ItemSize{48, 200}}, 4);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->width, 80);
    EXPECT_EQ(packed->height, 256);
    EXPECT_EQ(packed->shelves.size(), 1u);
}
