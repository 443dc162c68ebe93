#pragma once
// A translucent backdrop (NSVisualEffectView): a material tinted for the effective appearance
// over a blur of what lies behind it, within the window or behind it; active or flat by the
// window's state; an optional mask image stretched by its cap insets (rounded windows). The
// renderer draws it as a blur of what it covers under the material's tint. Main thread only.

#include "AppKit/View.h"
#include "Foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>

namespace ns {

class Image;

// The platform's raw values.
enum class VisualEffectMaterial : std::int64_t {
    titlebar = 3, selection = 4, menu = 5, popover = 6, sidebar = 7, headerView = 10, sheet = 11,
    windowBackground = 12, hudWindow = 13, fullScreenUI = 15, toolTip = 17, contentBackground = 18,
    underWindowBackground = 21, underPageBackground = 22,
};
enum class VisualEffectBlendingMode : std::int64_t { behindWindow = 0, withinWindow = 1 };
enum class VisualEffectState : std::int64_t { followsWindowActiveState = 0, active = 1, inactive = 2 };

class VisualEffectView : public View {
public:
    explicit VisualEffectView(cg::Rect frame = {});
    ~VisualEffectView() override;

    VisualEffectMaterial material() const { return material_; }
    void setMaterial(VisualEffectMaterial m);
    VisualEffectBlendingMode blendingMode() const { return blending_; }
    void setBlendingMode(VisualEffectBlendingMode m);
    VisualEffectState state() const { return state_; }
    void setState(VisualEffectState s);
    bool isEmphasized() const { return emphasized_; }
    void setEmphasized(bool on);
    std::shared_ptr<Image> maskImage() const { return mask_; }
    void setMaskImage(std::shared_ptr<Image> image);

    // Whether it draws as active now: its state, or its window's when it follows the window.
    bool isActive() const;
    // The tint laid over the blur for the effective appearance (sRGB with alpha), and the
    // blur's radius in points (0 when inactive: a flat fill).
    std::array<double, 4> tint() const;
    double blurRadius() const;

    bool wantsUpdateLayer() const override { return true; }
    void updateLayer() override;
    bool allowsVibrancy() const override { return true; }
    void setFrameSize(cg::Size s) override;
    void viewDidMoveToWindow() override;
    void viewDidChangeEffectiveAppearance() override;

private:
    void changed();

    VisualEffectMaterial material_ = VisualEffectMaterial::sidebar;
    VisualEffectBlendingMode blending_ = VisualEffectBlendingMode::behindWindow;
    VisualEffectState state_ = VisualEffectState::followsWindowActiveState;
    bool emphasized_ = false;
    std::shared_ptr<Image> mask_;
    std::vector<std::shared_ptr<NotificationCenter::Token>> windowObservers_;
};

} // namespace ns
