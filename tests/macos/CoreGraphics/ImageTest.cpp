#include "CoreGraphics/Image.h"

#include <gtest/gtest.h>

using namespace cg;

namespace {
// A w × h BGRA premultiplied picture over caller memory, each pixel's blue byte = x + 10 y.
struct Picture {
    std::size_t w = 4, h = 3, bpr = 64;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(64 * 3, 0);
    Picture() {
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                std::uint8_t* p = &bytes[y * bpr + x * 4];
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
    EXPECT_EQ(image->bitmapInfo(), 8194u);
    EXPECT_EQ(image->alphaInfo(), ImageAlphaInfo::premultipliedFirst);
    EXPECT_EQ(image->byteOrderInfo(), ImageByteOrderInfo::order32Little);
    EXPECT_FLOAT_EQ((*image->pixel(2, 1))[2], 12 / 255.0f);
    pic.bytes[1 * 64 + 2 * 4] = 200;  // a later redraw of the memory shows through
    EXPECT_FLOAT_EQ((*image->pixel(2, 1))[2], 200 / 255.0f);
    EXPECT_FALSE(image->pixel(4, 0));
    EXPECT_EQ(image->dataProvider()->copyData().size(), pic.bytes.size());
}

TEST(Image, ReleaseRunsOnceWhenTheLastHolderGoes) {
    Picture pic;
    int released = 0;
    auto provider = DataProvider::make(pic.bytes.data(), pic.bytes.size(), [&] { ++released; });
    auto image = Image::make(pic.w, pic.h, 8, 32, pic.bpr, ColorSpace::sRGB(), 8194, provider);
    provider.reset();
    auto copy = image->createCopy();
    auto crop = image->cropping(Rect(1, 1, 2, 2));
    auto retagged = image->copy(ColorSpace::named(colorspacename::displayP3));
    image.reset();
    copy.reset();
    retagged.reset();
    EXPECT_EQ(released, 0);
    ASSERT_TRUE(crop);
    crop.reset();
    EXPECT_EQ(released, 1);
}

TEST(Image, CropSharesPixelsFromTheTopLeft) {
    Picture pic;
    auto image = Image::make(pic.w, pic.h, 8, 32, pic.bpr, ColorSpace::sRGB(), 8194,
                             DataProvider::make(pic.bytes.data(), pic.bytes.size()));
    auto crop = image->cropping(Rect(1.5, 1, 10, 10));  // integral, then clipped to the image
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width(), 3u);
    EXPECT_EQ(crop->height(), 2u);
    EXPECT_FLOAT_EQ((*crop->pixel(0, 0))[2], 11 / 255.0f);
    EXPECT_FALSE(image->cropping(Rect(10, 10, 2, 2)));
}

TEST(Image, InconsistentLayoutsAreRefused) {
    std::vector<std::uint8_t> bytes(256);
    auto provider = DataProvider::make(bytes.data(), bytes.size());
    auto srgb = ColorSpace::sRGB();
    struct Row { const char* what; std::size_t w, h, bpc, bpp, bpr; BitmapInfo info; std::shared_ptr<const ColorSpace> space; bool ok; };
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
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(px[std::size_t(i)] * 255, r.want[std::size_t(i)], 0.01);
    }
}
