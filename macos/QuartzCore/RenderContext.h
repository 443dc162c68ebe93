#pragma once
// What a layer's private "context" selector answers: the render context of the window that
// shows the layer tree, with the colour space it renders in (answered to "colorSpace").

#include "CoreGraphics/ColorSpace.h"
#include "ObjC/Object.h"

#include <memory>

namespace ca {

class RenderContext final : public objc::Object {
public:
    static std::shared_ptr<RenderContext> make(std::shared_ptr<const cg::ColorSpace> space = cg::ColorSpace::sRGB());

    const std::shared_ptr<const cg::ColorSpace>& colorSpace() const { return colorSpace_; }
    void setColorSpace(std::shared_ptr<const cg::ColorSpace> space) { colorSpace_ = std::move(space); }

    explicit RenderContext(std::shared_ptr<const cg::ColorSpace> space);

private:
    std::shared_ptr<const cg::ColorSpace> colorSpace_;
};

} // namespace ca
