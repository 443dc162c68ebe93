#pragma once
// The base of every layer animation (CAAnimation): the media-timing values that place it on its
// parent's timeline, its pacing curve, what it does before and after its active period, and the
// stop callback. A layer keeps its own copy of an animation it is given (the animation itself
// when its only holder hands it over), so changing an animation after adding it changes nothing
// on the layer.

#include "Foundation/Any.h"
#include "ObjC/Object.h"
#include "QuartzCore/MediaTimingFunction.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ca {

class Animation;
class Layer;
class PropertyAnimation;

// kCAFillModeRemoved, ...Forwards, ...Backwards, ...Both.
enum class FillMode { removed, forwards, backwards, both };
std::string fillModeName(FillMode mode);
std::optional<FillMode> fillModeNamed(const std::string& name);

// CAAnimationDelegate. Callbacks arrive on the main queue.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) {}
    virtual void animationDidStop(Animation&, bool /*finished*/) {}
};

// Where an animation stands on its parent's timeline at one moment.
struct LocalTime {
    double seconds = 0;        // time within the current iteration, 0 ... duration
    double progress = 0;       // seconds / duration, before the timing function
    std::int64_t iteration = 0;
};

class Animation : public objc::Object {
public:
    // A plain CAAnimation: it has timing but changes no value.
    static std::shared_ptr<Animation> make();
    // The layer's private copy (and what animation(forKey:) hands out).
    virtual std::shared_ptr<Animation> copy() const;

    // 0 on a top-level animation means "when added": the layer stamps the current time.
    double beginTime() const { return beginTime_; }
    void setBeginTime(double t) { beginTime_ = t; }
    // 0 means none of its own: a layer's add gives it the transaction's (else 0.25 s).
    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }
    double speed() const { return speed_; }
    void setSpeed(double s) { speed_ = s; }
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double t) { timeOffset_ = t; }
    // HUGE_VALF (or any infinity) repeats forever.
    double repeatCount() const { return repeatCount_; }
    void setRepeatCount(double n) { repeatCount_ = n; }
    double repeatDuration() const { return repeatDuration_; }
    void setRepeatDuration(double d) { repeatDuration_ = d; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool on) { autoreverses_ = on; }
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode mode) { fillMode_ = mode; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool on) { removedOnCompletion_ = on; }
    // Null is linear pacing.
    const std::shared_ptr<MediaTimingFunction>& timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::shared_ptr<MediaTimingFunction> f) { timingFunction_ = std::move(f); }

    // The platform's delegate is held strongly by the animation; so is this one.
    const std::shared_ptr<AnimationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<AnimationDelegate> d) { delegate_ = std::move(d); }
    // Called once when the animation leaves its layer: finished is true when its active period
    // ran out, false when it was removed or replaced first. Runs on the main queue.
    std::function<void(bool finished)> onStop;
    std::function<void()> onStart;

    // The duration in use (0 becomes 0.25 s).
    double effectiveDuration() const;
    // One iteration, doubled when it autoreverses.
    double cycleDuration() const;
    // The whole active period in the animation's own time (repeats included); infinity for
    // endless repeats.
    double activeDuration() const;
    // Where the animation stands at a time of its parent's timeline, fill modes applied;
    // absent when it has no effect then.
    std::optional<LocalTime> localTime(double parentTime) const;
    // Whether the active period is over at the parent time.
    bool hasEnded(double parentTime) const;
    // The parent time at which the active period ends; infinity when it never does.
    double endTime() const;

    // Writes this animation's contribution onto a presentation layer at the parent time, over
    // what the earlier animations left there.
    virtual void apply(Layer& presentation, double parentTime) const;

    // The pacing curve applied to a progress.
    double paced(double progress) const;

    // This animation as one of a key path, for a layer's add to name it; null for the others.
    virtual PropertyAnimation* asPropertyAnimation() { return nullptr; }

    explicit Animation(std::string_view className = "CAAnimation");
    // Copies the animation's settings (not its arbitrary keyed values).
    Animation(const Animation& other);
    Animation& operator=(const Animation&) = delete;

private:
    double beginTime_ = 0;
    double duration_ = 0;
    double speed_ = 1;
    double timeOffset_ = 0;
    double repeatCount_ = 0;
    double repeatDuration_ = 0;
    bool autoreverses_ = false;
    FillMode fillMode_ = FillMode::removed;
    bool removedOnCompletion_ = true;
    std::shared_ptr<MediaTimingFunction> timingFunction_;
    std::shared_ptr<AnimationDelegate> delegate_;
};

} // namespace ca
