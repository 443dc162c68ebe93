/*
 * Moves a document under a clip view, lays out scrollers around it and turns wheel events into
 * scrolling, with an elastic stretch past the edges. tile() is the layout step that the setters
 * end in: it attaches the clip view if needed, sizes it and refreshes the scrollers. The clip
 * view's bounds origin is the scroll position, and its limits are read afresh through axis().
 * scrollWheel() takes plain wheel steps, finger gestures and momentum; the last two can leave the
 * origin stretched, and settle() then eases it back on a timer.
 */
#include "AppKit/ScrollView.h"

#include "AppKit/Event.h"
#include "Dispatch/Clock.h"
#include "Dispatch/Queue.h"

#include <algorithm>
#include <cmath>

namespace ns {

namespace {
constexpr double frameInterval = 1.0 / 60;
// How stiffly an edge resists: the stretch approaches the visible length, never passes it.
constexpr double resistance = 0.55;
constexpr double tolerance = 1e-9;

// Maps the distance pulled past an edge to the distance shown. With a visible length of 500,
// pulling 100 gives (1 - 1 / 1.11) * 500, about 49.5 points.
double stretch(double beyond, double length) {
    if (length <= 0) return 0;
    return (1 - 1 / (beyond * resistance / length + 1)) * length;
}

// The inverse of stretch(): 49.55 shown at length 500 gives back about 100. The cap just under the
// full length keeps the division away from zero, since no finite pull shows a whole length.
double unstretch(double shown, double length) {
    if (length <= 0) return 0;
    shown = std::min(shown, length * 0.999);
    return length / resistance * (1 / (1 - shown / length) - 1);
}
} // namespace

// One direction of scrolling: the origin rests between lo and hi, and length is the visible extent
// that scales the stretch. shown() turns an unresisted position into a displayed one and raw()
// goes back; between the limits both return their input. clamp() needs lo <= hi.
struct ScrollView::Axis {
    double lo, hi, length;
    double shown(double raw) const {
        if (raw < lo) return lo - stretch(lo - raw, length);
        if (raw > hi) return hi + stretch(raw - hi, length);
        return raw;
    }
    double raw(double shown) const {
        if (shown < lo) return lo - unstretch(lo - shown, length);
        if (shown > hi) return hi + unstretch(shown - hi, length);
        return shown;
    }
    double clamp(double v) const { return std::clamp(v, lo, hi); }
    bool scrolls() const { return hi - lo > tolerance; }
};

ScrollView::ScrollView(cg::Rect frame) : View(frame, "NSScrollView"), clip_(View::make<ClipView>(cg::Rect(0, 0, frame.size.width, frame.size.height))) {
    // The clip view is added once this view is owned (addSubview needs the shared pointer).
}

ScrollView::~ScrollView() {
    if (settle_) settle_->cancel();
}

void ScrollView::setContentView(std::shared_ptr<ClipView> clip) {
    if (!clip || clip == clip_) return;
    auto doc = clip_->documentView();
    // The document leaves the old clip view before the new one takes it. A replacement that brings
    // its own document keeps that one, and the old document is dropped.
    clip_->setDocumentView(nullptr);
    if (clip_->superview().get() == this) clip_->removeFromSuperview();
    clip_ = std::move(clip);
    if (doc && !clip_->documentView()) clip_->setDocumentView(doc);
    tile();
}

void ScrollView::setDocumentView(std::shared_ptr<View> v) {
    // The first pass attaches and sizes the clip view before the document goes in; the second lays
    // out again because the document changes what can scroll.
    tile();
    clip_->setDocumentView(std::move(v));
    tile();
}

void ScrollView::setHasVerticalScroller(bool on) {
    hasVertical_ = on;
    if (on) verticalScroller();
    tile();
}

void ScrollView::setHasHorizontalScroller(bool on) {
    hasHorizontal_ = on;
    if (on) horizontalScroller();
    tile();
}

std::shared_ptr<Scroller> ScrollView::verticalScroller() {
    if (!vertical_) {
        vertical_ = View::make<Scroller>(cg::Rect(0, 0, Scroller::scrollerWidth(style_), 100));
        vertical_->setScrollerStyle(style_);
        // Starts hidden; tile() shows it only if hasVertical_ is set, so merely asking for the
        // scroller does not make it appear. The member is assigned before tile() runs so that the
        // new scroller gets laid out.
        vertical_->setHidden(true);
        addSubview(vertical_);
        tile();
    }
    return vertical_;
}

std::shared_ptr<Scroller> ScrollView::horizontalScroller() {
    if (!horizontal_) {
        horizontal_ = View::make<Scroller>(cg::Rect(0, 0, 100, Scroller::scrollerWidth(style_)));
        horizontal_->setScrollerStyle(style_);
        horizontal_->setHidden(true);
        addSubview(horizontal_);
        tile();
    }
    return horizontal_;
}

void ScrollView::setAutohidesScrollers(bool on) {
    autohides_ = on;
    tile();
}

void ScrollView::setScrollerStyle(ScrollerStyle s) {
    style_ = s;
    if (vertical_) vertical_->setScrollerStyle(s);
    if (horizontal_) horizontal_->setScrollerStyle(s);
    tile();
}

void ScrollView::setContentInsets(EdgeInsets e) {
    clip_->setContentInsets(e);
    tile();
}

void ScrollView::setScrollerInsets(EdgeInsets e) {
    scrollerInsets_ = e;
    tile();
}

void ScrollView::setFrameSize(cg::Size s) {
    View::setFrameSize(s);
    tile();
}

void ScrollView::attachClip() const {
    if (clip_->superview().get() == this) return;
    // During construction no shared pointer owns this view yet, so the lock yields null and
    // attaching waits for a later tile() or a move into a superview or window.
    auto me = std::const_pointer_cast<objc::Object>(weak_from_this().lock());
    if (!me) return;
    auto self = std::static_pointer_cast<ScrollView>(me);
    // Below its siblings, so the scrollers stay drawn over the document.
    self->addSubview(clip_, WindowOrderingMode::below, nullptr);
    self->tile();
}

void ScrollView::viewWillMoveToSuperview(const std::shared_ptr<View>&) { attachClip(); }
void ScrollView::viewWillMoveToWindow(const std::shared_ptr<Window>&) { attachClip(); }

void ScrollView::tile() {
    if (clip_->superview().get() != this) {
        attachClip();
        // attachClip() has already run a full nested tile(). If it could not attach, the layout
        // goes on with the detached clip view.
        if (clip_->superview().get() == this) return;  // attaching tiled
    }
    const cg::Rect b = bounds();
    const double w = Scroller::scrollerWidth(style_);
    const EdgeInsets ci = clip_->contentInsets(), si = scrollerInsets_;
    // Which scrollers show depends on what the clip view can scroll at the full size.
    clip_->setFrame(cg::Rect(0, 0, b.width(), b.height()));
    const cg::Rect range = clip_->scrollableRange();
    const bool showV = hasVertical_ && !(autohides_ && range.height() <= tolerance);
    const bool showH = hasHorizontal_ && !(autohides_ && range.width() <= tolerance);
    const bool legacy = style_ == ScrollerStyle::legacy;
    // Only legacy scrollers take room from the document; with the other style the clip view keeps
    // the full size and the scrollers lie over it.
    const double clipW = std::max(0.0, b.width() - (legacy && showV ? w : 0));
    const double clipH = std::max(0.0, b.height() - (legacy && showH ? w : 0));
    clip_->setFrame(cg::Rect(0, 0, clipW, clipH));
    if (vertical_) {
        vertical_->setHidden(!showV);
        // Each scroller stops short of the other so they do not meet in the corner, whatever the
        // style. For bounds of 300 x 200 and w = 16 without insets, the vertical one is 184 high
        // and the horizontal one 284 wide.
        vertical_->setFrame(cg::Rect(b.width() - w - si.right, ci.top + si.top, w,
                                     std::max(0.0, b.height() - ci.top - ci.bottom - si.top - si.bottom - (showH ? w : 0))));
    }
    if (horizontal_) {
        horizontal_->setHidden(!showH);
        horizontal_->setFrame(cg::Rect(ci.left + si.left, b.height() - w - si.bottom,
                                       std::max(0.0, b.width() - ci.left - ci.right - si.left - si.right - (showV ? w : 0)), w));
    }
    updateScrollers();
}

void ScrollView::reflectScrolledClipView(ClipView& clip) {
    if (&clip != clip_.get()) return;
    updateScrollers();
}

// Sets knob size, value and visibility from the clip view without touching its frame, so it can
// run on each scroll. With 200 visible and a span of 600, the knob is 200 / 800 = 0.25 of the
// track; 150 into the span the value is 0.25, or 0.75 for an unflipped document.
void ScrollView::updateScrollers() {
    const cg::Rect range = clip_->scrollableRange();
    const cg::Rect b = clip_->bounds();
    auto place = [&](const std::shared_ptr<Scroller>& s, bool vertical) {
        if (!s) return;
        const double span = vertical ? range.height() : range.width();
        const double length = vertical ? b.height() : b.width();
        const double pos = vertical ? b.minY() - range.minY() : b.minX() - range.minX();
        s->setKnobProportion(length + span <= 0 ? 1 : length / (length + span));
        // An unflipped document's top is its high end.
        double value = span <= tolerance ? 0 : pos / span;
        if (vertical && !clip_->isFlipped()) value = 1 - value;
        s->setDoubleValue(value);
        if (autohides_ && span <= tolerance) s->setHidden(true);
        else if (vertical ? hasVertical_ : hasHorizontal_) s->setHidden(false);
    };
    place(vertical_, true);
    place(horizontal_, false);
}

ScrollView::Axis ScrollView::axis(bool vertical) const {
    const cg::Rect range = clip_->scrollableRange();
    const cg::Rect b = clip_->bounds();
    return vertical ? Axis{range.minY(), range.maxY(), b.height()} : Axis{range.minX(), range.maxX(), b.width()};
}

bool ScrollView::elastic(bool vertical) const {
    switch (vertical ? verticalElasticity_ : horizontalElasticity_) {
    case ScrollElasticity::none: return false;
    case ScrollElasticity::allowed: return true;
    case ScrollElasticity::automatic:
    // An axis with nothing to scroll still stretches if it has a scroller.
    default: return axis(vertical).scrolls() || (vertical ? hasVertical_ : hasHorizontal_);
    }
}

bool ScrollView::isStretched() const {
    const cg::Point o = clip_->bounds().origin;
    return std::abs(axis(false).clamp(o.x) - o.x) > tolerance || std::abs(axis(true).clamp(o.y) - o.y) > tolerance;
}

void ScrollView::scrollWheel(const Event& e) {
    double dx = e.scrollingDeltaX(), dy = e.scrollingDeltaY();
    if (!e.hasPreciseScrollingDeltas()) {
        dx *= horizontalLineScroll;
        dy *= verticalLineScroll;
    }
    // A broken device's delta moves nothing (the phase still counts).
    if (!std::isfinite(dx)) dx = 0;
    if (!std::isfinite(dy)) dy = 0;
    const EventPhase phase = e.phase(), momentum = e.momentumPhase();
    const bool phased = phase != EventPhase::none || momentum != EventPhase::none;
    const Axis ax = axis(false), ay = axis(true);
    // Positive deltas move towards the document's top and left.
    const double moveX = -dx, moveY = clip_->isFlipped() ? -dy : dy;
    // The larger delta picks the axis that decides whether the event is taken here; a tie counts
    // as vertical.
    const bool vertical = std::abs(dy) >= std::abs(dx);
    const bool moves = dx != 0 || dy != 0;
    // Only movement outside a running gesture or glide may go to the next responder, so a sequence
    // begun here stays here even at an edge. A plain wheel step needs room to scroll; a phased
    // event is also taken by an axis that can merely stretch.
    if (moves && !gesture_ && !momentum_ && phase != EventPhase::began && momentum != EventPhase::began) {
        const bool takes = vertical ? ay.scrolls() || (phased && elastic(true)) : ax.scrolls() || (phased && elastic(false));
        if (!takes) {
            View::scrollWheel(e);
            return;
        }
    }
    const cg::Point at = clip_->bounds().origin;
    auto flash = [&] {
        if (vertical_ && !vertical_->isHidden() && dy != 0) vertical_->flash();
        if (horizontal_ && !horizontal_->isHidden() && dx != 0) horizontal_->flash();
    };

    if (!phased) {
        // A running settle timer would overwrite the new origin on its next tick. Plain steps have
        // no end event to trigger a bounce, so they clamp instead of stretching.
        stopSettling();
        clip_->setBoundsOrigin({ax.clamp(at.x + moveX), ay.clamp(at.y + moveY)});
        flash();
        return;
    }

    if (phase == EventPhase::mayBegin || phase == EventPhase::began) {
        stopSettling();
        gesture_ = true;
        momentum_ = momentumBounced_ = false;
        // The gesture accumulates in unresisted coordinates. Starting from the inverse of what is
        // displayed lets a finger catch a stretched edge without a jump: at -49.55 with lo 0 and
        // length 500, raw is about -100, and 10 more points show about -54.
        raw_ = {ax.raw(at.x), ay.raw(at.y)};
    }
    if (phase == EventPhase::began || phase == EventPhase::changed) {
        if (!gesture_) {  // a change without a beginning: start from here
            stopSettling();
            gesture_ = true;
            raw_ = {ax.raw(at.x), ay.raw(at.y)};
        }
        raw_.x += moveX;
        raw_.y += moveY;
        const double x = elastic(false) ? ax.shown(raw_.x) : ax.clamp(raw_.x);
        const double y = elastic(true) ? ay.shown(raw_.y) : ay.clamp(raw_.y);
        // Without elasticity the overshoot is discarded, so reversing direction moves the document
        // at once instead of first working off the excess.
        if (!elastic(false)) raw_.x = x;
        if (!elastic(true)) raw_.y = y;
        clip_->setBoundsOrigin({x, y});
        flash();
    }
    if (phase == EventPhase::ended || phase == EventPhase::cancelled) {
        gesture_ = false;
        if (isStretched()) settle();
    }

    if (momentum == EventPhase::began) {
        gesture_ = false;
        momentum_ = true;
        // Momentum that starts from a stretched edge is spent on the bounce.
        momentumBounced_ = isSettling() || isStretched();
    }
    if ((momentum == EventPhase::began || momentum == EventPhase::changed) && !momentumBounced_) {
        momentum_ = true;
        double x = at.x + moveX, y = at.y + moveY;
        bool hit = false;
        // Leaves a position within the limits alone. Past one it records the hit and stretches or
        // clamps: with hi 600 and length 500, 640 lands at about 621.
        auto land = [&](double& v, const Axis& a, bool canStretch) {
            if (v >= a.lo && v <= a.hi) return;
            hit = true;
            v = canStretch ? a.shown(v) : a.clamp(v);
        };
        land(x, ax, elastic(false));
        land(y, ay, elastic(true));
        clip_->setBoundsOrigin({x, y});
        flash();
        // Hitting an edge ends the glide: it overshoots by what it had left, then bounces back.
        if (hit) {
            // The remaining momentum deltas are ignored from here on, while momentum_ stays set so
            // they are not passed to the next responder either.
            momentumBounced_ = true;
            if (isStretched()) settle();
        }
    }
    if (momentum == EventPhase::ended || momentum == EventPhase::cancelled) {
        momentum_ = momentumBounced_ = false;
        // A bounce in progress is left to finish; calling settle() again would restart its easing
        // from the current position.
        if (isStretched() && !isSettling()) settle();
    }
}

void ScrollView::stopSettling() {
    if (!settle_) return;
    settle_->cancel();
    settle_.reset();
}

void ScrollView::settle() {
    stopSettling();
    const cg::Point from = clip_->bounds().origin;
    const cg::Point to{axis(false).clamp(from.x), axis(true).clamp(from.y)};
    if (from == to) return;
    const double start = dispatch::now();
    // The timer's handler holds the view weakly, so a pending bounce does not keep it alive.
    std::weak_ptr<View> weak = self();
    settle_ = dispatch::TimerSource::make(dispatch::main(), [weak, from, to, start] {
        auto me = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!me) return;
        // Progress follows the clock rather than a count of ticks, so late ticks do not lengthen
        // the bounce.
        const double t = std::min(1.0, (dispatch::now() - start) / settleDuration);
        // At half the duration k is 1 - 0.125 = 0.875, so a 40-point stretch has 5 points left.
        const double k = 1 - std::pow(1 - t, 3);  // eases out: fast at first, resting at the edge
        if (t >= 1) me->stopSettling();
        me->clip_->setBoundsOrigin(t >= 1 ? to : cg::Point{from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k});
    });
    settle_->schedule(frameInterval, frameInterval);
    settle_->resume();
}

} // namespace ns
