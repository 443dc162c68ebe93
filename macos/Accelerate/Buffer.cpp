/*
 * Works out a padded row size and allocates zeroed rows, giving up before either product can
 * overflow.
 */
#include "Accelerate/Buffer.h"

#include <limits>

namespace vimage {

OwnedBuffer::OwnedBuffer(PixelCount height, PixelCount width, std::size_t bitsPerPixel) {
    if (height == 0 || width == 0 || bitsPerPixel == 0)
        return;
    constexpr std::size_t limit = std::numeric_limits<std::size_t>::max() / 16;
    if (width > limit / bitsPerPixel)
        return;
    std::size_t row = (width * bitsPerPixel + 7) / 8;
    // Five 32-bit pixels need 20 bytes and get 32.
    row = (row + 15) / 16 * 16;
    if (height > (std::size_t{1} << 40) / row)
        return;
    storage_.assign(row * height, 0);
    buffer_ = {storage_.data(), height, width, row};
}

} // namespace vimage
