#include "Metal/Metal.h"

#include "CoreGraphics/Color.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Metal, TexturesAreMadeOnlyInTheShapeThisDeviceHas)
{
    const auto device = mtl::createSystemDefaultDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(mtl::createSystemDefaultDevice(), device);
    EXPECT_TRUE(device->newCommandQueue());
    EXPECT_TRUE(device->newTexture(mtl::TextureDescriptor::texture2D(mtl::PixelFormat::bgra8Unorm, 4, 2, false)));
    EXPECT_FALSE(device->newTexture(mtl::TextureDescriptor::texture2D(mtl::PixelFormat::invalid, 4, 2, false)));
    EXPECT_FALSE(device->newTexture(mtl::TextureDescriptor::texture2D(mtl::PixelFormat::bgra8Unorm, 0, 2, false)));
    EXPECT_FALSE(device->newTexture(mtl::TextureDescriptor::texture2D(mtl::PixelFormat::bgra8Unorm, 1 << 20, 2, false)));

    mtl::setSystemDefaultDeviceHiddenForTesting(true);
    EXPECT_FALSE(mtl::createSystemDefaultDevice());
    mtl::setSystemDefaultDeviceHiddenForTesting(false);

    auto buffer = device->newCommandQueue()->commandBuffer();
    buffer->commit();
    buffer->waitUntilCompleted();
    EXPECT_EQ(buffer->status(), mtl::CommandBuffer::Status::completed);
}

// A layer whose top half is red and bottom half blue lands in the texture bottom row first, so a
// reader that reverses the rows gets it upright.
TEST(Metal, ARendererDrawsIntoATextureInTextureRowOrder)
{
    const auto device = mtl::createSystemDefaultDevice();
    auto texture = device->newTexture(mtl::TextureDescriptor::texture2D(mtl::PixelFormat::bgra8Unorm, 4, 4, false));
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    auto root = ca::Layer::make();
    root->setBounds({0, 0, 4, 4});
    root->setBackgroundColor(cg::Color::srgb(0, 0, 1, 1));
    auto top = ca::Layer::make();
    // y grows upwards in a layer: the top half is y 2 to 4.
    top->setFrame({0, 2, 4, 2});
    top->setBackgroundColor(cg::Color::srgb(1, 0, 0, 1));
    root->addSublayer(top);
    ca::Transaction::commit();

    auto renderer = ca::Renderer::make(texture, cg::ColorSpace::sRGB());
    ASSERT_TRUE(renderer);
    EXPECT_TRUE(renderer->bottomUp());
    renderer->setLayer(root);
    renderer->beginFrame(0);
    renderer->render();
    renderer->endFrame();

    std::vector<std::uint8_t> bytes(4 * 4 * 4);
    texture->getBytes(bytes.data(), 16, {0, 0, 4, 4});
    // Texture row 0 (the bottom of the picture) is blue; row 3 (the top) red. BGRA bytes.
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3 * 16 + 2], 255);
    EXPECT_EQ(bytes[3 * 16 + 0], 0);

    // A region past the texture copies nothing.
    std::vector<std::uint8_t> untouched(16, 7);
    texture->getBytes(untouched.data(), 16, {2, 0, 4, 1});
    EXPECT_EQ(untouched[0], 7);
}
