// Cutting name sprites into letter slices and rolling one name into another.

#include "Dispatch/Dispatch.h"
#include "Names/NameFade.h"
#include "Names/NameRoll.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// A 60 x 16 point sprite at scale 2 showing the second quarter of its page across.
std::shared_ptr<ca::Layer> sprite(double width = 60, double scale = 2)
{
    auto layer = ca::Layer::make();
    layer->setContentsScale(scale);
    layer->setContents(ns::Any(std::string("page")));
    layer->setFrame({10.5, 80, width, 16});
    // In unit coordinates of the page. The sprite's 60 points cover 0.25 of the page's width, so a
    // cut 10 points in falls at 0.25 + 0.25 * 10 / 60, about 0.2917.
    layer->setContentsRect({0.25, 0.5, 0.25, 0.125});
    return layer;
}

class NameRollTest : public ::testing::Test {
protected:
    // Runs what is still queued, so that no delayed block is left over for the next test.
    void TearDown() override { dispatch::mainLoop().runUntilIdle(); }
    dispatch::TestClock clock;
};

TEST_F(NameRollTest, SlicesCutAtTheStartsInsideTheSprite)
{
    struct Case {
        const char* title;
        double width, scale;
        std::vector<int> starts;
        std::vector<double> widths; // points
    };
    // Starts are pixels and widths are points: at scale 2, starts 20 and 50 cut at 10 and 25
    // points and give 10, 15 and 35. Starts are sorted and repeats dropped, as are those at or
    // outside the edges, here 0, 120, 200 and -4. At scale 0.5 a start of 10 means 10 points. A
    // width of 0.2 points is 0.4 pixels, too little for even one slice.
    for (const Case& c : std::vector<Case>{
             {"no starts", 60, 2, {}, {60}},
             {"inner starts", 60, 2, {20, 50}, {10, 15, 35}},
             {"unordered and repeated", 60, 2, {50, 20, 20}, {10, 15, 35}},
             {"edges and beyond dropped", 60, 2, {0, 20, 120, 200, -4}, {10, 50}},
             {"scale below one counts as one", 30, 0.5, {10}, {10, 20}},
             {"under one pixel", 0.2, 2, {}, {}},
         }) {
        SCOPED_TRACE(c.title);
        const auto layer = sprite(c.width, c.scale);
        const auto slices = NameRoll::letterSlices(*layer, c.starts);
        ASSERT_EQ(slices.size(), c.widths.size());
        // Both run along with the slices, x in the frame and u in the page, so a gap or an overlap
        // shows at the slice where it begins.
        double x = layer->frame().minX(), u = layer->contentsRect().minX();
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const cg::Rect f = slices[i]->frame(), r = slices[i]->contentsRect();
            // Each slice starts where the last ended, in the frame and in the page.
            EXPECT_DOUBLE_EQ(f.minX(), x);
            EXPECT_DOUBLE_EQ(f.width(), c.widths[i]);
            EXPECT_DOUBLE_EQ(f.minY(), 80);
            EXPECT_DOUBLE_EQ(f.height(), 16);
            EXPECT_NEAR(r.minX(), u, 1e-12);
            EXPECT_NEAR(r.width(), 0.25 * c.widths[i] / c.width, 1e-12);
            EXPECT_DOUBLE_EQ(r.minY(), 0.5);
            EXPECT_DOUBLE_EQ(r.height(), 0.125);
            EXPECT_EQ(slices[i]->contents(), layer->contents());
            // The slice keeps the sprite's own scale, even the 0.5 that was counted as 1 for
            // cutting.
            EXPECT_EQ(slices[i]->contentsScale(), c.scale);
            x = f.maxX();
            u = r.maxX();
        }
        // The last slice must end at the sprite's right edge in both frame and page, or part of
        // the name would vanish when the slices take its place. With no slices, x and u never
        // moved, so there is nothing to compare.
        if (!slices.empty()) {
            EXPECT_DOUBLE_EQ(x, layer->frame().maxX());
            EXPECT_NEAR(u, layer->contentsRect().maxX(), 1e-12);
        }
    }
}

TEST_F(NameRollTest, ASliceKeepsTheTintButNotTheHideBlurAndTheRollBlursItAfresh)
{
    auto layer = sprite();
    auto tint = ca::Filter::make("colorMatrix");
    layer->setFilters({tint});
    // Gives the sprite the blur of a hidden name. A slice that copied it would start out blurred
    // for a reason that has nothing to do with the roll.
    NameFade::setBlur(*layer, 7);
    ASSERT_EQ(layer->filters().size(), 2u);

    const auto slices = NameRoll::letterSlices(*layer, {20});
    ASSERT_EQ(slices.size(), 2u);
    ASSERT_EQ(slices[0]->filters().size(), 1u);
    EXPECT_EQ(slices[0]->filters()[0], tint);

    const auto roll = NameRoll::rollLayer(*layer, {20}, *sprite(), {30});
    // One cut in each name gives two slices apiece, the leaving ones first.
    ASSERT_EQ(roll->sublayers().size(), 4u);
    const auto& leaving = roll->sublayers()[0];
    const auto fresh = NameFade::blurFilter(*leaving);
    ASSERT_TRUE(fresh);
    // The blur must be a filter object of its own: with a shared one, changing the slice's radius
    // would change the sprite's as well.
    EXPECT_NE(fresh, NameFade::blurFilter(*layer));
    EXPECT_EQ(leaving->filters().front(), tint);
    EXPECT_EQ(NameFade::blurFilter(*layer)->value("inputRadius").number(), 7) << "the sprite's own blur is untouched";
}

TEST_F(NameRollTest, TheRollLayerHoldsTheLeavingLettersUnderTheArrivingOnesAllRolling)
{
    const auto leaving = sprite(), arriving = sprite(40);
    // Two starts cut the leaving name into three slices. The arriving one is 40 points, or 80
    // pixels, wide, so its start at 30 makes two, five in all. Later sublayers draw on top, which
    // puts the arriving letters above.
    const auto roll = NameRoll::rollLayer(*leaving, {20, 40}, *arriving, {30});
    EXPECT_EQ(roll->anchorPoint(), (cg::Point{0, 0}));
    ASSERT_EQ(roll->sublayers().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& slice = roll->sublayers()[i];
        // The end value sits on the layer itself, so a letter does not jump back when its motion
        // is removed: 0 for the three leaving, 1 for the two arriving.
        EXPECT_EQ(slice->opacity(), i < 3 ? 0 : 1) << "each letter holds the value it ends at";
        for (const auto& key : NameRoll::keys())
            EXPECT_TRUE(slice->animation(key)) << key;
    }
    EXPECT_EQ(NameRoll::keys(),
              (std::vector<std::string>{"nameRoll.opacity", "nameRoll.scale", "nameRoll.rise", "nameRoll.blur"}));
    // The letters start one after another.
    EXPECT_LT(roll->sublayers()[0]->animation("nameRoll.opacity")->beginTime(),
              roll->sublayers()[2]->animation("nameRoll.opacity")->beginTime());
    // A fade of a slice stops its roll.
    NameFade::removeMotions(*roll->sublayers()[0]);
    // Nothing is left, because the roll's keys are among those a fade removes and the slice
    // carries no others.
    EXPECT_TRUE(roll->sublayers()[0]->animationKeys().empty());
}

TEST_F(NameRollTest, AResetWaitsOnlyForItsOwnTurn)
{
    auto name = sprite();
    NameFade::fade({name}, true, std::nullopt);
    const long turn = NameFade::bumpTurn(*name);

    // The turn does not match, so the hidden name must stay as it is.
    NameRoll::resetIfTurn(name, turn + 1);
    EXPECT_EQ(name->opacity(), 0) << "another turn";

    // Tells a block that ran and declined to reset from one that never ran; opacity alone would be
    // 0 in both cases.
    bool ran = false;
    NameRoll::after(0.3, [&] { ran = true; NameRoll::resetIfTurn(name, turn); });
    // Takes a new turn, so the number captured by the waiting block is out of date before the
    // block runs.
    NameFade::fade({name}, true, std::nullopt); // a newer fade meanwhile
    clock.advance(0.29);
    EXPECT_FALSE(ran);
    // Brings the total to 0.31 seconds, just past the delay of 0.3; at 0.29 the block still had to
    // wait.
    clock.advance(0.02);
    EXPECT_TRUE(ran);
    EXPECT_EQ(name->opacity(), 0);
    EXPECT_TRUE(NameFade::blurFilter(*name));

    // A fresh bump returns the current turn, so this reset goes through and clears both the
    // opacity and the blur left by the hide.
    const long now = NameFade::bumpTurn(*name);
    NameRoll::resetIfTurn(name, now);
    EXPECT_EQ(name->opacity(), 1);
    EXPECT_FALSE(NameFade::blurFilter(*name));

    // The only owner is a temporary, so the layer is gone by the end of this statement and the
    // weak pointer has already expired.
    std::weak_ptr<ca::Layer> gone = ca::Layer::make();
    NameRoll::resetIfTurn(gone, 1); // a released layer: nothing
}

} // namespace
} // namespace corvane
