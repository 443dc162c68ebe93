/*
 * Draws a window in a light or dark look and writes it as a PNG at two pixels per point. The
 * window's root layer is moved for a moment into a temporary layer tree, rendered into a Metal
 * texture, read back, turned upright and encoded. The layer must return to its old place on each
 * way out once it has been moved.
 */
#include "Settings/SettingsSnapshot.h"

#include "AppKit/Appearance.h"
#include "AppKit/Image.h"
#include "AppKit/View.h"
#include "AppKit/Window.h"
#include "CoreGraphics/BitmapInfo.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/FileManager.h"
#include "Foundation/URL.h"
#include "Metal/Metal.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"
#include "QuartzCore/Transform3D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace corvane::SettingsSnapshot {

namespace {

// Where the window's root layer came from, so every exit can put it back.
struct Borrowed {
    std::shared_ptr<ca::Layer> layer;
    std::weak_ptr<ca::Layer> superlayer;
    std::size_t index = 0;
    cg::Point position;

    void restore() const {
        ca::ActionsOff quiet;
        layer->removeFromSuperlayer();
        layer->setPosition(position);
        // The index was taken with the layer still among its siblings: the last of three has index
        // 2, and after removal 2 is the end of the remaining two. The clamp covers siblings that
        // left meanwhile.
        if (auto home = superlayer.lock()) home->insertSublayer(layer, std::min(index, home->sublayers().size()));
    }
};

// Window points to pixels; a size that is no number or below one pixel gives 0, which no
// texture accepts.
std::size_t pixels(double points) {
    // The factor matches the container's scale in render(): 700.4 points give 1400 pixels. The
    // upper bound keeps the cast in range.
    const double p = points * 2;
    return std::isfinite(p) && p >= 1 && p < 1e9 ? static_cast<std::size_t>(p) : 0;
}

} // namespace

// Returns nothing on success and a message on failure. Main thread only; the chosen appearance
// stays set on the window.
std::optional<std::string> render(ns::Window& window, bool dark, const std::string& path) {
    dispatch::assertMain();
    window.setAppearance(dark ? ns::Appearance::darkAqua() : ns::Appearance::aqua());

    const auto content = window.contentView();
    const auto root = content ? content->superview() : nullptr;
    const auto rootLayer = root ? root->layer() : nullptr;
    if (!rootLayer) return "the window has no layer";

    root->layoutSubtreeIfNeeded();
    // Starts at the content view's superview, so what the window draws around its content is
    // redrawn too.
    std::vector<std::shared_ptr<ns::View>> work{root};
    while (!work.empty()) {
        const auto view = work.back();
        work.pop_back();
        view->setNeedsDisplay(true);
        view->displayIfNeeded();
        if (const auto layer = view->layer()) layer->displayIfNeeded();
        for (const auto& sub : view->subviews()) work.push_back(sub);
    }
    ca::Transaction::flush();

    const cg::Size points = window.frame().size;
    const std::size_t width = pixels(points.width), height = pixels(points.height);

    const auto device = mtl::createSystemDefaultDevice();
    const auto queue = device ? device->newCommandQueue() : nullptr;
    if (!queue) return "no Metal device";

    auto descriptor = mtl::TextureDescriptor::texture2D(mtl::PixelFormat::bgra8Unorm, width, height, false);
    descriptor.usage = mtl::textureusage::shaderRead | mtl::textureusage::renderTarget;
    // Shared storage lets the CPU read the pixels back with getBytes().
    descriptor.storageMode = mtl::StorageMode::shared;
    const auto texture = device->newTexture(descriptor);
    if (!texture) return "no texture";
    const auto renderer = ca::Renderer::make(texture, cg::ColorSpace::sRGB());
    if (!renderer) return "no texture";

    const auto background = ca::Layer::make();
    const auto container = ca::Layer::make();
    Borrowed borrowed{rootLayer, {}, 0, rootLayer->position()};
    {
        ca::ActionsOff quiet;
        background->setFrame({0, 0, double(width), double(height)});
        background->setCornerRadius(0);
        background->setBackgroundColor(dark ? cg::Color::srgb(0.19, 0.18, 0.18, 1) : cg::Color::srgb(0.91, 0.91, 0.91, 1));
        // The frame is set before the scale. Set afterwards, it would be divided by the scale and
        // the bounds would come out at half size.
        container->setFrame({0, 0, points.width, points.height});
        // With the anchor in the corner, the doubling grows from the origin and fills the
        // background exactly; from the center it would spill over the edges.
        container->setAnchorPoint({0, 0});
        container->setPosition({0, 0});
        container->setTransform(ca::Transform3D::makeScale(2, 2, 1));
        background->addSublayer(container);

        if (const auto home = rootLayer->superlayer()) {
            const auto& siblings = home->sublayers();
            const auto at = std::find(siblings.begin(), siblings.end(), rootLayer);
            borrowed.superlayer = home;
            borrowed.index = at == siblings.end() ? 0 : std::size_t(at - siblings.begin());
        }
        // From here on the live window is missing its layer, so a new early return needs restore()
        // first.
        rootLayer->removeFromSuperlayer();
        container->addSublayer(rootLayer);
    }

    renderer->setLayer(background);
    renderer->setBounds(background->bounds());
    ca::Transaction::flush();
    renderer->beginFrame(ca::currentMediaTime());
    renderer->addUpdate(background->bounds());
    renderer->render();
    renderer->endFrame();

    const auto commands = queue->commandBuffer();
    if (!commands) {
        borrowed.restore();
        return "no command buffer";
    }
    commands->commit();
    commands->waitUntilCompleted();

    // The texture's row 0 is the bottom of the picture; a bitmap context's is the top.
    const std::size_t rowBytes = width * 4;
    std::vector<std::uint8_t> bottomUp(rowBytes * height), upright(rowBytes * height);
    texture->getBytes(bottomUp.data(), rowBytes, {0, 0, width, height}, 0);
    // With four rows, row 0 of the result is read from row 3.
    for (std::size_t y = 0; y < height; ++y)
        std::memcpy(upright.data() + y * rowBytes, bottomUp.data() + (height - 1 - y) * rowBytes, rowBytes);

    // Little-endian 32-bit pixels with alpha first lie in memory as blue, green, red, alpha, the
    // order of the texture's format.
    const auto bitmap = cg::Context::make(upright.data(), width, height, 8, rowBytes, cg::ColorSpace::sRGB(),
                                          cg::bitmapinfo::premultipliedFirst32Little);
    const auto image = bitmap ? bitmap->makeImage() : nullptr;
    const auto rep = image ? ns::BitmapImageRep::make(image) : nullptr;
    const auto png = rep ? rep->pngRepresentation() : std::nullopt;
    if (!png) {
        borrowed.restore();
        return "no image";
    }

    const auto written = ns::FileManager::defaultManager().write(*png, ns::URL::fileURL(path));
    // Comes before the result is checked, so a failed write also gives the window its layer back.
    borrowed.restore();
    if (!written.ok()) return "not written: " + written.error().localizedDescription();
    return std::nullopt;
}

} // namespace corvane::SettingsSnapshot
