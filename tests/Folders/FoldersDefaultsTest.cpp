// The folders' tunables in one table: the keys they are read under, their built-in values and
// the bounds a stored number must keep to.

#include <gtest/gtest.h>

#include "Folders/FolderFaceLayer.h"
#include "support/TunableTable.h"

using namespace corvane;

TEST(FoldersDefaults, EveryTunableHasItsKeyDefaultAndBounds)
{
    test::expectTunables({
        {"folderFaceTurn", [] { return FolderFaceLayer::turnDuration(); }, 0.4, 0.01, 10},
    });
}
