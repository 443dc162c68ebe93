/*
 * Shows a movable window onto a document view, with the bounds origin as scroll position. Requests
 * through scroll are clamped to scrollableRange and passed to setBoundsOrigin, which moves at once
 * or starts a timer that glides there. Moves, resizes, inset changes and document frame changes
 * end in boundsMoved, which refreshes the area the document prepares and then tells the enclosing
 * scroll view.
 */
#include "AppKit/ClipView.h"

#include "AppKit/AnimationContext.h"
#include "AppKit/Color.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/ScrollView.h"
#include "CoreGraphics/Context.h"
#include "Dispatch/Clock.h"
#include "Dispatch/Queue.h"
#include "QuartzCore/MediaTimingFunction.h"

#include <algorithm>
#include <cmath>

namespace ns {

namespace {
// Seconds between glide steps. Progress is taken from the clock, so a late step makes a larger
// jump and does not lengthen the glide.
constexpr double frameInterval = 1.0 / 60;
}

ClipView::ClipView(cg::Rect frame) : View(frame, "NSClipView"), background_(Color::controlBackgroundColor()) {
    setAutoresizesSubviews(false);
}

ClipView::~ClipView() {
    // The timer and the observer hold this view only weakly, so they don't keep it alive and have
    // to be ended here.
    if (glide_) glide_->cancel();
    if (documentFrameObserver_) NotificationCenter::defaultCenter()->removeObserver(documentFrameObserver_);
}

void ClipView::setDocumentView(std::shared_ptr<View> v) {
    if (v == document_) return;
    if (documentFrameObserver_) NotificationCenter::defaultCenter()->removeObserver(documentFrameObserver_);
    documentFrameObserver_.reset();
    if (document_) {
        // Lifts the limit on the outgoing document, which may go on to be shown elsewhere.
        document_->setPreparedContentRect(std::nullopt);
        // The document may already have been given another parent; then it is left there.
        if (document_->superview().get() == this) document_->removeFromSuperview();
    }
    document_ = std::move(v);
    if (document_) {
        addSubview(document_);
        // A strong pointer in the handler would keep this view alive through its own observer
        // token.
        std::weak_ptr<View> weak = self();
        documentFrameObserver_ = NotificationCenter::defaultCenter()->addObserver(
            std::string("NSViewFrameDidChangeNotification"), document_, std::nullopt,
            [weak](const Notification&) {
                if (auto me = std::static_pointer_cast<ClipView>(weak.lock())) me->boundsMoved();
            },
            weak);
        // A new document starts at its top (the origin for a flipped one).
        View::setBoundsOrigin(constrainBoundsRect(cg::Rect(isFlipped() ? document_->frame().origin : cg::Point{0, 0},
                                                           bounds().size))
                                  .origin);
    }
    boundsMoved();
}

bool ClipView::isFlipped() const { return document_ && document_->isFlipped(); }

void ClipView::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    setNeedsDisplay(true);
}

void ClipView::setBackgroundColor(std::shared_ptr<Color> c) {
    background_ = std::move(c);
    setNeedsDisplay(true);
}

void ClipView::setContentInsets(EdgeInsets e) {
    if (insets_ == e) return;
    insets_ = e;
    boundsMoved();
}

cg::Rect ClipView::documentRect() const {
    const cg::Rect visible = bounds();
    if (!document_) return visible;
    const cg::Rect doc = document_->frame();
    return cg::Rect(doc.minX(), doc.minY(), std::max(doc.width(), visible.width()), std::max(doc.height(), visible.height()));
}

cg::Rect ClipView::documentVisibleRect() const {
    if (!document_) return cg::Rect::zero();
    const cg::Rect seen = document_->convertFrom(bounds(), this).intersection(document_->bounds());
    return seen.isNull() ? cg::Rect::zero() : seen;
}

cg::Rect ClipView::scrollableRange() const {
    const cg::Rect b = bounds();
    const cg::Rect doc = document_ ? document_->frame() : cg::Rect(0, 0, b.width(), b.height());
    // Insets widen the range past the document's edges. A flipped document 1000 high in a view 400
    // high, with a top inset of 50, scrolls from -50 to 600.
    const double minX = doc.minX() - insets_.left;
    const double maxX = std::max(minX, doc.maxX() - b.width() + insets_.right);
    // The top inset sits at the small-y end only when flipped.
    const double below = isFlipped() ? insets_.top : insets_.bottom;
    const double above = isFlipped() ? insets_.bottom : insets_.top;
    const double minY = doc.minY() - below;
    // A document shorter than the view would put the maximum below the minimum, which std::clamp
    // does not allow; the range then shrinks to the single point minY.
    const double maxY = std::max(minY, doc.maxY() - b.height() + above);
    return cg::Rect(minX, minY, maxX - minX, maxY - minY);
}

cg::Rect ClipView::constrainBoundsRect(const cg::Rect& proposed) const {
    const cg::Rect range = scrollableRange();
    cg::Rect r = proposed;
    // A point that is no point stays where the view is.
    if (!std::isfinite(r.origin.x)) r.origin.x = bounds().origin.x;
    if (!std::isfinite(r.origin.y)) r.origin.y = bounds().origin.y;
    // Has to follow the finite checks, because std::clamp passes NaN through unchanged.
    r.origin.x = std::clamp(r.origin.x, range.minX(), range.maxX());
    r.origin.y = std::clamp(r.origin.y, range.minY(), range.maxY());
    return r;
}

void ClipView::scroll(cg::Point to) { setBoundsOrigin(constrainBoundsRect(cg::Rect(to, bounds().size)).origin); }

void ClipView::stopGlide() {
    if (!glide_) return;
    glide_->cancel();
    glide_.reset();
}

void ClipView::setBoundsOrigin(cg::Point p) {
    // The latest request wins. An interrupted glide stays where it got to, and a new one sets out
    // from that point.
    stopGlide();
    if (!AnimationContext::backingLayersAnimate() || bounds().origin == p) {
        View::setBoundsOrigin(p);
        boundsMoved();
        return;
    }
    auto& group = AnimationContext::current();
    const double duration = group.duration();
    // Also keeps the timer handler from dividing by zero.
    if (duration <= 0) {
        View::setBoundsOrigin(p);
        boundsMoved();
        return;
    }
    auto timing = group.timingFunction() ? group.timingFunction() : ca::MediaTimingFunction::defaultCurve();
    const cg::Point from = bounds().origin;
    const double start = dispatch::now();
    std::weak_ptr<View> weak = self();
    glide_ = dispatch::TimerSource::make(dispatch::main(), [weak, from, p, start, duration, timing] {
        auto me = std::static_pointer_cast<ClipView>(weak.lock());
        if (!me) return;
        // With a duration of 0.25 s, a step 0.1 s after the start has t = 0.4. The cap at 1 makes
        // a late last step land on the target.
        const double t = std::min(1.0, (dispatch::now() - start) / duration);
        const double k = timing->evaluate(t);
        // Ends the glide before the last move, so isAnimatingScroll is already false when the
        // scroll view hears of the final position.
        if (t >= 1) me->stopGlide();
        // Uses the base setter, since this class's own would cancel the running glide. The last
        // step takes p itself, free of rounding and of the curve's end value.
        me->View::setBoundsOrigin(t >= 1 ? p : cg::Point{from.x + (p.x - from.x) * k, from.y + (p.y - from.y) * k});
        me->boundsMoved();
    });
    glide_->schedule(frameInterval, frameInterval);
    glide_->resume();
}

void ClipView::setFrameSize(cg::Size s) {
    View::setFrameSize(s);
    boundsMoved();
}

void ClipView::boundsMoved() {
    // Comes first, so the prepared area fits the new position by the time the scroll view reacts.
    updatePreparedContent();
    if (auto sv = std::dynamic_pointer_cast<ScrollView>(superview())) sv->reflectScrolledClipView(*this);
}

void ClipView::updatePreparedContent() {
    if (!document_) return;
    const cg::Rect docBounds = document_->bounds();
    const cg::Rect seen = document_->convertFrom(bounds(), this);
    // Adds half the visible size on each side: a visible part of 800 by 600 asks for 1600 by 1200,
    // cut to the document's bounds.
    cg::Rect wanted = seen.insetBy(-seen.width() * overdraw, -seen.height() * overdraw).intersection(docBounds);
    const bool wantsWhole = wanted.isNull() || wanted.contains(docBounds);
    const cg::Rect current = document_->preparedContentRect();
    const bool hasWhole = current.contains(docBounds);
    // Scrolling inside what was drawn redraws nothing.
    const cg::Rect seenPart = seen.intersection(docBounds);
    // Keeps the current area while it covers what is seen, so small scrolls cost no redraw. The
    // exception is a document prepared whole that now needs only a part, which is narrowed.
    if ((seenPart.isNull() || current.contains(seenPart)) && (wantsWhole || !hasWhole)) return;
    // No rectangle stands for the whole document, used when the wanted area covers it or misses it
    // altogether.
    document_->setPreparedContentRect(wantsWhole ? std::nullopt : std::optional<cg::Rect>(wanted));
}

void ClipView::draw(const cg::Rect& dirtyRect) {
    if (!drawsBackground_ || !background_) return;
    if (auto gc = GraphicsContext::current()) {
        gc->cgContext().setFillColor(background_->cgColor());
        gc->cgContext().fill(dirtyRect);
    }
}

std::shared_ptr<ca::Layer> ClipView::makeBackingLayer() {
    auto l = View::makeBackingLayer();
    // Cuts off the parts of the document that reach beyond this view.
    l->setMasksToBounds(true);
    return l;
}

} // namespace ns
