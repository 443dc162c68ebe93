#pragma once
// The link inside a linked text: a view over exactly the link's line rectangles that draws
// the link's glyphs itself (so pressing dims only the link), and takes hover, press, the
// keyboard (with full keyboard access) and accessibility presses. Points between and around
// its lines are not part of it. Main thread only.

#include "AppKit/View.h"

#include <functional>
#include <string>
#include <vector>

namespace corvane {

class SettingsInlineLink final : public ns::View {
public:
    // `lines` are in the parent's coordinates; the frame is the integral rectangle of their
    // union (zero when there are none).
    static std::shared_ptr<SettingsInlineLink> make(std::string label, std::vector<cg::Rect> lines,
                                                    std::function<void()> action);
    SettingsInlineLink(std::string label, std::vector<cg::Rect> lines, std::function<void()> action);

    // Draws the link's glyphs with the given point as the text origin.
    std::function<void(cg::Point)> glyphs;
    // In this view's own coordinates.
    const std::vector<cg::Rect>& lines() const { return lines_; }
    std::function<void()> action;
    bool isPressed() const { return pressed_; }

    bool isFlipped() const override { return true; }
    void draw(const cg::Rect& dirtyRect) override;
    std::shared_ptr<ns::View> hitTest(cg::Point pointInSuperview) override;
    void updateTrackingAreas() override;
    void mouseEntered(const ns::Event& e) override;
    void mouseMoved(const ns::Event& e) override;
    void mouseExited(const ns::Event& e) override;
    void viewWillMoveToWindow(const std::shared_ptr<ns::Window>& newWindow) override;
    bool acceptsFirstMouse(const ns::Event*) const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }
    void mouseDown(const ns::Event& e) override;
    void mouseDragged(const ns::Event& e) override;
    void mouseUp(const ns::Event& e) override;
    bool acceptsFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const ns::Event& e) override;
    cg::Rect focusRingMaskBounds() const override { return bounds(); }
    // Fills each line rectangle, so the ring hugs the link's lines.
    void drawFocusRingMask() override;
    bool accessibilityPerformPress() override;

private:
    bool onLine(cg::Point pointInSelf) const;
    bool onLine(const ns::Event& e) const;
    void setPressed(bool on);

    std::vector<cg::Rect> lines_;
    bool pressed_ = false;
};

} // namespace corvane
