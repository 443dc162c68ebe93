/*
 * Exercises image creation, layout checks, pixel decoding, cropping and drawing over small
 * hand-made buffers. The tests built on Picture lend its bytes to a DataProvider by pointer, so
 * the Picture has to outlive the image made from it, while the decoding and drawing tests pass
 * their bytes in as ns::Data. pixel() yields premultiplied red, green, blue and alpha as floats
 * from 0 to 1, or nothing outside the image. The drawing test takes pixel() as its reference for
 * what Context::draw writes, so a decoding failure should be settled before a drawing failure is
 * read.
 */
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace cg;

namespace {
// A w × h BGRA premultiplied picture over caller memory, each pixel's blue byte = x + 10 y.
struct Picture {
    // Four pixels need 16 bytes but a row takes 64, so 48 bytes of padding follow them. Code that
    // steps by width instead of bytesPerRow lands in the wrong place and fails. The size of bytes
    // repeats bpr * h and has to change with them.
    std::size_t w = 4, h = 3, bpr = 64;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(64 * 3, 0);
    Picture() {
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                std::uint8_t* p = &bytes[y * bpr + x * 4];
                // Green and red stay 0. The largest blue is 3 + 10 * 2 = 23, below the alpha of
                // 255, so each pixel is valid premultiplied data.
                p[0] = std::uint8_t(x + 10 * y);
                p[3] = 255;
            }
    }
};
} // namespace

TEST(Image, ReadsCallerMemoryLiveAndReportsItsLayout) {
    Picture pic;
    auto provider = DataProvider::make(pic.bytes.data(), pic.bytes.size());
    auto image = Image::make(pic.w, pic.h, 8, 32, pic.bpr, ColorSpace::sRGB(), bitmapinfo::premultipliedFirst32Little, provider);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 4u);
    EXPECT_EQ(image->bytesPerRow(), 64u);
    // 8194 is 8192 for 32-bit little-endian order plus 2 for premultipliedFirst. Later tests pass
    // the bare number for the same BGRA layout.
    EXPECT_EQ(image->bitmapInfo(), 8194u);
    EXPECT_EQ(image->alphaInfo(), ImageAlphaInfo::premultipliedFirst);
    EXPECT_EQ(image->byteOrderInfo(), ImageByteOrderInfo::order32Little);
    // Index 2 is blue in the decoded order even though blue is byte 0 in memory. Pixel (2, 1)
    // holds 2 + 10 * 1 = 12.
    EXPECT_FLOAT_EQ((*image->pixel(2, 1))[2], 12 / 255.0f);
    pic.bytes[1 * 64 + 2 * 4] = 200;  // a later redraw of the memory shows through
    EXPECT_FLOAT_EQ((*image->pixel(2, 1))[2], 200 / 255.0f);
    // Column 4 is the first one past the width. Its bytes exist in the row's padding, so the width
    // has to be what stops the read, not the end of the buffer.
    EXPECT_FALSE(image->pixel(4, 0));
    // The provider hands back all 192 bytes, padding included, since it knows nothing of the
    // image's rows.
    EXPECT_EQ(image->dataProvider()->copyData().size(), pic.bytes.size());
}

TEST(Image, ReleaseRunsOnceWhenTheLastHolderGoes) {
    Picture pic;
    int released = 0;
    // The callback counts through a reference, so released is declared ahead of the provider and
    // the images and is destroyed after them.
    auto provider = DataProvider::make(pic.bytes.data(), pic.bytes.size(), [&] { ++released; });
    auto image = Image::make(pic.w, pic.h, 8, 32, pic.bpr, ColorSpace::sRGB(), 8194, provider);
    // From here the image alone has to keep the provider alive; a weak link would run the callback
    // at once.
    provider.reset();
    auto copy = image->createCopy();
    auto crop = image->cropping(Rect(1, 1, 2, 2));
    auto retagged = image->copy(ColorSpace::named(colorspacename::displayP3));
    image.reset();
    copy.reset();
    retagged.reset();
    // The crop is the last holder left. It has to keep the memory although the image it was cut
    // from is gone, and the copy and the retagged image must not have released it on their way
    // out.
    EXPECT_EQ(released, 0);
    ASSERT_TRUE(crop);
    crop.reset();
    EXPECT_EQ(released, 1);
}

TEST(Image, CropSharesPixelsFromTheTopLeft) {
    Picture pic;
    auto image = Image::make(pic.w, pic.h, 8, 32, pic.bpr, ColorSpace::sRGB(), 8194,
                             DataProvider::make(pic.bytes.data(), pic.bytes.size()));
    // The rectangle spans x from 1.5 to 11.5 and y from 1 to 11. Rounded outwards, x becomes 1 to
    // 12; clipped to 4 x 3 that leaves columns 1 to 3 and rows 1 to 2, hence 3 x 2. The crop's (0,
    // 0) is the image's (1, 1), whose blue is 1 + 10 = 11.
    auto crop = image->cropping(Rect(1.5, 1, 10, 10));  // integral, then clipped to the image
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width(), 3u);
    EXPECT_EQ(crop->height(), 2u);
    EXPECT_FLOAT_EQ((*crop->pixel(0, 0))[2], 11 / 255.0f);
    // With no overlap at all the result is null, not an image of zero size.
    EXPECT_FALSE(image->cropping(Rect(10, 10, 2, 2)));
}

TEST(Image, InconsistentLayoutsAreRefused) {
    std::vector<std::uint8_t> bytes(256);
    auto provider = DataProvider::make(bytes.data(), bytes.size());
    auto srgb = ColorSpace::sRGB();
    // The fields w to info feed Image::make, and ok says whether it should return an image. A row
    // that changes one thing against "fits" shows which check refused it.
    struct Row { const char* what; std::size_t w, h, bpc, bpp, bpr; BitmapInfo info; std::shared_ptr<const ColorSpace> space; bool ok; };
    // The rows share one provider of 256 bytes. Five rows of 64 need at least 4 * 64 + 16 = 272
    // bytes, so "provider too short" fails even without padding on its last row. Four 32-bit
    // pixels need 16 bytes, which a row of 15 lacks. A missing colour space is accepted for alpha
    // only, and CMYK is refused although four 8-bit components do fill 32 bits.
    const std::vector<Row> rows = {
        {"fits", 4, 4, 8, 32, 16, 8194, srgb, true},
        {"provider too short", 4, 5, 8, 32, 64, 8194, srgb, false},
        {"row shorter than pixels", 4, 4, 8, 32, 15, 8194, srgb, false},
        {"bpp not matching components", 4, 4, 8, 24, 16, 8194, srgb, false},
        {"zero width", 0, 4, 8, 32, 16, 8194, srgb, false},
        {"no space", 4, 4, 8, 32, 16, 8194, nullptr, false},
        {"alpha only without space", 4, 4, 8, 8, 4, 7, nullptr, true},
        {"rgb 24", 4, 4, 8, 24, 12, 0, srgb, true},
        {"half float", 2, 2, 16, 64, 16, 0x1101, srgb, true},
        {"grey alpha", 4, 4, 8, 16, 8, 1, ColorSpace::deviceGray(), true},
        {"cmyk", 4, 4, 8, 32, 16, 0, ColorSpace::deviceCMYK(), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Image::make(r.w, r.h, r.bpc, r.bpp, r.bpr, r.space, r.info, provider) != nullptr, r.ok);
    }
}

TEST(Image, PixelsDecodeEveryByteOrderAndUnpremultipliedAlpha) {
    auto srgb = ColorSpace::sRGB();
    struct Row { const char* what; std::vector<std::uint8_t> bytes; std::size_t bpp; BitmapInfo info; std::array<float, 4> want; };
    // want lists premultiplied red, green, blue and alpha in byte units. The straight row has
    // alpha 51, a fifth of 255, so 200 and 100 become 40 and 20. In the skip row the fourth byte
    // is 0 and must be ignored, giving alpha 255. Little order reverses the bytes within the
    // 32-bit word, which is why premultiplied last with 0x2001 has its alpha first in memory.
    const std::vector<Row> rows = {
        {"BGRA little", {10, 20, 30, 255}, 32, 8194, {30, 20, 10, 255}},
        {"ARGB big", {255, 30, 20, 10}, 32, 2, {30, 20, 10, 255}},
        {"RGBA premultiplied", {30, 20, 10, 128}, 32, 1, {30, 20, 10, 128}},
        {"RGBA straight", {200, 100, 0, 51}, 32, 3, {40, 20, 0, 51}},
        {"XRGB little skip", {10, 20, 30, 0}, 32, 8198, {30, 20, 10, 255}},
        {"ABGR little (premultiplied last)", {128, 10, 20, 30}, 32, 0x2001, {30, 20, 10, 128}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto image = Image::make(1, 1, 8, r.bpp, 4, srgb, r.info, DataProvider::make(ns::Data(r.bytes)));
        ASSERT_TRUE(image);
        const auto px = *image->pixel(0, 0);
        // The tolerance is a hundredth of a byte step, so a result off by one level fails.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(px[std::size_t(i)] * 255, r.want[std::size_t(i)], 0.01);
    }
}

// Drawn into a BGRA bitmap, every 8-bit layout lands as its own pixel reading, rounded: each
// colour and alpha byte pair of 256 x 256, straight or premultiplied, and alpha only.
TEST(Image, EveryEightBitLayoutDrawsAsItReads) {
    auto srgb = ColorSpace::sRGB();
    struct Row { const char* what; std::size_t bpp; std::shared_ptr<const ColorSpace> space; BitmapInfo info; };
    const std::vector<Row> rows = {
        {"RGBA straight", 32, srgb, bitmapinfo::make(ImageAlphaInfo::last)},
        {"ARGB straight", 32, srgb, bitmapinfo::make(ImageAlphaInfo::first)},
        {"RGBA premultiplied", 32, srgb, bitmapinfo::premultipliedLast},
        {"RGBX", 32, srgb, bitmapinfo::make(ImageAlphaInfo::noneSkipLast)},
        {"RGB", 24, srgb, bitmapinfo::make(ImageAlphaInfo::none)},
        {"alpha only", 8, nullptr, bitmapinfo::make(ImageAlphaInfo::alphaOnly)},
    };
    // One axis runs through the 256 colour bytes and the other through the 256 final bytes, so a
    // single image holds each pairing once.
    constexpr std::size_t side = 256;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::size_t bytes = r.bpp / 8, bpr = side * bytes;
        // Pixel (v, a): every byte v except the last, which is a.
        std::vector<std::uint8_t> pixels(bpr * side);
        // The 37 * i shift gives the bytes of a pixel different values, so swapped channels show
        // up. For RGBA with v = 240 and a = 10 the bytes are 240, 21, 58, 10. Where alpha comes
        // first, v is the alpha and a lands in blue, which still pairs the two fully.
        for (std::size_t a = 0; a < side; ++a)
            for (std::size_t v = 0; v < side; ++v)
                for (std::size_t i = 0; i < bytes; ++i)
                    pixels[a * bpr + v * bytes + i] = std::uint8_t(i + 1 == bytes ? a : (v + 37 * i) % 256);
        auto image = Image::make(side, side, 8, r.bpp, bpr, r.space, r.info, DataProvider::make(ns::Data(pixels)));
        ASSERT_TRUE(image);
        auto context = Context::make(nullptr, side, side, 8, side * 4, srgb, bitmapinfo::premultipliedFirst32Little);
        // Copy mode replaces the destination, so translucent pixels arrive unblended. Without
        // interpolation at a 1:1 scale, neighbouring pixels don't mix either.
        context->setBlendMode(BlendMode::copy);
        context->setInterpolationQuality(InterpolationQuality::none);
        context->draw(*image, Rect(0, 0, side, side));
        const auto* drawn = static_cast<const std::uint8_t*>(context->data());
        // Reporting stops after five mismatches per layout, since one wrong formula could
        // otherwise print tens of thousands of failures.
        int wrong = 0;
        for (std::size_t y = 0; y < side && wrong < 5; ++y)
            for (std::size_t x = 0; x < side && wrong < 5; ++x) {
                // Memory row 0 is the image's top row.
                const auto want = *image->pixel(x, y);
                const std::uint8_t* got = drawn + y * context->bytesPerRow() + x * 4;
                const int channel[4] = {2, 1, 0, 3};  // r, g, b, a in BGRA
                // A premultiplied colour above its alpha is held to the alpha.
                const long alpha = std::lround(std::clamp(want[3], 0.0f, 1.0f) * 255.0f);
                for (int i = 0; i < 4; ++i) {
                    const long expected =
                        i == 3 ? alpha : std::min(alpha, std::lround(std::clamp(want[std::size_t(i)], 0.0f, 1.0f) * 255.0f));
                    if (got[channel[i]] != expected && ++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << i << ": " << int(got[channel[i]])
                                      << " against " << expected;
                }
            }
    }
}
