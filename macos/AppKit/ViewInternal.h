#pragma once
// Internal: helpers the view's source files share. Not part of the framework's interface.
//
// View.cpp (creation, the view tree, appearance, accessibility), ViewGeometry.cpp (frames,
// bounds and conversions), ViewDrawing.cpp (backing layers, layout and display), ViewEvents.cpp
// (key views, hit testing, tracking areas).

#include "AppKit/AnimationContext.h"
#include "QuartzCore/Transaction.h"

namespace ns::detail {

// Changes the views make to their layers never animate by themselves.
struct QuietLayers {
    QuietLayers() {
        ca::Transaction::begin();
        ca::Transaction::setDisableActions(!AnimationContext::backingLayersAnimate());
    }
    ~QuietLayers() { ca::Transaction::commit(); }
};

inline double ratio(double a, double b) { return b == 0 ? 1 : a / b; }

} // namespace ns::detail
