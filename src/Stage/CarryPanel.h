#pragma once
// A mouse-transparent panel high above everything (the Dock and the menu bar included) that
// carries a dragged item across the screen; the launcher draws the item into `overlay`'s layer.
//
// Rename: the type-level `level` is carryLevel (the window's level() keeps its name).

#include "AppKit/Panel.h"

#include <memory>

namespace ca {
class Layer;
}

namespace corvane {

class CarryPanel final : public ns::Panel {
public:
    static constexpr int carryLevel = 25;

    static std::shared_ptr<CarryPanel> make();

    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
    bool isAccessibilityElement() const { return false; }

    const std::shared_ptr<ns::View>& overlay() const { return overlay_; }
    bool isUp() const { return isUp_; }
    // Orders the panel in on its screen's current Space (once) and hands out the layer to draw
    // the carried item into.
    std::shared_ptr<ca::Layer> up();
    void down();

    CarryPanel();

private:
    void buildViews();

    std::shared_ptr<ns::View> overlay_;
    bool isUp_ = false;
};

} // namespace corvane
