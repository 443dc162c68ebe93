/*
 * Converts planes between 16-bit half floats, bytes and 32-bit floats, and reorders the channels
 * of 4-byte pixels. Each public call hands a per-pixel function to convert(), which validates both
 * buffers through check() and then walks the source's rows. The half-float conversions work
 * directly on the bits, without hardware support. Failures come back as error codes before a pixel
 * is written.
 */
#include "Accelerate/Conversion.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace vimage {

float halfToFloat(std::uint16_t h) {
    const std::uint32_t sign = std::uint32_t(h & 0x8000) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1F;
    std::uint32_t mantissa = h & 0x3FF;
    std::uint32_t bits;
    if (exponent == 0x1F) {
        // Infinity has a zero mantissa and stays infinity; a NaN keeps its payload bits.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // 112 is the difference between the exponent biases, 127 - 15. For 0x3C00 the exponent 15
        // becomes 127, which is 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal: normalise the mantissa.
        int e = -1;
        // Shifts until the leading one reaches the implicit bit. The smallest subnormal, mantissa
        // 1, takes ten shifts and ends with e = 9, so the exponent is 103, meaning 2^-24.
        do {
            ++e;
            mantissa <<= 1;
        } while ((mantissa & 0x400) == 0);
        bits = sign | std::uint32_t(112 - e) << 23 | ((mantissa & 0x3FF) << 13);
    }
    return std::bit_cast<float>(bits);
}

std::uint16_t floatToHalf(float f) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    const std::uint16_t sign = std::uint16_t((bits >> 16) & 0x8000);
    const std::uint32_t absBits = bits & 0x7FFFFFFF;
    if (absBits > 0x7F800000u)  // NaN: keep it quiet and non-zero
        return sign | 0x7E00 | std::uint16_t((absBits >> 13) & 0x3FF);
    // The bound is 65520, halfway between 65504 and 65536; the tie rounds to even, which here
    // means infinity.
    if (absBits >= 0x477FF000u)  // rounds to beyond the largest half (65504)
        return sign | 0x7C00;
    // 0x33000000 is 2^-25, exactly half the smallest subnormal, and that tie rounds to the even
    // value zero.
    if (absBits < 0x33000001u)  // below half the smallest subnormal: zero
        return sign;
    const int exponent = int(absBits >> 23);
    std::uint32_t mantissa = (absBits & 0x7FFFFF) | 0x800000;
    int shift;
    std::uint32_t base;
    if (exponent < 113) {  // subnormal half
        // The implicit one stays in the mantissa and is shifted into place: 2^-24 has exponent
        // 103, so shift is 23 and the result is 1.
        shift = 126 - exponent;
        base = 0;
    } else {
        shift = 13;
        base = std::uint32_t(exponent - 112) << 10;
        mantissa &= 0x7FFFFF;
    }
    std::uint32_t result = mantissa >> shift;
    // The bits shifted out decide the rounding: above halfway goes up, and an exact tie goes to
    // the even result.
    const std::uint32_t rest = mantissa & ((1u << shift) - 1);
    const std::uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (result & 1)))
        ++result;
    // A carry out of the mantissa moves into the exponent, which is what we want.
    return sign | std::uint16_t(base + result);
}

namespace {

constexpr Flags knownFlags = kvImageLeaveAlphaUnchanged | kvImageCopyInPlace | kvImageBackgroundColorFill |
                             kvImageEdgeExtend | kvImageDoNotTile | kvImageHighQualityResampling |
                             kvImageTruncateKernel | kvImageGetTempBufferSize |
                             kvImagePrintDiagnosticsToConsole | kvImageNoAllocate;

Error check(const Buffer* src, const Buffer* dest, Flags flags, std::size_t srcBytes, std::size_t destBytes) {
    // Comes first because the later checks read through both pointers.
    if (!src || !dest || !src->data || !dest->data)
        return kvImageNullPointerArgument;
    if (flags & ~knownFlags)
        return kvImageUnknownFlagsBit;
    if (dest->height < src->height || dest->width < src->width)
        return kvImageRoiLargerThanInputBuffer;
    // Only the source's width is written, so a wider destination needs no more row bytes than
    // that.
    if (src->rowBytes < src->width * srcBytes || dest->rowBytes < src->width * destBytes)
        return kvImageInvalidParameter;
    return kvImageNoError;
}

template <class In, class Out, class F>
Error convert(const Buffer* src, const Buffer* dest, Flags flags, F f) {
    if (Error e = check(src, dest, flags, sizeof(In), sizeof(Out)); e != kvImageNoError)
        return e;
    auto* s = static_cast<const std::uint8_t*>(src->data);
    auto* d = static_cast<std::uint8_t*>(dest->data);
    for (std::size_t y = 0; y < src->height; ++y) {
        const std::uint8_t* sr = s + y * src->rowBytes;
        std::uint8_t* dr = d + y * dest->rowBytes;
        for (std::size_t x = 0; x < src->width; ++x) {
            In in;
            // memcpy is used because a caller's rowBytes need not keep pixels aligned for In or
            // Out.
            std::memcpy(&in, sr + x * sizeof(In), sizeof(In));
            const Out out = f(in);
            std::memcpy(dr + x * sizeof(Out), &out, sizeof(Out));
        }
    }
    return kvImageNoError;
}

std::uint8_t toByte(float v) {
    if (!(v > 0))  // also NaN
        return 0;
    if (v >= 1)
        return 255;
    // Rounds to nearest: 0.5 gives 127.5 + 0.5, so 128.
    return std::uint8_t(std::floor(v * 255.0f + 0.5f));
}

} // namespace

Error Convert_Planar16FtoPlanar8(const Buffer* src, const Buffer* dest, Flags flags) {
    return convert<std::uint16_t, std::uint8_t>(src, dest, flags,
                                                [](std::uint16_t h) { return toByte(halfToFloat(h)); });
}

Error Convert_Planar8toPlanar16F(const Buffer* src, const Buffer* dest, Flags flags) {
    // Widening in place would overwrite unread source bytes.
    if (src && dest && src->data && src->data == dest->data)
        return kvImageInvalidParameter;
    return convert<std::uint8_t, std::uint16_t>(src, dest, flags,
                                                [](std::uint8_t b) { return floatToHalf(float(b) / 255.0f); });
}

Error Convert_Planar16FtoPlanarF(const Buffer* src, const Buffer* dest, Flags flags) {
    // Two bytes become four here, so the same overwriting would occur.
    if (src && dest && src->data && src->data == dest->data)
        return kvImageInvalidParameter;
    return convert<std::uint16_t, float>(src, dest, flags, halfToFloat);
}

Error Convert_PlanarFtoPlanar16F(const Buffer* src, const Buffer* dest, Flags flags) {
    return convert<float, std::uint16_t>(src, dest, flags, floatToHalf);
}

Error PermuteChannels_ARGB8888(const Buffer* src, const Buffer* dest, const std::uint8_t permuteMap[4], Flags flags) {
    if (!permuteMap)
        return kvImageNullPointerArgument;
    // A larger entry would index outside the four channels of a pixel.
    for (int i = 0; i < 4; ++i)
        if (permuteMap[i] > 3)
            return kvImageInvalidParameter;
    const std::array<std::uint8_t, 4> map{permuteMap[0], permuteMap[1], permuteMap[2], permuteMap[3]};
    return convert<std::array<std::uint8_t, 4>, std::array<std::uint8_t, 4>>(
        src, dest, flags, [&map](const std::array<std::uint8_t, 4>& p) {
            // Output channel i takes source channel map[i], so {3, 2, 1, 0} turns ARGB into BGRA.
            return std::array<std::uint8_t, 4>{p[map[0]], p[map[1]], p[map[2]], p[map[3]]};
        });
}

} // namespace vimage
