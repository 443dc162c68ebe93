#pragma once
// Internal: the AppKit classes in the object runtime, registered once before the first object
// is made, so instances answer as "NSView", "NSWindow", "NSDockTile"...

#include "ObjC/Class.h"

#include <memory>
#include <string_view>

namespace ns {

std::shared_ptr<objc::Class> appkitClass(std::string_view name);

} // namespace ns
