// A view whose frame holds no pixels (a NaN or empty side) is not asked to draw and gives no
// caching bitmap, rather than sizing one from a bogus length.

#include "AppKitFixture.h"

#include <limits>

using namespace appkittest;

namespace {

class Counter : public ns::View {
public:
    using ns::View::View;
    void draw(const cg::Rect&) override { ++draws; }
    int draws = 0;
};

} // namespace

TEST_F(AppKitTest, FramesThatHoldNoPixelsAreNotDrawn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const cg::Size sizes[] = {{nan, 10}, {10, nan}, {0, 10}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        auto w = makeWindow();
        auto v = std::make_shared<Counter>(cg::Rect{0, 0, 20, 10});
        w->contentView()->addSubview(v);
        v->display();
        ASSERT_EQ(v->draws, 1);
        v->setFrameSize(size);
        v->display();
        EXPECT_EQ(v->draws, 1);
        EXPECT_EQ(v->bitmapImageRepForCachingDisplay(cg::Rect{cg::Point{0, 0}, size}), nullptr);
    }
}
