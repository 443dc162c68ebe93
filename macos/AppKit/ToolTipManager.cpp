/*
 * Works out which view's tool tip is up from the window's pointer moves. Each move is resolved to
 * the nearest view with text. Entering such a view starts a timer, and showNow records the tip
 * when it fires, or at once if another tip was up. A pending view and a shown tip never exist
 * together, because setting either clears the other first. Both hold their view weakly.
 */
#include "AppKit/ToolTipManager.h"

#include "AppKit/View.h"
#include "AppKit/Window.h"
#include "Dispatch/Queue.h"

namespace ns {

namespace {
// The nearest view at or above `v` with tool-tip text.
std::shared_ptr<View> tipOwner(std::shared_ptr<View> v) {
    for (; v; v = v->superview())
        if (!v->toolTip().empty()) return v;
    return nullptr;
}
} // namespace

ToolTipManager& ToolTipManager::shared() {
    static ToolTipManager manager;
    return manager;
}

void ToolTipManager::cancelPending() {
    if (timer_) timer_->cancel();
    timer_.reset();
    pending_.reset();
}

void ToolTipManager::hide() {
    cancelPending();
    shown_.reset();
}

void ToolTipManager::resetForTesting() { hide(); }

void ToolTipManager::showNow(const std::shared_ptr<View>& view, cg::Point screenLocation) {
    cancelPending();
    // Checked again here because the view may have been hidden, taken out of its window or lost
    // its text during the delay.
    if (!view->window() || view->isHiddenOrHasHiddenAncestor() || view->toolTip().empty()) return;
    shown_ = Tip{view->toolTip(), view, screenLocation};
}

void ToolTipManager::pointerMoved(Window& window, cg::Point locationInWindow) {
    auto frame = window.frameView();
    auto owner = frame && !window.ignoresMouseEvents() ? tipOwner(frame->hitTest(locationInWindow)) : nullptr;
    const cg::Point screen = window.convertPointToScreen(locationInWindow);
    const auto shownView = shown_ ? shown_->view.lock() : nullptr;
    if (owner && owner == shownView) return;           // still on the tip's view
    if (owner && owner == pending_.lock()) {           // the delay runs from entering the view
        pendingAt_ = screen;
        return;
    }
    // Still true when the tip's view has died, so the next tip then also comes without the delay.
    const bool wasShowing = shown_.has_value();
    shown_.reset();
    if (!owner) {
        cancelPending();
        return;
    }
    // While a tip is up, the next one follows without the delay.
    if (wasShowing) {
        showNow(owner, screen);
        return;
    }
    cancelPending();
    pending_ = owner;
    pendingAt_ = screen;
    timer_ = dispatch::TimerSource::make(dispatch::main(), [this] {
        if (auto v = pending_.lock()) showNow(v, pendingAt_);
        else cancelPending();
    });
    timer_->schedule(initialDelay);
    timer_->resume();
}

} // namespace ns
