#pragma once
// An animation through a list of values (CAKeyframeAnimation). Key times (0 ... 1, one per value;
// evenly spaced when absent) place the values; each segment may have its own timing function.
// Calculation modes: "linear" (and "cubic", drawn as linear), "discrete" (each value holds until
// the next key time; with n values the key times may number n + 1), "paced" (key times from
// the distances between the values).

#include "QuartzCore/PropertyAnimation.h"

#include <vector>

namespace ca {

class KeyframeAnimation final : public PropertyAnimation {
public:
    static std::shared_ptr<KeyframeAnimation> make(std::string keyPath = {});
    std::shared_ptr<Animation> copy() const override;

    const std::vector<ns::Any>& values() const { return values_; }
    void setValues(std::vector<ns::Any> v) { values_ = std::move(v); }
    const std::vector<double>& keyTimes() const { return keyTimes_; }
    void setKeyTimes(std::vector<double> t) { keyTimes_ = std::move(t); }
    const std::vector<std::shared_ptr<MediaTimingFunction>>& timingFunctions() const { return timingFunctions_; }
    void setTimingFunctions(std::vector<std::shared_ptr<MediaTimingFunction>> f) { timingFunctions_ = std::move(f); }
    const std::string& calculationMode() const { return calculationMode_; }
    void setCalculationMode(std::string mode) { calculationMode_ = std::move(mode); }

    // The value at a progress of the whole animation (after its own timing function).
    ns::Any valueAt(double progress) const;

    void apply(Layer& presentation, double parentTime) const override;

    explicit KeyframeAnimation(std::string keyPath = {}) : PropertyAnimation("CAKeyframeAnimation", std::move(keyPath)) {}

private:
    std::vector<double> effectiveKeyTimes() const;

    std::vector<ns::Any> values_;
    std::vector<double> keyTimes_;
    std::vector<std::shared_ptr<MediaTimingFunction>> timingFunctions_;
    std::string calculationMode_ = "linear";
};

} // namespace ca
