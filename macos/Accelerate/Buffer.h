#pragma once
// A vImage buffer: a rectangle of pixels over memory that someone else owns (vImage_Buffer),
// the flag bits and error codes every call shares, and an owning buffer for scratch planes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vimage {

using PixelCount = std::size_t;
using Flags = std::uint32_t;
// vImage_Error: zero or positive is success, the negative values below are failures.
using Error = std::ptrdiff_t;

inline constexpr Flags kvImageNoFlags = 0;
inline constexpr Flags kvImageLeaveAlphaUnchanged = 1;
inline constexpr Flags kvImageCopyInPlace = 2;
inline constexpr Flags kvImageBackgroundColorFill = 4;
inline constexpr Flags kvImageEdgeExtend = 8;
inline constexpr Flags kvImageDoNotTile = 16;
inline constexpr Flags kvImageHighQualityResampling = 32;
inline constexpr Flags kvImageTruncateKernel = 64;
inline constexpr Flags kvImageGetTempBufferSize = 128;
inline constexpr Flags kvImagePrintDiagnosticsToConsole = 256;
inline constexpr Flags kvImageNoAllocate = 512;

inline constexpr Error kvImageNoError = 0;
inline constexpr Error kvImageRoiLargerThanInputBuffer = -21766;
inline constexpr Error kvImageInvalidKernelSize = -21767;
inline constexpr Error kvImageInvalidEdgeStyle = -21768;
inline constexpr Error kvImageInvalidOffset_X = -21769;
inline constexpr Error kvImageInvalidOffset_Y = -21770;
inline constexpr Error kvImageMemoryAllocationError = -21771;
inline constexpr Error kvImageNullPointerArgument = -21772;
inline constexpr Error kvImageInvalidParameter = -21773;
inline constexpr Error kvImageBufferSizeMismatch = -21774;
inline constexpr Error kvImageUnknownFlagsBit = -21775;

struct Buffer {
    void* data = nullptr;
    PixelCount height = 0;
    PixelCount width = 0;
    std::size_t rowBytes = 0;
};

// Scratch memory for a buffer (vImageBuffer_Init): rows aligned to 16 bytes, zeroed.
class OwnedBuffer final {
public:
    // Empty (buffer().data null) when a size is zero or the allocation is too large.
    OwnedBuffer(PixelCount height, PixelCount width, std::size_t bitsPerPixel);
    const Buffer& buffer() const { return buffer_; }
    Buffer& buffer() { return buffer_; }
    explicit operator bool() const { return buffer_.data != nullptr; }

private:
    std::vector<std::uint8_t> storage_;
    Buffer buffer_;
};

} // namespace vimage
