#pragma once
// Groups of animated changes (NSAnimationContext): a duration, a timing function, whether
// backing layers take implicit animations, and a completion that runs on the clock when the
// group's animations end. Changes made through a view's or window's animator() animate with
// the innermost group.

#include "QuartzCore/MediaTimingFunction.h"

#include <functional>
#include <memory>

namespace ns {

class AnimationContext final {
public:
    // Runs `changes` inside a new group (a layer transaction), then commits it.
    static void runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                  std::function<void()> completion = {});
    static void beginGrouping();
    static void endGrouping();
    // The innermost group of this thread (a default one outside any group).
    static AnimationContext& current();
    static bool isInGroup();

    double duration() const { return duration_; }
    void setDuration(double seconds);
    const std::shared_ptr<ca::MediaTimingFunction>& timingFunction() const { return timing_; }
    void setTimingFunction(std::shared_ptr<ca::MediaTimingFunction> f);
    bool allowsImplicitAnimation() const { return allowsImplicit_; }
    void setAllowsImplicitAnimation(bool on) { allowsImplicit_ = on; }
    void setCompletionHandler(std::function<void()> c);

    // Whether a backing layer's change should animate now: inside a group that allows
    // implicit animation, or inside an animator() call; never in a group of duration 0,
    // whose changes happen at once.
    static bool backingLayersAnimate();
    // Used by the animator proxies.
    struct AnimatorScope {
        AnimatorScope();
        ~AnimatorScope();
    };

    AnimationContext() = default;

private:
    double duration_ = 0.25;
    std::shared_ptr<ca::MediaTimingFunction> timing_;
    bool allowsImplicit_ = false;
};

} // namespace ns
