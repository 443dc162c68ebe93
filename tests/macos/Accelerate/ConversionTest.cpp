/*
 * Checks conversions between half floats, floats and bytes, channel permutation and buffer
 * allocation, each against exact expected values or error codes. Most tests wrap vectors or arrays
 * in buffer descriptions of data, height, width and bytes per row, call a conversion and read the
 * destination back. Padding bytes are filled with a marker first, so a write beyond the row's
 * width shows. Single-value tests pin down the rounding on which the plane conversions are
 * checked.
 */
#include "Accelerate/Accelerate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct HalfToByteCase {
    float value;
    std::uint8_t expected;
};

// One plane of halves, converted into a plane with padded rows, so row strides are exercised.
TEST(Planar16FtoPlanar8, ClampsScalesAndRoundsEveryEdgeValue) {
    const float inf = std::numeric_limits<float>::infinity();
    // Values are clamped to 0...1, scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.25
    // gives 63.75 and so 64. NaN becomes 0.
    const std::vector<HalfToByteCase> cases = {
        {0.0f, 0},     {-0.0f, 0},    {1.0f, 255},  {0.5f, 128},   {-0.25f, 0},   {1.5f, 255},
        {4000.0f, 255}, {-inf, 0},    {inf, 255},   {std::nanf(""), 0}, {1.0f / 255.0f, 1},
        {0.25f, 64},   {6e-8f, 0},    {0.996f, 254},
    };
    const std::size_t width = cases.size();
    // Two rows of halves, all 0.75 at first; the loop then overwrites only the first row with the
    // cases.
    std::vector<std::uint16_t> halves(width * 2, vimage::floatToHalf(0.75f));
    for (std::size_t i = 0; i < width; ++i)
        halves[i] = vimage::floatToHalf(cases[i].value);
    std::vector<std::uint8_t> bytes(2 * 32, 0xEE);
    vimage::Buffer src{halves.data(), 2, width, width * 2};
    vimage::Buffer dest{bytes.data(), 2, width, 32};
    ASSERT_EQ(vimage::Convert_Planar16FtoPlanar8(&src, &dest, vimage::kvImageDoNotTile), vimage::kvImageNoError);
    for (std::size_t i = 0; i < width; ++i)
        EXPECT_EQ(bytes[i], cases[i].expected) << "value " << cases[i].value;
    EXPECT_EQ(bytes[32], 191);  // second row: 0.75 × 255 = 191.25
    EXPECT_EQ(bytes[width], 0xEE) << "row padding is left alone";
}

TEST(Planar16FtoPlanar8, RefusesBadBuffersWithErrors) {
    std::uint16_t h[4] = {};
    std::uint8_t b[4] = {};
    const vimage::Buffer src{h, 1, 4, 8};
    const vimage::Buffer dest{b, 1, 4, 4};
    // Three wide where the source is four wide; the next one has the right width but only 2 bytes
    // per row for 4 one-byte samples.
    const vimage::Buffer small{b, 1, 3, 4};
    const vimage::Buffer shortRows{b, 1, 4, 2};
    const vimage::Buffer null{nullptr, 1, 4, 4};
    EXPECT_EQ(vimage::Convert_Planar16FtoPlanar8(&src, &null, 0), vimage::kvImageNullPointerArgument);
    EXPECT_EQ(vimage::Convert_Planar16FtoPlanar8(nullptr, &dest, 0), vimage::kvImageNullPointerArgument);
    EXPECT_EQ(vimage::Convert_Planar16FtoPlanar8(&src, &small, 0), vimage::kvImageRoiLargerThanInputBuffer);
    EXPECT_EQ(vimage::Convert_Planar16FtoPlanar8(&src, &shortRows, 0), vimage::kvImageInvalidParameter);
    EXPECT_EQ(vimage::Convert_Planar16FtoPlanar8(&src, &dest, 1u << 30), vimage::kvImageUnknownFlagsBit);
}

TEST(HalfFloat, RoundTripsEveryFiniteHalfExactly) {
    // The counter is wider than 16 bits, since a 16-bit one would wrap after 0xFFFF and never end
    // the loop.
    for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
        const auto h = std::uint16_t(bits);
        const float f = vimage::halfToFloat(h);
        if (std::isnan(f)) {
            // NaN never equals itself, so for these patterns it is enough that the result is still
            // NaN; its bits may differ.
            EXPECT_TRUE(std::isnan(vimage::halfToFloat(vimage::floatToHalf(f))));
            continue;
        }
        ASSERT_EQ(vimage::floatToHalf(f), h) << std::hex << bits;
    }
}

TEST(HalfFloat, RoundsToNearestEvenAndOverflowsToInfinity) {
    // 65504 is the largest finite half. The next step would be 65536, so 65520 is the midpoint:
    // anything below it rounds down, and it goes to infinity itself.
    EXPECT_EQ(vimage::floatToHalf(65504.0f), 0x7BFF);
    EXPECT_EQ(vimage::floatToHalf(65519.0f), 0x7BFF);
    EXPECT_EQ(vimage::floatToHalf(65520.0f), 0x7C00);
    EXPECT_EQ(vimage::floatToHalf(-1e9f), 0xFC00);
    // 1 + 2^-11 lies halfway between 1 and the next half: ties go to the even one (1).
    EXPECT_EQ(vimage::floatToHalf(1.0f + 1.0f / 2048.0f), 0x3C00);
    // Halfway between 0x3C01 and 0x3C02, so the tie goes up to the even one, whereas the tie above
    // went down.
    EXPECT_EQ(vimage::floatToHalf(1.0f + 3.0f / 2048.0f), 0x3C02);
    EXPECT_EQ(vimage::floatToHalf(std::ldexp(1.0f, -24)), 0x0001);  // smallest subnormal
    EXPECT_EQ(vimage::floatToHalf(std::ldexp(1.0f, -25)), 0x0000);  // halfway to zero: even
    EXPECT_FLOAT_EQ(vimage::halfToFloat(0x0001), std::ldexp(1.0f, -24));
    // The mantissa 0x155 is 341 and the exponent gives 1/4: (1 + 341/1024) / 4 = 0.333251953125.
    EXPECT_FLOAT_EQ(vimage::halfToFloat(0x3555), 0.333251953125f);
}

TEST(Planar8toPlanar16F, EveryByteComesBackUnchanged) {
    std::vector<std::uint8_t> bytes(256), back(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = std::uint8_t(i);
    std::vector<std::uint16_t> halves(256);
    vimage::Buffer b8{bytes.data(), 1, 256, 256}, b16{halves.data(), 1, 256, 512}, out{back.data(), 1, 256, 256};
    ASSERT_EQ(vimage::Convert_Planar8toPlanar16F(&b8, &b16, 0), vimage::kvImageNoError);
    ASSERT_EQ(vimage::Convert_Planar16FtoPlanar8(&b16, &out, 0), vimage::kvImageNoError);
    EXPECT_EQ(bytes, back);
    // As a destination for halves, b8 has 256 bytes per row where 256 samples need 512.
    EXPECT_EQ(vimage::Convert_Planar8toPlanar16F(&b8, &b8, 0), vimage::kvImageInvalidParameter);
}

TEST(PlanarF, HalvesWidenAndNarrowThroughFloats) {
    std::vector<float> floats = {-2.5f, 0.1f, 1e6f, 3.0f};
    std::vector<std::uint16_t> halves(4);
    std::vector<float> back(4);
    vimage::Buffer f{floats.data(), 1, 4, 16}, h{halves.data(), 1, 4, 8}, o{back.data(), 1, 4, 16};
    ASSERT_EQ(vimage::Convert_PlanarFtoPlanar16F(&f, &h, 0), vimage::kvImageNoError);
    ASSERT_EQ(vimage::Convert_Planar16FtoPlanarF(&h, &o, 0), vimage::kvImageNoError);
    EXPECT_EQ(back[0], -2.5f);
    // Near 0.1 neighbouring halves are 2^-14 apart, so rounding is off by about 0.00003 at most.
    // 1e6 lies beyond the half range and comes back infinite.
    EXPECT_NEAR(back[1], 0.1f, 1e-4);
    EXPECT_TRUE(std::isinf(back[2]));
    EXPECT_EQ(back[3], 3.0f);
}

// The system's mask path: premultiplied half-float RGBA rows become eight-bit RGBA, then
// BGRA in place with the map {2, 1, 0, 3}.
TEST(PermuteChannels, TurnsHalfFloatRGBAIntoPremultipliedBGRA) {
    const std::size_t side = 3;
    const std::size_t r16 = 64, r8 = 16;
    std::vector<std::uint8_t> half(r16 * side, 0), eight(r8 * side, 0xAB);
    auto put = [&](std::size_t x, std::size_t y, float r, float g, float b, float a) {
        const float px[4] = {r, g, b, a};
        for (int c = 0; c < 4; ++c) {
            const std::uint16_t v = vimage::floatToHalf(px[c]);
            // Copied bytewise because the storage is a byte vector; the offset counts y rows of
            // r16 bytes, then two bytes per channel.
            std::memcpy(&half[y * r16 + (x * 4 + c) * 2], &v, 2);
        }
    };
    put(0, 0, 0.5f, 0.25f, 0.0f, 0.5f);    // half-transparent orange, premultiplied
    put(2, 2, 1.25f, -0.1f, 1.0f, 1.0f);  // extended-range values clamp
    // The plane conversion knows no pixels, so interleaved RGBA is passed as a plane four times as
    // wide: 12 samples per row.
    vimage::Buffer src{half.data(), side, side * 4, r16};
    vimage::Buffer dst{eight.data(), side, side * 4, r8};
    ASSERT_EQ(vimage::Convert_Planar16FtoPlanar8(&src, &dst, vimage::kvImageDoNotTile), vimage::kvImageNoError);
    const std::uint8_t map[4] = {2, 1, 0, 3};
    // The same bytes again, now described as 3 pixels per row because the permutation counts whole
    // pixels. Source and destination are one buffer.
    vimage::Buffer argb{eight.data(), side, side, r8};
    ASSERT_EQ(vimage::PermuteChannels_ARGB8888(&argb, &argb, map, vimage::kvImageDoNotTile), vimage::kvImageNoError);
    const std::uint8_t* p00 = &eight[0];
    // The bytes were 128, 64, 0, 128 as RGBA; the map takes source channel 2 first, which swaps
    // red and blue.
    EXPECT_EQ((std::vector<int>{p00[0], p00[1], p00[2], p00[3]}), (std::vector<int>{0, 64, 128, 128}));
    const std::uint8_t* p22 = &eight[2 * r8 + 2 * 4];
    EXPECT_EQ((std::vector<int>{p22[0], p22[1], p22[2], p22[3]}), (std::vector<int>{255, 0, 255, 255}));
    EXPECT_EQ(eight[r8 - 1], 0xAB) << "row padding stays";
    // Channel indices run from 0 to 3, so 4 must be refused.
    const std::uint8_t bad[4] = {0, 1, 2, 4};
    EXPECT_EQ(vimage::PermuteChannels_ARGB8888(&argb, &argb, bad, 0), vimage::kvImageInvalidParameter);
}

TEST(OwnedBuffer, AlignsRowsAndRefusesEmptySizes) {
    vimage::OwnedBuffer b(3, 5, 32);
    ASSERT_TRUE(b);
    // Five pixels of 32 bits take 20 bytes, and the row is padded to 32.
    EXPECT_EQ(b.buffer().rowBytes, 32u);
    EXPECT_EQ(b.buffer().width, 5u);
    EXPECT_FALSE(vimage::OwnedBuffer(0, 5, 32));
    // 2^40 rows of 2^40 pixels overflow a 64-bit size; the buffer must come out empty and not with
    // a small wrapped-around allocation.
    EXPECT_FALSE(vimage::OwnedBuffer(std::size_t(1) << 40, std::size_t(1) << 40, 32));
}

} // namespace
