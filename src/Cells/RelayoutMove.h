#pragma once
// Two small tools of the grid: named backdrop glass layers that tone what lies behind them (the
// selection plate, the drop glow), and moving views to new frames with a short position
// animation (the settings preview's page dots). Main thread.

#include "AppKit/View.h"
#include "CoreGraphics/Rect.h"
#include "ObjC/Object.h"
#include "QuartzCore/Layer.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

struct GlassTone {
    std::string name;
    std::vector<double> curve;
    double curveAmount = 0;
    double saturation = 1;
    double brightness = 0;

    static const GlassTone& folderLight();
    static const GlassTone& folderDark();
};

namespace RelayoutMove {

inline constexpr const char* key = "corvane.relayout.move";

// "corvane." + group + "." + tone name, with ".flat" for the reduce-transparency form.
std::string glassName(const GlassTone& tone, bool flat, const std::string& group);
// Null when the backdrop layer class is missing. Shown disabled: callers turn "enabled" on.
std::shared_ptr<ca::Layer> glassLayer(const GlassTone& tone, bool flat, const std::string& group);
// Missing filters are left out; an unusable curve map drops alone.
std::vector<std::shared_ptr<objc::Object>> glassFilters(const std::vector<double>& curve, bool flat, double amount,
                                                        double saturation, double brightness);
// Moves every view to its frame, animating from where each is seen; returns the views that got
// an animation.
std::vector<std::shared_ptr<ns::View>> move(const std::vector<std::pair<std::shared_ptr<ns::View>, cg::Rect>>& moves,
                                            bool animated);

} // namespace RelayoutMove
} // namespace corvane
