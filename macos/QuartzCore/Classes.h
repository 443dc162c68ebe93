#pragma once
// The QuartzCore classes in the ObjC registry: CALayer and its private subclasses with their
// keys, the effect classes, CAFilter (+filterWithType:), CATransaction (its class methods, the
// private +addCommitHandler:forPhase: among them), CAContext and the animation classes.

#include "ObjC/Class.h"

#include <memory>
#include <string_view>

namespace ca {

// Registers every class (again); safe to call any number of times. Runs when the library loads.
void registerClasses();
// The class for a stand-in object made from C++, registering the classes first when needed.
std::shared_ptr<objc::Class> registeredClass(std::string_view name);

} // namespace ca
