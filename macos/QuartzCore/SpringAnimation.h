#pragma once
// A basic animation paced by a damped spring (CASpringAnimation): the value travels from the
// start to the end value along the spring's closed-form motion (SpringSolution), overshooting
// when under-damped. The duration still decides when the animation ends; callers usually set
// it to `settlingDuration()`.

#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/SpringSolution.h"

namespace ca {

class SpringAnimation final : public BasicAnimation {
public:
    static std::shared_ptr<SpringAnimation> make(std::string keyPath = {});
    // The perceptual form: mass 1, stiffness (2π / duration)², damping 4π(1 − bounce) / duration
    // for bounce ≥ 0 and 4π / (duration (1 + bounce)) below; its duration is its settling
    // duration.
    static std::shared_ptr<SpringAnimation> make(double perceptualDuration, double bounce, std::string keyPath = {});
    std::shared_ptr<Animation> copy() const override;

    double mass() const { return spring_.mass; }
    void setMass(double m) { spring_.mass = m; }
    double stiffness() const { return spring_.stiffness; }
    void setStiffness(double k) { spring_.stiffness = k; }
    double damping() const { return spring_.damping; }
    void setDamping(double c) { spring_.damping = c; }
    double initialVelocity() const { return spring_.initialVelocity; }
    void setInitialVelocity(double v) { spring_.initialVelocity = v; }
    // The rule is SpringSolution's (see there).
    double settlingDuration() const { return spring_.settlingDuration(); }
    const SpringSolution& solution() const { return spring_; }

    explicit SpringAnimation(std::string keyPath = {}) : BasicAnimation(std::move(keyPath), "CASpringAnimation") {}

protected:
    double fraction(const LocalTime& time) const override;

private:
    SpringSolution spring_;  // the platform's defaults: mass 1, stiffness 100, damping 10
};

} // namespace ca
