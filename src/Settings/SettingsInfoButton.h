#pragma once
// The (i) button after a row's title: pointing at it opens a popover with its info's text at
// once; the popover stays while the pointer is over the button or (when the text has a link)
// over the popover, with a 0.3 s grace to travel between them, and closes on a click, on
// leaving, when another window becomes key and when the button leaves its window. A click
// without hover (keyboard, accessibility) opens a transient popover. Main thread only.

#include "AppKit/Button.h"
#include "AppKit/Popover.h"
#include "Foundation/NotificationCenter.h"
#include "Settings/SettingsInfo.h"

#include <memory>
#include <string>

namespace ns { class TextField; }

namespace corvane {

class SettingsInfoButton final : public ns::Button, public ns::PopoverDelegate {
public:
    // What the button asks of its popover.
    struct Step {
        enum class Kind { show, none, close, hold };
        Kind kind = Kind::none;
        bool transient = false;
        bool haptic = false;
        static Step show(bool transient, bool haptic) { return {Kind::show, transient, haptic}; }
        static Step none() { return {}; }
        static Step close() { return {Kind::close}; }
        // Makes an open popover application-defined, so that hover governs it.
        static Step hold() { return {Kind::hold}; }
    };

    static std::shared_ptr<SettingsInfoButton> make(SettingsInfo info, const std::string& title);
    SettingsInfoButton(SettingsInfo info, const std::string& title);
    ~SettingsInfoButton() override;

    const SettingsInfo& info() const { return info_; }
    const std::shared_ptr<ns::Popover>& popover() const { return popover_; }
    bool isHovered() const { return hovered_; }
    bool isPopoverHovered() const { return popoverHovered_; }
    cg::Float side() const { return side_; }

    // Shortens the label so the button fits after it and centres the button on the middle of
    // the label's capitals; `container` is the (flipped) row holding both.
    void place(ns::TextField& label, const ns::View& container);
    // The popover's content for the info, without showing anything.
    std::shared_ptr<ns::View> makeContent();
    void perform(Step step);
    void setHovered(bool on);
    void toggle();
    void pointerLeft();
    void closeIfAbandoned();
    void checkKeyWindow();

    bool mouseDownCanMoveWindow() const override { return false; }
    void updateTrackingAreas() override;
    void mouseEntered(const ns::Event& e) override;
    void mouseExited(const ns::Event& e) override;
    void viewWillMoveToWindow(const std::shared_ptr<ns::Window>& newWindow) override;
    void popoverDidClose(ns::Popover& popover) override;

private:
    std::shared_ptr<ns::View> makeText();
    void showPopover(bool transient);
    void windowResignedKey();
    void retint();
    // Unhover, forget the popover's hover and close a shown popover.
    void dismiss();
    bool popoverShown() const;
    std::weak_ptr<SettingsInfoButton> weakSelf();

    SettingsInfo info_;
    std::shared_ptr<ns::Popover> popover_;
    bool hovered_ = false;
    bool popoverHovered_ = false;
    cg::Float side_;
    std::shared_ptr<ns::NotificationCenter::Token> resignKeyObserver_;
};

} // namespace corvane
