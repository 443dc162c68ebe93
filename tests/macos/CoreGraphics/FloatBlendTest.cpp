// Float bitmaps blend in the context's own code, not Cairo's: the overlay mode's two halves
// meet at a half-grey backdrop, which belongs to the multiplying half and gives the source back
// to the last bit.

#include "CoreGraphics/Context.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace cg;

namespace {

// One opaque float RGBA pixel of `backdrop` grey with an opaque `source` grey overlaid on it.
float overlaid(float backdrop, float source) {
    std::array<float, 4> pixel{};
    auto space = ColorSpace::named(colorspacename::extendedSRGB);
    auto c = Context::make(pixel.data(), 1, 1, 32, 16, space, 0x2101);
    EXPECT_TRUE(c);
    if (!c) return -1;
    c->setFillColor(Color::make(space, {backdrop, backdrop, backdrop, 1}));
    c->fill(Rect(0, 0, 1, 1));
    c->setBlendMode(BlendMode::overlay);
    c->setFillColor(Color::make(space, {source, source, source, 1}));
    c->fill(Rect(0, 0, 1, 1));
    EXPECT_EQ(pixel[3], 1.0f);
    return pixel[0];
}

TEST(FloatBlend, OverlayMultipliesUpToAHalfGreyBackdropAndScreensAboveIt) {
    struct Case {
        float backdrop, source, want;
    };
    const std::vector<Case> cases = {
        {0.25f, 0.1f, 0.05f},                          // 2 s d
        {0.75f, 0.1f, 1 - 2 * (1 - 0.1f) * 0.25f},     // 1 - 2 (1 - s)(1 - d)
        {0.5f, 0.1f, 0.1f},                            // the edge: 2 s d, the source itself
        {0.5f, 0.3f, 0.3f},
        {0.5f, 0.7f, 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " over " << c.backdrop);
        EXPECT_EQ(overlaid(c.backdrop, c.source), c.want);
    }
}

} // namespace
