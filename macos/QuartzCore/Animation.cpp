/*
 * Turns a moment on the parent's timeline into a value and writes that onto a presentation layer.
 * Property animations ask localTime where they stand, pace that progress, find a value between
 * their ends or key frames, and hand it to write, which adds it to or replaces what lies beneath.
 * A group instead passes its own paced time down as its children's parent time. Applying leaves
 * the animation itself unchanged; the presentation layer carries the result from one animation to
 * the next, so the order of application matters.
 */
#include "QuartzCore/Animation.h"
#include "QuartzCore/AnimationGroup.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Classes.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transition.h"
#include "QuartzCore/ValueMath.h"

#include <algorithm>
#include <cmath>

namespace ca {

namespace {
// Floating arithmetic on begin + duration must not leave an animation alive for one more
// turn when the clock reads exactly its end.
constexpr double endSlack = 1e-9;
constexpr double defaultDuration = 0.25;
} // namespace

std::string fillModeName(FillMode mode) {
    switch (mode) {
    case FillMode::removed: return "removed";
    case FillMode::forwards: return "forwards";
    case FillMode::backwards: return "backwards";
    case FillMode::both: return "both";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "removed";
}

// The match is exact and case-sensitive; an unknown name gives nullopt, so the "fillMode" key can
// keep the mode it had.
std::optional<FillMode> fillModeNamed(const std::string& name) {
    if (name == "removed") return FillMode::removed;
    if (name == "forwards") return FillMode::forwards;
    if (name == "backwards") return FillMode::backwards;
    if (name == "both") return FillMode::both;
    return std::nullopt;
}

// registeredClass runs the one-time registration if it is still due, so the lookup also works for
// the very first object.
Animation::Animation(std::string_view className) : objc::Object(registeredClass(className)) {}

// The timing function and the delegate are shared with the original, not cloned. A member added to
// the class has to be added to this list too, or copies silently get its default.
Animation::Animation(const Animation& o)
    : objc::Object(o.cls()),
      onStop(o.onStop),
      onStart(o.onStart),
      beginTime_(o.beginTime_),
      duration_(o.duration_),
      speed_(o.speed_),
      timeOffset_(o.timeOffset_),
      repeatCount_(o.repeatCount_),
      repeatDuration_(o.repeatDuration_),
      autoreverses_(o.autoreverses_),
      fillMode_(o.fillMode_),
      removedOnCompletion_(o.removedOnCompletion_),
      timingFunction_(o.timingFunction_),
      delegate_(o.delegate_) {}

std::shared_ptr<Animation> Animation::make() { return std::make_shared<Animation>(); }
// Makes a plain Animation whatever the object is, so each subclass overrides it to keep its own
// type and fields.
std::shared_ptr<Animation> Animation::copy() const { return std::make_shared<Animation>(*this); }

// Always above zero, which localTime relies on when it divides by the duration and by the cycle.
double Animation::effectiveDuration() const { return duration_ > 0 ? duration_ : defaultDuration; }

double Animation::cycleDuration() const { return effectiveDuration() * (autoreverses_ ? 2 : 1); }

double Animation::activeDuration() const {
    if (repeatDuration_ > 0) return repeatDuration_;
    const double count = repeatCount_ > 0 ? repeatCount_ : 1;
    if (std::isinf(count)) return INFINITY;
    return count * cycleDuration();
}

std::optional<LocalTime> Animation::localTime(double parentTime) const {
    const double active = activeDuration();
    // Speed 0 holds the animation at its start, so the time offset alone picks the position shown.
    double elapsed = speed_ == 0 ? 0 : (parentTime - beginTime_) * speed_;
    // The second test catches a negative speed before the begin time, where the product turns
    // positive: begin 10, speed -1, time 9 gives 1.
    if (elapsed < 0 || (speed_ != 0 && parentTime < beginTime_)) {
        if (fillMode_ != FillMode::backwards && fillMode_ != FillMode::both) return std::nullopt;
        elapsed = 0;
    }
    const bool ended = elapsed >= active - endSlack;
    if (ended) {
        if (fillMode_ != FillMode::forwards && fillMode_ != FillMode::both) return std::nullopt;
        // A forwards fill holds the end state however late it is asked.
        elapsed = active;
    }
    const double duration = effectiveDuration();
    const double cycle = cycleDuration();
    // Added after the start and end tests, so the offset shifts the phase shown but not when the
    // animation starts or ends.
    const double local = elapsed + timeOffset_;
    // Rounding down keeps the remainder positive for negative offsets: cycle 1 and local -0.25
    // give iteration -1 and 0.75 within it.
    auto iteration = static_cast<std::int64_t>(std::floor(local / cycle));
    double within = local - static_cast<double>(iteration) * cycle;
    // At the very end the last iteration shows its end state, not the start of another.
    if (ended && local > 0 && within < endSlack) {
        // Duration 1 played twice ends at local 2, which would read as iteration 2 at 0; it
        // becomes iteration 1 at 1.
        iteration -= 1;
        within = cycle;
    }
    // The second half of the cycle runs backwards: with duration 1, 1.5 becomes 0.5, and the full
    // cycle of 2 ends back at 0.
    if (autoreverses_ && within > duration) within = cycle - within;
    within = std::clamp(within, 0.0, duration);
    return LocalTime{within, within / duration, iteration};
}

bool Animation::hasEnded(double parentTime) const {
    // A speed of 0 or less never reaches the end, in agreement with the infinity from endTime.
    if (speed_ <= 0) return false;
    return (parentTime - beginTime_) * speed_ >= activeDuration() - endSlack;
}

double Animation::endTime() const {
    if (speed_ <= 0) return INFINITY;
    // The active period is in the animation's own time, so speed shortens it: begin 10, active 3
    // and speed 2 end at 11.5.
    return beginTime_ + activeDuration() / speed_;
}

double Animation::paced(double progress) const {
    return timingFunction_ ? timingFunction_->evaluate(progress) : progress;
}

void Animation::apply(Layer&, double) const {}

// Property animations ------------------------------------------------------------------------

ns::Any PropertyAnimation::beneath(const Layer& presentation) const { return presentation.valueForKeyPath(keyPath_); }

void PropertyAnimation::write(Layer& presentation, const ns::Any& value) const {
    if (value.isEmpty()) return;
    if (additive_) {
        // Read from the presentation layer, so it includes what earlier animations wrote: 100
        // beneath and a value of 20 write 120.
        const ns::Any under = beneath(presentation);
        if (auto sum = valuemath::add(under, value)) {
            presentation.setValueForKeyPath(keyPath_, *sum);
            return;
        }
    }
    // Also the way out for an additive animation whose two values have no sum; it then replaces.
    presentation.setValueForKeyPath(keyPath_, value);
}

// The value after `iteration` whole repetitions of a cumulative animation from a to b.
static ns::Any accumulate(const ns::Any& value, const ns::Any& a, const ns::Any& b, std::int64_t iteration) {
    if (iteration <= 0) return value;
    auto step = valuemath::subtract(b, a);
    if (!step) return value;
    // Scales the step by interpolating from zero: from 0 to 10 in iteration 2 the step of 10
    // becomes 20, and a value of 5 becomes 25. This needs interpolate to go on past a fraction of
    // 1.
    ns::Any carried = valuemath::interpolate(valuemath::zeroLike(*step), *step, static_cast<double>(iteration));
    return valuemath::add(value, carried).value_or(value);
}

std::shared_ptr<BasicAnimation> BasicAnimation::make(std::string keyPath) {
    return std::make_shared<BasicAnimation>(std::move(keyPath));
}
std::shared_ptr<Animation> BasicAnimation::copy() const { return std::make_shared<BasicAnimation>(*this); }

// The one step SpringAnimation replaces; the choice of ends, the accumulation and the write in
// apply serve both.
double BasicAnimation::fraction(const LocalTime& time) const { return paced(time.progress); }

void BasicAnimation::apply(Layer& presentation, double parentTime) const {
    const auto time = localTime(parentTime);
    if (!time) return;
    // A missing end is the value beneath; for an additive animation that is zero, because
    // the value beneath is added afterwards.
    ns::Any base;
    // The layer is read only in the branches that lack an end.
    auto baseValue = [&]() -> const ns::Any& {
        if (base.isEmpty()) {
            const ns::Any under = beneath(presentation);
            base = isAdditive() ? valuemath::zeroLike(under) : under;
        }
        return base;
    };
    const ns::Any &from = fromValue(), &to = toValue(), &by = byValue();
    const bool hasFrom = !from.isEmpty(), hasTo = !to.isEmpty(), hasBy = !by.isEmpty();
    ns::Any a, b;
    // With both ends given, `by` is ignored.
    if (hasFrom && hasTo) {
        a = from;
        b = to;
    } else if (hasFrom && hasBy) {
        a = from;
        // From 10 by 5 runs 10 to 15. If the values cannot be added, both ends are equal and the
        // animation holds still.
        b = valuemath::add(from, by).value_or(from);
    } else if (hasBy && hasTo) {
        // To 10 by 4 runs 6 to 10.
        a = valuemath::subtract(to, by).value_or(to);
        b = to;
    } else if (hasFrom) {
        a = from;
        b = baseValue();
    } else if (hasTo) {
        a = baseValue();
        b = to;
    } else if (hasBy) {
        a = baseValue();
        b = valuemath::add(a, by).value_or(a);
    } else {
        return;
    }
    ns::Any value = valuemath::interpolate(a, b, fraction(*time));
    if (isCumulative()) value = accumulate(value, a, b, time->iteration);
    write(presentation, value);
}

// Springs ------------------------------------------------------------------------------------

std::shared_ptr<SpringAnimation> SpringAnimation::make(std::string keyPath) {
    return std::make_shared<SpringAnimation>(std::move(keyPath));
}

std::shared_ptr<SpringAnimation> SpringAnimation::make(double perceptualDuration, double bounce, std::string keyPath) {
    auto spring = make(std::move(keyPath));
    const double d = perceptualDuration > 0 ? perceptualDuration : 0.5;
    // A bounce of ±1 would mean no damping or infinite damping; stay inside.
    bounce = std::clamp(bounce, -0.99, 0.99);
    spring->setMass(1);
    // With mass 1 the undamped period is then d: 0.5 s gives a stiffness of about 157.9.
    spring->setStiffness(std::pow(2 * M_PI / d, 2));
    // Critical damping is 2√stiffness = 4π/d, which bounce 0 gives. Bounce 0.5 halves it and -0.5
    // doubles it.
    spring->setDamping(bounce >= 0 ? 4 * M_PI * (1 - bounce) / d : 4 * M_PI / (d * (1 + bounce)));
    // Comes last, so the settling time is that of the finished spring.
    spring->setDuration(spring->settlingDuration());
    return spring;
}

std::shared_ptr<Animation> SpringAnimation::copy() const { return std::make_shared<SpringAnimation>(*this); }

double SpringAnimation::fraction(const LocalTime& time) const {
    // The spring is evaluated in seconds, so the duration cuts its motion off instead of
    // stretching it.
    return spring_.progress(paced(time.progress) * effectiveDuration());
}

// Key frames ---------------------------------------------------------------------------------

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::make(std::string keyPath) {
    return std::make_shared<KeyframeAnimation>(std::move(keyPath));
}
std::shared_ptr<Animation> KeyframeAnimation::copy() const { return std::make_shared<KeyframeAnimation>(*this); }

std::vector<double> KeyframeAnimation::effectiveKeyTimes() const {
    const std::size_t n = values_.size();
    const bool discrete = calculationMode_ == "discrete";
    // Paced modes ignore the given key times and space the keys by distance: values 0, 10, 40 get
    // 0, 0.25, 1. If nothing moves, the spacing is even.
    if (calculationMode_ == "paced" || calculationMode_ == "cubicPaced") {
        std::vector<double> times(n, 0);
        double total = 0;
        for (std::size_t i = 1; i < n; ++i) {
            total += valuemath::distance(values_[i - 1], values_[i]);
            times[i] = total;
        }
        if (total > 0)
            for (auto& t : times) t /= total;
        else
            for (std::size_t i = 0; i < n; ++i) times[i] = n > 1 ? double(i) / double(n - 1) : 0;
        return times;
    }
    // Given times count only when their number fits; discrete mode may carry one extra.
    if (keyTimes_.size() == n || (discrete && keyTimes_.size() == n + 1)) return keyTimes_;
    std::vector<double> times(n);
    // Four values get 0, 0.25, 0.5, 0.75 when discrete, so the last one has a share too, and
    // otherwise 0, 1/3, 2/3, 1.
    const double segments = discrete ? double(n) : double(n > 1 ? n - 1 : 1);
    for (std::size_t i = 0; i < n; ++i) times[i] = double(i) / segments;
    return times;
}

ns::Any KeyframeAnimation::valueAt(double progress) const {
    const std::size_t n = values_.size();
    if (n == 0) return {};
    if (n == 1) return values_[0];
    const auto times = effectiveKeyTimes();
    if (calculationMode_ == "discrete") {
        std::size_t index = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (progress >= times[i]) index = i;
        return values_[index];
    }
    if (progress <= times.front()) return values_.front();
    if (progress >= times[n - 1]) return values_.back();
    // Stops at the last segment at the latest, so i + 1 stays a valid index. Times 0, 0.25, 1 and
    // progress 0.625 give segment 1, half-way.
    std::size_t i = 0;
    while (i + 2 < n && progress >= times[i + 1]) ++i;
    const double span = times[i + 1] - times[i];
    double local = span > 0 ? (progress - times[i]) / span : 1;
    // A segment with no function of its own runs linearly.
    if (i < timingFunctions_.size() && timingFunctions_[i]) local = timingFunctions_[i]->evaluate(local);
    return valuemath::interpolate(values_[i], values_[i + 1], local);
}

void KeyframeAnimation::apply(Layer& presentation, double parentTime) const {
    const auto time = localTime(parentTime);
    if (!time || values_.empty()) return;
    // The animation's own curve bends the whole progress first; valueAt then applies the segment's
    // curve.
    ns::Any value = valueAt(paced(time->progress));
    if (isCumulative()) value = accumulate(value, values_.front(), values_.back(), time->iteration);
    write(presentation, value);
}

// Groups and transitions ---------------------------------------------------------------------

std::shared_ptr<AnimationGroup> AnimationGroup::make(std::vector<std::shared_ptr<Animation>> animations) {
    auto group = std::make_shared<AnimationGroup>();
    group->setAnimations(std::move(animations));
    return group;
}

std::shared_ptr<Animation> AnimationGroup::copy() const {
    // This copies only the child pointers; the loop then gives the new group its own children, so
    // later changes to the original's do not reach it.
    auto group = std::make_shared<AnimationGroup>(*this);
    for (auto& child : group->animations_)
        if (child) child = child->copy();
    return group;
}

void AnimationGroup::apply(Layer& presentation, double parentTime) const {
    const auto time = localTime(parentTime);
    if (!time) return;
    // Seconds within the group's current iteration, so every repeat restarts the children. At 0.5
    // a child beginning at 0.2 stands at 0.3.
    const double childTime = paced(time->progress) * effectiveDuration();
    for (const auto& child : animations_)
        if (child) child->apply(presentation, childTime);
}

std::shared_ptr<Transition> Transition::make(std::string type) {
    auto t = std::make_shared<Transition>();
    t->setType(std::move(type));
    return t;
}
std::shared_ptr<Animation> Transition::copy() const { return std::make_shared<Transition>(*this); }

} // namespace ca
