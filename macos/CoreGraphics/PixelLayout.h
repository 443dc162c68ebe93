#pragma once
// Internal: reading and writing one pixel of any layout CoreGraphics accepts as premultiplied
// float RGBA (grey fills all three colour channels). Not part of the framework's interface.

#include "CoreGraphics/BitmapInfo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace cg::detail {

struct PixelLayout {
    std::size_t bpc = 8, bpp = 32, colorComponents = 3;  // 0 colour components: alpha only
    ImageAlphaInfo alpha = ImageAlphaInfo::premultipliedFirst;
    bool floats = false;
    // Byte offsets of the channels inside a pixel after byte-order handling; -1 when absent.
    int offR = -1, offG = -1, offB = -1, offA = -1;
    bool littleComponents = false;  // multi-byte components stored little-endian

    // Null when the combination is not a layout we can read.
    static std::optional<PixelLayout> make(std::size_t bpc, std::size_t bpp, std::size_t colorComponents, BitmapInfo info);
    std::size_t bytesPerPixel() const { return bpp / 8; }
    std::array<float, 4> read(const std::uint8_t* p) const;
    // Writes premultiplied values; 8-bit and 16-bit integers are clamped and rounded, floats
    // are kept as they are.
    void write(std::uint8_t* p, const std::array<float, 4>& rgba) const;
};

} // namespace cg::detail
