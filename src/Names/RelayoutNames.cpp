/*
 * Builds two kinds of animation, an opacity fade and an additive position shift, and stores them
 * on names under separate keys so they run side by side. The layer's own values are the end state
 * and the animations cover them while they run, so nothing has to be written back when one
 * finishes. `removeFading` recognises by key and key path the layers that `fadeOut` put on the
 * strip.
 */
#include "Names/RelayoutNames.h"

#include "Dispatch/Dispatch.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

std::shared_ptr<ca::BasicAnimation> motion(const char* keyPath, ns::Any from, ns::Any to)
{
    auto animation = ca::BasicAnimation::make(keyPath);
    animation->setFromValue(std::move(from));
    animation->setToValue(std::move(to));
    animation->setDuration(RelayoutNames::duration);
    animation->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
    // Backwards fill shows the start value before the begin time. After the end the layer's own
    // value shows, so that value must already be the final one.
    animation->setFillMode(ca::FillMode::backwards);
    return animation;
}

std::shared_ptr<ca::BasicAnimation> shift(cg::Point offset)
{
    // Being additive, the offset is added to the layer's position and shrinks to zero, so the
    // animation need not know the position.
    auto animation = motion("position", ns::Any::of(offset), ns::Any::of(cg::Point{0, 0}));
    animation->setAdditive(true);
    return animation;
}

// A start time in the past makes the animation begin part-way, in step with the icons.
void begin(ca::Animation& animation, const ca::Layer& layer, double start)
{
    // The media time is converted to the layer's own clock, which `beginTime` is read in.
    if (start > 0)
        animation.setBeginTime(layer.convertTimeFrom(start, nullptr));
}

} // namespace

bool RelayoutNames::moves(cg::Point offset)
{
    return std::abs(offset.x) > still || std::abs(offset.y) > still;
}

std::optional<float> RelayoutNames::removeFading(ca::Layer& strip)
{
    std::optional<float> highest;
    std::vector<std::shared_ptr<ca::Layer>> fading;
    for (const auto& layer : strip.sublayers()) {
        const auto animation = std::dynamic_pointer_cast<ca::BasicAnimation>(layer->animation(key));
        if (!animation || animation->keyPath() != "opacity")
            continue;
        const auto shown = layer->presentation();
        // A layer fading out already has opacity 0 itself; its presentation holds what is on
        // screen. Without a presentation the layer's own value is used.
        const float opacity = (shown ? shown : layer)->opacity();
        highest = std::max(highest.value_or(opacity), opacity);
        fading.push_back(layer);
    }
    // Removal waits until the walk over the sublayers is done.
    for (const auto& layer : fading)
        layer->removeFromSuperlayer();
    return highest;
}

void RelayoutNames::fadeOut(const std::shared_ptr<ca::Layer>& name, ca::Layer& strip, cg::Point at)
{
    dispatch::assertMain();
    const auto shown = name->presentation();
    // Read before the old animation is removed, so that a name caught half way through a fade
    // continues from the opacity it shows.
    const float opacity = (shown ? shown : name)->opacity();
    ca::ActionsOff off;
    name->removeAnimation(key);
    name->setPosition(at);
    strip.addSublayer(name);
    name->setOpacity(0);
    ca::Transaction::begin();
    // Set before the animation is added, because the block covers animations added after it in
    // this transaction.
    ca::Transaction::setCompletionBlock([weak = std::weak_ptr<ca::Layer>(name)] {
        if (auto layer = weak.lock())
            layer->removeFromSuperlayer();
    });
    name->add(motion("opacity", ns::Any(double(opacity)), ns::Any(0.0)), key);
    ca::Transaction::commit();
}

void RelayoutNames::follow(ca::Layer& name, cg::Point by)
{
    if (!moves(by))
        return;
    ca::ActionsOff off;
    const cg::Point p = name.position();
    // The position jumps to the new place and the shift cancels the jump at first. For a move of
    // 30 from x = 100, the layer sits at 130 with a shift of -30, so it still shows at 100.
    name.setPosition({p.x + by.x, p.y + by.y});
    name.add(shift({-by.x, -by.y}), rideKey);
}

void RelayoutNames::ride(ca::Layer& name, cg::Point offset, double start)
{
    if (!moves(offset))
        return;
    auto animation = shift(offset);
    begin(*animation, name, start);
    name.add(animation, rideKey);
}

void RelayoutNames::fadeIn(ca::Layer& name, float from, cg::Point offset, double start)
{
    ca::ActionsOff off;
    name.setOpacity(1);
    auto fade = motion("opacity", ns::Any(double(from)), ns::Any(1.0));
    begin(*fade, name, start);
    name.add(fade, key);
    // A small move skips the ride, while the fade above still runs.
    if (!moves(offset))
        return;
    auto animation = shift(offset);
    begin(*animation, name, start);
    name.add(animation, rideKey);
}

} // namespace corvane
