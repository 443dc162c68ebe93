// The cells' tunables in one table: the keys they are read under, their built-in values and
// the bounds a stored number must keep to.

#include <gtest/gtest.h>

#include "Cells/CellClick.h"
#include "Cells/CellHit.h"
#include "Cells/CellReflow.h"
#include "Cells/DropGlow.h"
#include "Cells/LaunchpadCell.h"
#include "Cells/SelectionBand.h"
#include "support/TunableTable.h"

using namespace corvane;

TEST(CellsDefaults, EveryTunableHasItsKeyDefaultAndBounds)
{
    test::expectTunables({
        {"tileHitSlop", [] { return CellHit::tileHitSlop(); }, 0, 0, 24},
        {"pagePointerSlop", [] { return CellClick::pagePointerSlop(); }, 3, 0, 50},
        {"reflowStiffness", [] { return CellReflow::stiffness(); }, 168.21126723892476, 1, 5000},
        {"reflowDamping", [] { return CellReflow::damping(); }, 22.048368699758548, 0.1, 500},
        {"reflowDuration", [] { return CellReflow::duration(); }, 0.67, 0.05, 5},
        {"dropGlowDuration", [] { return DropGlow::duration(); }, 0.225, 0, 2},
        {"dropGlowScale", [] { return DropGlow::scale(); }, 1.2, 1, 2},
        {"pressedBrightness", [] { return LaunchpadCell::pressedBrightness(); }, 0.4, 0, 1},
        {"selectionBandBase", [] { return SelectionBand::base(); }, 1.15, 0.25, 2},
        {"selectionBandGain", [] { return SelectionBand::gain(); }, 0.9, -2, 2},
    });
}
