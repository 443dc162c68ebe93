#include "CellsFixture.h"

#include "Cells/CellSelection.h"
#include "Cells/SelectionBand.h"

#include "Dispatch/Dispatch.h"
#include "Platform/DisplayOptions.h"

namespace corvane::test {
namespace {

TEST(SelectionBand, LooksFollowTheDisplayOptions)
{
    const auto accent = cg::Color::make(cg::ColorSpace::sRGB(), {0.1, 0.2, 0.3, 1});
    const auto selected = cg::Color::make(cg::ColorSpace::sRGB(), {0.4, 0.5, 0.6, 1});
    using SelectionBand::Solid;
    using SelectionBand::StandOff;
    // This row and the next differ only in the second flag, which puts the selected colour in
    // place of the accent.
    EXPECT_EQ(SelectionBand::look(accent, selected, nullptr, true, true, true), SelectionBand::Look(Solid{selected}));
    EXPECT_EQ(SelectionBand::look(accent, selected, nullptr, true, false, true), SelectionBand::Look(Solid{accent}));
    EXPECT_EQ(SelectionBand::look(accent, selected, nullptr, false, false, false), SelectionBand::Look(Solid{accent}));
    EXPECT_EQ(SelectionBand::look(accent, selected, cg::ColorSpace::sRGB(), false, false, true),
              SelectionBand::Look(StandOff{{0.1, 0.2, 0.3}, 1.15, 0.9}));
    // Over black the accent shows at the base; over white at base - gain.
    const auto m = SelectionBand::matrix({1, 0.5, 0}, 1.15, 0.9);
    EXPECT_FLOAT_EQ(m.m15, 1.15f);
    EXPECT_FLOAT_EQ(m.m25 + m.m21 + m.m22 + m.m23, 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(m.m45, 1);
    EXPECT_FLOAT_EQ(m.m44, 0);
}

class GridSelectionLook : public CellsTest {
protected:
    void SetUp() override
    {
        CellsTest::SetUp();
        update(apps(4), layout(7, 5));
        // Set by hand, so that the band can be placed without waiting for a measured name.
        cell()->textWidth = 30;
    }
    void TearDown() override
    {
        DisplayOptions::standIn(std::nullopt);
        CellsTest::TearDown();
    }
    // Looks the cell up again by the key of the second app, the one select(1) marks.
    std::shared_ptr<LaunchpadCell> cell() const { return view->cells().at(apps(4)[1]->key()); }
};

TEST_F(GridSelectionLook, ReduceTransparencyRebuildsPlateAndBandAndContrastIsSolid)
{
    view->select(1);
    ASSERT_TRUE(cell()->plate && cell()->band);
    EXPECT_EQ(cell()->plate->name(), "corvane.Selection.folderLight");
    EXPECT_EQ(cell()->plate->value("enabled"), ns::Any(true));
    ASSERT_TRUE(std::holds_alternative<SelectionBand::StandOff>(*cell()->bandLook));
    // Held to compare identity: an equal but new filter would fail the check.
    const auto filter = cell()->band->filters().at(0);
    // Placing again with the same look leaves the band's filter alone.
    view->refreshSelection();
    EXPECT_EQ(cell()->band->filters().at(0), filter);

    DisplayOptions::standIn(DisplayOptions{.reduceTransparency = true});
    view->refreshSelection();
    EXPECT_EQ(cell()->plate->name(), "corvane.Selection.folderLight.flat");
    ASSERT_TRUE(std::holds_alternative<SelectionBand::Solid>(*cell()->bandLook));
    EXPECT_TRUE(cell()->band->filters().empty());
    // A rebuilt plate must go back below the band, or it would cover it.
    EXPECT_EQ(cell()->root->sublayers().at(0), cell()->plate);
    EXPECT_EQ(cell()->root->sublayers().at(1), cell()->band);

    DisplayOptions::standIn(DisplayOptions{.reduceTransparency = true, .increaseContrast = true});
    view->refreshSelection();
    const auto& solid = std::get<SelectionBand::Solid>(*cell()->bandLook);
    EXPECT_EQ(*solid.color, *cell()->band->backgroundColor());
    EXPECT_NE(solid.color->components(), (std::vector<double>{0, 0.48, 1, 1})); // the selected colour, not the accent
}

TEST_F(CellsTest, TheBandWaitsForTheMeasuredName)
{
    // Names now land later through the main loop, which leaves a moment with a selection but no
    // text width.
    view->drawsShownNamesNow = false;
    std::vector<long> landed;
    view->onNamesLanded = [&](long p) { landed.push_back(p); };
    update(apps(4), layout(7, 5));
    const auto cell = view->cells().at(apps(4)[1]->key());
    view->select(1);
    EXPECT_TRUE(cell->plate);
    EXPECT_FALSE(cell->band);
    dispatch::mainLoop().runUntil([&] { return !landed.empty(); }, 30);
    ASSERT_TRUE(cell->textWidth);
    ASSERT_TRUE(cell->band);
    const auto grid = layout(7, 5);
    // The expected width comes from the measured name through the same nameBox(), for the cell at
    // index 1.
    EXPECT_EQ(cell->band->frame().width(), CellSelection::nameBox(grid.cellFrame(0, 1), cell->textWidth, grid, 2)->width());
}

} // namespace
} // namespace corvane::test
