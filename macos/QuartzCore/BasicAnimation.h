#pragma once
// A single-segment animation of a key path (CABasicAnimation). With from and to it runs between
// them; with one end missing that end is the value beneath (the model value, or zero when
// additive); `by` is relative to whichever end is given.

#include "QuartzCore/PropertyAnimation.h"

namespace ca {

class BasicAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<BasicAnimation> make(std::string keyPath = {});
    std::shared_ptr<Animation> copy() const override;

    const ns::Any& fromValue() const { return from_; }
    void setFromValue(ns::Any v) { from_ = std::move(v); }
    const ns::Any& toValue() const { return to_; }
    void setToValue(ns::Any v) { to_ = std::move(v); }
    const ns::Any& byValue() const { return by_; }
    void setByValue(ns::Any v) { by_ = std::move(v); }

    void apply(Layer& presentation, double parentTime) const override;

    explicit BasicAnimation(std::string keyPath = {}, std::string className = "CABasicAnimation")
        : PropertyAnimation(std::move(className), std::move(keyPath)) {}

protected:
    // The share of the way from the start to the end value at this local time.
    virtual double fraction(const LocalTime& time) const;

private:
    ns::Any from_, to_, by_;
};

} // namespace ca
