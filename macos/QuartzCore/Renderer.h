#pragma once
// Composites a layer tree into a BGRA bitmap with Cairo (CARenderer), using the values shown at
// the frame's media time: geometry and transforms (3-D ones by their plane mapping, perspective
// divided through at the corners), opacity groups, hidden layers, background colours, rounded
// and continuous corners, masks to bounds, mask layers, contents with gravity, scale and
// contents rect (pictures upright under flipped geometry), borders, shadows, z order, and the filters gaussianBlur, variableBlur,
// colorMatrix, vibrantColorMatrix, multiplyColor and colorSaturate approximated. Backdrop
// layers and background filters show a blur of what lies beneath, tinted by their filters.
//
// The layer's bounds (or `bounds()` when set) fill the target; the target's row 0 is the top
// of the picture unless `bottomUp` is set (texture order, row 0 at the bottom).

#include "CoreGraphics/Context.h"
#include "CoreGraphics/Rect.h"

#include <memory>
#include <optional>
#include <string>

namespace mtl {
class Texture;
}

namespace ca {

class Layer;

class Renderer final {
public:
    // A renderer drawing into the target bitmap (8-bit BGRA premultiplied, 32-bit little endian).
    static std::shared_ptr<Renderer> make(std::shared_ptr<cg::Context> target);
    // rendererWithMTLTexture:options: with the colour-space option: draws into the texture's
    // memory in texture row order (row 0 at the bottom). Null without a texture or a context.
    static std::shared_ptr<Renderer> make(std::shared_ptr<mtl::Texture> texture,
                                          std::shared_ptr<const cg::ColorSpace> space);

    const std::shared_ptr<Layer>& layer() const { return layer_; }
    void setLayer(std::shared_ptr<Layer> layer) { layer_ = std::move(layer); }
    // The part of the layer's coordinate space shown; the layer's bounds when unset.
    cg::Rect bounds() const;
    void setBounds(const cg::Rect& r) { bounds_ = r; }
    bool bottomUp() const { return bottomUp_; }
    void setBottomUp(bool on) { bottomUp_ = on; }
    const std::shared_ptr<cg::Context>& target() const { return target_; }

    // A frame: the media time whose presentation values are drawn, the region that changed
    // (recorded; every frame redraws all), the drawing, and the end.
    void beginFrame(double mediaTime);
    void addUpdate(const cg::Rect& r);
    void render();
    void endFrame();
    int framesRendered() const { return frames_; }

    // One call: a new BGRA bitmap of the layer's bounds at the scale, drawn at the current
    // media time. Null for an empty layer.
    static std::shared_ptr<cg::Context> render(const std::shared_ptr<Layer>& layer, double scale = 1);
    // Whether blurs (blur filters, glass, backdrops, shadows) are drawn; on unless the
    // environment sets CA_RENDER_EFFECTS=off, so a measurement can tell their cost apart.
    static bool effectsOn();
    // Writes a BGRA bitmap as PNG, making the folders on the way; false on failure.
    static bool writePNG(const cg::Context& bitmap, const std::string& path);
    // Renders the layer now and writes the PNG, in one call.
    static bool writePNG(const std::shared_ptr<Layer>& layer, const std::string& path, double scale = 1);

    Renderer(std::shared_ptr<cg::Context> target);

private:
    std::shared_ptr<cg::Context> target_;
    // Keeps a texture's memory alive under the target that draws into it.
    std::shared_ptr<mtl::Texture> texture_;
    std::shared_ptr<Layer> layer_;
    std::optional<cg::Rect> bounds_;
    bool bottomUp_ = false;
    std::optional<double> frameTime_;
    std::optional<cg::Rect> updated_;
    int frames_ = 0;
};

} // namespace ca
