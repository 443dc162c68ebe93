#pragma once
// The GPU interface stand-in (MTLDevice, MTLCommandQueue, MTLCommandBuffer, MTLTexture): just
// what rendering a layer tree into a readable BGRA texture needs.

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mtl {

enum class PixelFormat { invalid = 0, bgra8Unorm = 80 };
enum class StorageMode { shared = 0, managed = 1, privateStorage = 2 };
namespace textureusage {
inline constexpr unsigned shaderRead = 1, shaderWrite = 2, renderTarget = 4;
}

struct TextureDescriptor {
    PixelFormat pixelFormat = PixelFormat::bgra8Unorm;
    std::size_t width = 0;
    std::size_t height = 0;
    bool mipmapped = false;
    unsigned usage = textureusage::shaderRead;
    StorageMode storageMode = StorageMode::shared;

    // texture2DDescriptorWithPixelFormat:width:height:mipmapped:
    static TextureDescriptor texture2D(PixelFormat format, std::size_t width, std::size_t height, bool mipmapped)
    {
        return {format, width, height, mipmapped, textureusage::shaderRead, StorageMode::shared};
    }
};

struct Region {
    std::size_t x = 0, y = 0, width = 0, height = 0;
};

// Shared-storage pixels: rows of width x 4 bytes, row 0 at the bottom of the picture.
class Texture final {
public:
    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    PixelFormat pixelFormat() const { return PixelFormat::bgra8Unorm; }
    unsigned usage() const { return usage_; }
    StorageMode storageMode() const { return StorageMode::shared; }

    // getBytes:bytesPerRow:fromRegion:mipmapLevel:. A region outside the texture, a short row
    // length or a level other than 0 copies nothing.
    void getBytes(void* out, std::size_t bytesPerRow, const Region& region, std::size_t level = 0) const;
    // A bitmap context over the texture's memory (8-bit BGRA premultiplied), for renderers.
    std::shared_ptr<cg::Context> bitmapContext(std::shared_ptr<const cg::ColorSpace> space) const;

    Texture(std::size_t width, std::size_t height, unsigned usage);

private:
    std::size_t width_, height_;
    unsigned usage_;
    mutable std::vector<std::uint8_t> bytes_;
};

class CommandBuffer final {
public:
    enum class Status { notEnqueued = 0, committed = 2, completed = 4 };
    void commit() { status_ = Status::completed; }
    void waitUntilCompleted() const {}
    Status status() const { return status_; }

private:
    Status status_ = Status::notEnqueued;
};

class CommandQueue final {
public:
    std::shared_ptr<CommandBuffer> commandBuffer() const { return std::make_shared<CommandBuffer>(); }
};

class Device final {
public:
    std::shared_ptr<CommandQueue> newCommandQueue() const { return std::make_shared<CommandQueue>(); }
    // Null for a descriptor this device cannot make (another format, an empty or huge size).
    std::shared_ptr<Texture> newTexture(const TextureDescriptor& descriptor) const;
};

// MTLCreateSystemDefaultDevice: null while hidden.
std::shared_ptr<Device> createSystemDefaultDevice();
void setSystemDefaultDeviceHiddenForTesting(bool hidden);

} // namespace mtl
