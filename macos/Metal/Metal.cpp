/*
 * Backs textures with ordinary zero-filled memory, four bytes to a pixel. The shared device checks
 * a descriptor and makes the texture, a renderer draws into it through bitmapContext, and getBytes
 * copies a region back out.
 */
#include "Metal/Metal.h"

#include <cstring>

namespace mtl {

namespace {

std::atomic<bool> deviceHidden{false};
// The largest side a texture may have here, as on the GPUs the system runs on.
constexpr std::size_t largestSide = 16384;

} // namespace

Texture::Texture(std::size_t width, std::size_t height, unsigned usage)
    : width_(width), height_(height), usage_(usage), bytes_(width * height * 4, 0)
{
}

void Texture::getBytes(void* out, std::size_t bytesPerRow, const Region& region, std::size_t level) const
{
    if (!out || level != 0 || region.x + region.width > width_ || region.y + region.height > height_ ||
        bytesPerRow < region.width * 4)
        return;
    auto* destination = static_cast<std::uint8_t*>(out);
    // Copied row by row because the two row lengths can differ; bytes past the region's width in
    // each destination row stay untouched.
    for (std::size_t row = 0; row < region.height; ++row)
        std::memcpy(destination + row * bytesPerRow, bytes_.data() + ((region.y + row) * width_ + region.x) * 4,
                    region.width * 4);
}

std::shared_ptr<cg::Context> Texture::bitmapContext(std::shared_ptr<const cg::ColorSpace> space) const
{
    // The context is handed the texture's own memory, so the texture must outlive any drawing
    // through it.
    return cg::Context::make(bytes_.data(), width_, height_, 8, width_ * 4, std::move(space),
                             cg::bitmapinfo::premultipliedFirst32Little);
}

std::shared_ptr<Texture> Device::newTexture(const TextureDescriptor& d) const
{
    if (d.pixelFormat != PixelFormat::bgra8Unorm || d.width == 0 || d.height == 0 || d.width > largestSide ||
        d.height > largestSide)
        return nullptr;
    return std::make_shared<Texture>(d.width, d.height, d.usage);
}

std::shared_ptr<Device> createSystemDefaultDevice()
{
    if (deviceHidden.load())
        return nullptr;
    // Built on the first visible call and then shared; hiding only withholds it and does not
    // destroy it.
    static const std::shared_ptr<Device> device = std::make_shared<Device>();
    return device;
}

void setSystemDefaultDeviceHiddenForTesting(bool hidden)
{
    deviceHidden.store(hidden);
}

} // namespace mtl
