#pragma once
// Thresholds of the pinch recognizer, tunable through user defaults.

namespace corvane {

struct PinchTuning {
    float pinchRatio = 0.65f;   // the mean radius must shrink to this share of its widest
    float spreadRatio = 1.5f;   // ... or grow to this multiple of its narrowest
    float travel = 8;           // mm the mean radius must change; a quarter makes a finger a mover
    float drift = 30;           // mm the hand's centre may wander from where the gesture began
    double gap = 0.25;          // s of pause that starts afresh
    long contacts = 4;          // least touching fingers
    long movers = 3;            // fingers that must move radially

    // Every threshold through the tunable reader; the two counts to the nearest whole number.
    static PinchTuning load();

    friend bool operator==(const PinchTuning&, const PinchTuning&) = default;
};

} // namespace corvane
