/*
 * Walks the first directory of a TIFF block, in either byte order, for the orientation tag,
 * checking bounds before each read.
 */
#include "ImageIO/Codecs.h"

namespace cg::imageio {

int exifOrientation(std::span<const std::uint8_t> t) {
    if (t.size() < 8)
        return 0;
    bool little;
    if (t[0] == 'I' && t[1] == 'I')
        little = true;
    else if (t[0] == 'M' && t[1] == 'M')
        little = false;
    else
        return 0;
    // Neither reader checks bounds; callers first make sure the bytes exist.
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? std::uint32_t(t[at] | t[at + 1] << 8) : std::uint32_t(t[at] << 8 | t[at + 1]);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? std::uint32_t(t[at]) | std::uint32_t(t[at + 1]) << 8 | std::uint32_t(t[at + 2]) << 16 |
                            std::uint32_t(t[at + 3]) << 24
                      : std::uint32_t(t[at]) << 24 | std::uint32_t(t[at + 1]) << 16 | std::uint32_t(t[at + 2]) << 8 |
                            std::uint32_t(t[at + 3]);
    };
    if (u16(2) != 42)
        return 0;
    const std::size_t ifd = u32(4);
    // Comparing before subtracting keeps the unsigned difference from wrapping when the offset
    // lies past the end.
    if (ifd > t.size() || t.size() - ifd < 2)
        return 0;
    const std::size_t entries = u16(ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow a 2-byte count: with ifd 8, they start at 10, 22, 34.
        const std::size_t e = ifd + 2 + i * 12;
        if (e > t.size() || t.size() - e < 12)
            return 0;
        if (u16(e) != 0x0112)
            continue;
        // SHORT, one value, held in the entry itself.
        if (u16(e + 2) != 3 || u32(e + 4) < 1)
            return 0;
        // The value fills the field's first two bytes, so big-endian 00 06 00 00 gives 6.
        const int v = int(u16(e + 8));
        return v >= 1 && v <= 8 ? v : 0;
    }
    return 0;
}

} // namespace cg::imageio
