// A two-channel 8-bit surface (grey then alpha) as a layer's contents: sampled as the GPU does
// (first channel red, second green, opaque), so the layer's grey-and-alpha colour matrix gives
// back the grey it stands for, with its alpha, over what lies beneath.

#include "Dispatch/Dispatch.h"
#include "IOSurface/Surface.h"
#include "ObjC/EncodedValue.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using ca::Layer;

struct Rgba {
    int r, g, b, a;
};

Rgba at(const cg::Context& c, int x, int y)
{
    // Steps by the context's own row length, as rows may be padded. The bytes lie as B, G, R, A,
    // so the next line picks them in reverse.
    const auto* p = static_cast<const unsigned char*>(c.data()) + std::size_t(y) * c.bytesPerRow() + std::size_t(x) * 4;
    return {p[2], p[1], p[0], p[3]};
}

// A 4 x 1 surface, each pixel one (grey, alpha) pair.
std::shared_ptr<io::Surface> greyAlpha(const std::array<std::array<std::uint8_t, 2>, 4>& pixels)
{
    io::SurfaceProperties properties;
    properties.width = 4;
    properties.height = 1;
    properties.bytesPerElement = 2;
    properties.pixelFormat = io::pixelformat::twoComponent8;
    auto surface = io::Surface::make(properties);
    // A failed allocation returns null, which the tests check before they use the surface.
    if (!surface)
        return nullptr;
    // Writes by the CPU belong between lock and unlock, and both must get the same options, here
    // 0.
    surface->lock(0);
    auto* base = static_cast<std::uint8_t*>(surface->baseAddress());
    for (std::size_t x = 0; x < pixels.size(); ++x) {
        // The two channels are interleaved: pixel 2 has its grey at byte 4 and its alpha at byte
        // 5. With a single row no stride is needed.
        base[2 * x] = pixels[x][0];
        base[2 * x + 1] = pixels[x][1];
    }
    surface->unlock(0);
    return surface;
}

std::shared_ptr<ca::Filter> greyAndAlpha()
{
    // Four rows of five, one row for each output channel, so m[row * 5 + column]. Indices 0, 5 and
    // 10 are column 0 of the red, green and blue rows, and 16 is column 1 of the alpha row.
    std::array<float, 20> m{};
    m[0] = m[5] = m[10] = 1;  // red, green, blue from the first channel
    m[16] = 1;                // alpha from the second
    auto filter = ca::Filter::make("colorMatrix");
    filter->setInput("inputColorMatrix", ns::Any::of(objc::EncodedValue::of(m, "{CAColorMatrix=ffffffffffffffffffff}")));
    return filter;
}

class TwoChannelContents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps property changes from starting implicit animations; TearDown commits the
        // transaction and drains the loop, so nothing is left for the next test.
        ca::Transaction::begin();
        ca::Transaction::setDisableActions(true);
    }
    void TearDown() override
    {
        ca::Transaction::commit();
        dispatch::mainLoop().runUntilIdle();
    }
    dispatch::TestClock clock;
};

TEST_F(TwoChannelContents, FilteredGreyAndAlphaShowOverTheBackground)
{
    // White opaque, white half, black opaque, nothing; over a blue root.
    const auto surface = greyAlpha({{{255, 255}, {255, 128}, {0, 255}, {0, 0}}});
    ASSERT_TRUE(surface);
    auto root = Layer::make();
    root->setFrame({0, 0, 4, 1});
    root->setBackgroundColor(cg::Color::srgb(0, 0, 1));
    auto name = Layer::make();
    name->setFrame({0, 0, 4, 1});
    name->setContents(ns::Any::of(surface));
    // Four surface pixels map onto four bitmap pixels, and nearest sampling keeps neighbours from
    // mixing.
    name->setMagnificationFilter("nearest");
    name->setFilters({greyAndAlpha()});
    root->addSublayer(name);
    auto bitmap = ca::Renderer::render(root, 1);
    ASSERT_TRUE(bitmap);

    // The pair (255, 128) is sampled as red 1, green 0.5; the matrix makes it white with alpha
    // 0.5. Over blue this gives red and green 128, and blue 128 + 127 = 255. The pair (0, 0) gets
    // alpha 0, so the root's blue remains.
    const std::vector<Rgba> expected = {{255, 255, 255, 255}, {128, 128, 255, 255}, {0, 0, 0, 255}, {0, 0, 255, 255}};
    for (int x = 0; x < 4; ++x) {
        const Rgba p = at(*bitmap, x, 0);
        EXPECT_NEAR(p.r, expected[x].r, 2) << "pixel " << x;
        EXPECT_NEAR(p.g, expected[x].g, 2) << "pixel " << x;
        EXPECT_NEAR(p.b, expected[x].b, 2) << "pixel " << x;
        // The opaque root makes the final alpha exactly 255, even where the layer is clear.
        EXPECT_EQ(p.a, 255) << "pixel " << x;
    }
}

// There is no background here, so an alpha of 255 must come from the sampling itself. The second
// byte appears as green, not as transparency: (0, 0) gives opaque black, and (255, 255) gives
// yellow because blue has no channel.
TEST_F(TwoChannelContents, UnfilteredSurfaceShowsBothChannelsOpaque)
{
    const auto surface = greyAlpha({{{200, 40}, {10, 220}, {0, 0}, {255, 255}}});
    ASSERT_TRUE(surface);
    auto layer = Layer::make();
    layer->setFrame({0, 0, 4, 1});
    layer->setContents(ns::Any::of(surface));
    layer->setMagnificationFilter("nearest");
    auto bitmap = ca::Renderer::render(layer, 1);
    ASSERT_TRUE(bitmap);
    const std::vector<Rgba> expected = {{200, 40, 0, 255}, {10, 220, 0, 255}, {0, 0, 0, 255}, {255, 255, 0, 255}};
    for (int x = 0; x < 4; ++x) {
        const Rgba p = at(*bitmap, x, 0);
        EXPECT_NEAR(p.r, expected[x].r, 2) << "pixel " << x;
        EXPECT_NEAR(p.g, expected[x].g, 2) << "pixel " << x;
        EXPECT_EQ(p.b, 0) << "pixel " << x;
        EXPECT_EQ(p.a, 255) << "pixel " << x;
    }
}

} // namespace
