/*
 * Builds accessibility elements that are not views and works out their screen frames by climbing
 * the parent chain, adding each parent's bottom-left corner on the way.
 */
#include "AppKit/AccessibilityElement.h"

#include "AppKitClasses.h"

namespace ns {

AccessibilityElement::AccessibilityElement() : objc::Object(appkitClass("NSAccessibilityElement")) {}

std::shared_ptr<AccessibilityElement> AccessibilityElement::make(std::string role, cg::Rect frame, std::string label,
                                                                 const std::shared_ptr<objc::Object>& parent) {
    auto e = std::make_shared<AccessibilityElement>();
    e->role = std::move(role);
    e->frameInParentSpace = frame;
    e->label = std::move(label);
    e->parent_ = parent;
    return e;
}

cg::Rect AccessibilityElement::accessibilityFrame() const {
    auto p = parent();
    if (auto view = std::dynamic_pointer_cast<View>(p)) {
        const cg::Rect base = view->accessibilityFrame();
        // Parent space is y up from the parent's bottom-left corner on screen.
        return frameInParentSpace.offsetBy(base.minX(), base.minY());
    }
    // Recurses upwards: an origin of (5, 5) in an element at (10, 20), under a view whose
    // accessibility frame starts at (100, 100), becomes (115, 125).
    if (auto element = std::dynamic_pointer_cast<AccessibilityElement>(p)) {
        const cg::Rect base = element->accessibilityFrame();
        return frameInParentSpace.offsetBy(base.minX(), base.minY());
    }
    // With no parent, or one already destroyed, the frame is returned unchanged.
    return frameInParentSpace;
}

} // namespace ns
