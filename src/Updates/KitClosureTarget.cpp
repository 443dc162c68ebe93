#include "Updates/KitClosureTarget.h"

namespace corvane {

bool KitClosureTarget::performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) {
    if (selector == "fire" || selector == "fire:") {
        // A copy, so a closure that lets go of its button (and so of this target) finishes.
        if (auto call = run) call();
        return true;
    }
    return ns::Responder::performAction(selector, sender);
}

} // namespace corvane
