#pragma once
// The vImage conversions the system uses: half-float planes to and from eight-bit and float
// planes, and channel permutes of interleaved four-channel eight-bit pixels.
//
// Half float to eight bits: the value is clamped to 0...1 (NaN counts as 0), scaled by 255 and
// rounded to nearest with halves away from zero, so 0.5 becomes 128. Eight bits to half float:
// v / 255 rounded to the nearest half (ties to even). The same buffer may be source and
// destination only where the element sizes agree (permutes, same-size planes).

#include "Accelerate/Buffer.h"

#include <array>
#include <cstdint>

namespace vimage {

// IEEE 754 binary16 <-> binary32. Conversion to half rounds to nearest even; too large
// values become infinity, NaN stays NaN.
float halfToFloat(std::uint16_t h);
std::uint16_t floatToHalf(float f);

// Each checks that both buffers have data, that the destination is at least as large as the
// source (height and width), that rows are long enough, and that only known flag bits are set.
Error Convert_Planar16FtoPlanar8(const Buffer* src, const Buffer* dest, Flags flags);
Error Convert_Planar8toPlanar16F(const Buffer* src, const Buffer* dest, Flags flags);
Error Convert_Planar16FtoPlanarF(const Buffer* src, const Buffer* dest, Flags flags);
Error Convert_PlanarFtoPlanar16F(const Buffer* src, const Buffer* dest, Flags flags);
// Destination channel i takes source channel permuteMap[i] (each 0...3). In place is allowed.
Error PermuteChannels_ARGB8888(const Buffer* src, const Buffer* dest, const std::uint8_t permuteMap[4],
                               Flags flags);

} // namespace vimage
