#pragma once
// Tool tips: when the pointer rests on a view that has tool-tip text (or on a view inside
// one), the text shows after the platform's delay on the clock, at the pointer. Moving onto
// another view starts over (straight away while a tip is already up); leaving, a click or a
// key press hides it. The window feeds it pointer moves. Main thread only.

#include "CoreGraphics/Point.h"
#include "Dispatch/TimerSource.h"

#include <memory>
#include <optional>
#include <string>

namespace ns {

class View;
class Window;

class ToolTipManager final {
public:
    static ToolTipManager& shared();
    static constexpr double initialDelay = 1.0;

    struct Tip {
        std::string text;
        std::weak_ptr<View> view;
        cg::Point screenLocation;
    };
    // The tip on screen now.
    const std::optional<Tip>& shownTip() const { return shown_; }
    std::string shownText() const { return shown_ ? shown_->text : std::string(); }

    // Called by the window.
    void pointerMoved(Window& window, cg::Point locationInWindow);
    void hide();
    void resetForTesting();

private:
    void cancelPending();
    void showNow(const std::shared_ptr<View>& view, cg::Point screenLocation);

    std::optional<Tip> shown_;
    std::weak_ptr<View> pending_;
    cg::Point pendingAt_;
    std::shared_ptr<dispatch::TimerSource> timer_;
};

} // namespace ns
