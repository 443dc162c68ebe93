#pragma once
// The common picture format of icons and folder faces: square, 8-bit components, premultiplied
// alpha first, 32-bit little-endian words, rows padded to 64 bytes. Pools size their slots
// from it, so every picture of a side fits one slot exactly.

#include <cstddef>

namespace corvane::IconBitmap {

// 4 x max(side, 1) rounded up to a multiple of 64.
std::size_t bytesPerRow(long side);

// bytesPerRow(side) x max(side, 1): the slot size of a pool for that side.
std::size_t bytes(long side);

} // namespace corvane::IconBitmap
