#pragma once
// A whole row that acts like a button: pressed from mouse-down, following the pointer in and
// out while dragging, and running its action only on a release inside. Assistive presses run
// the action at once. Main thread only.

#include "Settings/SettingsRowView.h"

#include <functional>
#include <string>

namespace corvane {

class SettingsPressRow : public SettingsRowView {
public:
    static std::shared_ptr<SettingsPressRow> make(std::string label, std::function<void()> action);
    SettingsPressRow() = default;

    std::function<void()> action;
    bool isPressed() const { return pressed_; }
    void setIsPressed(bool on);

    void mouseDown(const ns::Event& e) override;
    void mouseDragged(const ns::Event& e) override;
    void mouseUp(const ns::Event& e) override;
    bool accessibilityPerformPress() override;
    std::vector<std::shared_ptr<objc::Object>> accessibilityChildren() const override { return {}; }
    bool mouseDownCanMoveWindow() const override { return false; }

protected:
    // Layer, accessibility role and label; subclasses call it from their makers.
    void setUpPress(std::string label, std::function<void()> act);

private:
    bool inside(const ns::Event& e) const;
    bool pressed_ = false;
};

} // namespace corvane
