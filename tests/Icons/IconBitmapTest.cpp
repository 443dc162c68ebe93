#include "Icons/IconBitmap.h"

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"

#include "AppBundles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

namespace {

std::shared_ptr<const cg::ColorSpace> srgb() { return cg::ColorSpace::sRGB(); }

// Bytes of one pixel (B, G, R, A in memory) of a picture in the common format.
std::array<int, 4> bgra(const cg::Image& image, std::size_t x, std::size_t y)
{
    const std::uint8_t* p = image.row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(IconBitmap, PicturesLandInPoolSlotsInTheCommonFormat)
{
    auto pool = IconPool::make("gg.test.bitmap", IconBitmap::bytes(100));
    auto image = IconBitmap::picture(100, srgb(), pool, [](cg::Context& c) {
        EXPECT_EQ(c.interpolationQuality(), cg::InterpolationQuality::high);
        c.setFillColor(1, 0, 0, 1);
        c.fill(cg::Rect{0, 0, 50, 100}); // the left half
    });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 100u);
    EXPECT_EQ(image->height(), 100u);
    EXPECT_EQ(image->bytesPerRow(), 448u);
    EXPECT_EQ(image->bitmapInfo(), 8194u);
    EXPECT_EQ(image->dataProvider()->length(), 44800u);
    EXPECT_EQ(pool->stats().held, 1u);
    EXPECT_EQ(bgra(*image, 10, 10), (std::array<int, 4>{0, 0, 255, 255}));
    // Fresh scratch is zero: what the closure did not paint is fully transparent.
    EXPECT_EQ(bgra(*image, 90, 10), (std::array<int, 4>{0, 0, 0, 0}));
    image.reset();
    EXPECT_EQ(pool->stats().held, 0u);
}

TEST(IconBitmap, RefusesWhatTheFormatCannotHold)
{
    auto pool = IconPool::make("gg.test.bitmap", IconBitmap::bytes(64));
    const auto draw = [](cg::Context&) {};
    EXPECT_FALSE(IconBitmap::picture(0, srgb(), pool, draw));
    EXPECT_FALSE(IconBitmap::picture(64, cg::ColorSpace::deviceGray(), pool, draw));
    EXPECT_FALSE(IconBitmap::picture(64, cg::ColorSpace::deviceCMYK(), pool, draw));
    EXPECT_FALSE(IconBitmap::picture(64, nullptr, pool, draw));
    // 65 pixels need more than a 64-pixel slot.
    EXPECT_FALSE(IconBitmap::picture(65, srgb(), pool, draw));
    EXPECT_EQ(pool->stats().held, 0u);
    EXPECT_TRUE(IconBitmap::picture(64, srgb(), pool, draw));
}

TEST(IconBitmap, ReRendersOnlyWhenThePixelSizeDiffers)
{
    // A 2 x 2 checker: drawn directly into 2 x 2 it stays sharp.
    auto checker = cg::Context::make(nullptr, 2, 2, 8, 0, srgb(), 8194);
    checker->setFillColor(1, 1, 1, 1);
    checker->fill(cg::Rect{0, 0, 1, 1});
    checker->fill(cg::Rect{1, 1, 1, 1});
    auto image = checker->makeImage();

    auto target = cg::Context::make(nullptr, 2, 2, 8, 0, srgb(), 8194);
    target->setInterpolationQuality(cg::InterpolationQuality::none);
    IconBitmap::draw(*image, cg::Rect{0, 0, 2, 2}, *target);
    auto same = target->makeImage();
    // Row 0 in memory is the top row: the checker's white cells are top right and bottom left.
    EXPECT_EQ(bgra(*same, 0, 0)[3], 0);
    EXPECT_EQ(bgra(*same, 1, 0)[3], 255);
    EXPECT_EQ(bgra(*same, 0, 1)[3], 255);

    // 127.5 units round to 128 pixels: the image is first re-rendered at 128 x 128 and then
    // drawn, which fills the square; the corners keep the checker's colours.
    auto large = cg::Context::make(nullptr, 128, 128, 8, 0, srgb(), 8194);
    IconBitmap::draw(*image, cg::Rect{0, 0, 127.5, 127.5}, *large);
    auto drawn = large->makeImage();
    EXPECT_EQ(bgra(*drawn, 5, 5)[3], 0);     // top-left: transparent cell of the checker
    EXPECT_EQ(bgra(*drawn, 122, 5)[3], 255); // top-right: white cell
    EXPECT_EQ(bgra(*drawn, 5, 122)[3], 255);
}

TEST(IconBitmap, DrawFillsTheWholeSquareFromAnyImageSize)
{
    auto pool = IconPool::make("gg.test.bitmap", IconBitmap::bytes(48));
    auto source = test::filledImage(200, 200, srgb(), 0, 0, 1);
    auto image = IconBitmap::draw(*source, 48, srgb(), pool);
    ASSERT_TRUE(image);
    EXPECT_EQ(bgra(*image, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(bgra(*image, 47, 47), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(IconBitmap, ClearMasksKeepComponentValuesWhileScreenMasksAreColourMatched)
{
    // An image in Display P3, to be composited in sRGB.
    auto p3 = cg::ColorSpace::named(cg::colorspacename::displayP3);
    auto source = test::filledImage(32, 32, p3, 0.2, 0.8, 0.3);
    auto pools = IconPools::make("gg.test.masks");

    auto clear = IconBitmap::mask(*source, IconGlassBlend::clear, srgb(), *pools, 32);
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->colorSpace()->name(), srgb()->name());
    const auto kept = bgra(*clear, 16, 16);
    EXPECT_NEAR(kept[2], 0.2 * 255, 1.5);
    EXPECT_NEAR(kept[1], 0.8 * 255, 1.5);
    EXPECT_NEAR(kept[0], 0.3 * 255, 1.5);
    EXPECT_EQ(kept[3], 255);

    auto screen = IconBitmap::mask(*source, IconGlassBlend::screen, srgb(), *pools, 32);
    ASSERT_TRUE(screen);
    const auto matched = bgra(*screen, 16, 16);
    const int moved = std::abs(matched[0] - kept[0]) + std::abs(matched[1] - kept[1]) + std::abs(matched[2] - kept[2]);
    EXPECT_GT(moved, 6) << "a screen mask is converted into the target space";
    // Both sizes came from the family's pool for the side.
    EXPECT_EQ(pools->pool(32)->stats().held, 2u);
}

TEST(IconBitmap, HalfFloatMaskComponentsAreClampedToEightBits)
{
    auto extended = cg::ColorSpace::named(cg::colorspacename::extendedSRGB);
    auto context = cg::Context::make(nullptr, 8, 8, 32, 0, extended, 0x2101); // float RGBA, 32-bit little
    ASSERT_TRUE(context);
    context->setFillColor(1.5, -0.5, 0.5, 1);
    context->fill(cg::Rect{0, 0, 8, 8});
    auto source = context->makeImage();
    auto pool = IconPool::make("gg.test.bitmap", IconBitmap::bytes(8));
    auto mask = IconBitmap::maskData(*source, 8, srgb(), pool);
    ASSERT_TRUE(mask);
    EXPECT_EQ(bgra(*mask, 3, 3), (std::array<int, 4>{128, 0, 255, 255}));
}

TEST(IconBitmap, MasksNeedSquareRGBPicturesThatFit)
{
    auto pools = IconPools::make("gg.test.masks");
    auto wide = test::filledImage(40, 30, srgb(), 1, 1, 1);
    EXPECT_FALSE(IconBitmap::mask(*wide, IconGlassBlend::clear, srgb(), *pools, 32));
    EXPECT_FALSE(IconBitmap::mask(*wide, IconGlassBlend::screen, srgb(), *pools, 32));
    auto square = test::filledImage(32, 32, srgb(), 1, 1, 1);
    EXPECT_FALSE(IconBitmap::mask(*square, IconGlassBlend::clear, srgb(), *pools, 0));

    // No colour space on the image (an alpha-only picture), or a grey target space.
    auto alpha = cg::Context::make(nullptr, 16, 16, 8, 0, nullptr, 7);
    ASSERT_TRUE(alpha);
    auto alphaImage = alpha->makeImage();
    auto pool = IconPool::make("gg.test.bitmap", IconBitmap::bytes(16));
    EXPECT_FALSE(IconBitmap::maskData(*alphaImage, 16, srgb(), pool));
    EXPECT_FALSE(IconBitmap::maskData(*square, 16, cg::ColorSpace::deviceGray(), pool));
    EXPECT_FALSE(IconBitmap::maskData(*square, 40, srgb(), pool)); // more than the slot holds
    EXPECT_EQ(pool->stats().held, 0u);
}
