/*
 * Computes where an icon's picture starts and lands, then plays the flight as one animation group
 * on a layer. `flight` snaps the icon's rectangle to pixels and carries its centre about the
 * pivot; `play` makes a layer for given contents, `playCopy` takes the caller's, and both hand
 * over to `fly`. That puts the layer in its landing state, animates from the start values towards
 * it, and removes the layer when the transaction completes.
 */
#include "Launch/LaunchZoom.h"

#include "Platform/Tuning.h"

#include "Dispatch/MainLoop.h"
#include "QuartzCore/AnimationGroup.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Transaction.h"

#include <cmath>

namespace corvane {

namespace {

// The flight layer already holds its landing state; nothing it changes may animate on its own.
const ca::Actions& stillActions() {
    static const ca::Actions actions = [] {
        ca::Actions a;
        for (const char* key : {"position", "bounds", "frame", "contents", "opacity", "transform", "sublayers",
                                "onOrderIn", "onOrderOut", "hidden"})
            a[key] = nullptr;
        return a;
    }();
    return actions;
}

std::shared_ptr<ca::BasicAnimation> fromTo(const char* keyPath, ns::Any from, ns::Any to) {
    auto animation = ca::BasicAnimation::make(keyPath);
    animation->setFromValue(std::move(from));
    animation->setToValue(std::move(to));
    return animation;
}

std::shared_ptr<ca::Layer> fly(const LaunchZoom::Flight& flight, std::shared_ptr<ca::Layer> layer, double duration,
                               std::shared_ptr<ca::MediaTimingFunction> timing,
                               const std::shared_ptr<ca::Layer>& parent, std::function<void()> landed) {
    dispatch::assertMain();
    layer->setActions(stillActions());
    // A picture held in sublayers fades each of them on its own.
    if (layer->contents().isEmpty()) layer->setAllowsGroupOpacity(false);

    ca::ActionsOff quiet;
    // Comes before the transform, since a frame assigned through a scale would give other bounds;
    // the position is set afterwards because the frame places the layer at the start.
    layer->setFrame(flight.frame);
    // The layer itself holds the landing values, so the picture does not jump back if it is drawn
    // between the animation's end and its removal.
    layer->setOpacity(flight.toOpacity);
    layer->setTransform(ca::Transform3D::makeScale(flight.growth, flight.growth, 1));
    layer->setPosition(flight.end);
    if (parent) parent->addSublayer(layer);

    auto group = ca::AnimationGroup::make({
        fromTo("transform.scale", ns::Any(1.0), ns::Any(flight.growth)),
        fromTo("opacity", ns::Any(flight.fromOpacity), ns::Any(flight.toOpacity)),
        fromTo("position", ns::Any::of(flight.start), ns::Any::of(flight.end)),
    });
    // The children span the whole group: left at no duration they would take 0.25 s of it.
    for (const auto& child : group->animations()) child->setDuration(duration);
    group->setDuration(duration);
    group->setTimingFunction(std::move(timing));

    // Weak, so the pending block does not keep alive a layer that has been dropped elsewhere.
    std::weak_ptr<ca::Layer> weak = layer;
    // Set before the group is added, because the block covers animations added to the transaction
    // after it.
    ca::Transaction::setCompletionBlock([weak, landed = std::move(landed)] {
        if (auto done = weak.lock()) {
            ca::ActionsOff quiet;
            done->removeFromSuperlayer();
            done->setContents({});
        }
        // Called even when the layer is already gone.
        if (landed) landed();
    });
    layer->add(group, "corvane.launchZoom");
    return layer;
}

} // namespace

LaunchZoom LaunchZoom::read() {
    return {Tuning::value("launchZoomGrowth", 2, {1, 4}),
            static_cast<float>(Tuning::value("launchZoomFromOpacity", 0.9, {0, 1})),
            static_cast<float>(Tuning::value("launchZoomToOpacity", 0.1, {0, 1}))};
}

cg::Point LaunchZoom::zoomed(cg::Point point, cg::Point pivot, double zoom) {
    // With the pivot at 100 and zoom 2, a point at 130 lands at 160; the pivot itself stays put.
    return {pivot.x + zoom * (point.x - pivot.x), pivot.y + zoom * (point.y - pivot.y)};
}

cg::Rect LaunchZoom::zoomed(const cg::Rect& rect, cg::Point pivot, double zoom) {
    if (zoom == 1) return rect;
    const cg::Point centre = zoomed(cg::Point{rect.midX(), rect.midY()}, pivot, zoom);
    // At zoom 2 about 100, a rectangle 40 wide centred on 130 becomes 80 wide centred on 160, from
    // 120 to 200.
    const double w = rect.width() * zoom, h = rect.height() * zoom;
    return {centre.x - w / 2, centre.y - h / 2, w, h};
}

cg::Rect LaunchZoom::pixelAligned(const cg::Rect& rect, double scale) {
    if (!(scale > 0)) return rect;
    // std::round takes halves away from zero.
    auto align = [scale](double v) { return std::round(scale * v) / scale; };
    // At scale 2, 10.3 becomes 20.6, rounds to 21 and gives 10.5. Size is rounded apart from the
    // origin, so the far edge can differ from its own rounding: x and width of 10.3 end at 21, not
    // 20.5.
    return {align(rect.origin.x), align(rect.origin.y), align(rect.size.width), align(rect.size.height)};
}

LaunchZoom::Flight LaunchZoom::flight(const cg::Rect& from, double scale, cg::Point pivot, double zoom) const {
    Flight f;
    f.frame = pixelAligned(from, scale);
    // Taken from the aligned frame, so the animation starts exactly where the layer is placed.
    f.start = {f.frame.midX(), f.frame.midY()};
    f.end = zoomed(f.start, pivot, zoom);
    f.growth = growth;
    f.fromOpacity = fromOpacity;
    f.toOpacity = toOpacity;
    return f;
}

std::shared_ptr<ca::Layer> LaunchZoom::play(const Flight& flight, ns::Any contents, double scale, double duration,
                                            std::shared_ptr<ca::MediaTimingFunction> timing,
                                            const std::shared_ptr<ca::Layer>& parent, std::function<void()> landed) {
    auto layer = ca::Layer::make();
    show(std::move(contents), *layer);
    layer->setContentsGravity("resize");
    layer->setContentsScale(scale);
    layer->setMinificationFilter("trilinear");
    return fly(flight, std::move(layer), duration, std::move(timing), parent, std::move(landed));
}

std::shared_ptr<ca::Layer> LaunchZoom::playCopy(const Flight& flight, std::shared_ptr<ca::Layer> copy, double duration,
                                                std::shared_ptr<ca::MediaTimingFunction> timing,
                                                const std::shared_ptr<ca::Layer>& parent,
                                                std::function<void()> landed) {
    // Without a layer nothing plays, and `landed` is not called.
    if (!copy) return nullptr;
    return fly(flight, std::move(copy), duration, std::move(timing), parent, std::move(landed));
}

void LaunchZoom::show(ns::Any contents, ca::Layer& layer) {
    ca::ActionsOff quiet;
    layer.setContents(std::move(contents));
}

} // namespace corvane
