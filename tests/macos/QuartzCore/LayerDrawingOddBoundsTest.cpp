// A layer asked to draw itself with bounds that hold no pixels (a NaN or empty side) draws
// nothing and keeps no contents, rather than sizing a bitmap from a bogus length.

#include "Dispatch/TestClock.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ca;

TEST(LayerDrawing, BoundsThatHoldNoPixelsDrawNothingAndDropTheContents)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        cg::Size size;
    };
    const Row rows[] = {
        {"notANumber", {nan, 10}},
        {"notANumberHigh", {10, nan}},
        {"empty", {0, 10}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dispatch::TestClock clock;
        auto layer = Layer::make();
        int draws = 0;
        layer->onDraw = [&](cg::Context&) { ++draws; };
        Transaction::begin();
        Transaction::setDisableActions(true);
        layer->setBounds({0, 0, 4, 2});
        layer->display();
        ASSERT_EQ(draws, 1);
        ASSERT_FALSE(layer->contents().isEmpty());
        // Set as given, without standardising, the way a bad layout would hand it over.
        cg::Rect odd;
        odd.size = row.size;
        layer->setBounds(odd);
        layer->display();
        Transaction::commit();
        EXPECT_EQ(draws, 1);
        EXPECT_TRUE(layer->contents().isEmpty());
    }
}
