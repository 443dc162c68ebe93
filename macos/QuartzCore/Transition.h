#pragma once
// A transition between a layer's old and new look (CATransition). Recorded: the renderer draws
// the new look at once; the transition keeps its layer's animation list and completion
// accounting like any other animation.

#include "QuartzCore/Animation.h"

namespace ca {

class Transition final : public Animation {
public:
    // Types: "fade", "moveIn", "push", "reveal".
    static std::shared_ptr<Transition> make(std::string type = "fade");
    std::shared_ptr<Animation> copy() const override;

    const std::string& type() const { return type_; }
    void setType(std::string t) { type_ = std::move(t); }
    const std::string& subtype() const { return subtype_; }
    void setSubtype(std::string s) { subtype_ = std::move(s); }
    double startProgress() const { return startProgress_; }
    void setStartProgress(double p) { startProgress_ = p; }
    double endProgress() const { return endProgress_; }
    void setEndProgress(double p) { endProgress_ = p; }

    Transition() : Animation("CATransition") {}

private:
    std::string type_ = "fade";
    std::string subtype_;
    double startProgress_ = 0;
    double endProgress_ = 1;
};

} // namespace ca
