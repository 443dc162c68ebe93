/*
 * Hides and shows a set of layers together through opacity, scale and blur, with or without
 * animation. fade() writes the final values to each layer, then adds animations that start from
 * what was on screen, so a fade can be reversed midway without a jump. A turn number stored on the
 * layer ties an animation's end handler to the fade that started it; bumpTurn() makes earlier
 * handlers stale. fade() and reset() must run on the main thread.
 */
#include "Names/NameFade.h"

#include "Dispatch/Dispatch.h"
#include "Names/NameRoll.h"
#include "Platform/DisplayOptions.h"
#include "Platform/PrivateCA.h"
#include "Platform/Tuning.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>

namespace corvane::NameFade {

namespace {

// Works from bounds, position and anchor point and leaves out the transform, so a layer shrunk by
// an earlier fade still reports its full-size frame.
cg::Rect modelFrame(const ca::Layer& layer)
{
    const cg::Size size = layer.bounds().size;
    const cg::Point p = layer.position(), a = layer.anchorPoint();
    return {p.x - size.width * a.x, p.y - size.height * a.y, size.width, size.height};
}

std::shared_ptr<ca::BasicAnimation> animation(const Motion& motion, const std::string& keyPath, ns::Any from, ns::Any to)
{
    std::shared_ptr<ca::BasicAnimation> made;
    if (const auto* ease = std::get_if<Ease>(&motion)) {
        made = ca::BasicAnimation::make(keyPath);
        made->setDuration(ease->duration);
        made->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
    } else {
        const auto& spring = std::get<Spring>(motion);
        auto s = ca::SpringAnimation::make(keyPath);
        s->setMass(1);
        s->setStiffness(spring.stiffness);
        s->setDamping(spring.damping);
        // The settling time depends on mass, stiffness and damping, so it is read after those are
        // set.
        s->setDuration(s->settlingDuration());
        made = s;
    }
    made->setFromValue(std::move(from));
    made->setToValue(std::move(to));
    // The layer already holds the end value, so only the time before the animation begins needs
    // filling with the start value.
    made->setFillMode(ca::FillMode::backwards);
    return made;
}

} // namespace

double hideBlurRadius()
{
    static const Tuning::Kept radius("nameHideBlurRadius", 7, {0, 40});
    return radius.get();
}

double hideScale()
{
    static const Tuning::Kept scale("nameHideScale", 0.9, {0.5, 1});
    return scale.get();
}

// A missing or non-integer stored value counts as 0, so the first turn is 1. The number is stored
// before the animations are removed, so an end handler set off by the removal already fails
// isTurn().
long bumpTurn(ca::Layer& layer)
{
    const ns::Any stored = layer.value(turnKey);
    const long turn = (stored.isInteger() ? long(*stored.integer()) : 0) + 1;
    layer.setValue(turnKey, ns::Any(turn));
    removeMotions(layer);
    return turn;
}

bool isTurn(const ca::Layer& layer, long turn)
{
    const ns::Any stored = layer.value(turnKey);
    return stored.isInteger() && *stored.integer() == turn;
}

void removeMotions(ca::Layer& layer)
{
    for (const char* key : {opacityKey, transformKey, radiusKey})
        layer.removeAnimation(key);
    for (const auto& key : NameRoll::keys())
        layer.removeAnimation(key);
}

std::shared_ptr<objc::Object> blurFilter(const ca::Layer& layer)
{
    for (const auto& filter : layer.filters()) {
        if (!filter)
            continue;
        const ns::Any name = filter->value("name");
        if (const auto* text = name.string(); text && *text == blurName)
            return filter;
    }
    return nullptr;
}

void setBlur(ca::Layer& layer, double radius)
{
    if (blurFilter(layer)) {
        layer.setValueForKeyPath(blurKeyPath, ns::Any(radius));
        return;
    }
    auto filter = PrivateCA::makeFilter(PrivateCA::gaussianBlurFilter);
    if (!filter)
        return;
    // blurFilter() looks for this name; without it the next call would add a second blur.
    filter->setValue("name", ns::Any(std::string(blurName)));
    const auto keys = PrivateCA::inputKeys(filter);
    const auto offers = [&](const char* key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
    if (offers("inputNormalizeEdges"))
        filter->setValue("inputNormalizeEdges", ns::Any(false));
    if (offers("inputDither"))
        filter->setValue("inputDither", ns::Any(false));
    filter->setValue("inputRadius", ns::Any(radius));
    auto list = layer.filters();
    list.push_back(std::move(filter));
    layer.setFilters(std::move(list));
}

void removeBlur(ca::Layer& layer)
{
    const auto blur = blurFilter(layer);
    if (!blur)
        return;
    auto list = layer.filters();
    list.erase(std::remove(list.begin(), list.end(), blur), list.end());
    layer.setFilters(std::move(list));
}

void fade(const std::vector<std::shared_ptr<ca::Layer>>& layers, bool hidden, const std::optional<Motion>& motion)
{
    dispatch::assertMain();
    std::vector<std::shared_ptr<ca::Layer>> present;
    for (const auto& layer : layers)
        if (layer)
            present.push_back(layer);
    if (present.empty())
        return;

    cg::Rect group = modelFrame(*present.front());
    for (const auto& layer : present)
        group = group.union_(modelFrame(*layer));

    const float opacity = hidden ? 0 : 1;
    // With reduced motion the scale stays at 1, which also zeroes the offsets below; opacity and
    // blur still change.
    const double s = hidden && !DisplayOptions::currentReduceMotion() ? hideScale() : 1;
    const double r = hidden ? hideBlurRadius() : 0;

    ca::ActionsOff off;
    for (const auto& layer : present) {
        // Taken before bumpTurn() removes the animations, so a half-finished fade goes on from its
        // visible values, say opacity 0.4. Without a presentation layer the model values serve,
        // read before they are overwritten below.
        const auto shown = layer->presentation();
        const ca::Layer& p = shown ? *shown : *layer;
        const long turn = bumpTurn(*layer);

        double e = 0;
        if (blurFilter(*layer)) {
            ns::Any radius = p.valueForKeyPath(blurKeyPath);
            if (!radius.number())
                radius = layer->valueForKeyPath(blurKeyPath);
            e = radius.number().value_or(0);
        }
        const float fromOpacity = p.opacity();
        const ca::Transform3D fromTransform = p.transform();

        // bumpTurn dropped the running fade and roll animations.
        const cg::Rect frame = modelFrame(*layer);
        ca::Transform3D target = ca::Transform3D::makeScale(s, s, 1);
        // Shifts each layer towards the group's centre so that the set shrinks as one. With s 0.9,
        // a group centre at 100 and a layer anchored at its own centre at 50, the shift is 0.1 *
        // 50 = 5, leaving it 45 away instead of 50.
        target.m41 = (1 - s) * (group.midX() - frame.midX());
        target.m42 = (1 - s) * (group.midY() - frame.midY());
        layer->setOpacity(opacity);
        layer->setTransform(target);

        // Hiding needs the filter even when the current radius is 0. Showing keeps it only while
        // an animated radius has still to run down to 0; otherwise it goes at once.
        if (hidden || (motion && e > 0)) {
            if (!blurFilter(*layer))
                setBlur(*layer, e);
            layer->setValueForKeyPath(blurKeyPath, ns::Any(r));
        } else {
            removeBlur(*layer);
        }
        if (!motion)
            continue;

        layer->add(animation(*motion, "opacity", ns::Any(fromOpacity), ns::Any(opacity)), opacityKey);
        layer->add(animation(*motion, "transform", ns::Any::of(fromTransform), ns::Any::of(target)), transformKey);
        if (blurFilter(*layer) && e != r) {
            auto radius = animation(*motion, blurKeyPath, ns::Any(e), ns::Any(r));
            if (!hidden) {
                std::weak_ptr<ca::Layer> weak = layer;
                // The weak pointer keeps the animation from owning its layer. Once a later turn
                // has begun, this handler must not remove a blur the newer fade may be using.
                radius->setDelegate(std::make_shared<Ended>([weak, turn] {
                    auto held = weak.lock();
                    if (!held || !isTurn(*held, turn))
                        return;
                    ca::ActionsOff quiet;
                    removeBlur(*held);
                }));
            }
            layer->add(std::move(radius), radiusKey);
        } else if (!hidden) {
            removeBlur(*layer);
        }
    }
}

void reset(const std::vector<std::shared_ptr<ca::Layer>>& layers)
{
    dispatch::assertMain();
    ca::ActionsOff off;
    for (const auto& layer : layers) {
        if (!layer)
            continue;
        // Without a new turn, running animations would go on covering the values set here.
        bumpTurn(*layer);
        layer->setOpacity(1);
        layer->setTransform(ca::Transform3D::identity());
        removeBlur(*layer);
    }
}

} // namespace corvane::NameFade
