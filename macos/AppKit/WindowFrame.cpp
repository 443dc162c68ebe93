// A window's frame: content and frame rectangles, moving and animating the frame, its screen
// and scale.

#include "AppKit/Window.h"

#include "AppKit/AnimationContext.h"
#include "AppKit/Event.h"
#include "AppKit/Screen.h"
#include "AppKit/View.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/DisplayLink.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>

namespace ns {

// ---- Geometry

cg::Rect Window::contentRectForFrameRect(const cg::Rect& f) const {
    // A full-size content view runs under the title bar and an untitled window has no bar, so in
    // both cases the content and the frame are the same rectangle.
    if ((style_ & windowstyle::fullSizeContentView) || !(style_ & windowstyle::titled)) return f;
    const double bar = titlebarHeight();
    // Window y runs up, so the bar comes off the height and the origin stays: with a 28-point bar,
    // a 300-high frame has 272-high content. A frame shorter than the bar gives 0, not a negative
    // height.
    return cg::Rect(f.origin.x, f.origin.y, f.size.width, std::max(0.0, f.size.height - bar));
}

// Undoes contentRectForFrameRect, except where that one clamped to 0: a frame shorter than the bar
// comes back as tall as the bar.
cg::Rect Window::frameRectForContentRect(const cg::Rect& c) const {
    if ((style_ & windowstyle::fullSizeContentView) || !(style_ & windowstyle::titled)) return c;
    const double bar = titlebarHeight();
    return cg::Rect(c.origin.x, c.origin.y, c.size.width, c.size.height + bar);
}

void Window::layoutContentView() {
    if (titlebarView_) {
        const bool titled = style_ & windowstyle::titled;
        // With room below the title area for the shadow separator's shade.
        const double h = std::min(titlebarHeight() + titlebarShadowDepth, frame_.size.height);
        titlebarView_->setHidden(!titled);
        // Measured from the bottom edge, so the offset puts the view at the top. h is capped at
        // the frame's height, which keeps the offset from going negative.
        titlebarView_->setFrame(cg::Rect(0, frame_.size.height - h, frame_.size.width, h));
    }
    if (!contentView_ || !frameView_) return;
    // The content rectangle is in screen coordinates; taking off the frame's origin makes it
    // relative to the window, so moving the window alone needs no new layout.
    const cg::Rect content = contentRectForFrameRect(frame_);
    contentView_->setFrame(cg::Rect(content.origin.x - frame_.origin.x, content.origin.y - frame_.origin.y,
                                    content.size.width, content.size.height));
}

void Window::setFrame(const cg::Rect& f, bool display, bool) {
    // A frame set from elsewhere ends a running motion. The calls stepFrameMotion makes carry that
    // motion out and must not cancel it, which is what steppingFrame_ tells apart.
    if (frameMoving_ && !steppingFrame_) stopFrameMotion();
    setUp();
    applyFrame(f);
    if (display) displayIfNeeded();
}

void Window::applyFrame(const cg::Rect& f) {
    // Both comparisons need the old frame, so they come before it is overwritten.
    const bool moved = !(frame_.origin == f.origin);
    const bool resized = !(frame_.size == f.size);
    // Stored before the layout and the screen check, since layoutContentView and screen() read it.
    frame_ = f;
    if (resized && frameView_) {
        frameView_->setFrameSize(f.size);
        layoutContentView();
    }
    screenMayHaveChanged();
    if (resized) post(windownotification::didResize);
    if (moved) post(windownotification::didMove);
}

// While a motion runs, this is the rectangle it has reached so far, not its target;
// stepFrameMotion relies on that.
cg::Rect Window::frame() const {
    if (frameMoving_ && frameMotion_) return frameMotion_->presentation()->bounds();
    return frame_;
}

// The bounds of a helper layer stand in for the frame: the animation interpolates them, the
// display link copies each step into the window through stepFrameMotion, and onStop sets the exact
// target.
void Window::animateFrame(const cg::Rect& target, bool display) {
    setUp();
    const cg::Rect from = frame();
    // A group of duration 0 moves the frame at once.
    if (ns::AnimationContext::isInGroup() && !(ns::AnimationContext::current().duration() > 0)) {
        setFrame(target, display, false);
        return;
    }
    // With a motion still running this shortcut would be wrong, as that motion may be heading for
    // another frame.
    if (from == target && !frameMoving_) {
        setFrame(target, display, false);
        return;
    }
    if (!frameMotion_) frameMotion_ = ca::Layer::make();
    // Ties onStop to this motion. If motion 1 is replaced by motion 2, the first one's onStop
    // finds 2 in the window and leaves the frame alone.
    const std::uint64_t generation = ++frameMotionGeneration_;
    auto motion = ca::BasicAnimation::make("bounds");
    motion->setFromValue(ns::Any::of(from));
    motion->setToValue(ns::Any::of(target));
    auto timing = ca::Transaction::animationTimingFunction();
    motion->setTimingFunction(timing ? timing : ca::MediaTimingFunction::defaultCurve());
    // The window owns the layer and the link, so a strong pointer in their callbacks would keep it
    // alive in a cycle.
    std::weak_ptr<Window> weak = selfWindow();
    motion->onStop = [weak, generation, target, display](bool) {
        auto w = weak.lock();
        // A later motion or a plain setFrame took over.
        if (!w || generation != w->frameMotionGeneration_) return;
        w->stopFrameMotion();
        w->setFrame(target, display, false);
    };
    // Without disabled actions, setting the bounds could start an implicit animation of its own.
    // The inner transaction keeps that setting away from the caller's.
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    frameMotion_->setBounds(target);  // what the motion shows once it is over
    ca::Transaction::commit();
    // Added in the caller's transaction: its duration, and its completion blocks wait for it.
    // It replaces a motion still running, from where that one had got to.
    frameMotion_->add(motion, "frame");
    frameMoving_ = true;
    // When a motion is replaced the link is already running and goes on serving the new one.
    if (!frameLink_) {
        auto s = screen();
        frameLink_ = ca::DisplayLink::make(
            [weak, display](ca::DisplayLink&) {
                if (auto w = weak.lock()) w->stepFrameMotion(display);
            },
            s ? double(s->maximumFramesPerSecond()) : 60);
        frameLink_->add();
    }
}

void Window::stepFrameMotion(bool display) {
    if (!frameMoving_) return;
    steppingFrame_ = true;
    setFrame(frame(), display, false);
    steppingFrame_ = false;
}

// The generation goes up first, so an onStop set off by removing the animation is already stale
// and cannot jump to the target. The frame stays where the last step left it.
void Window::stopFrameMotion() {
    ++frameMotionGeneration_;
    frameMoving_ = false;
    if (frameLink_) frameLink_->invalidate();
    frameLink_.reset();
    if (frameMotion_) frameMotion_->removeAnimation("frame");
}

void Window::setFrameOrigin(cg::Point p) { setFrame(cg::Rect(p, frame_.size), false); }

void Window::setFrameTopLeftPoint(cg::Point p) {
    // The origin is the bottom left corner: a top edge at 500 with a height of 200 puts it at 300.
    setFrame(cg::Rect(p.x, p.y - frame_.size.height, frame_.size.width, frame_.size.height), false);
}

void Window::setContentSize(cg::Size s) {
    const cg::Rect content = contentRectForFrameRect(frame_);
    const cg::Rect f = frameRectForContentRect(cg::Rect(content.origin, s));
    // Keep the top edge where it is, as the platform does.
    setFrame(cg::Rect(f.origin.x, frame_.maxY() - f.size.height, f.size.width, f.size.height), true);
}

void Window::center() {
    auto s = screen();
    if (!s) return;
    const cg::Rect v = s->visibleFrame();
    const double x = std::round(v.midX() - frame_.size.width / 2);
    // Slightly above the middle, as the platform places centred windows.
    const double y = std::round(v.minY() + (v.height() - frame_.size.height) * 2.0 / 3.0);
    setFrameOrigin({x, y});
}

cg::Point Window::convertPointFromScreen(cg::Point p) const { return {p.x - frame_.origin.x, p.y - frame_.origin.y}; }
cg::Point Window::convertPointToScreen(cg::Point p) const { return {p.x + frame_.origin.x, p.y + frame_.origin.y}; }
cg::Rect Window::convertRectFromScreen(const cg::Rect& r) const { return r.offsetBy(-frame_.origin.x, -frame_.origin.y); }
cg::Rect Window::convertRectToScreen(const cg::Rect& r) const { return r.offsetBy(frame_.origin.x, frame_.origin.y); }
cg::Point Window::mouseLocationOutsideOfEventStream() const { return convertPointFromScreen(Event::mouseLocation()); }

// A frame that matches no screen falls back to the last recorded display, then to the first in the
// list. The result is null only when there are no screens.
std::shared_ptr<Screen> Window::screen() const {
    if (auto best = Screen::bestFor(frame_)) return best;
    if (screenID_)
        if (auto s = Screen::withDisplayID(screenID_)) return s;
    auto all = Screen::screens();
    return all.empty() ? nullptr : all.front();
}

double Window::backingScaleFactor() const {
    // The scale recorded by screenMayHaveChanged wins; the screen is asked only before one is
    // recorded.
    if (scale_ > 0) return scale_;
    auto s = screen();
    return s ? s->backingScaleFactor() : 1;
}

std::shared_ptr<const cg::ColorSpace> Window::colorSpace() const {
    auto s = screen();
    return s ? s->colorSpace() : cg::ColorSpace::sRGB();
}

void Window::screenMayHaveChanged() {
    if (!setUp_) return;
    // Looked up before screenID_ changes, because screen() may fall back on the old value.
    auto s = screen();
    const double scale = s ? s->backingScaleFactor() : 1;
    const std::uint32_t id = s ? s->displayID() : 0;
    const bool screenChanged = id != screenID_;
    screenID_ = id;
    if (scale != scale_) {
        scale_ = scale;
        // The views hear of the new scale before observers and the delegate do.
        frameView_->backingPropertiesChanged();
        post(windownotification::didChangeBackingProperties);
        if (auto d = delegate()) d->windowDidChangeBackingProperties();
        scheduleUpdate();
    }
    if (screenChanged) post(windownotification::didChangeScreen);
}

} // namespace ns
