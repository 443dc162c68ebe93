/*
 * Checks bitmaps whose pixels live in a surface that an image can show without a copy. make hands
 * out a locked, cleared surface with a drawing context over it; finish unlocks it, records the
 * colour space and returns an image over the same memory. Drawing again later takes a lock, the
 * drawing, a flush and an unlock, and the image then shows the result. A further image can be made
 * from the surface alone, with alpha ignored if asked.
 */
#include "Platform/SurfaceBitmap.h"

#include "CoreGraphics/Color.h"

#include <gtest/gtest.h>

#include <algorithm>


namespace corvane {
namespace {

std::shared_ptr<const cg::ColorSpace> srgb() { return cg::ColorSpace::sRGB(); }

TEST(SurfaceBitmap, EmptySizesGiveNothing)
{
    // A size of zero or below on either side is enough to be refused.
    EXPECT_FALSE(SurfaceBitmap::make(0, 10, srgb()));
    EXPECT_FALSE(SurfaceBitmap::make(10, -1, srgb()));
}

TEST(SurfaceBitmap, RowsArePaddedToSixtyFourBytes)
{
    struct Case {
        int width;
        std::size_t bytesPerRow;
    };
    // A pixel takes 4 bytes, and the row is rounded up to a multiple of 64: 17 * 4 = 68 becomes
    // 128, while 16 * 4 = 64 stays.
    for (const Case c : {Case{16, 64}, Case{17, 128}, Case{1, 64}, Case{32, 128}}) {
        auto made = SurfaceBitmap::make(c.width, 3, srgb());
        ASSERT_TRUE(made) << c.width;
        EXPECT_EQ(made->surface->bytesPerRow(), c.bytesPerRow) << c.width;
        EXPECT_EQ(made->surface->bytesPerElement(), 4u);
        EXPECT_EQ(made->surface->pixelFormat(), 0x42475241u);
        EXPECT_EQ(made->context->bitmapInfo(), 8194u);
        EXPECT_TRUE(made->surface->isLocked());
        // make left the surface locked, so it is finished before it is dropped.
        SurfaceBitmap::finish(made->surface, made->context, srgb());
    }
}

TEST(SurfaceBitmap, FreshSurfaceReadsTransparentAndFinishUnlocksAndRecordsTheSpace)
{
    // New surface memory that is not clear, as recycled memory can be: make clears what it
    // hands out.
    io::Surface::setFreshFillForTesting(0xA5);
    auto made = SurfaceBitmap::make(9, 5, srgb());
    auto again = SurfaceBitmap::make(9, 5, srgb());
    // Put back before the first ASSERT, so an early return can't leave the fill on for other
    // tests.
    io::Surface::setFreshFillForTesting(std::nullopt);
    ASSERT_TRUE(made);
    ASSERT_TRUE(again);
    auto image = SurfaceBitmap::finish(made->surface, made->context, srgb());
    ASSERT_TRUE(image);
    EXPECT_FALSE(made->surface->isLocked());
    EXPECT_TRUE(made->surface->value(io::colorSpaceKey).has_value());
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 9; ++x)
            EXPECT_EQ(image->pixel(x, y)->at(3), 0.f);
    // Every byte of every pixel, colour as well as alpha (the row padding is never shown).
    const auto* bytes = static_cast<const std::uint8_t*>(again->surface->baseAddress());
    for (std::size_t y = 0; y < 5; ++y) {
        // Rows start bytesPerRow apart, not 36: the 9 pixels fill 36 bytes and the padding after
        // them is skipped.
        const auto* row = bytes + y * again->surface->bytesPerRow();
        EXPECT_EQ(std::count(row, row + 9 * 4, 0), 9 * 4) << y;
    }
    // Finished only now, so the surface was still locked while its bytes were read directly.
    SurfaceBitmap::finish(again->surface, again->context, srgb());
}

TEST(SurfaceBitmap, ImageOverSurfaceShowsALaterRedrawAndKeepsTheSurfaceAlive)
{
    auto made = SurfaceBitmap::make(4, 4, srgb());
    ASSERT_TRUE(made);
    auto image = SurfaceBitmap::finish(made->surface, made->context, srgb());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitmapInfo(), 8194u);

    made->surface->lock();
    made->context->setFillColor(cg::Color::make(srgb(), {1, 0, 0, 1}));
    made->context->fill(cg::Rect{0, 0, 4, 4});
    // Flushed before the unlock, so that the drawing is in the surface by the time others may read
    // it.
    made->context->flush();
    made->surface->unlock();
    const auto red = image->pixel(1, 1);
    ASSERT_TRUE(red);
    EXPECT_NEAR(red->at(0), 1, 0.01);
    EXPECT_NEAR(red->at(3), 1, 0.01);

    // A weak pointer does not keep the surface alive, so once `made` is gone the image is its only
    // owner.
    std::weak_ptr<io::Surface> watch = made->surface;
    made.reset();
    EXPECT_FALSE(watch.expired());
    image.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(SurfaceBitmap, OpaqueImageIgnoresAlpha)
{
    auto made = SurfaceBitmap::make(2, 2, srgb());
    ASSERT_TRUE(made);
    SurfaceBitmap::finish(made->surface, made->context, srgb());
    auto opaque = SurfaceBitmap::image(made->surface, srgb(), true);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->bitmapInfo(), 8198u);
    EXPECT_EQ(opaque->alphaInfo(), cg::ImageAlphaInfo::noneSkipFirst);
    // The pixel was never drawn, so its stored alpha is 0, yet the opaque image reads it as 1.
    EXPECT_EQ(opaque->pixel(0, 0)->at(3), 1.f);
}

} // namespace
} // namespace corvane
