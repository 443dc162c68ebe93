#pragma once
// Animations run together on one timeline (CAAnimationGroup). The children's begin times are
// relative to the group's start (negative ones start part-way through); the group's duration
// clips them, and their own fill modes apply inside it.

#include "QuartzCore/Animation.h"

#include <vector>

namespace ca {

class AnimationGroup final : public Animation {
public:
    static std::shared_ptr<AnimationGroup> make(std::vector<std::shared_ptr<Animation>> animations = {});
    std::shared_ptr<Animation> copy() const override;

    const std::vector<std::shared_ptr<Animation>>& animations() const { return animations_; }
    void setAnimations(std::vector<std::shared_ptr<Animation>> a) { animations_ = std::move(a); }

    void apply(Layer& presentation, double parentTime) const override;

    AnimationGroup() : Animation("CAAnimationGroup") {}

private:
    std::vector<std::shared_ptr<Animation>> animations_;
};

} // namespace ca
