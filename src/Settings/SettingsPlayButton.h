#pragma once
// The small video-question-mark button after a switch row's title when its setting has a
// preview animation: hovering shows a hint and plays the alignment haptic, a click plays the
// animation once (the button stays disabled until the owner's completion). Main thread only.

#include "AppKit/Button.h"
#include "AppKit/Popover.h"

#include <functional>
#include <memory>
#include <string>

namespace ns { class TextField; }

namespace corvane {

class SettingsPlayButton final : public ns::Button, public ns::PopoverDelegate {
public:
    static std::shared_ptr<SettingsPlayButton> make(const std::string& title);
    explicit SettingsPlayButton(const std::string& title);

    // Starts the preview's animation; must call the completion when it has ended.
    std::function<void(std::function<void()> completion)> onPlay;
    // Played when the pointer enters; the kit's alignment haptic by default.
    std::function<void()> tick;

    bool isPlaying() const { return playing_; }
    bool isHovered() const { return hovered_; }
    const std::shared_ptr<ns::Popover>& popover() const { return popover_; }
    cg::Size box() const { return box_; }

    // Shortens the label to make room and puts the button after it, centred on the middle of
    // the label's capitals; `container` is the row holding both.
    void place(ns::TextField& label, const ns::View& container);
    void pressed();

    bool mouseDownCanMoveWindow() const override { return false; }
    void updateTrackingAreas() override;
    void mouseEntered(const ns::Event& e) override;
    void mouseExited(const ns::Event& e) override;
    void viewWillMoveToWindow(const std::shared_ptr<ns::Window>& newWindow) override;
    void popoverDidClose(ns::Popover& popover) override;

private:
    void hover();
    void unhover();
    void showHint();
    void closeHint();

    bool playing_ = false;
    std::shared_ptr<ns::Popover> popover_;
    cg::Size box_;
    bool hovered_ = false;
};

} // namespace corvane
