// Reading and writing pixels of every accepted layout.

#include "CoreGraphics/PixelLayout.h"
#include "CoreGraphics/ColorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace cg::detail {

// Works in three steps: reject combinations that cannot be read, list the channels in their named
// order, then turn that order into byte offsets for the requested byte order. read and write rely
// on these checks and do not repeat them, so a new format needs a case here and in both component
// helpers.
std::optional<PixelLayout> PixelLayout::make(std::size_t bpc, std::size_t bpp, std::size_t ncomp, BitmapInfo info) {
    PixelLayout l;
    l.bpc = bpc;
    l.bpp = bpp;
    l.colorComponents = ncomp;
    l.alpha = bitmapinfo::alphaInfo(info);
    l.floats = bitmapinfo::isFloat(info);
    if (bpc != 8 && bpc != 16 && bpc != 32) return std::nullopt;
    if (l.floats && bpc == 8) return std::nullopt;
    if (bpc == 32 && !l.floats) return std::nullopt;
    if (static_cast<std::uint32_t>(l.alpha) > 7) return std::nullopt;
    const bool hasAlphaSlot = l.alpha != ImageAlphaInfo::none;
    // Skipped alpha still occupies a slot, so it counts here. Alpha-only pixels have one slot
    // whatever ncomp says.
    const std::size_t slots = l.alpha == ImageAlphaInfo::alphaOnly ? 1 : ncomp + (hasAlphaSlot ? 1 : 0);
    if (l.alpha == ImageAlphaInfo::alphaOnly) l.colorComponents = 0;
    // Pixels must be exactly filled: three colours plus one slot at 8 bits need bpp 32, so RGB
    // without an alpha slot in 32 bits is refused.
    if (slots * bpc != bpp) return std::nullopt;
    if (ncomp != 1 && ncomp != 3 && l.alpha != ImageAlphaInfo::alphaOnly) return std::nullopt;
    // Channel order as named (first = alpha slot first).
    std::vector<char> order;
    const bool first = l.alpha == ImageAlphaInfo::premultipliedFirst || l.alpha == ImageAlphaInfo::first ||
                       l.alpha == ImageAlphaInfo::noneSkipFirst;
    if (l.alpha == ImageAlphaInfo::alphaOnly) {
        order = {'A'};
    } else {
        if (hasAlphaSlot && first) order.push_back('A');
        if (ncomp == 1) order.push_back('G');
        else { order.push_back('R'); order.push_back('G'); order.push_back('B'); }
        if (hasAlphaSlot && !first) order.push_back('A');
    }
    const std::size_t cb = bpc / 8;
    std::size_t word = 0;
    switch (bitmapinfo::byteOrder(info)) {
    case ImageByteOrderInfo::orderDefault: word = 0; break;
    case ImageByteOrderInfo::order16Little: word = 2; break;
    case ImageByteOrderInfo::order32Little: word = 4; break;
    case ImageByteOrderInfo::order16Big:
    case ImageByteOrderInfo::order32Big: word = 0; break;
    default: return std::nullopt;
    }
    std::vector<int> offsets(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) offsets[i] = int(i * cb);
    // When a word is no wider than a component, the order of channels stays put and only the bytes
    // inside each component are swapped, through littleComponents.
    if (word > cb) {
        // Little-endian words of several components: the components of each word reverse.
        if ((bpp / 8) % word != 0) return std::nullopt;
        const std::size_t per = word / cb;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::size_t w = i / per, k = i % per;
            // Mirrors the position within its word. For 8-bit A,R,G,B in 32-bit little words, per
            // is 4 and the offsets become 3,2,1,0, so memory holds B,G,R,A. With 16-bit components
            // per is 2, giving 2,0,6,4.
            offsets[i] = int(w * word + (per - 1 - k) * cb);
        }
    }
    l.littleComponents = word != 0 && cb > 1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // A skipped slot has already shifted its neighbours' offsets; leaving offA at -1 makes
        // read report alpha 1.
        const bool skip = order[i] == 'A' && (l.alpha == ImageAlphaInfo::noneSkipFirst || l.alpha == ImageAlphaInfo::noneSkipLast);
        switch (order[i]) {
        case 'A': if (!skip) l.offA = offsets[i]; break;
        case 'R': l.offR = offsets[i]; break;
        case 'G': l.offG = offsets[i]; break;
        case 'B': l.offB = offsets[i]; break;
        }
    }
    return l;
}

namespace {
float readComponent(const PixelLayout& l, const std::uint8_t* p) {
    switch (l.bpc) {
    case 8: return float(*p) / 255.0f;
    case 16: {
        const std::uint16_t v = l.littleComponents ? std::uint16_t(p[0] | (p[1] << 8)) : std::uint16_t((p[0] << 8) | p[1]);
        return l.floats ? halfToFloat(v) : float(v) / 65535.0f;
    }
    // make accepts 32 bits only as float, so the assembled integer is a bit pattern, copied with
    // memcpy rather than converted by value.
    case 32: {
        std::uint32_t v = l.littleComponents ? std::uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24))
                                             : std::uint32_t((std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    }
    return 0;
}

// Inverse of readComponent. Integers are clamped before scaling because a value such as 1.2 would
// otherwise wrap in the narrowing cast; 0.5 at 8 bits becomes 127.5 and rounds to 128.
void writeComponent(const PixelLayout& l, std::uint8_t* p, float v) {
    switch (l.bpc) {
    case 8: *p = std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); return;
    case 16: {
        const std::uint16_t h = l.floats ? floatToHalf(v) : std::uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
        if (l.littleComponents) { p[0] = std::uint8_t(h); p[1] = std::uint8_t(h >> 8); }
        else { p[0] = std::uint8_t(h >> 8); p[1] = std::uint8_t(h); }
        return;
    }
    case 32: {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        if (l.littleComponents) { p[0] = std::uint8_t(u); p[1] = std::uint8_t(u >> 8); p[2] = std::uint8_t(u >> 16); p[3] = std::uint8_t(u >> 24); }
        else { p[0] = std::uint8_t(u >> 24); p[1] = std::uint8_t(u >> 16); p[2] = std::uint8_t(u >> 8); p[3] = std::uint8_t(u); }
        return;
    }
    }
}
} // namespace

// Starts from opaque black, so a layout without stored alpha yields alpha 1.
std::array<float, 4> PixelLayout::read(const std::uint8_t* p) const {
    std::array<float, 4> c{0, 0, 0, 1};
    if (offA >= 0) c[3] = readComponent(*this, p + offA);
    if (colorComponents == 0) return {0, 0, 0, c[3]};
    if (colorComponents == 1) {
        c[0] = c[1] = c[2] = readComponent(*this, p + offG);
    } else {
        c[0] = readComponent(*this, p + offR);
        c[1] = readComponent(*this, p + offG);
        c[2] = readComponent(*this, p + offB);
    }
    // Straight-alpha formats are multiplied here to meet the premultiplied result: 0.8 at alpha
    // 0.5 returns 0.4.
    if (alpha == ImageAlphaInfo::first || alpha == ImageAlphaInfo::last) {
        for (int i = 0; i < 3; ++i) c[i] *= c[3];
    }
    return c;
}

void PixelLayout::write(std::uint8_t* p, const std::array<float, 4>& c) const {
    const float a = c[3];
    if (offA >= 0) writeComponent(*this, p + offA, a);
    if (colorComponents == 0) return;
    std::array<float, 4> v = c;
    if (alpha == ImageAlphaInfo::first || alpha == ImageAlphaInfo::last) {
        // Undoes the multiplication for straight alpha, 0.4 at alpha 0.5 storing 0.8. Zero alpha
        // stores zero colour instead of dividing by zero.
        for (int i = 0; i < 3; ++i) v[i] = a > 0 ? v[i] / a : 0;
    }
    // Grey takes the first channel alone with no luminance mix, so callers must pass a colour that
    // is already grey.
    if (colorComponents == 1) {
        writeComponent(*this, p + offG, v[0]);
    } else {
        writeComponent(*this, p + offR, v[0]);
        writeComponent(*this, p + offG, v[1]);
        writeComponent(*this, p + offB, v[2]);
    }
    // The skip byte of an opaque 32-bit layout reads as opaque.
    if ((alpha == ImageAlphaInfo::noneSkipFirst || alpha == ImageAlphaInfo::noneSkipLast) && bpc == 8) {
        // The four offsets 0 to 3 sum to 6, so subtracting the colour offsets leaves the unused
        // one: 2, 1 and 0 give 3. Grey layouts have offR and offB at -1 and give 7 or 8, which the
        // range check rejects.
        const int skip = 0 + 1 + 2 + 3 - offR - offG - offB;
        if (skip >= 0 && skip < 4) p[skip] = 0xFF;
    }
}

} // namespace cg::detail
