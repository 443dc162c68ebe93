// Row and picture sizes of the common icon picture format.

#include "Icons/IconBitmap.h"

#include <algorithm>

namespace corvane::IconBitmap {

namespace {
constexpr std::size_t rowAlignment = 64;

std::size_t side1(long side) { return static_cast<std::size_t>(std::max(side, 1L)); }
} // namespace

std::size_t bytesPerRow(long side)
{
    const std::size_t raw = 4 * side1(side);
    return (raw + rowAlignment - 1) / rowAlignment * rowAlignment;
}

std::size_t bytes(long side) { return bytesPerRow(side) * side1(side); }

} // namespace corvane::IconBitmap
