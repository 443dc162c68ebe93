// A window's update pass (layout, then display), snapshots and cursor rectangles.

#include "AppKit/Window.h"

#include "AppKit/View.h"
#include "CoreGraphics/Context.h"
#include "Dispatch/MainLoop.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Renderer.h"

#include <vector>

namespace ns {

// ---- Display

void Window::layoutIfNeeded() {
    if (frameView_) frameView_->layoutSubtreeIfNeeded();
}

void Window::displayIfNeeded() {
    setUp();
    layoutIfNeeded();
    frameView_->displayIfNeeded();
}

void Window::display() {
    setUp();
    layoutIfNeeded();
    frameView_->display();
}

std::shared_ptr<cg::Context> Window::snapshot() {
    displayIfNeeded();
    return ca::Renderer::render(frameView_->layer(), backingScaleFactor());
}

bool Window::writeSnapshotPNG(const std::string& path) {
    auto bitmap = snapshot();
    return bitmap && ca::Renderer::writePNG(*bitmap, path);
}

bool Window::viewsNeedDisplay() const {
    std::vector<std::shared_ptr<View>> stack{frameView_};
    while (!stack.empty()) {
        auto v = stack.back();
        stack.pop_back();
        if (!v) continue;
        if (v->needsDisplay() || v->needsLayout()) return true;
        for (auto& s : v->subviews()) stack.push_back(s);
    }
    return false;
}

namespace {
// Windows whose trees asked for a pass this turn, in the order they asked (main thread).
std::vector<std::weak_ptr<Window>> windowsToUpdate;
} // namespace

void Window::scheduleUpdate() {
    if (updateScheduled_ || !setUp_) return;
    // The pass runs in the main loop's before-waiting phase, ahead of the layer commit, so
    // the layer changes of layout() and draw() land in the commit of the turn that caused them.
    static const std::uint64_t observer [[maybe_unused]] =
        dispatch::mainLoop().addBeforeWaitingObserver(dispatch::beforewaiting::viewUpdates, [] {
            // A pass may ask for another (a layout that invalidates more): a few rounds, as the
            // platform's display cycle does, then the rest waits for the next turn.
            for (int round = 0; round < 8 && !windowsToUpdate.empty(); ++round) {
                auto windows = std::move(windowsToUpdate);
                windowsToUpdate.clear();
                for (auto& weak : windows) {
                    auto w = weak.lock();
                    if (!w) continue;
                    w->updateScheduled_ = false;
                    w->displayIfNeeded();
                }
            }
        });
    updateScheduled_ = true;
    windowsToUpdate.push_back(selfWindow());
}

void Window::invalidateCursorRects(const std::shared_ptr<View>& view) {
    ++cursorInvalidations_;
    if (view) {
        view->discardCursorRects();
        view->resetCursorRects();
    }
}

} // namespace ns
