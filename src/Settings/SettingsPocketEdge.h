#pragma once
// The shape of a pane's scroll-edge effect, in points counted down from the scroll view's top
// edge, and the look the effect shows at one moment. Two edges exist: panes with a preview box
// let the content show through a soft fade; panes without one hide it under a deeper, opaque
// band beneath the taller title area.

#include "CoreGraphics/Point.h"

#include <algorithm>
#include <cmath>

namespace corvane {

struct SettingsPocketEdge {
    // The title-area strip: clicks there go to the pocket (and can move the window).
    cg::Float cover = 0;
    // Depth of the hard band with increase contrast, and where the separator line sits.
    cg::Float inset = 0;
    cg::Float blurDepth = 0;
    cg::Float blurRadius = 0;
    // Depth from the edge over which the blur keeps full strength.
    cg::Float blurHold = 0;
    cg::Float fadeDepth = 0;
    // Extra fully covered depth on top of the fade's gradient at full progress.
    cg::Float fadeShift = 0;
    // The fade's opacity at full progress; 1 or more is opaque as soon as anything moved.
    cg::Float fadeStrength = 0;

    static constexpr SettingsPocketEdge withPreview() { return {32, 48, 96, 1, 32, 83, 0, 0.45}; }
    static constexpr SettingsPocketEdge withoutPreview() { return {52, 52, 56, 2.25, 0, 64, 7, 1}; }

    // Rows of the blur mask for a backing scale: half a row per point at 1x, one at 2x.
    int maskRows(double scale) const {
        const double perPoint = std::clamp(scale * 0.5, 0.25, 2.0);
        return std::max(1, int(std::ceil(perPoint * blurDepth)));
    }
    // How deep the pocket's views reach.
    cg::Float depth() const { return std::max({inset, blurDepth, fadeDepth + fadeShift}); }

    friend bool operator==(const SettingsPocketEdge&, const SettingsPocketEdge&) = default;
};

struct SettingsPocketLook {
    double progress = 0;
    cg::Float blurRadius = 0;
    cg::Float fadeShift = 0;
    double fadeOpacity = 1;
    // The increase-contrast form: an opaque band with a separator line.
    bool hard = false;

    friend bool operator==(const SettingsPocketLook&, const SettingsPocketLook&) = default;
};

} // namespace corvane
