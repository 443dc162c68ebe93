// Layers a flipped view hosts: placed top-down in its bounds, their pictures upright.

#include "AppKitFixture.h"

#include "CoreGraphics/Image.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"

using namespace appkittest;

namespace {

class Flipped : public ns::View {
public:
    using ns::View::View;
    bool isFlipped() const override { return true; }
};

// 1 x 2 pixels: red on top, blue below (BGRA, rows from the top).
std::shared_ptr<cg::Image> redOverBlue() {
    ns::Data bytes = {0, 0, 255, 255, 255, 0, 0, 255};
    return cg::Image::make(1, 2, 8, 32, 4, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little,
                           cg::DataProvider::make(std::move(bytes)));
}

std::shared_ptr<ca::Layer> picture(cg::Rect frame) {
    auto l = ca::Layer::make();
    l->setFrame(frame);
    l->setContents(ns::Any::of(redOverBlue()));
    l->setMagnificationFilter("nearest");
    return l;
}

TEST_F(AppKitTest, PicturesInAFlippedViewsLayersShowUpright) {
    auto w = makeWindow({0, 0, 80, 40}, ns::windowstyle::borderless);
    w->setBackgroundColor(ns::Color::whiteColor());
    // A flipped view on the left; an unflipped one inside a flipped one on the right.
    auto left = std::make_shared<Flipped>(cg::Rect(0, 0, 40, 40));
    auto right = std::make_shared<Flipped>(cg::Rect(40, 0, 40, 40));
    auto inner = std::make_shared<ns::View>(cg::Rect(0, 0, 40, 40));
    w->contentView()->addSubview(left);
    w->contentView()->addSubview(right);
    right->addSubview(inner);
    w->orderFront();
    dispatch::mainLoop().runUntilIdle();
    ASSERT_TRUE(left->layer() && inner->layer());
    {
        ca::ActionsOff off;
        left->layer()->addSublayer(picture({0, 0, 20, 20}));   // top-left of a flipped view
        inner->layer()->addSublayer(picture({0, 0, 20, 20}));  // bottom-left of an unflipped one
    }
    auto bitmap = ca::Renderer::render(w->frameView()->layer(), 1);
    ASSERT_TRUE(bitmap);
    auto image = bitmap->makeImage();
    const auto red = [&](std::size_t x, std::size_t y) {
        const auto p = image->pixel(x, y).value_or(std::array<float, 4>{});
        return p[0] > 0.8f && p[2] < 0.2f;
    };
    const auto blue = [&](std::size_t x, std::size_t y) {
        const auto p = image->pixel(x, y).value_or(std::array<float, 4>{});
        return p[2] > 0.8f && p[0] < 0.2f;
    };
    EXPECT_TRUE(red(10, 5));
    EXPECT_TRUE(blue(10, 15));
    EXPECT_TRUE(red(50, 25));
    EXPECT_TRUE(blue(50, 35));
}

} // namespace
