#pragma once
// The closed-form motion of a damped spring released from its start value towards its target:
// mass m, stiffness k, damping c, initial velocity v0 (in spans per second, positive towards the
// target). `progress(t)` is the fraction of the span covered at t seconds (0 at the start,
// 1 at rest; above 1 while it overshoots).
//
// Settling duration rule: the first time T after which |1 − progress(t)| stays at or below
// 0.001 (a thousandth of the span) for every t ≥ T, found on the analytic curve: an envelope
// bound gives a time after which the curve can no longer leave the band, the curve is scanned
// back from there for the last exit, and the crossing is refined by bisection. For a fixed
// damping ratio T scales exactly with 1/√(k/m), so it falls as stiffness rises and grows with
// the perceptual response.

namespace ca {

struct SpringSolution {
    double mass = 1;
    double stiffness = 100;
    double damping = 10;
    double initialVelocity = 0;

    static constexpr double settlingTolerance = 0.001;

    // ω0 = √(k/m) and ζ = c / (2√(km)).
    double naturalFrequency() const;
    double dampingRatio() const;
    double progress(double t) const;
    double settlingDuration() const;

private:
    double error(double t) const;  // 1 − progress(t)
};

} // namespace ca
