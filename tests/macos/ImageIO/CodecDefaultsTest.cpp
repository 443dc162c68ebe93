// The codecs' own entry points: the PNG reader that scales while it streams starts at the file's
// first byte, and a JPEG decoded with no size asked for comes out at its own size.

#include "ImageIO/Codecs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> opaqueRamp(std::size_t w, std::size_t h) {
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t i = 0; i < w * h; ++i) {
        rgba[i * 4] = std::uint8_t(i * 7);
        rgba[i * 4 + 1] = std::uint8_t(i * 3);
        rgba[i * 4 + 2] = std::uint8_t(255 - i);
        rgba[i * 4 + 3] = 255;
    }
    return rgba;
}

TEST(CodecEntryPoints, TheStreamingPngReaderReadsTheWholeFileFromItsFirstByte) {
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cg::imageio::encodePng(opaqueRamp(16, 8), 16, 8, false, false, png));
    const auto half = cg::imageio::decodePngScaled(png, 8, 4);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->width, 8u);
    EXPECT_EQ(half->height, 4u);
    const auto whole = cg::imageio::decodePngScaled(png, 16, 8);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 16u);
}

TEST(CodecEntryPoints, AJpegDecodedWithNoSizeAskedForKeepsItsOwnSize) {
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cg::imageio::encodeJpeg(opaqueRamp(64, 32), 64, 32, false, 90, jpeg));
    const auto full = cg::imageio::decodeJpeg(jpeg);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 64u);
    EXPECT_EQ(full->height, 32u);
}

} // namespace
