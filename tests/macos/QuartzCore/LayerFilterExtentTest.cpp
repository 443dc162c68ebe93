// A layer's filters act on what the layer draws: a colour matrix with offsets (alpha among them)
// tints the layer's own pixels as the matrix says and leaves every other pixel of the picture,
// clear or coloured, as it was; blurs ahead of it still spread and get tinted where they reach.

#include "Dispatch/Dispatch.h"
#include "ObjC/EncodedValue.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using ca::Layer;

struct Pixel {
    int r, g, b, a;
};

Pixel at(const cg::Context& c, int x, int y) {
    const auto* p = static_cast<const unsigned char*>(c.data()) + std::size_t(y) * c.bytesPerRow() + std::size_t(x) * 4;
    return {p[2], p[1], p[0], p[3]};
}

bool same(Pixel x, Pixel y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }

void expectNear(Pixel got, Pixel want, const std::string& where, int tolerance = 2) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
    EXPECT_NEAR(got.a, want.a, tolerance) << where;
}

std::shared_ptr<Layer> box(cg::Rect frame, std::shared_ptr<const cg::Color> color) {
    auto l = Layer::make();
    l->setFrame(frame);
    if (color) l->setBackgroundColor(std::move(color));
    return l;
}

std::shared_ptr<ca::Filter> matrixFilter(const std::array<float, 20>& m, const char* type = "colorMatrix") {
    auto filter = ca::Filter::make(type);
    filter->setInput("inputColorMatrix", ns::Any::of(objc::EncodedValue::of(m, "{CAColorMatrix=ffffffffffffffffffff}")));
    return filter;
}

// Halves red and adds 0.3, adds 0.1 to green, sets blue to 0.6; alpha halved plus half, so an
// opaque pixel stays opaque and a clear one would turn half covered if offsets reached it.
constexpr std::array<float, 20> tinting = {
    0.5f, 0, 0, 0, 0.3f,  //
    0, 1, 0, 0, 0.1f,     //
    0, 0, 0, 0, 0.6f,     //
    0, 0, 0, 0.5f, 0.5f,  //
};
// Pure red at half alpha from offsets alone: over what lies beneath it shows as a red veil.
constexpr std::array<float, 20> redVeil = {
    0, 0, 0, 0, 1,     //
    0, 0, 0, 0, 0,     //
    0, 0, 0, 0, 0,     //
    0, 0, 0, 0.25f, 0.25f,  //
};
// The new-app dot's kind of matrix: colour and alpha from offsets and a little of the colour.
constexpr std::array<float, 20> dotLike = {
    -0.0572f, -0.1123f, -0.0218f, 0, 0.4487f,  //
    -0.0597f, -0.1172f, -0.0228f, 0, 0.8855f,  //
    -0.0673f, -0.1321f, -0.0257f, 0, 1.2716f,  //
    -0.0897f, -0.1761f, -0.0342f, 1, 0.28f,    //
};

class LayerFilterExtent : public ::testing::Test {
protected:
    void SetUp() override {
        ca::Transaction::begin();
        ca::Transaction::setDisableActions(true);
    }
    void TearDown() override {
        ca::Transaction::commit();
        dispatch::mainLoop().runUntilIdle();
    }
    dispatch::TestClock clock;
};

// A 40 x 30 picture; the filtered layer covers x 10..15, y 14..19 from the top (layer space has
// y up: frame (10, 10, 6, 6)).
constexpr cg::Rect filteredFrame{10, 10, 6, 6};
constexpr int width = 40, height = 30;
bool insideFiltered(int x, int y) { return x >= 10 && x < 16 && y >= 14 && y < 20; }

struct MatrixCase {
    const char* name;
    std::shared_ptr<const cg::Color> root;         // none: a clear picture
    std::vector<std::pair<cg::Rect, std::shared_ptr<const cg::Color>>> around;  // more of the tree
    std::array<float, 20> matrix;
    const char* type;
    Pixel inside;
};

TEST_F(LayerFilterExtent, AColourMatrixChangesTheLayerAloneAsTheMatrixSays) {
    const auto orange = cg::Color::srgb(0.8, 0.4, 0.2);
    const std::vector<MatrixCase> cases = {
        {"clear picture", nullptr, {}, tinting, "colorMatrix", {179, 128, 153, 255}},
        {"coloured picture", cg::Color::srgb(0, 0.2, 0.4), {}, tinting, "colorMatrix", {179, 128, 153, 255}},
        // Red at half alpha over (0, 0.2, 0.4).
        {"veil over colour", cg::Color::srgb(0, 0.2, 0.4), {}, redVeil, "colorMatrix", {128, 26, 51, 255}},
        {"veil in a tree",
         cg::Color::srgb(0, 0.2, 0.4),
         {{{0, 0, 20, 30}, cg::Color::srgb(1, 1, 1)}, {{30, 5, 8, 8}, cg::Color::srgb(0, 1, 0)}},
         redVeil,
         "colorMatrix",
         // Red at half alpha over the white left half.
         {255, 128, 128, 255}},
        // The dot's matrix on orange: (0.354, 0.786, 1), opaque, on a clear picture.
        {"vibrant matrix, clear picture", nullptr, {}, dotLike, "vibrantColorMatrix", {90, 200, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = [&](bool withFilter) {
            auto root = box({0, 0, width, height}, c.root);
            for (const auto& [frame, colour] : c.around) root->addSublayer(box(frame, colour));
            auto layer = box(filteredFrame, orange);
            if (withFilter) layer->setFilters({matrixFilter(c.matrix, c.type)});
            root->addSublayer(layer);
            return root;
        };
        auto filtered = ca::Renderer::render(tree(true), 1);
        auto plain = ca::Renderer::render(tree(false), 1);
        ASSERT_TRUE(filtered && plain);
        int changedOutside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!insideFiltered(x, y) && !same(at(*filtered, x, y), at(*plain, x, y))) ++changedOutside;
        EXPECT_EQ(changedOutside, 0) << "pixels outside the filtered layer changed";
        expectNear(at(*plain, 30, 2), at(*filtered, 30, 2), "far corner");
        for (auto [x, y] : {std::pair{10, 14}, {12, 16}, {15, 19}})
            expectNear(at(*filtered, x, y), c.inside, "inside at " + std::to_string(x) + "," + std::to_string(y));
    }
}

// Inside its bounds a layer draws only its shape: the rounded-off corners are as clear as the
// space around it, and an edge pixel it half covers stays half covered, in the matrix's colour.
TEST_F(LayerFilterExtent, WhatTheLayerLeavesClearStaysClear) {
    auto root = box({0, 0, width, height}, nullptr);
    auto round = box({10, 5, 20, 20}, cg::Color::srgb(0.8, 0.4, 0.2));
    round->setCornerRadius(10);
    round->setFilters({matrixFilter(tinting)});
    root->addSublayer(round);
    auto half = box({32, 5, 6, 6}, cg::Color::srgb(1, 1, 1, 0.5));
    half->setFilters({matrixFilter(tinting)});
    root->addSublayer(half);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    expectNear(at(*bitmap, 10, 5), {0, 0, 0, 0}, "rounded-off corner", 0);
    expectNear(at(*bitmap, 29, 24), {0, 0, 0, 0}, "rounded-off corner", 0);
    expectNear(at(*bitmap, 20, 15), {179, 128, 153, 255}, "centre");
    // White at half alpha: the matrix gives (0.8, 1, 0.6) for the whole pixel, alpha kept.
    expectNear(at(*bitmap, 34, 22), {102, 128, 77, 128}, "half covered");
}

// The filters take in the sublayers too, where they reach beyond the layer's bounds.
TEST_F(LayerFilterExtent, SublayersOutsideTheBoundsAreFilteredToo) {
    auto root = box({0, 0, width, height}, cg::Color::srgb(0, 0.2, 0.4));
    auto layer = box(filteredFrame, nullptr);
    layer->addSublayer(box({10, 0, 4, 4}, cg::Color::srgb(0.8, 0.4, 0.2)));  // x 20..23 in the picture
    layer->setFilters({matrixFilter(tinting)});
    root->addSublayer(layer);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    expectNear(at(*bitmap, 21, 18), {179, 128, 153, 255}, "sublayer");
    expectNear(at(*bitmap, 12, 16), {0, 51, 102, 255}, "the layer's own clear bounds");
}

// A blur ahead of the matrix spreads the layer's ink; the matrix tints all of it, however far
// the blur reached, and nothing beyond.
TEST_F(LayerFilterExtent, ABlurAheadOfTheMatrixIsTintedAsFarAsItReaches) {
    auto root = box({0, 0, 60, 40}, nullptr);
    auto layer = box({18, 8, 24, 24}, cg::Color::srgb(0.8, 0.4, 0.2));  // x 18..41, rows 8..31
    auto blur = ca::Filter::make("gaussianBlur");
    blur->setInput("inputRadius", ns::Any(3.0));
    layer->setFilters({blur, matrixFilter(tinting)});
    root->addSublayer(layer);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);
    // Centre, farther from the edges than the blur reaches: the matrix's colour, opaque.
    expectNear(at(*bitmap, 30, 20), {179, 128, 153, 255}, "centre");
    // Just outside the layer's bounds the blur left soft ink, tinted to the same colour.
    const Pixel fringe = at(*bitmap, 16, 20);
    ASSERT_GT(fringe.a, 40);
    ASSERT_LT(fringe.a, 200);
    expectNear({fringe.r * 255 / fringe.a, fringe.g * 255 / fringe.a, fringe.b * 255 / fringe.a, 255}, {179, 128, 153, 255},
               "fringe, unpremultiplied", 8);
    expectNear(at(*bitmap, 2, 2), {0, 0, 0, 0}, "beyond the blur's reach", 0);
    expectNear(at(*bitmap, 57, 37), {0, 0, 0, 0}, "beyond the blur's reach", 0);
}

}  // namespace
