/*
 * Computes the durations, scale and delay of the open and close motion, and wraps animations to
 * apply that delay.
 */
#include "Stage/ZoomCurves.h"

#include "Platform/Tuning.h"

#include "QuartzCore/AnimationGroup.h"

#include <cmath>

namespace corvane {

ZoomCurves ZoomCurves::make(bool flat, double refreshRate) {
    ZoomCurves curves;
    const double refreshes = Tuning::value("openDelayRefreshes", 1, {0, 6});
    curves.openDuration = Tuning::value("openDuration", 0.2, {0, 2});
    curves.closeDuration = Tuning::value("closeDuration", 0.25, {0, 2});
    curves.scale = flat ? 1 : Tuning::value("zoomScale", defaultScale, {1, 2});
    // One refresh at 60 Hz gives 1/60, about 0.017 seconds.
    curves.openDelay = refreshRate > 0 ? refreshes / refreshRate : 0;
    return curves;
}

double ZoomCurves::scaleAt(double progress) const {
    // Progress outside 0 to 1 is clamped; with scale 1.05, progress 0.5 gives 1.025.
    const double w = progress <= 0 ? 1 : progress >= 1 ? 0 : 1 - progress;
    return 1 + (scale - 1) * w;
}

ca::Transform3D ZoomCurves::transform(double s, cg::Point center, cg::Point anchor) {
    if (std::fabs(s - 1) < 0.0005) return ca::Transform3D::identity();
    // The shift cancels the drift of the midpoint: 100 points from the anchor, scale 1.05 moves it
    // to 105 and the translation of -5 brings it back.
    return ca::Transform3D::makeTranslation((1 - s) * (center.x - anchor.x), (1 - s) * (center.y - anchor.y), 0)
        .scale(s, s, 1);
}

std::shared_ptr<ca::MediaTimingFunction> ZoomCurves::timing() { return ca::MediaTimingFunction::easeOut(); }

std::shared_ptr<ca::Animation> ZoomCurves::delayed(std::shared_ptr<ca::Animation> animation) const {
    if (!(openDelay > 0) || !animation) return animation;
    animation->setBeginTime(openDelay);
    animation->setFillMode(ca::FillMode::backwards);
    // Read before the animation is moved into the group, which must last through the delay as well
    // or it would cut the end off.
    const double length = openDelay + animation->duration();
    auto group = ca::AnimationGroup::make({std::move(animation)});
    group->setDuration(length);
    return group;
}

} // namespace corvane
