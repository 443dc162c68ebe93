#pragma once
// performSelector:withObject:afterDelay: and cancelPreviousPerformRequestsWithTarget: on the
// main queue. The target is held until its perform runs or is cancelled.

#include "Foundation/Any.h"

#include <functional>
#include <memory>
#include <string>

namespace objc {

class Object;

// Sends `selector` (with `argument` unless it is empty) to `target` after `seconds`.
void performAfterDelay(const std::shared_ptr<Object>& target, std::string selector, double seconds,
                       ns::Any argument = {});
// The same for a C++ body; `selector` names it for cancelling.
void performAfterDelay(const std::shared_ptr<Object>& target, std::string selector, double seconds,
                       std::function<void()> body);

// Cancels every delayed perform aimed at `target`, or only those of `selector`.
void cancelPreviousPerformRequests(const Object& target);
void cancelPreviousPerformRequests(const Object& target, const std::string& selector);

} // namespace objc
