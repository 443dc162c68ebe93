/*
 * Measures the box of visible ink in small pictures, given as pixels or drawn by a handler, and
 * compares it with boxes worked out by hand. Pixels are listed from the top row down while the
 * measured box counts up from the bottom, so rows are mirrored in the expected values. Partly
 * transparent edge pixels move an edge by their share of alpha.
 */
#include "Platform/GlyphInk.h"

#include "AppKit/GraphicsContext.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/DataProvider.h"

#include <gtest/gtest.h>

#include <tuple>

namespace corvane {
namespace {

std::shared_ptr<const cg::ColorSpace> srgb() { return cg::ColorSpace::sRGB(); }

// An image of `width` x `height` points whose pixels (one per point) are given top row first.
std::shared_ptr<ns::Image> pictureOf(std::size_t width, std::size_t height,
                                     const std::vector<std::tuple<std::size_t, std::size_t, std::uint8_t>>& inked)
{
    ns::Data bytes(width * height * 4, 0);
    for (auto [x, y, alpha] : inked) {
        // Four bytes per pixel, rows from the top: pixel (3, 0) in a picture 8 wide starts at byte
        // 12.
        auto* p = &bytes[(y * width + x) * 4];
        p[0] = p[1] = p[2] = 0;  // black, premultiplied
        p[3] = alpha;
    }
    auto image = cg::Image::make(width, height, 8, 32, width * 4, cg::ColorSpace::sRGB(), 1,
                                 cg::DataProvider::make(std::move(bytes)));
    return ns::Image::withCGImage(image, cg::Size{double(width), double(height)});
}

// Row 0 of 10 is the top one, so its lower edge lies at 10 - 1 = 9 from the bottom.
TEST(GlyphInk, OnePixelGivesItsOwnBoxFromTheBottom)
{
    auto picture = pictureOf(8, 10, {{3, 0, 255}});
    const auto ink = GlyphInk::rect(*picture, 1);
    ASSERT_TRUE(ink);
    EXPECT_DOUBLE_EQ(ink->origin.x, 3);
    EXPECT_DOUBLE_EQ(ink->size.width, 1);
    EXPECT_DOUBLE_EQ(ink->origin.y, 9);
    EXPECT_DOUBLE_EQ(ink->size.height, 1);
    // Below 1 counts as 1.
    EXPECT_EQ(GlyphInk::rect(*picture, 0.25), ink);
}

TEST(GlyphInk, ScaleTwoMeasuresADrawnPictureInPoints)
{
    auto picture = ns::Image::make(cg::Size{8, 10}, false, [](const cg::Rect&) {
        auto& gc = ns::GraphicsContext::current()->cgContext();
        gc.setFillColor(0, 0, 0, 1);
        // At scale 2 this covers 4 by 9 whole pixels, so no edge is partly covered and the half
        // point in the height must come back exactly.
        gc.fill(cg::Rect{3, 1, 2, 4.5});
        return true;
    });
    const auto ink = GlyphInk::rect(*picture, 2);
    ASSERT_TRUE(ink);
    EXPECT_NEAR(ink->origin.x, 3, 1e-9);
    EXPECT_NEAR(ink->size.width, 2, 1e-9);
    EXPECT_NEAR(ink->origin.y, 1, 1e-9);
    EXPECT_NEAR(ink->size.height, 4.5, 1e-9);
}

TEST(GlyphInk, PartlyCoveredEdgesCountByTheirShare)
{
    // Columns 2 (half) to 4 (full), one row.
    auto picture = pictureOf(8, 1, {{2, 0, 128}, {3, 0, 255}, {4, 0, 255}});
    const auto ink = GlyphInk::rect(*picture, 1);
    ASSERT_TRUE(ink);
    // Column 2 is covered by 128/255, about 0.502, so the left edge moves in from 2 to about
    // 2.498. The right edge stays at 5 because column 4 is full.
    EXPECT_NEAR(ink->origin.x, 2 + 1 - 128 / 255.0, 1e-9);
    EXPECT_NEAR(ink->maxX(), 5, 1e-9);
}

TEST(GlyphInk, NoInkOrNoSizeGivesNothingAndAFaintLonePixelGivesAnEmptySpan)
{
    EXPECT_FALSE(GlyphInk::rect(*pictureOf(4, 4, {}), 1));
    EXPECT_FALSE(GlyphInk::rect(*pictureOf(4, 4, {{1, 1, 5}}), 1));  // below the threshold
    EXPECT_FALSE(GlyphInk::rect(*ns::Image::make(cg::Size{0, 0}), 1));

    // With alpha 60 the left edge would be 2 - 60/255, about 1.765, and the right one 1 + 60/255,
    // about 1.235. They cross, so the span is empty and sits in the middle, at 1.5.
    const auto faint = GlyphInk::rect(*pictureOf(4, 4, {{1, 2, 60}}), 1);
    ASSERT_TRUE(faint);
    EXPECT_DOUBLE_EQ(faint->origin.x, 1.5);
    EXPECT_DOUBLE_EQ(faint->size.width, 0);
    EXPECT_DOUBLE_EQ(faint->size.height, 0);
}

TEST(GlyphInk, LeavesTheCallersCurrentContextInPlace)
{
    auto mine = ns::GraphicsContext::make(cg::Context::make(nullptr, 2, 2, 8, 8, srgb(), 8194), true);
    ns::GraphicsContext::setCurrent(mine);
    GlyphInk::rect(*pictureOf(4, 4, {{1, 1, 255}}), 1);
    EXPECT_EQ(ns::GraphicsContext::current(), mine);
    // The current context outlives the test, so it is cleared for the tests that follow.
    ns::GraphicsContext::setCurrent(nullptr);
}

} // namespace
} // namespace corvane
