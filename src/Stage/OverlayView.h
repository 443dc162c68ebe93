#pragma once
// A flipped view for transient drawings above the stage: it never takes the mouse, focus or
// the accessibility tree's attention.

#include "AppKit/View.h"

namespace corvane {

class OverlayView : public ns::View {
public:
    explicit OverlayView(cg::Rect frame) : ns::View(frame) { setAccessibilityElement(false); }
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return false; }
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
};

} // namespace corvane
