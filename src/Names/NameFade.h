#pragma once
// Hides and shows a cell's name sprite and new-app dot as one group: fading, shrinking toward
// their common centre and blurring, or the reverse. Every change bumps a turn stored on each
// layer, so work scheduled for an older fade (dropping the blur afterwards, a delayed reset)
// sees it was overtaken and does nothing. Main thread only.
//
// The grid's older call names map onto these: `newTurn(layer)` is `bumpTurn`, and
// `show(layers)` (new turn, no blur, opacity 1, identity) is `reset`.

#include "QuartzCore/Animation.h"
#include "QuartzCore/Layer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::NameFade {

inline constexpr const char* turnKey = "corvane.nameFadeTurn";
inline constexpr const char* blurName = "nameHideBlur";
inline constexpr const char* blurKeyPath = "filters.nameHideBlur.inputRadius";
inline constexpr const char* opacityKey = "nameFade.opacity";
inline constexpr const char* transformKey = "nameFade.transform";
inline constexpr const char* radiusKey = "nameFade.radius";

// How a change is animated; an absent motion means at once.
struct Ease {
    double duration = 0;
};
struct Spring {
    double stiffness = 0;
    double damping = 0; // mass 1; the animation lasts its settling duration
};
using Motion = std::variant<Ease, Spring>;

// The delegate of a radius animation: runs `done` when it stops, finished or not.
class Ended final : public ca::AnimationDelegate {
public:
    explicit Ended(std::function<void()> done) : done(std::move(done)) {}
    void animationDidStop(ca::Animation&, bool) override
    {
        if (done)
            done();
    }
    std::function<void()> done;
};

// "nameHideBlurRadius" (7, 0...40) and "nameHideScale" (0.9, 0.5...1), read once.
double hideBlurRadius();
double hideScale();

// An empty list opens no transaction.
void fade(const std::vector<std::shared_ptr<ca::Layer>>& layers, bool hidden, const std::optional<Motion>& motion);
void reset(const std::vector<std::shared_ptr<ca::Layer>>& layers);
// The stored turn + 1 (a missing or non-integer turn counts as 0); also drops the fade and roll
// animations.
long bumpTurn(ca::Layer& layer);
bool isTurn(const ca::Layer& layer, long turn);
// The three fade keys and the four roll keys.
void removeMotions(ca::Layer& layer);
std::shared_ptr<objc::Object> blurFilter(const ca::Layer& layer);
// Adds the filter when missing; nothing when the blur filter type cannot be made.
void setBlur(ca::Layer& layer, double radius);
void removeBlur(ca::Layer& layer);

} // namespace corvane::NameFade
