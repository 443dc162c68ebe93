// Float bitmaps blend in the context's own code, 8-bit ones in Cairo's: the two agree mode by
// mode, and where a mode's formula changes at half grey the float path takes the multiplying
// side to the last bit.

#include "CoreGraphics/Context.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

using namespace cg;

namespace {

// One opaque float RGBA pixel of `backdrop` grey with an opaque `source` grey blended onto it.
float blended(BlendMode mode, float backdrop, float source) {
    std::array<float, 4> pixel{};
    auto space = ColorSpace::named(colorspacename::extendedSRGB);
    auto c = Context::make(pixel.data(), 1, 1, 32, 16, space, 0x2101);
    EXPECT_TRUE(c);
    if (!c) return -1;
    c->setFillColor(Color::make(space, {backdrop, backdrop, backdrop, 1}));
    c->fill(Rect(0, 0, 1, 1));
    c->setBlendMode(mode);
    c->setFillColor(Color::make(space, {source, source, source, 1}));
    c->fill(Rect(0, 0, 1, 1));
    EXPECT_EQ(pixel[3], 1.0f);
    return pixel[0];
}

// Overlay and hard light multiply up to half grey (the backdrop's for overlay, the source's for
// hard light) and screen above it; half grey itself multiplies, which gives the other colour
// back to the last bit, where the screening formula would round it.
TEST(FloatBlend, OverlayAndHardLightMultiplyUpToHalfGreyAndScreenAboveIt) {
    struct Case {
        BlendMode mode;
        float backdrop, source, want;
    };
    const std::vector<Case> cases = {
        {BlendMode::overlay, 0.25f, 0.1f, 0.05f},                       // 2 s d
        {BlendMode::overlay, 0.75f, 0.1f, 1 - 2 * (1 - 0.1f) * 0.25f},  // 1 - 2 (1 - s)(1 - d)
        {BlendMode::overlay, 0.5f, 0.1f, 0.1f},
        {BlendMode::overlay, 0.5f, 0.3f, 0.3f},
        {BlendMode::overlay, 0.5f, 0.7f, 0.7f},
        {BlendMode::hardLight, 0.1f, 0.25f, 0.05f},
        {BlendMode::hardLight, 0.1f, 0.75f, 1 - 2 * (1 - 0.1f) * 0.25f},
        {BlendMode::hardLight, 0.1f, 0.5f, 0.1f},
        {BlendMode::hardLight, 0.3f, 0.5f, 0.3f},
        {BlendMode::hardLight, 0.7f, 0.5f, 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mode == BlendMode::overlay ? "overlay: " : "hard light: ") << c.source
                                        << " over " << c.backdrop);
        EXPECT_EQ(blended(c.mode, c.backdrop, c.source), c.want);
    }
}

// Colour dodge divides by the source's distance from white: a white source gives white over
// any backdrop but black, extended ones below black included, where the division would give
// minus infinity.
TEST(FloatBlend, DodgingWithWhiteGivesWhiteOverAnyBackdropButBlack) {
    struct Case {
        float backdrop, want;
    };
    for (const auto& c : std::vector<Case>{{-0.25f, 1}, {0.3f, 1}, {1.5f, 1}, {0, 0}}) {
        SCOPED_TRACE(c.backdrop);
        EXPECT_EQ(blended(BlendMode::colorDodge, c.backdrop, 1), c.want);
    }
}

// Colour burn divides by the source: a black source, minus zero included, burns every backdrop
// short of white to black rather than dividing by zero.
TEST(FloatBlend, BurningWithBlackGivesBlackBelowWhite) {
    for (const float source : {0.0f, -0.0f}) {
        for (const float backdrop : {0.0f, 0.5f, 0.99f}) {
            SCOPED_TRACE(testing::Message() << source << " over " << backdrop);
            EXPECT_EQ(blended(BlendMode::colorBurn, backdrop, source), 0);
        }
    }
    EXPECT_EQ(blended(BlendMode::colorBurn, 1, 0), 1);
}

// Plus darker, which Cairo has no operator for, adds the two colours' distances from white and
// takes them off white, no darker than black: in premultiplied terms
// max(0, (sa + da - 1) - ((da - d) + (sa - s))), with the alpha of source over.
TEST(FloatBlend, PlusDarkerTakesBothDistancesFromWhiteOffWhite) {
    struct Case {
        float d, da, s, sa;  // straight colours
        float want, wantAlpha;
    };
    const std::vector<Case> cases = {
        {0.6f, 1, 0.7f, 1, 0.3f, 1},
        {0.3f, 1, 0.2f, 1, 0, 1},
        {0.9f, 1, 1, 0.5f, 0.4f, 1},
        {1, 0.5f, 1, 0.5f, 0, 0.75f},
    };
    auto space = ColorSpace::named(colorspacename::extendedSRGB);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << "@" << c.sa << " on " << c.d << "@" << c.da);
        std::array<float, 4> pixel{};
        auto ctx = Context::make(pixel.data(), 1, 1, 32, 16, space, 0x2101);
        ASSERT_TRUE(ctx);
        ctx->setFillColor(Color::make(space, {c.d, c.d, c.d, c.da}));
        ctx->fill(Rect(0, 0, 1, 1));
        ctx->setBlendMode(BlendMode::plusDarker);
        ctx->setFillColor(Color::make(space, {c.s, c.s, c.s, c.sa}));
        ctx->fill(Rect(0, 0, 1, 1));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pixel[std::size_t(i)], c.want, 1e-6) << "channel " << i;
        EXPECT_NEAR(pixel[3], c.wantAlpha, 1e-6);
    }
}

// A picture's clear pixels leave the backdrop as it was in every separable mode: a clear
// source has no colour to divide out of its alpha.
TEST(FloatBlend, APicturesClearPixelsLeaveTheBackdropInEverySeparableMode) {
    auto space = ColorSpace::named(colorspacename::extendedSRGB);
    auto source = Context::make(nullptr, 2, 1, 32, 0, space, 0x2101);
    ASSERT_TRUE(source);
    source->setFillColor(Color::make(space, {0.3, 0.3, 0.3, 1}));
    source->fill(Rect(0, 0, 1, 1));  // the right-hand pixel stays clear
    const auto picture = source->makeImage();
    ASSERT_TRUE(picture);
    for (const BlendMode mode : {BlendMode::multiply, BlendMode::overlay, BlendMode::colorDodge, BlendMode::softLight,
                                 BlendMode::difference}) {
        SCOPED_TRACE(int(mode));
        std::array<float, 8> pixels{};
        auto c = Context::make(pixels.data(), 2, 1, 32, 32, space, 0x2101);
        ASSERT_TRUE(c);
        c->setFillColor(Color::make(space, {0.5, 0.5, 0.5, 1}));
        c->fill(Rect(0, 0, 2, 1));
        c->setBlendMode(mode);
        c->draw(*picture, Rect(0, 0, 2, 1));
        for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(pixels[i], i == 7 ? 1.0f : 0.5f) << "channel " << i - 4;
    }
}

} // namespace

namespace {

// The float path and Cairo's 8-bit path blend the same scene alike, mode by mode: a grid of
// backdrops and sources, opaque, translucent and clear, each in a pixel of its own.
struct Grid {
    static constexpr float levels[] = {0, 0.1f, 0.25f, 0.5f, 0.75f, 1};
    static constexpr float alphas[] = {1, 0.6f, 0};
    static constexpr std::size_t width = 6 * 6 * 3 * 3;

    template <class Visit> static void each(Visit visit) {
        std::size_t x = 0;
        for (float s : levels)
            for (float d : levels)
                for (float sa : alphas)
                    for (float da : alphas) visit(x++, s, d, sa, da);
    }
};

void drawGrid(Context& c, BlendMode mode) {
    auto space = ColorSpace::sRGB();
    Grid::each([&](std::size_t x, float, float d, float, float da) {
        c.setBlendMode(BlendMode::normal);
        c.setFillColor(Color::make(space, {d, 1 - d, d * 0.5f, da}));
        c.fill(Rect(Float(x), 0, 1, 1));
    });
    c.setBlendMode(mode);
    Grid::each([&](std::size_t x, float s, float, float sa, float) {
        c.setFillColor(Color::make(space, {s, s * 0.5f, 1 - s, sa}));
        c.fill(Rect(Float(x), 0, 1, 1));
    });
}

// In 255ths. Dodge and burn divide by one channel's distance from its end, which magnifies the
// 8-bit rounding of their inputs several times over.
double tolerance(BlendMode mode) {
    return mode == BlendMode::colorDodge ? 8 : mode == BlendMode::colorBurn ? 5 : 3;
}

TEST(FloatBlend, EveryModeTheFloatPathBlendsMatchesCairosEightBitBlend) {
    const std::vector<std::pair<const char*, BlendMode>> modes = {
        {"multiply", BlendMode::multiply},         {"screen", BlendMode::screen},
        {"overlay", BlendMode::overlay},           {"darken", BlendMode::darken},
        {"lighten", BlendMode::lighten},           {"colorDodge", BlendMode::colorDodge},
        {"colorBurn", BlendMode::colorBurn},       {"softLight", BlendMode::softLight},
        {"hardLight", BlendMode::hardLight},       {"difference", BlendMode::difference},
        {"exclusion", BlendMode::exclusion},       {"clear", BlendMode::clear},
        {"copy", BlendMode::copy},                 {"sourceIn", BlendMode::sourceIn},
        {"sourceOut", BlendMode::sourceOut},       {"sourceAtop", BlendMode::sourceAtop},
        {"destinationOver", BlendMode::destinationOver}, {"destinationIn", BlendMode::destinationIn},
        {"destinationOut", BlendMode::destinationOut},   {"destinationAtop", BlendMode::destinationAtop},
        {"xor", BlendMode::xor_},                  {"plusLighter", BlendMode::plusLighter},
        {"normal", BlendMode::normal},
    };
    for (const auto& [name, mode] : modes) {
        SCOPED_TRACE(name);
        std::vector<float> floats(Grid::width * 4);
        std::vector<std::uint8_t> bytes(Grid::width * 4);
        auto f = Context::make(floats.data(), Grid::width, 1, 32, Grid::width * 16, ColorSpace::sRGB(), 0x2101);
        auto b = Context::make(bytes.data(), Grid::width, 1, 8, Grid::width * 4, ColorSpace::sRGB(), 1);
        ASSERT_TRUE(f && b);
        drawGrid(*f, mode);
        drawGrid(*b, mode);
        double worst = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < floats.size(); ++i) {
            const double off = std::abs(double(floats[i]) * 255 - double(bytes[i]));
            if (off > worst) {
                worst = off;
                at = i;
            }
        }
        EXPECT_LE(worst, tolerance(mode)) << "pixel " << at / 4 << ", channel " << at % 4 << ": float " << floats[at] * 255
                              << ", 8-bit " << int(bytes[at]);
    }
}

} // namespace
