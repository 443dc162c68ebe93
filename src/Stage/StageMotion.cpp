/*
 * Drives the stage's opening and closing by setting the fade layer's opacity and the zoom layer's
 * sublayer transform. A run reads what is on screen, puts the layers' own values at the end state
 * and animates from the old look to the new one, so it can take over from a motion still under
 * way. Scrub and jump set the values without animating. Each of the three raises serial_ before
 * touching the layers, which silences the landing report of any earlier run.
 */
#include "Stage/StageMotion.h"

#include "Dispatch/MainLoop.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

std::shared_ptr<ca::BasicAnimation> fromTo(const char* keyPath, ns::Any from, ns::Any to, double duration) {
    auto animation = ca::BasicAnimation::make(keyPath);
    animation->setFromValue(std::move(from));
    animation->setToValue(std::move(to));
    animation->setDuration(duration);
    animation->setTimingFunction(ZoomCurves::timing());
    return animation;
}

} // namespace

std::shared_ptr<StageMotion> StageMotion::make(std::shared_ptr<ca::Layer> fade, std::shared_ptr<ca::Layer> zoom) {
    return std::make_shared<StageMotion>(std::move(fade), std::move(zoom));
}

StageMotion::StageMotion(std::shared_ptr<ca::Layer> fade, std::shared_ptr<ca::Layer> zoom)
    : fade_(std::move(fade)), zoom_(std::move(zoom)) {
    dispatch::assertMain();
    // Lives to the end of the scope, because Core Animation would otherwise animate a plain
    // property change on a standalone layer by itself.
    ca::ActionsOff quiet;
    fade_->setAllowsGroupOpacity(false);
    fade_->setOpacity(0);
}

void StageMotion::setAsOne(bool on) {
    if (on == asOne_) return;
    asOne_ = on;
    ca::ActionsOff quiet;
    fade_->setAllowsGroupOpacity(on);
}

ca::Transform3D StageMotion::zoomTransform(double progress, const ZoomCurves& curves) const {
    const cg::Rect b = zoom_->bounds();
    const cg::Point anchor = zoom_->anchorPoint();
    // Core Animation applies a sublayer transform about the anchor point, so the curves get both
    // that point and the centre to zoom on. For bounds of 800 by 600 at the origin with anchor (0,
    // 0), these are (400, 300) and (0, 0).
    return ZoomCurves::transform(curves.scaleAt(progress), {b.midX(), b.midY()},
                                 {b.origin.x + anchor.x * b.size.width, b.origin.y + anchor.y * b.size.height});
}

float StageMotion::currentOpacity() const {
    // The presentation layer holds the value in mid-flight; the layer itself already holds the end
    // value that run() gave it.
    if (fade_->animation(fadeKey))
        if (auto shown = fade_->presentation()) return shown->opacity();
    return fade_->opacity();
}

ca::Transform3D StageMotion::currentZoom() const {
    if (zoom_->animation(zoomKey))
        if (auto shown = zoom_->presentation()) return shown->sublayerTransform();
    return zoom_->sublayerTransform();
}

void StageMotion::rest(float opacity, const ca::Transform3D& transform) {
    // Callers that need the value on screen must read it before this, since removing the
    // animations drops it.
    fade_->removeAnimation(fadeKey);
    zoom_->removeAnimation(zoomKey);
    fade_->setOpacity(opacity);
    zoom_->setSublayerTransform(transform);
}

void StageMotion::run(bool open, const ZoomCurves& curves) {
    dispatch::assertMain();
    // Read before rest() below overwrites it.
    const float from = currentOpacity();
    // An opacity of up to 0.001 counts as closed. The zoom then starts from the curves' closed
    // transform, whatever transform the layer was left with.
    const bool fromClosed = open && from <= 0.001f;
    const ca::Transform3D startTransform = fromClosed ? zoomTransform(0, curves) : currentZoom();
    const float end = open ? 1.0f : 0.0f;
    const ca::Transform3D endTransform = zoomTransform(end, curves);
    target_ = open;
    const int serial = ++serial_;

    ca::ActionsOff quiet;
    std::weak_ptr<StageMotion> weak = weak_from_this();
    // Set before any animation is added, because it covers only those added after it in the
    // transaction; with none added it still runs, so a run that has nowhere to go also lands. The
    // weak pointer keeps the block from extending the motion's life.
    ca::Transaction::setCompletionBlock([weak, serial, open] {
        auto motion = weak.lock();
        if (motion && motion->serial_ == serial && motion->onLanded) motion->onLanded(open);
    });
    // The model first, so the layers rest at the end state.
    rest(end, endTransform);
    // Opacity alone decides whether anything animates. Closing from 0.4 fades 0.4 to 0 over the
    // full closing duration; opening at 1 adds no animation, and the zoom goes straight to its
    // end.
    if (std::fabs(from - end) > 0.001f) {
        const double duration = curves.duration(open);
        auto wrap = [&](std::shared_ptr<ca::Animation> a) { return fromClosed ? curves.delayed(std::move(a)) : a; };
        fade_->add(wrap(fromTo("opacity", ns::Any(from), ns::Any(end), duration)), fadeKey);
        if (startTransform != endTransform)
            zoom_->add(wrap(fromTo("sublayerTransform", ns::Any::of(startTransform), ns::Any::of(endTransform),
                                   duration)),
                       zoomKey);
    }
}

void StageMotion::scrub(double progress, const ZoomCurves& curves) {
    dispatch::assertMain();
    // target_ is left alone, unlike in jump(): a scrub does not settle whether the stage is to be
    // open.
    ++serial_;
    // Progress doubles as the opacity, so 1.2 is shown as 1 and -0.1 as 0.
    const double p = std::clamp(progress, 0.0, 1.0);
    ca::ActionsOff quiet;
    rest(static_cast<float>(p), zoomTransform(p, curves));
}

void StageMotion::jump(bool open, const ZoomCurves& curves) {
    dispatch::assertMain();
    target_ = open;
    ++serial_;
    ca::ActionsOff quiet;
    rest(open ? 1.0f : 0.0f, zoomTransform(open ? 1 : 0, curves));
}

} // namespace corvane
