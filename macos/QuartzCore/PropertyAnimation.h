#pragma once
// An animation of one key path of a layer (CAPropertyAnimation): "opacity", "position.x",
// "transform.scale", "filters.blur.inputRadius". Additive animations add their value to what
// lies beneath (the model value and earlier animations): numbers, points, sizes and colours
// add, a whole transform is applied before the one beneath, and a transform component
// ("transform.translation.x", "transform.scale") adds to that component. Cumulative ones
// carry each repetition on from where the last one ended.

#include "QuartzCore/Animation.h"

namespace ca {

class PropertyAnimation : public Animation {
public:
    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string path) { keyPath_ = std::move(path); }
    bool isAdditive() const { return additive_; }
    void setAdditive(bool on) { additive_ = on; }
    bool isCumulative() const { return cumulative_; }
    void setCumulative(bool on) { cumulative_ = on; }
    PropertyAnimation* asPropertyAnimation() override { return this; }

    explicit PropertyAnimation(std::string className, std::string keyPath = {})
        : Animation(std::move(className)), keyPath_(std::move(keyPath)) {}

protected:
    // Writes `value` (already made cumulative) under the key path, added to the value beneath
    // when additive.
    void write(Layer& presentation, const ns::Any& value) const;
    // What lies beneath: the value the earlier animations and the model left.
    ns::Any beneath(const Layer& presentation) const;

private:
    std::string keyPath_;
    bool additive_ = false;
    bool cumulative_ = false;
};

} // namespace ca
