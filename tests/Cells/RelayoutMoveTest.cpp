/*
 * Exercises the glass backdrop that a relayout draws and the animated moves of its views. The
 * first two tests build filter chains and backdrop layers from a GlassTone, then take filter types
 * or the layer class out of the process-wide registries to see what is left out. The fixture test
 * moves real views and compares their frames, animations and presentation layers. Each test holds
 * a Restore, because registries and display options outlive a single test.
 */
#include "CellsFixture.h"

#include "Cells/RelayoutMove.h"
#include "Cells/SelectionBand.h"

#include "AppKit/View.h"
#include "ObjC/Runtime.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/Filter.h"

namespace corvane::test {
namespace {

// The cast is unchecked, so each element must really be a ca::Filter. Order is kept, because the
// tests compare the whole chain.
std::vector<std::string> types(const std::vector<std::shared_ptr<objc::Object>>& filters)
{
    std::vector<std::string> out;
    for (const auto& f : filters)
        out.push_back(std::static_pointer_cast<ca::Filter>(f)->type());
    return out;
}

// Works from its destructor, so the globals are put back even when an ASSERT leaves the test
// early. Declare it before the first change.
struct Restore {
    ~Restore()
    {
        ca::Filter::resetTypes();
        objc::unhideAll();
        DisplayOptions::standIn(std::nullopt);
    }
};

TEST(RelayoutMove, GlassFiltersFlatAndNot)
{
    Restore restore;
    const auto& tone = GlassTone::folderLight();
    // Not flat: the blur closes the chain, so back() is the blur and index 1 the saturation.
    const auto plain = RelayoutMove::glassFilters(tone.curve, false, tone.curveAmount, tone.saturation, tone.brightness);
    EXPECT_EQ(types(plain),
              (std::vector<std::string>{"luminanceCurveMap", "colorSaturate", "colorBrightness", "gaussianBlur"}));
    EXPECT_EQ(std::static_pointer_cast<ca::Filter>(plain.back())->number("inputRadius"), 29.5);
    EXPECT_EQ(std::static_pointer_cast<ca::Filter>(plain[1])->number("inputAmount"), 1.8);
    EXPECT_EQ(types(RelayoutMove::glassFilters(tone.curve, true, 0.5, 1.8, 0.12)),
              (std::vector<std::string>{"averageColor", "luminanceCurveMap", "colorSaturate", "colorBrightness"}));
    // A curve map missing either input drops alone.
    for (const char* kept : {"inputValues", "inputAmount"}) {
        // Registers the type with one of its two inputs, so each pass lacks the other.
        ca::Filter::registerType("luminanceCurveMap", {kept});
        EXPECT_EQ(types(RelayoutMove::glassFilters(tone.curve, true, 0.5, 1.8, 0.12)),
                  (std::vector<std::string>{"averageColor", "colorSaturate", "colorBrightness"}))
            << kept;
    }
    // The loop's last registration is still in force, so here both the curve map and the blur drop
    // out and two filters remain.
    ca::Filter::unregisterType("gaussianBlur");
    EXPECT_EQ(types(RelayoutMove::glassFilters(tone.curve, false, 0.5, 1.8, 0.12)),
              (std::vector<std::string>{"colorSaturate", "colorBrightness"}));
}

TEST(RelayoutMove, GlassLayersAreNamedByGroupToneAndForm)
{
    Restore restore;
    const auto flat = RelayoutMove::glassLayer(GlassTone::folderDark(), true, "Selection");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->name(), "corvane.Selection.folderDark.flat");
    // Flat glass has a scale of 1/32, the other form 1/8.
    EXPECT_EQ(flat->value("scale").number(), 0.03125);
    EXPECT_EQ(flat->value("enabled"), ns::Any(false));
    EXPECT_EQ(types(flat->filters()).front(), "averageColor");
    const auto glass = RelayoutMove::glassLayer(GlassTone::folderLight(), false, "Selection");
    EXPECT_EQ(glass->name(), "corvane.Selection.folderLight");
    EXPECT_EQ(glass->value("scale").number(), 0.125);
    objc::unregisterClass(PrivateCA::backdropLayerClass);
    EXPECT_FALSE(RelayoutMove::glassLayer(GlassTone::folderLight(), false, "Selection"));
}

class ViewMoves : public appkittest::AppKitTest {
protected:
    std::shared_ptr<ns::View> layered(cg::Rect frame)
    {
        auto v = ns::View::make(frame);
        v->setWantsLayer(true);
        return v;
    }
};

TEST_F(ViewMoves, MovesAnimateFromWhereTheViewIsSeen)
{
    Restore restore;
    auto still = layered({10, 10, 20, 20});
    auto going = layered({0, 0, 20, 20});
    auto bare = ns::View::make(cg::Rect{0, 0, 20, 20});
    // One view for each outcome: still is already at its target, going has a layer and a new
    // place, bare has no layer. Only going is returned as animated, yet bare gets its new frame as
    // well.
    const auto moved = RelayoutMove::move({{still, {10, 10, 20, 20}}, {going, {100, 0, 20, 20}}, {bare, {50, 0, 20, 20}}}, true);
    EXPECT_EQ(moved, (std::vector<std::shared_ptr<ns::View>>{going}));
    EXPECT_EQ(going->frame(), (cg::Rect{100, 0, 20, 20}));
    EXPECT_EQ(bare->frame(), (cg::Rect{50, 0, 20, 20}));
    EXPECT_TRUE(going->layer()->animation(RelayoutMove::key));
    EXPECT_FALSE(still->layer()->animation(RelayoutMove::key));
    // The model layer is at the target already, while the presentation still shows the start of
    // the move.
    EXPECT_NE(going->layer()->presentation()->position(), going->layer()->position());

    // Under reduce motion the frame is set at once and the running move goes.
    DisplayOptions::standIn(DisplayOptions{.reduceMotion = true});
    EXPECT_TRUE(RelayoutMove::move({{going, {200, 0, 20, 20}}}, true).empty());
    EXPECT_FALSE(going->layer()->animation(RelayoutMove::key));
    EXPECT_EQ(going->frame(), (cg::Rect{200, 0, 20, 20}));
}

} // namespace
} // namespace corvane::test
