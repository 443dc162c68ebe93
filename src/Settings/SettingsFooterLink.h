#pragma once
// A footer's link: an underlined secondary-colour title that dims while pressed and runs its
// action on a release inside. It takes every click over it (its label never does), has no
// hover cursor and takes no keyboard focus. Main thread only.

#include "AppKit/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ns { class TextField; }

namespace corvane {

class SettingsFooterLink final : public ns::View {
public:
    static std::shared_ptr<SettingsFooterLink> make(std::string title, std::function<void()> action);
    SettingsFooterLink(std::string title, std::function<void()> action);

    const std::shared_ptr<ns::TextField>& label() const { return label_; }
    std::function<void()> action;
    bool isPressed() const { return pressed_; }

    cg::Size fittingSize() const override;
    void layout() override;
    std::shared_ptr<ns::View> hitTest(cg::Point pointInSuperview) override;
    bool mouseDownCanMoveWindow() const override { return false; }
    void mouseDown(const ns::Event& e) override;
    void mouseDragged(const ns::Event& e) override;
    void mouseUp(const ns::Event& e) override;
    bool accessibilityPerformPress() override;
    void viewDidMoveToWindow() override;
    void viewDidChangeEffectiveAppearance() override;
    std::vector<std::shared_ptr<objc::Object>> accessibilityChildren() const override { return {}; }

private:
    bool inside(const ns::Event& e) const;
    void setPressed(bool on);
    void applyTitle();

    std::shared_ptr<ns::TextField> label_;
    bool pressed_ = false;
    std::string title_, appliedAppearance_;
};

} // namespace corvane
