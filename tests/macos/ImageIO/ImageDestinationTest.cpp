/*
 * Checks the image writer by encoding pictures drawn in code and, in the round-trip tests,
 * decoding the result through ImageSource. PNG must give back the same pixels, while JPEG is held
 * to size and colour limits because it is lossy. The other tests cover refusals, which come either
 * from make or later from finalize, and the reduction of half-float pixels to 8 bits.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(ImageDestination, PngRoundTripIsBitIdentical) {
    for (bool alpha : {true, false}) {
        auto original = fixtures::drawn(37, 23, alpha);
        const ns::Data bytes = fixtures::png(original);
        ASSERT_FALSE(bytes.empty());
        auto back = cg::ImageSource::make(bytes)->createImageAtIndex(0);
        ASSERT_TRUE(back);
        // Both sides are turned into straight RGBA first, since the drawn image is premultiplied
        // or has no alpha and so its raw bytes can't be compared with the decoded ones.
        EXPECT_EQ(cg::straightRGBA8(*back), cg::straightRGBA8(*original)) << "alpha " << alpha;
        // Drawn again into the original format, the bytes are the original bytes.
        auto ctx = cg::Context::make(nullptr, 37, 23, 8, original->bytesPerRow(), cg::ColorSpace::sRGB(), original->bitmapInfo());
        // Copy replaces the pixels of the new context, so the translucent disc is not blended with
        // what lies under it.
        ctx->setBlendMode(cg::BlendMode::copy);
        ctx->draw(*back, cg::Rect(0, 0, 37, 23));
        const auto redrawn = ctx->makeImage();
        EXPECT_EQ(redrawn->dataProvider()->copyData(), original->dataProvider()->copyData()) << "alpha " << alpha;
        // Encoding is deterministic and the data is compressed.
        EXPECT_EQ(fixtures::png(original), bytes);
        // The bound is the raw size at four bytes a pixel, 37 * 23 * 4 = 3404.
        EXPECT_LT(bytes.size(), 37u * 23u * 4u);
    }
}

TEST(ImageDestination, JpegIsWrittenAtTheGivenQuality) {
    auto image = fixtures::drawn(64, 64, false);
    // Each call makes its own data and destination, because a destination can be finalised only
    // once.
    auto encode = [&](double quality) {
        auto data = std::make_shared<ns::Data>();
        auto dest = cg::ImageDestination::make(data, "public.jpeg");
        ns::Value::Dictionary props;
        props[std::string(cg::imagedestinationoption::lossyCompressionQuality)] = quality;
        dest->addImage(image, ns::Value(props));
        EXPECT_TRUE(dest->finalize());
        return *data;
    };
    const ns::Data low = encode(0.1), high = encode(1.0);
    EXPECT_LT(low.size(), high.size());
    auto back = cg::ImageSource::make(high)->createImageAtIndex(0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 64u);
    // Column 10 is well inside the red half, which ends at column 32, so blur at the colour edge
    // does not reach it. The limits leave room for JPEG loss.
    const auto red = fixtures::rgbaAt(*back, 10, 30);
    EXPECT_GT(red[0], 240);
    EXPECT_LT(red[2], 20);
}

TEST(ImageDestination, RefusesWhatItCannotWrite) {
    auto data = std::make_shared<ns::Data>();
    // Refused at creation: a type with no writer, two images for a PNG, and no data to write into.
    EXPECT_FALSE(cg::ImageDestination::make(data, "public.tiff"));
    EXPECT_FALSE(cg::ImageDestination::make(data, "public.png", 2));
    EXPECT_FALSE(cg::ImageDestination::make(nullptr, "public.png"));
    auto empty = cg::ImageDestination::make(data, "public.png");
    EXPECT_FALSE(empty->finalize()) << "no image added";
    auto once = cg::ImageDestination::make(data, "public.png");
    once->addImage(fixtures::drawn(4, 4, true));
    EXPECT_TRUE(once->finalize());
    EXPECT_FALSE(once->finalize()) << "finalised already";
    // A bad path is not noticed when the destination is made; the failure shows at finalize, so
    // callers must check its result.
    auto nowhere = cg::ImageDestination::make(ns::URL::fileURL("/nonexistent-folder/x/y.png"), "public.png");
    ASSERT_TRUE(nowhere);
    nowhere->addImage(fixtures::drawn(4, 4, true));
    EXPECT_FALSE(nowhere->finalize());
}

TEST(ImageDestination, WritesAFileThatReadsBack) {
    const std::string path = std::string(CORVANE_BINARY_DIR) + "/imageio-destination-test.png";
    auto dest = cg::ImageDestination::make(ns::URL::fileURL(path), "public.png");
    ASSERT_TRUE(dest);
    auto image = fixtures::drawn(20, 10, true);
    dest->addImage(image);
    ASSERT_TRUE(dest->finalize());
    auto source = cg::ImageSource::make(ns::URL::fileURL(path));
    ASSERT_TRUE(source);
    auto back = source->createImageAtIndex(0);
    ASSERT_TRUE(back);
    EXPECT_EQ(cg::straightRGBA8(*back), cg::straightRGBA8(*image));
    std::remove(path.c_str());
}

TEST(ImageDestination, HalfFloatPicturesAreWrittenClamped) {
    auto ctx = cg::Context::make(nullptr, 8, 8, 16, 0, cg::ColorSpace::named(cg::colorspacename::extendedSRGB),
                                 cg::bitmapinfo::halfFloatPremultipliedLast16Little);
    ASSERT_TRUE(ctx);
    ctx->setFillColor(cg::Color::srgb(1, 0.5, 0, 1));
    ctx->fill(cg::Rect(0, 0, 8, 8));
    // The picture has 16 bits a channel, yet the result has one byte for each: 8 * 8 * 4 = 256 in
    // all.
    const auto rgba = cg::straightRGBA8(*ctx->makeImage());
    ASSERT_EQ(rgba.size(), 8u * 8u * 4u);
    EXPECT_EQ(rgba[0], 255);
    // 0.5 * 255 is 127.5, so either neighbouring byte is accepted.
    EXPECT_NEAR(rgba[1], 128, 1);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(rgba[3], 255);
}

} // namespace
