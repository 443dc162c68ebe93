#pragma once
// The stage panel's first responder while no field has focus: it takes keys, asks for the
// panel to become key, and is never reached by Tab, the mouse or assistive technology.

#include "AppKit/View.h"

namespace corvane {

class RestingResponder final : public ns::View {
public:
    RestingResponder() : ns::View(cg::Rect{0, 0, 0, 0}) { setAccessibilityElement(false); }
    bool acceptsFirstResponder() const override { return true; }
    bool needsPanelToBecomeKey() const override { return true; }
    bool canBecomeKeyView() const override { return false; }
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
};

} // namespace corvane
