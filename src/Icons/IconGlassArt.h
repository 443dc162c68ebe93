#pragma once
// The glass mask picture of one icon, a smaller mask for folder minis, and the look the mask
// was drawn for. A plain value: the drawer carries it across its queue.

#include "CoreGraphics/Image.h"
#include "Icons/IconGlassLook.h"

#include <memory>

namespace corvane {

class IconGlassArt final {
public:
    IconGlassArt(std::shared_ptr<cg::Image> mask, std::shared_ptr<cg::Image> mini, IconGlassLook look)
        : mask_(std::move(mask)), mini_(std::move(mini)), look_(look)
    {
    }

    const std::shared_ptr<cg::Image>& mask() const { return mask_; }
    const std::shared_ptr<cg::Image>& mini() const { return mini_; } // null when none was drawn
    const IconGlassLook& look() const { return look_; }

private:
    std::shared_ptr<cg::Image> mask_;
    std::shared_ptr<cg::Image> mini_;
    IconGlassLook look_;
};

} // namespace corvane
