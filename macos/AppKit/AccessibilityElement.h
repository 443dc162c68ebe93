#pragma once
// An accessibility element that is not a view (NSAccessibilityElement): a role, texts and a
// value, a frame in its parent's space, a parent and children, custom actions and the press
// and show-menu actions. Recorded for assistive readers (and tests) to ask.

#include "AppKit/View.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/Any.h"
#include "ObjC/Object.h"

#include <memory>
#include <string>
#include <vector>

namespace ns {

namespace accessibilityrole {
inline constexpr const char* button = "AXButton";
inline constexpr const char* group = "AXGroup";
inline constexpr const char* staticText = "AXStaticText";
inline constexpr const char* image = "AXImage";
inline constexpr const char* link = "AXLink";
inline constexpr const char* radioGroup = "AXRadioGroup";
inline constexpr const char* radioButton = "AXRadioButton";
inline constexpr const char* grid = "AXGrid";
inline constexpr const char* row = "AXRow";
inline constexpr const char* cell = "AXCell";
inline constexpr const char* list = "AXList";
} // namespace accessibilityrole

class AccessibilityElement : public objc::Object {
public:
    static std::shared_ptr<AccessibilityElement> make(std::string role, cg::Rect frameInParentSpace,
                                                      std::string label, const std::shared_ptr<objc::Object>& parent);
    AccessibilityElement();

    bool isAccessibilityElement() const { return element_; }
    void setAccessibilityElement(bool on) { element_ = on; }
    std::string role, label, title, help, identifier;
    ns::Any value;
    bool selected = false, enabled = true;
    cg::Rect frameInParentSpace;
    std::shared_ptr<objc::Object> parent() const { return parent_.lock(); }
    void setParent(const std::shared_ptr<objc::Object>& p) { parent_ = p; }
    std::vector<std::shared_ptr<objc::Object>> children;
    std::vector<AccessibilityCustomAction> customActions;
    // The frame in screen coordinates, through a view parent when there is one.
    cg::Rect accessibilityFrame() const;

    virtual bool accessibilityPerformPress() { return false; }
    virtual bool accessibilityPerformShowMenu() { return false; }
    virtual bool accessibilityPerformCancel() { return false; }

private:
    bool element_ = true;
    std::weak_ptr<objc::Object> parent_;
};

} // namespace ns
