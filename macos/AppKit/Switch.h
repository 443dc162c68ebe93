#pragma once
// An on/off switch (NSSwitch): a click or `performClick` flips its state and sends the
// action; setting the state sends nothing. Main thread only.

#include "AppKit/Control.h"

namespace ns {

class Switch : public Control {
public:
    static std::shared_ptr<Switch> make(std::function<void(const std::shared_ptr<Control>&)> action = {});
    explicit Switch(cg::Rect frame = {});

    ControlStateValue state() const { return state_; }
    void setState(ControlStateValue s);

    void performClick() override;
    void mouseDown(const Event& e) override;
    void mouseUp(const Event& e) override;
    cg::Size intrinsicContentSize() const override;
    void draw(const cg::Rect& dirtyRect) override;
    bool accessibilityPerformPress() override;

private:
    void flip();
    ControlStateValue state_ = ControlStateValue::off;
    bool tracking_ = false;
};

} // namespace ns
