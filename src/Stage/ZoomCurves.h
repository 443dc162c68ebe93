#pragma once
// The timings and zoom arithmetic of the launcher's open and close motion, read from the
// tunable numbers each time one is made: the content fades in while zooming from slightly
// enlarged to its natural size, and an open from fully closed may wait a few display refreshes.
//
// `init(flat:refreshRate:)` is `make`; `scale(at:)` is `scaleAt` (the field is `scale`).

#include "QuartzCore/Animation.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transform3D.h"

#include "CoreGraphics/Point.h"

#include <memory>

namespace corvane {

struct ZoomCurves {
    double openDuration = 0.2;
    double closeDuration = 0.25;
    double scale = defaultScale;  // of the closed state; 1 is no zoom
    double openDelay = 0;         // seconds before an open that starts from fully closed

    static constexpr double defaultScale = 1.05;

    // "openDelayRefreshes" (0...6, 1), "openDuration" (0...2, 0.2), "closeDuration" (0...2,
    // 0.25) and, unless flat, "zoomScale" (1...2, 1.05). The delay is refreshes / rate, and 0
    // without a rate.
    static ZoomCurves make(bool flat, double refreshRate);

    double duration(bool opening) const { return opening ? openDuration : closeDuration; }
    // Progress 0 is closed, 1 open.
    double scaleAt(double progress) const;
    // A zoom by `scale` that centres on the bounds' midpoint whatever the anchor point.
    static ca::Transform3D transform(double scale, cg::Point center, cg::Point anchor);
    static std::shared_ptr<ca::MediaTimingFunction> timing();
    // With an open delay, the animation starts that much later inside a group that shows its
    // first value meanwhile; without one, the animation itself.
    std::shared_ptr<ca::Animation> delayed(std::shared_ptr<ca::Animation> animation) const;

    friend bool operator==(const ZoomCurves&, const ZoomCurves&) = default;
};

} // namespace corvane
