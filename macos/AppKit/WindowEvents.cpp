// Routing events to views, key equivalents and actions, and the tracking areas under the
// pointer.

#include "AppKit/Window.h"

#include "AppKit/Application.h"
#include "AppKit/Event.h"
#include "AppKit/Screen.h"
#include "AppKit/ToolTipManager.h"
#include "AppKit/TrackingArea.h"
#include "AppKit/View.h"
#include "Dispatch/MainLoop.h"

#include <algorithm>

namespace ns {

// ---- Events

void Window::sendEvent(const Event& e) {
    dispatch::assertMain();
    // Comes first because the hit test below dereferences frameView_, which setUp() creates.
    setUp();
    const cg::Point loc = e.locationInWindow();
    auto hitAt = [&] { return frameView_->hitTest(loc); };
    switch (e.type()) {
    case EventType::leftMouseDown:
    case EventType::rightMouseDown:
    case EventType::otherMouseDown: {
        if (ignoresMouse_) return;
        ToolTipManager::shared().hide();
        // Runs before the hit test, so enter and exit messages for the press position go out
        // before any view gets the press.
        updateTracking(e);
        auto hit = hitAt();
        if (!hit) return;
        if (e.type() == EventType::leftMouseDown) {
            // A click activates the application, except in a non-activating panel.
            if (!(style_ & windowstyle::nonactivatingPanel)) Application::shared()->activate();
            // Read after activate(), so a window that activation has already made key counts as
            // key and the click goes on to the view.
            const bool wasKey = isKeyWindow();
            const bool wantsKey = !becomesKeyOnlyIfNeeded() || hit->needsPanelToBecomeKey();
            if (!wasKey && wantsKey && canBecomeKeyWindow()) {
                makeKeyWindow();
                // The click that brings a window forward reaches the view only if it asks for it.
                if (!hit->acceptsFirstMouse(&e)) return;
            }
            // The answer is ignored: if the current first responder refuses to resign, the view
            // still gets its mouseDown.
            if (hit->acceptsFirstResponder()) makeFirstResponder(hit);
            // A press in the title bar drags the window; so does one on the background of a
            // window movable by it, where the view and every view above it allow that.
            auto backgroundMoves = [&] {
                if (!movableByBackground_ || !movable_) return false;
                // Climbs from the hit view to the top of the tree; a single view that refuses
                // stops the drag.
                for (auto v = hit; v; v = v->superview())
                    if (!v->mouseDownCanMoveWindow()) return false;
                return true;
            };
            // Window y grows upward, so the title area is the top strip: with a 400-point frame
            // and a 28-point title area, presses at y 372 and above count. The hit must be the
            // frame view itself, so a press on a view lying over it is not taken by this test.
            if (movable_ && ((hit == frameView_ && (style_ & windowstyle::titled) &&
                              loc.y >= frame_.size.height - titlebarHeight()) ||
                             backgroundMoves())) {
                // Kept in screen coordinates because window coordinates shift as the window moves
                // under the pointer.
                dragStart_ = convertPointToScreen(loc);
                dragOrigin_ = frame_.origin;
                draggingWindow_ = true;
                return;
            }
        }
        // Set before the handler runs, so mouseDownView() already answers with this view inside
        // it. The window drag above returns earlier, so no view gets that press.
        mouseDownView_ = hit;
        if (e.type() == EventType::leftMouseDown) hit->mouseDown(e);
        else if (e.type() == EventType::rightMouseDown) hit->rightMouseDown(e);
        else hit->otherMouseDown(e);
        return;
    }
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
    case EventType::otherMouseDragged: {
        if (draggingWindow_ && e.type() == EventType::leftMouseDragged) {
            const cg::Point now = convertPointToScreen(loc);
            // Measured from the press rather than from the last event, so rounding does not build
            // up. With the origin at (100, 200), a press at (150, 500) and the pointer now at
            // (170, 490), the window goes to (120, 190).
            setFrameOrigin({dragOrigin_.x + now.x - dragStart_.x, dragOrigin_.y + now.y - dragStart_.y});
            return;
        }
        updateTracking(e);
        auto target = mouseDownView();
        // The pressed view keeps its drags even when the pointer leaves it or the window starts
        // ignoring the mouse; only a drag with no such view is hit-tested.
        if (!target) {
            if (ignoresMouse_) return;
            target = hitAt();
        }
        if (!target) return;
        if (e.type() == EventType::leftMouseDragged) target->mouseDragged(e);
        else if (e.type() == EventType::rightMouseDragged) target->rightMouseDragged(e);
        else target->otherMouseDragged(e);
        return;
    }
    case EventType::leftMouseUp:
    case EventType::rightMouseUp:
    case EventType::otherMouseUp: {
        if (draggingWindow_ && e.type() == EventType::leftMouseUp) {
            draggingWindow_ = false;
            return;
        }
        auto target = mouseDownView();
        // Cleared before the handler runs, so mouseDownView() is already empty during mouseUp.
        mouseDownView_.reset();
        if (!target) {
            if (ignoresMouse_) return;
            target = hitAt();
        }
        if (target) {
            if (e.type() == EventType::leftMouseUp) target->mouseUp(e);
            else if (e.type() == EventType::rightMouseUp) target->rightMouseUp(e);
            else target->otherMouseUp(e);
        }
        // An up is not a drag, so areas frozen while dragging are tested again here and their late
        // entries and exits go out, after the view has seen its mouseUp.
        updateTracking(e);
        return;
    }
    case EventType::mouseMoved: {
        if (ignoresMouse_) return;
        updateTracking(e);
        ToolTipManager::shared().pointerMoved(*this, loc);
        // Besides the owners of tracking areas, moves go to the first responder when it is a view
        // that asks for them, not to the view under the pointer.
        if (auto v = std::dynamic_pointer_cast<View>(firstResponder()); v && v->acceptsMouseMovedEvents) v->mouseMoved(e);
        return;
    }
    case EventType::scrollWheel:
    case EventType::magnify:
    case EventType::swipe: {
        if (ignoresMouse_) return;
        auto hit = hitAt();
        if (!hit) return;
        if (e.type() == EventType::scrollWheel) hit->scrollWheel(e);
        else if (e.type() == EventType::magnify) hit->magnify(e);
        else hit->swipe(e);
        return;
    }
    case EventType::keyDown:
        ToolTipManager::shared().hide();
        firstResponder()->keyDown(e);
        return;
    case EventType::keyUp:
        firstResponder()->keyUp(e);
        return;
    case EventType::flagsChanged:
        firstResponder()->flagsChanged(e);
        return;
    default:
        return;
    }
}

bool Window::performKeyEquivalent(const Event& e) {
    return frameView_ && frameView_->performKeyEquivalent(e);
}

void Window::keyDown(const Event& e) {
    // The end of the chain: key equivalents of the views (default buttons), then Escape.
    if (performKeyEquivalent(e)) return;
    // Shift-Tab arrives as the back-tab character, or as a tab with Shift held.
    const bool shift = e.modifierFlags() & modifierflag::shift;
    // Must come before the plain tab test, since a tab with Shift held carries the same "\t" and
    // would otherwise step forward.
    if (e.characters() == "\x19" || (e.characters() == "\t" && shift)) {
        selectPreviousKeyView();
        return;
    }
    if (e.characters() == "\t") {
        selectNextKeyView();
        return;
    }
    if (e.keyCode() == 53 || e.characters() == "\x1b") {
        // The search starts at the first responder, not at this window; if nobody takes the
        // action, the key falls through to the base class as unhandled.
        if (firstResponder()->tryToPerform("cancelOperation:", nullptr)) return;
    }
    Responder::keyDown(e);
}

bool Window::performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) {
    if (selector == "performClose:") {
        performClose();
        return true;
    }
    if (selector == "performMiniaturize:" || selector == "miniaturize:") {
        if (selector == "miniaturize:") miniaturize(); else performMiniaturize();
        return true;
    }
    if (selector == "performZoom:" || selector == "zoom:") {
        if (selector == "zoom:") zoom(); else performZoom();
        return true;
    }
    if (selector == "orderOut:") {
        orderOut();
        return true;
    }
    if (selector == "makeKeyAndOrderFront:" || selector == "orderFront:") {
        if (selector == "orderFront:") orderFront(); else makeKeyAndOrderFront();
        return true;
    }
    if (selector == "selectNextKeyView:") {
        selectNextKeyView();
        return true;
    }
    if (selector == "selectPreviousKeyView:") {
        selectPreviousKeyView();
        return true;
    }
    // Asked only after the window's own selectors, so the delegate cannot replace those.
    if (auto d = delegate(); d && d->performAction(selector)) return true;
    return Responder::performAction(selector, sender);
}

namespace {
// Gathers areas depth first, a view's own before its subviews'. A hidden view drops its whole
// subtree, so an area that was inside gets an exit at the next update. The shared pointers keep
// views and areas alive while owners' handlers run.
void collectAreas(const std::shared_ptr<View>& v, std::vector<std::pair<std::shared_ptr<View>, std::shared_ptr<TrackingArea>>>& out) {
    if (!v || v->isHidden()) return;
    for (auto& a : v->trackingAreas()) out.emplace_back(v, a);
    for (auto& s : v->subviews()) collectAreas(s, out);
}
} // namespace

// Works out which areas hold the pointer now, compares them with the set kept from the last call,
// and sends the differences. If A was inside and now only B is, A's owner gets mouseExited, then
// B's gets mouseEntered.
void Window::updateTracking(const Event& e) {
    if (!frameView_) return;
    const bool dragging = e.type() == EventType::leftMouseDragged || e.type() == EventType::rightMouseDragged ||
                          e.type() == EventType::otherMouseDragged;
    std::vector<std::pair<std::shared_ptr<View>, std::shared_ptr<TrackingArea>>> areas;
    collectAreas(frameView_, areas);
    // The first matching option decides. An area with none of the four is inactive and counts as
    // outside.
    auto isActive = [&](const std::shared_ptr<View>& v, const TrackingArea& a) {
        const unsigned o = a.options();
        if (o & trackingoption::activeAlways) return true;
        if (o & trackingoption::activeInActiveApp) return Application::shared()->isActive() || isKeyWindow();
        if (o & trackingoption::activeInKeyWindow) return isKeyWindow();
        if (o & trackingoption::activeWhenFirstResponder) return firstResponder() == v;
        return false;
    };
    std::vector<std::shared_ptr<TrackingArea>> nowInside;
    std::vector<std::shared_ptr<TrackingArea>> skipped;  // frozen during a drag
    for (auto& [v, a] : areas) {
        if (dragging && !(a->options() & trackingoption::enabledDuringMouseDrag)) {
            // Remembered only if it was inside, so it is neither exited nor entered during the
            // drag.
            if (inside_.count(a.get())) skipped.push_back(a);
            continue;
        }
        if (!isActive(v, *a)) continue;
        // With inVisibleRect the area's own rectangle is ignored and the view's current visible
        // part is used.
        const cg::Rect r = (a->options() & trackingoption::inVisibleRect) ? v->visibleRect() : a->rect();
        if (v->mouse(v->convertFrom(e.locationInWindow(), nullptr), r)) nowInside.push_back(a);
    }
    auto makeEvent = [&](EventType t, const std::shared_ptr<TrackingArea>& a) {
        Event::Fields f;
        f.type = t;
        f.locationInWindow = e.locationInWindow();
        f.modifierFlags = e.rawModifierFlags();
        f.timestamp = e.timestamp();
        // Needs the window to be owned by a shared_ptr, as make() ensures; shared_from_this()
        // throws otherwise.
        f.window = std::static_pointer_cast<Window>(shared_from_this());
        f.trackingArea = a;
        return Event::make(std::move(f));
    };
    // Exits first, then entries, then moves, so an owner never sees two areas "inside" at a seam.
    std::vector<std::shared_ptr<TrackingArea>> previous;
    // Areas already destroyed drop out here without an exit message.
    for (auto& w : insideAreas_)
        if (auto a = w.lock()) previous.push_back(a);
    for (auto& a : previous) {
        const bool still = std::find(nowInside.begin(), nowInside.end(), a) != nowInside.end() ||
                           std::find(skipped.begin(), skipped.end(), a) != skipped.end();
        if (!still && (a->options() & trackingoption::mouseEnteredAndExited))
            if (auto o = a->owner()) o->mouseExited(*makeEvent(EventType::mouseExited, a));
    }
    for (auto& a : nowInside) {
        if (inside_.count(a.get())) continue;
        if (auto o = a->owner()) {
            if (a->options() & trackingoption::mouseEnteredAndExited) o->mouseEntered(*makeEvent(EventType::mouseEntered, a));
            if (a->options() & trackingoption::cursorUpdate) o->cursorUpdate(*makeEvent(EventType::cursorUpdate, a));
        }
    }
    const bool moving = e.type() == EventType::mouseMoved || dragging;
    // Only areas that were inside before this event get the move, so an entry is not followed by a
    // mouseMoved for the same event.
    if (moving)
        for (auto& a : nowInside)
            if (inside_.count(a.get()) && (a->options() & trackingoption::mouseMoved))
                if (auto o = a->owner()) o->mouseMoved(e);
    // Replaced only now, because the passes above compare against the old set.
    inside_.clear();
    insideAreas_.clear();
    for (auto& a : nowInside) {
        inside_.insert(a.get());
        insideAreas_.push_back(a);
    }
    // Carried over so that an area the pointer left during a drag still gets its exit once the
    // button is up.
    for (auto& a : skipped) {
        inside_.insert(a.get());
        insideAreas_.push_back(a);
    }
}

void Window::forgetTrackingAreas(const View& view) {
    // inside_ holds raw pointers, so the view's areas go from it first; the next step then drops
    // each weak entry that is expired or no longer in that set. No mouseExited is sent, and
    // subviews' areas are not touched.
    for (auto& a : view.trackingAreas()) inside_.erase(a.get());
    std::erase_if(insideAreas_, [&](const std::weak_ptr<TrackingArea>& w) {
        auto a = w.lock();
        return !a || !inside_.count(a.get());
    });
}

} // namespace ns
