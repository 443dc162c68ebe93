#pragma once
// Bitmap information: the alpha info in the low five bits, the float flag, and the byte order.
// 8194 = 0x2002 is premultiplied-first 32-bit little-endian (BGRA in memory), 8198 = 0x2006 the
// same without alpha (skip first), 0x1101 = 4353 half-float RGBA premultiplied-last little-endian.

#include <cstdint>

namespace cg {

using BitmapInfo = std::uint32_t;

enum class ImageAlphaInfo : std::uint32_t {
    none = 0,               // RGB
    premultipliedLast = 1,  // RGBA
    premultipliedFirst = 2, // ARGB
    last = 3,               // non-premultiplied RGBA
    first = 4,              // non-premultiplied ARGB
    noneSkipLast = 5,       // RGBX
    noneSkipFirst = 6,      // XRGB
    alphaOnly = 7,
};

enum class ImageByteOrderInfo : std::uint32_t {
    orderDefault = 0,  // big-endian: components in memory in the order named
    order16Little = 0x1000,
    order32Little = 0x2000,
    order16Big = 0x3000,
    order32Big = 0x4000,
};

namespace bitmapinfo {
inline constexpr BitmapInfo alphaInfoMask = 0x1F;
inline constexpr BitmapInfo floatComponents = 0x100;
inline constexpr BitmapInfo byteOrderMask = 0x7000;

constexpr BitmapInfo make(ImageAlphaInfo alpha, ImageByteOrderInfo order = ImageByteOrderInfo::orderDefault,
                          bool floats = false) {
    return static_cast<BitmapInfo>(alpha) | static_cast<BitmapInfo>(order) | (floats ? floatComponents : 0);
}
constexpr ImageAlphaInfo alphaInfo(BitmapInfo info) { return static_cast<ImageAlphaInfo>(info & alphaInfoMask); }
constexpr ImageByteOrderInfo byteOrder(BitmapInfo info) { return static_cast<ImageByteOrderInfo>(info & byteOrderMask); }
constexpr bool isFloat(BitmapInfo info) { return (info & floatComponents) != 0; }

// The formats the system draws with.
inline constexpr BitmapInfo premultipliedFirst32Little = 8194; // BGRA, Cairo ARGB32
inline constexpr BitmapInfo noneSkipFirst32Little = 8198;      // BGRX, Cairo RGB24
inline constexpr BitmapInfo premultipliedLast = 1;             // RGBA bytes
inline constexpr BitmapInfo halfFloatPremultipliedLast16Little = 0x1101; // RGBA halves
} // namespace bitmapinfo

} // namespace cg
