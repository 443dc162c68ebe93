/*
 * Draws small layer trees into bitmaps and compares single pixels with colours worked out by hand.
 * The helpers build coloured layers and a test image and read pixels back; the trees then go
 * through the one-call render at a given scale, through a renderer bound to a caller's context, or
 * through a layer's own render method. Layers have y pointing up while bitmap row 0 is the top, so
 * at scale 1 a point at height y in a picture of height h lands in row h - 1 - y. The fixture
 * keeps a transaction with actions disabled open around each test body, so that setting a property
 * takes effect at once instead of starting an animation.
 */
#include "CoreGraphics/Image.h"
#include "Dispatch/Dispatch.h"
#include "QuartzCore/BasicAnimation.h"
#include "ObjC/EncodedValue.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/GradientLayer.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/ShapeLayer.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

namespace {

using ca::Layer;

struct Pixel {
    int r, g, b, a;
};

// Reads one pixel of a 32-bit context with no bounds check, so x and y must lie inside it.
Pixel at(const cg::Context& c, int x, int y) {
    // Rows are stepped by bytesPerRow, not by width times 4, because a context may pad its rows.
    const auto* p = static_cast<const unsigned char*>(c.data()) + std::size_t(y) * c.bytesPerRow() + std::size_t(x) * 4;
    // Premultiplied-first little-endian pixels lie in memory as B, G, R, A, hence the reversed
    // indices. The colours come back still multiplied by alpha.
    return {p[2], p[1], p[0], p[3]};
}

// Checks the four channels separately and does not stop at the first miss, so a failure shows the
// whole wrong colour. The default tolerance of 2 absorbs rounding: half of 255 may come out as 127
// or 128.
void expectPixel(const cg::Context& c, int x, int y, Pixel want, int tolerance = 2) {
    const Pixel got = at(c, x, y);
    EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.a, want.a, tolerance) << "at " << x << "," << y;
}

// A null colour gives a layer that paints nothing itself, which the tests use for groups and for
// layers that show just a border or their sublayers.
std::shared_ptr<Layer> box(cg::Rect frame, std::shared_ptr<const cg::Color> color) {
    auto l = Layer::make();
    l->setFrame(frame);
    l->setBackgroundColor(std::move(color));
    return l;
}

// 2 x 2 pixels: yellow, cyan on the top row; magenta, black below.
std::shared_ptr<cg::Image> quadrants() {
    // The first four bytes, 0, 255, 255, 255, are blue 0, green 255, red 255 and alpha 255, which
    // is yellow. Two pixels of 4 bytes make the row length of 8 passed below.
    ns::Data bytes = {0, 255, 255, 255, 255, 255, 0, 255, 255, 0, 255, 255, 0, 0, 0, 255};  // BGRA
    return cg::Image::make(2, 2, 8, 32, 8, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little,
                           cg::DataProvider::make(std::move(bytes)));
}

class Rendering : public ::testing::Test {
protected:
    void SetUp() override {
        ca::Transaction::begin();
        // With actions on, a setter such as setOpacity would add an implicit animation, and a
        // frame could show a value between the old and the new one.
        ca::Transaction::setDisableActions(true);
    }
    void TearDown() override {
        // Closes the transaction opened in SetUp, then drains the main loop so that work queued by
        // this test cannot run during the next one. The clock is a member, so it still exists
        // here.
        ca::Transaction::commit();
        dispatch::mainLoop().runUntilIdle();
    }
    dispatch::TestClock clock;
};

// At scale 2 the 40 pt root becomes 80 pixels, and a point (x, y) lands at pixel (2x, 80 - 2y).
// The middle of the red box, (10, 10), is therefore near pixel (20, 60), in the lower left.
TEST_F(Rendering, ASmallTreeGivesTheExpectedPixels) {
    auto root = box({0, 0, 40, 40}, cg::Color::white());
    // Layer space has y up: (0, 0, 20, 20) is the bottom-left quadrant of the picture.
    root->addSublayer(box({0, 0, 20, 20}, cg::Color::srgb(1, 0, 0)));
    auto round = box({20, 20, 20, 20}, cg::Color::srgb(0, 0, 1));
    // A radius of half the 20 pt side turns the box into a circle, centred on pixel (60, 20) with
    // a radius of 40 / 2 = 20 pixels. Pixel (42, 2) is about 25 pixels from that centre, so the
    // white root shows there.
    round->setCornerRadius(10);
    round->setMasksToBounds(true);
    root->addSublayer(round);
    auto veil = box({20, 0, 20, 20}, cg::Color::srgb(0, 1, 0));
    // Half green over white gives red and blue 255 * 0.5 = 128 and leaves green at 255.
    veil->setOpacity(0.5f);
    root->addSublayer(veil);
    auto picture = Layer::make();
    picture->setFrame({0, 20, 20, 20});
    picture->setContents(ns::Any::of(quadrants()));
    // Nearest sampling turns each image pixel into a flat block of 20 by 20 bitmap pixels, with no
    // blending between neighbours.
    picture->setMagnificationFilter("nearest");
    root->addSublayer(picture);
    // A child drawn under a 2x scale about its centre, above its siblings by z position.
    auto grown = box({15, 15, 10, 10}, cg::Color::black());
    // The transform works about the layer's centre, (20, 20), so the 10 pt box shrinks to 17.5 to
    // 22.5 pt, which is pixels 35 to 45. It is set after the frame, because a frame is interpreted
    // through the transform in force.
    grown->setTransform(ca::Transform3D::makeScale(0.5, 0.5));
    grown->setZPosition(1);
    // Index 0 puts the box beneath its siblings in sublayer order, so it can come out on top just
    // by its z position of 1 against their 0.
    root->insertSublayer(grown, 0);

    auto bitmap = ca::Renderer::render(root, 2);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->width(), 80u);
    const auto dir = std::filesystem::path(CORVANE_BINARY_DIR) / "pictures";
    EXPECT_TRUE(ca::Renderer::writePNG(*bitmap, (dir / "QuartzCore-small-tree.png").string()));
    EXPECT_TRUE(std::filesystem::exists(dir / "QuartzCore-small-tree.png"));

    expectPixel(*bitmap, 10, 70, {255, 0, 0, 255});        // red, bottom-left
    expectPixel(*bitmap, 60, 20, {0, 0, 255, 255});        // the circle's middle, top-right
    expectPixel(*bitmap, 42, 2, {255, 255, 255, 255});     // outside its rounded corner
    expectPixel(*bitmap, 70, 70, {128, 255, 128, 255}, 3); // half green over white
    expectPixel(*bitmap, 10, 10, {255, 255, 0, 255});      // the image's top-left pixel, at the top
    expectPixel(*bitmap, 30, 30, {0, 0, 0, 255});          // its bottom-right, black
    expectPixel(*bitmap, 30, 10, {0, 255, 255, 255});      // top-right, cyan
    expectPixel(*bitmap, 40, 40, {0, 0, 0, 255});          // the scaled box over the middle
    expectPixel(*bitmap, 33, 33, {0, 0, 0, 255});          // inside the 5 pt box: not the whole 10 pt
    expectPixel(*bitmap, 28, 52, {255, 0, 0, 255});        // red where the full-size box would be
}

// Group opacity means that the sublayers are first drawn together at full strength and the result
// is then faded once. If each black box were faded by itself, the overlap from x 5 to 15 would
// come out near 64 instead of 128.
TEST_F(Rendering, OpacityAppliesToTheWholeGroupAndBlendModesMix) {
    auto root = box({0, 0, 40, 20}, cg::Color::white());
    auto veil = box({0, 0, 20, 20}, nullptr);
    veil->setOpacity(0.5f);
    veil->addSublayer(box({0, 0, 15, 20}, cg::Color::black()));
    veil->addSublayer(box({5, 0, 15, 20}, cg::Color::black()));  // overlaps the first
    root->addSublayer(veil);
    auto tint = box({20, 0, 20, 20}, cg::Color::srgb(1, 0, 0));
    // The green box is added before the tint, although it is created after it, because a blend
    // mode mixes with what has already been drawn below.
    root->addSublayer(box({20, 0, 20, 20}, cg::Color::srgb(0, 1, 0)));
    // Multiplying works channel by channel: red (1, 0, 0) times green (0, 1, 0) is 0 in all three,
    // so the result is black while alpha stays full.
    tint->setCompositingFilter(ns::Any("multiplyBlendMode"));
    root->addSublayer(tint);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    expectPixel(*bitmap, 2, 10, {128, 128, 128, 255});
    expectPixel(*bitmap, 10, 10, {128, 128, 128, 255});  // the overlap is not darker
    expectPixel(*bitmap, 30, 10, {0, 0, 0, 255});        // red times green
}

// A sublayer that cuts with "destIn" cuts only what its superlayer drew beneath it.
TEST_F(Rendering, ABlendModeActsWithinItsSuperlayerOnly) {
    auto root = box({0, 0, 20, 20}, cg::Color::srgb(1, 0, 0));
    auto group = box({0, 0, 10, 10}, nullptr);
    group->addSublayer(box({0, 0, 10, 10}, cg::Color::srgb(0, 0, 1)));
    auto cut = box({0, 0, 5, 5}, cg::Color::white());
    // This mode keeps what is already drawn in proportion to the alpha of the new layer, so the
    // white of the cut does not matter, just its opaque 5 by 5 area. Were it applied to the whole
    // picture, the red root beside the group would vanish too.
    cut->setCompositingFilter(ns::Any("destIn"));
    group->addSublayer(cut);
    root->addSublayer(group);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    expectPixel(*bitmap, 15, 5, {255, 0, 0, 255});  // beside the group: untouched
    // Row 0 of the bitmap is the top; the layer's y grows upwards.
    expectPixel(*bitmap, 2, 17, {0, 0, 255, 255});  // inside the cut: the group's blue
    // Row 12 is y 7 to 8, within the 10 pt group but above the 5 pt cut. The blue is removed there
    // and the root's red shows through.
    expectPixel(*bitmap, 8, 12, {255, 0, 0, 255});  // in the group, outside the cut: cut away
}

TEST_F(Rendering, MaskLayersAndBordersShapeTheLayer) {
    auto root = box({0, 0, 20, 20}, cg::Color::white());
    auto square = box({0, 0, 20, 20}, cg::Color::srgb(1, 0, 0));
    // A mask contributes its alpha, not its colour, so opaque black keeps the layer and the
    // uncovered right half disappears.
    auto mask = box({0, 0, 10, 20}, cg::Color::black());  // keeps the left half
    square->setMask(mask);
    root->addSublayer(square);
    auto framed = box({12, 12, 6, 6}, nullptr);
    // The border lies inside the frame: with the left edge at x 12 and a width of 1 it fills pixel
    // column 12, and the interior starts at 13.
    framed->setBorderWidth(1);
    framed->setBorderColor(cg::Color::srgb(0, 0, 1));
    root->addSublayer(framed);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    expectPixel(*bitmap, 5, 15, {255, 0, 0, 255});
    expectPixel(*bitmap, 15, 15, {255, 255, 255, 255});
    expectPixel(*bitmap, 12, 4, {0, 0, 255, 255});   // the border's left edge (x 12, y 15 up)
    expectPixel(*bitmap, 15, 5, {255, 255, 255, 255});  // inside the frame: nothing drawn
}

// The card spans y 15 to 35, and the offset of -6 moves its shadow down to y 9 to 29. Row 28 is y
// 11 to 12, which is clear of the card and well inside the shadow.
TEST_F(Rendering, ShadowsFallUnderTheirLayer) {
    auto root = box({0, 0, 40, 40}, cg::Color::white());
    auto card = box({10, 15, 20, 20}, cg::Color::white());
    card->setShadowOpacity(1);
    card->setShadowRadius(2);
    card->setShadowOffset({0, -6});
    root->addSublayer(card);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    expectPixel(*bitmap, 20, 15, {255, 255, 255, 255});  // the card itself
    // A bound rather than an exact value, since the blur softens the shadow near its lower edge at
    // y 9.
    EXPECT_LT(at(*bitmap, 20, 28).r, 120);               // below it (y 11 up), in its shadow
    expectPixel(*bitmap, 20, 2, {255, 255, 255, 255});   // far above: untouched
}

TEST_F(Rendering, BlurFiltersSpreadEdges) {
    auto root = box({0, 0, 40, 20}, cg::Color::white());
    // The unfiltered group is the control: it has the same black edge 10 px from its left side,
    // and pixel 8, also 2 px left of that edge, must stay pure white.
    auto plain = box({0, 0, 20, 20}, nullptr);
    plain->addSublayer(box({10, 0, 10, 20}, cg::Color::black()));
    auto blurred = box({20, 0, 20, 20}, nullptr);
    blurred->addSublayer(box({10, 0, 10, 20}, cg::Color::black()));
    auto blur = ca::Filter::make("gaussianBlur");
    blur->setInput("inputRadius", ns::Any(3.0));
    blurred->setFilters({blur});
    root->addSublayer(plain);
    root->addSublayer(blurred);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    expectPixel(*bitmap, 8, 10, {255, 255, 255, 255});
    const Pixel soft = at(*bitmap, 28, 10);  // 2 px left of the blurred edge
    // The two limits leave a wide band, so the test proves that black has spread across the edge
    // without fixing the exact blur kernel.
    EXPECT_LT(soft.r, 230);
    EXPECT_GT(soft.r, 60);
}

TEST_F(Rendering, FramesShowThePresentationAtTheirTime) {
    auto root = box({0, 0, 10, 10}, cg::Color::black());
    auto fill = box({0, 0, 10, 10}, cg::Color::white());
    root->addSublayer(fill);
    auto fade = ca::BasicAnimation::make("opacity");
    fade->setFromValue(ns::Any(0.0));
    fade->setToValue(ns::Any(1.0));
    fade->setDuration(1);
    fill->add(fade, "fade");
    // Null data makes the context allocate its own memory, and a row length of 0 lets it choose
    // the stride.
    auto target = cg::Context::make(nullptr, 10, 10, 8, 0, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
    auto renderer = ca::Renderer::make(target);
    renderer->setLayer(root);
    // The clock is never advanced; the time passed here decides what is drawn. Half a second into
    // a one-second fade the opacity is 0.5, so white over black gives 128.
    renderer->beginFrame(clock.now() + 0.5);
    renderer->render();
    renderer->endFrame();
    expectPixel(*target, 5, 5, {128, 128, 128, 255}, 2);
}

// A null root or one without an area gives no bitmap. Odd values on a sublayer must not cost the
// rest of the picture.
TEST_F(Rendering, OddInputsDrawNothingRatherThanFail) {
    EXPECT_FALSE(ca::Renderer::render(nullptr));
    EXPECT_FALSE(ca::Renderer::render(Layer::make()));  // empty bounds
    auto root = box({0, 0, 8, 8}, cg::Color::white());
    auto odd = box({0, 0, 8, 8}, cg::Color::black());
    // This layer combines a contents rectangle of zero size, a blur radius of a billion, a null
    // entry in the filter list and a negative corner radius, so one render passes through all
    // four.
    odd->setContentsRect({0.5, 0.5, 0, 0});
    odd->setContents(ns::Any::of(quadrants()));
    auto huge = ca::Filter::make("gaussianBlur");
    huge->setInput("inputRadius", ns::Any(1e9));
    odd->setFilters({huge, nullptr});
    odd->setCornerRadius(-5);
    root->addSublayer(odd);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(at(*bitmap, 4, 4).a, 255);  // the white root is there; the black is blurred away
    EXPECT_GT(at(*bitmap, 4, 4).r, 128);
}

TEST_F(Rendering, ALayerRendersIntoAContextOverItsPixels) {
    auto context = cg::Context::make(nullptr, 20, 20, 8, 0, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
    context->setFillColor(0, 0, 1, 1);
    // The blue fill comes before the scaling and covers the full 20 by 20 pixels.
    context->fill(cg::Rect(0, 0, 20, 20));
    auto layer = box({0, 0, 10, 10}, nullptr);
    layer->addSublayer(box({0, 0, 5, 10}, cg::Color::srgb(1, 0, 0)));
    // Layer rendering follows the context's current transform, so the 10 pt layer fills 20 pixels
    // and its 5 pt red child covers columns 0 to 9.
    context->scaleBy(2, 2);
    layer->render(*context);
    expectPixel(*context, 4, 15, {255, 0, 0, 255});  // the left half, scaled up
    expectPixel(*context, 15, 15, {0, 0, 255, 255});  // clear there: the blue stays
}

TEST_F(Rendering, BottomUpTargetsHoldTheTopRowLast) {
    auto root = box({0, 0, 4, 4}, cg::Color::white());
    root->addSublayer(box({0, 2, 4, 2}, cg::Color::srgb(1, 0, 0)));  // the top half
    auto target = cg::Context::make(nullptr, 4, 4, 8, 0, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
    auto renderer = ca::Renderer::make(target);
    renderer->setLayer(root);
    // Reverses the row order in memory: row 0 now holds the bottom of the picture, so the red top
    // half is found in row 3.
    renderer->setBottomUp(true);
    renderer->render();
    expectPixel(*target, 1, 0, {255, 255, 255, 255});
    expectPixel(*target, 1, 3, {255, 0, 0, 255});
}

TEST_F(Rendering, GradientsAndShapesDrawInTheLayersSpace) {
    auto root = box({0, 0, 40, 20}, cg::Color::white());
    auto gradient = ca::GradientLayer::make();
    gradient->setFrame({0, 0, 20, 20});
    gradient->setColors({cg::Color::black(), cg::Color::white()});
    // Gradient points are fractions of the layer's bounds, not points. Equal y values make the
    // ramp horizontal, and pixel 10 then lies at 10.5 / 20 of the way, about 134, within the 8
    // allowed around 128.
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    root->addSublayer(gradient);
    auto shape = ca::ShapeLayer::make();
    shape->setFrame({20, 0, 20, 20});
    // The path uses the shape layer's own coordinates, so the frame's x of 20 is added in the
    // picture. Pixel (22, 17) is local (2.5, 2.5), whose sum of 5 is below the diagonal x + y =
    // 20, while pixel (38, 2) gives 36 and lies beyond it.
    cg::Path triangle;
    triangle.move({0, 0});
    triangle.addLine({20, 0});
    triangle.addLine({0, 20});
    triangle.closeSubpath();
    shape->setPath(triangle);
    shape->setFillColor(cg::Color::srgb(0, 0, 1));
    root->addSublayer(shape);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    EXPECT_LT(at(*bitmap, 1, 10).r, 20);
    EXPECT_NEAR(at(*bitmap, 10, 10).r, 128, 8);
    EXPECT_GT(at(*bitmap, 19, 10).r, 235);
    expectPixel(*bitmap, 22, 17, {0, 0, 255, 255});      // inside the triangle (bottom-left)
    expectPixel(*bitmap, 38, 2, {255, 255, 255, 255});   // above its diagonal
}

TEST_F(Rendering, ColorMatricesTakeTheEncodedValueForm) {
    auto root = box({0, 0, 10, 10}, cg::Color::white());
    auto tinted = box({0, 0, 10, 10}, cg::Color::srgb(1, 1, 1));
    // The matrix has four rows of five, one row for each output channel, so entry (row, column) is
    // m[row * 5 + column]. Index 12 is row 2, column 2: blue from blue.
    std::array<float, 20> m{};
    m[0] = 0;    // red from nothing
    m[6] = 1;    // green kept
    m[12] = 0.5; // blue halved
    m[18] = 1;
    auto tint = ca::Filter::make("colorMatrix");
    // The encoding string describes a struct of floats, one f for each element of the array.
    tint->setInput("inputColorMatrix", ns::Any::of(objc::EncodedValue::of(m, "{CAColorMatrix=ffffffffffffffffffff}")));
    tinted->setFilters({tint});
    root->addSublayer(tinted);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    expectPixel(*bitmap, 5, 5, {0, 255, 128, 255});
}

TEST_F(Rendering, BackdropsShowWhatLiesBeneathBlurred) {
    auto root = box({0, 0, 40, 20}, cg::Color::white());
    root->addSublayer(box({20, 0, 20, 20}, cg::Color::black()));
    // Layers made by class name can come back null, so the result is checked before use.
    auto backdrop = Layer::make("CABackdropLayer");
    ASSERT_TRUE(backdrop);
    backdrop->setFrame({10, 0, 20, 20});
    auto blur = ca::Filter::make("gaussianBlur");
    blur->setInput("inputRadius", ns::Any(4.0));
    backdrop->setFilters({blur});
    // A backdrop shows what was drawn before it, so it has to be added after the white and black
    // it blurs. It covers x 10 to 30, with the black edge at 20 in its middle.
    root->addSublayer(backdrop);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    const Pixel edge = at(*bitmap, 19, 10);  // blurred across the black edge
    EXPECT_GT(edge.r, 60);
    EXPECT_LT(edge.r, 230);
    expectPixel(*bitmap, 5, 10, {255, 255, 255, 255});  // outside the backdrop: sharp
    EXPECT_LT(at(*bitmap, 35, 10).r, 5);
}

// A backdrop works only the part of the picture its shape shows: inside it, the bytes are those
// of the whole picture blurred.
TEST_F(Rendering, ABackdropBlursWhatItShowsAsTheWholePictureBlurred) {
    // The area keeps 20 pt from the sides and 10 pt from the top and bottom. A blur of radius 3
    // there reaches past the area into the stripes around it but hardly to the picture's own
    // edges.
    const cg::Rect area{20, 10, 20, 20};
    // Builds a new tree at each call, because the two pictures get different sublayers and
    // filters. Stripes 2 pt wide at steps of 3 pt leave gaps of the base colour, so an error in
    // what the blur samples changes many pixels.
    auto stripes = [] {
        auto picture = box({0, 0, 60, 40}, cg::Color::srgb(0.1, 0.2, 0.3));
        for (int i = 0; i < 20; ++i)
            picture->addSublayer(box({double(i) * 3, 0, 2, 40}, cg::Color::srgb(0.9, 0.05 * i, 1 - 0.05 * i)));
        return picture;
    };
    auto blur = [] {
        auto filter = ca::Filter::make("gaussianBlur");
        filter->setInput("inputRadius", ns::Any(3.0));
        return filter;
    };
    auto beneath = stripes();
    auto backdrop = Layer::make("CABackdropLayer");
    ASSERT_TRUE(backdrop);
    backdrop->setFrame(area);
    backdrop->setFilters({blur()});
    beneath->addSublayer(backdrop);
    // A plain parent of the same size holds the blurred stripes, so the filter applies to the
    // striped picture as one sublayer.
    auto whole = Layer::make();
    whole->setFrame({0, 0, 60, 40});
    auto blurred = stripes();
    blurred->setFilters({blur()});
    whole->addSublayer(blurred);

    const auto withBackdrop = ca::Renderer::render(beneath, 1), wholeBlurred = ca::Renderer::render(whole, 1);
    ASSERT_TRUE(withBackdrop && wholeBlurred);
    // The area's rows, top row first (the bitmap's row 0 is the picture's top).
    for (int y = 40 - int(area.maxY()); y < 40 - int(area.minY()); ++y)
        for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
            // The comparison has no tolerance, since the backdrop must give the same bytes as the
            // full blur. The first difference ends the test, which avoids up to 400 messages.
            const Pixel a = at(*withBackdrop, x, y), b = at(*wholeBlurred, x, y);
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << "at " << x << "," << y;
        }
}

} // namespace
