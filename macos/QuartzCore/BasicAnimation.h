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

    const ns::Any& fromValue() const { return from_.get(); }
    void setFromValue(ns::Any v) { from_ = Value(std::move(v)); }
    const ns::Any& toValue() const { return to_.get(); }
    void setToValue(ns::Any v) { to_ = Value(std::move(v)); }
    const ns::Any& byValue() const { return by_.get(); }
    void setByValue(ns::Any v) { by_ = Value(std::move(v)); }

    void apply(Layer& presentation, double parentTime) const override;

    explicit BasicAnimation(std::string keyPath = {}, std::string className = "CABasicAnimation")
        : PropertyAnimation(std::move(className), std::move(keyPath)) {}

protected:
    // The share of the way from the start to the end value at this local time.
    virtual double fraction(const LocalTime& time) const;

private:
    // A value shared with the animation's copies. It is only ever replaced, never changed, so
    // the copy a layer's add makes copies no value (a point or a transform sits on the heap).
    class Value {
    public:
        Value() = default;
        explicit Value(ns::Any v) : held_(v.isEmpty() ? nullptr : std::make_shared<const ns::Any>(std::move(v))) {}
        const ns::Any& get() const
        {
            static const ns::Any none;
            return held_ ? *held_ : none;
        }

    private:
        std::shared_ptr<const ns::Any> held_;
    };
    Value from_, to_, by_;
};

} // namespace ca
