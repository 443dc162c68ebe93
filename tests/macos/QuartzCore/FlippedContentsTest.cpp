// Flipped geometry places sublayers top-down but never turns a contents image over: a picture
// shows upright under flipped superlayers and under a view's flip, while drawn contents and
// plain transforms still follow the geometry.

#include "CoreGraphics/Image.h"
#include "Dispatch/Dispatch.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ca::Layer;

// The shades a test pixel can be sorted into. Comparing these instead of raw bytes leaves room for
// small rounding in the renderer.
enum class Shade { red, blue, green, clear };

// Sorts the pixel at column x, row y into a shade, with row 0 at the top. Neither coordinate is
// checked, so both must lie inside the bitmap.
Shade shadeAt(const cg::Context& c, int x, int y) {
    // Rows are bytesPerRow apart, which may be more than width times 4, and each pixel takes 4
    // bytes.
    const auto* p = static_cast<const unsigned char*>(c.data()) + std::size_t(y) * c.bytesPerRow() + std::size_t(x) * 4;
    // Bytes run blue, green, red, alpha. Anything less than half covered counts as clear, whatever
    // its colour.
    if (p[3] < 128) return Shade::clear;
    if (p[2] > 200 && p[1] < 60 && p[0] < 60) return Shade::red;
    if (p[0] > 200 && p[1] < 60 && p[2] < 60) return Shade::blue;
    if (p[1] > 200 && p[0] < 60 && p[2] < 60) return Shade::green;
    // An opaque colour that matches none of the three is also reported as clear.
    return Shade::clear;
}

// Gives the shade as text so that a failed EXPECT_STREQ prints colour names rather than enum
// numbers.
const char* name(Shade s) {
    switch (s) {
    case Shade::red: return "red";
    case Shade::blue: return "blue";
    case Shade::green: return "green";
    case Shade::clear: return "clear";
    }
    return "?";
}

// 1 x 2 pixels: red on top, blue below (BGRA, rows from the top).
std::shared_ptr<cg::Image> redOverBlue() {
    // The first four bytes are the top pixel, with red and alpha full; the next four are the
    // bottom pixel, with blue and alpha full.
    ns::Data bytes = {0, 0, 255, 255, 255, 0, 0, 255};
    return cg::Image::make(1, 2, 8, 32, 4, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little,
                           cg::DataProvider::make(std::move(bytes)));
}

// 1 x 2 pixels: opaque on top, clear below.
std::shared_ptr<cg::Image> opaqueOverClear() {
    // With premultiplied alpha a clear pixel has zero colour bytes too.
    ns::Data bytes = {255, 255, 255, 255, 0, 0, 0, 0};
    return cg::Image::make(1, 2, 8, 32, 4, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little,
                           cg::DataProvider::make(std::move(bytes)));
}

// A layer showing redOverBlue stretched over its frame: the upper half is red and the lower half
// blue when upright, so a turned picture is told from a moved one.
std::shared_ptr<Layer> picture(cg::Rect frame) {
    auto l = Layer::make();
    l->setFrame(frame);
    l->setContents(ns::Any::of(redOverBlue()));
    // Nearest sampling keeps a hard edge between the two enlarged pixels. A smoothing filter would
    // blend red into blue and the sampled rows could miss the shade thresholds.
    l->setMagnificationFilter("nearest");
    return l;
}

// A 20 x 40 holder filling the root, turned over by a y-flipping transform as a flipped view
// turns its backing layer.
std::shared_ptr<Layer> turnedOver(bool standsForFlippedGeometry) {
    auto l = Layer::make();
    l->setAnchorPoint({0, 0});
    l->setBounds({0, 0, 20, 40});
    // With the anchor at the origin, the transform sends local y to 40 - y. Local 0 lands on the
    // top edge at 40 and local 40 on the bottom, so the holder still covers the root exactly.
    l->setPosition({0, 40});
    l->setTransform(ca::Transform3D::makeScale(1, -1, 1));
    // The transform is the same either way; this flag alone tells a view's flip, which keeps
    // pictures upright, from a plain one, which turns them over.
    l->setTransformFlipsGeometry(standsForFlippedGeometry);
    return l;
}

std::shared_ptr<Layer> root(bool flipped) {
    auto l = Layer::make();
    l->setBounds({0, 0, 20, 40});
    l->setGeometryFlipped(flipped);
    return l;
}

// One layer tree and the shades its render must show. The tree is a function, called in the test
// loop, so each case builds its own layers.
struct Case {
    std::string what;
    std::function<std::shared_ptr<Layer>()> tree;
    // Rows of the 20 x 40 picture, from the top, and the shade at its middle column.
    std::vector<std::pair<int, Shade>> rows;
};

class FlippedContents : public ::testing::Test {
protected:
    void SetUp() override {
        // The transaction stays open for the whole test body, with actions off so that property
        // changes take effect at once instead of animating.
        ca::Transaction::begin();
        ca::Transaction::setDisableActions(true);
    }
    void TearDown() override {
        ca::Transaction::commit();
        // Lets the work queued by the commit finish while the test clock, a member of the fixture,
        // still exists.
        dispatch::mainLoop().runUntilIdle();
    }
    dispatch::TestClock clock;
};

TEST_F(FlippedContents, PicturesStayUprightWhereverFlippedGeometryPlacesThem) {
    const std::vector<Case> cases = {
        {"unflipped: the picture sits at the bottom, upright",
         [] {
             // Layer y runs upwards here, so the frame's y 0 to 20 covers rows 20 to 39: red in 20
             // to 29, blue in 30 to 39.
             auto r = root(false);
             r->addSublayer(picture({0, 0, 20, 20}));
             return r;
         },
         {{25, Shade::red}, {35, Shade::blue}, {5, Shade::clear}}},
        {"a flipped root places it at the top, upright",
         [] {
             // Counted from the top, the same frame covers rows 0 to 19, red in the first ten.
             auto r = root(true);
             r->addSublayer(picture({0, 0, 20, 20}));
             return r;
         },
         {{5, Shade::red}, {15, Shade::blue}, {30, Shade::clear}}},
        {"a flipped superlayer below the root",
         [] {
             auto r = root(false);
             auto holder = Layer::make();
             holder->setFrame({0, 0, 20, 40});
             holder->setGeometryFlipped(true);
             holder->addSublayer(picture({0, 0, 20, 20}));
             r->addSublayer(holder);
             return r;
         },
         {{5, Shade::red}, {15, Shade::blue}, {30, Shade::clear}}},
        {"two flips cancel in placement, the picture stays upright",
         [] {
             // The holder fills the root, so flipping twice brings the frame back to rows 20 to
             // 39.
             auto r = root(true);
             auto holder = Layer::make();
             holder->setFrame({0, 0, 20, 40});
             holder->setGeometryFlipped(true);
             holder->addSublayer(picture({0, 0, 20, 20}));
             r->addSublayer(holder);
             return r;
         },
         {{25, Shade::red}, {35, Shade::blue}, {5, Shade::clear}}},
        {"a view's flip in its layer's transform",
         [] {
             auto r = root(false);
             auto holder = turnedOver(true);
             holder->addSublayer(picture({0, 0, 20, 20}));
             r->addSublayer(holder);
             return r;
         },
         {{5, Shade::red}, {15, Shade::blue}, {30, Shade::clear}}},
        {"a view's flip inside a flipped superlayer",
         [] {
             // The root counts y downwards and the holder's transform turns it back, so local y 0
             // to 20 becomes 40 down to 20 from the top: rows 20 to 39.
             auto r = root(true);
             auto holder = turnedOver(true);
             holder->addSublayer(picture({0, 0, 20, 20}));
             r->addSublayer(holder);
             return r;
         },
         {{25, Shade::red}, {35, Shade::blue}, {5, Shade::clear}}},
        {"a plain flipping transform turns the picture over",
         [] {
             // Placement matches the view's flip, rows 0 to 19, but without the flag the image is
             // mirrored with its layer and blue comes first.
             auto r = root(false);
             auto holder = turnedOver(false);
             holder->addSublayer(picture({0, 0, 20, 20}));
             r->addSublayer(holder);
             return r;
         },
         {{5, Shade::blue}, {15, Shade::red}, {30, Shade::clear}}},
        {"a flipped layer's own picture is not turned by its flag",
         [] {
             auto r = root(false);
             auto self = picture({0, 0, 20, 40});
             self->setGeometryFlipped(true);
             r->addSublayer(self);
             return r;
         },
         {{5, Shade::red}, {35, Shade::blue}}},
        {"gravity names the visual edge under flipped geometry",
         [] {
             auto r = root(true);
             auto top = picture({0, 0, 20, 40});
             top->setContentsGravity("top");
             // One by two pixels divided by 0.1 gives 10 x 20 points. Centred across, they span
             // columns 5 to 14, so the sampled column 10 hits the picture; below row 19 the layer
             // is empty.
             top->setContentsScale(0.1);  // 10 x 20 points
             r->addSublayer(top);
             return r;
         },
         {{5, Shade::red}, {15, Shade::blue}, {30, Shade::clear}}},
        {"a mask picture stays upright under a flipped superlayer",
         [] {
             auto r = root(true);
             auto masked = Layer::make();
             masked->setFrame({0, 0, 20, 40});
             masked->setBackgroundColor(cg::Color::srgb(0, 1, 0));
             // The mask's opaque upper pixel covers rows 0 to 19 and lets the green through there.
             // A mask turned over would show green at row 35 instead.
             auto mask = Layer::make();
             mask->setFrame({0, 0, 20, 40});
             mask->setContents(ns::Any::of(opaqueOverClear()));
             mask->setMagnificationFilter("nearest");
             masked->setMask(mask);
             r->addSublayer(masked);
             return r;
         },
         {{5, Shade::green}, {35, Shade::clear}}},
    };
    for (const auto& c : cases) {
        // At scale 1 one point is one pixel, so the rows in the table are bitmap rows.
        const auto bitmap = ca::Renderer::render(c.tree(), 1);
        ASSERT_TRUE(bitmap) << c.what;
        for (const auto& [y, want] : c.rows)
            EXPECT_STREQ(name(shadeAt(*bitmap, 10, y)), name(want)) << c.what << ", row " << y;
    }
}

TEST_F(FlippedContents, DrawnContentsFollowTheFlippedGeometry) {
    // What a layer draws in its own coordinates is placed by them: its low-y half is the top
    // under a flipped superlayer, as a flipped drawing context gives on the platform.
    for (const bool viewFlip : {false, true}) {
        // Either the root or the holder flips, never both, so the two passes expect the same
        // picture.
        auto r = root(!viewFlip);
        auto drawn = Layer::make();
        drawn->setFrame({0, 0, 20, 40});
        drawn->onDraw = [](cg::Context& c) {
            c.setFillColor(cg::Color::srgb(0, 1, 0));
            c.fill(cg::Rect(0, 0, 20, 20));
        };
        // Runs onDraw and keeps the result as the layer's contents, marked as drawn. The handler
        // has to be set before this call.
        drawn->display();
        EXPECT_TRUE(drawn->contentsAreDrawn());
        if (viewFlip) {
            auto holder = turnedOver(true);
            holder->addSublayer(drawn);
            r->addSublayer(holder);
        } else {
            r->addSublayer(drawn);
        }
        const auto bitmap = ca::Renderer::render(r, 1);
        ASSERT_TRUE(bitmap);
        EXPECT_STREQ(name(shadeAt(*bitmap, 10, 5)), "green") << viewFlip;
        EXPECT_STREQ(name(shadeAt(*bitmap, 10, 35)), "clear") << viewFlip;

        // Contents set afterwards are a picture again.
        drawn->setContents(ns::Any::of(redOverBlue()));
        // The picture now fills the 20 x 40 layer, red in rows 0 to 19 and blue below. The same
        // tree is rendered again, so a leftover drawn mark would show as blue on top.
        drawn->setMagnificationFilter("nearest");
        EXPECT_FALSE(drawn->contentsAreDrawn());
        const auto again = ca::Renderer::render(r, 1);
        ASSERT_TRUE(again);
        EXPECT_STREQ(name(shadeAt(*again, 10, 5)), "red") << viewFlip;
        EXPECT_STREQ(name(shadeAt(*again, 10, 35)), "blue") << viewFlip;
    }
}

} // namespace
