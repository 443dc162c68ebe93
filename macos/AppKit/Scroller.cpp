/*
 * Holds a scroll bar's knob proportion and position, turns them into a knob rectangle and paints
 * it. Visibility runs through the view's alpha: an overlay scroller starts at 0, flash() raises it
 * to 1 and arms a timer that drops it again, while the legacy style stays at 1. That timer lives
 * in hide_ and is cancelled before it is replaced, on a style change and on destruction.
 */
#include "AppKit/Scroller.h"

#include "AppKit/Appearance.h"
#include "AppKit/GraphicsContext.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Path.h"
#include "Dispatch/Queue.h"

#include <algorithm>

namespace ns {

Scroller::Scroller(cg::Rect frame) : View(frame, "NSScroller") { setAlphaValue(0); }

Scroller::~Scroller() {
    if (hide_) hide_->cancel();
}

cg::Float Scroller::scrollerWidth(ScrollerStyle) { return 15; }

void Scroller::setKnobProportion(double p) {
    p = std::clamp(p, 0.0, 1.0);
    if (p == proportion_) return;
    proportion_ = p;
    setNeedsDisplay(true);
}

void Scroller::setDoubleValue(double v) {
    v = std::clamp(v, 0.0, 1.0);
    if (v == value_) return;
    value_ = v;
    setNeedsDisplay(true);
}

void Scroller::setScrollerStyle(ScrollerStyle s) {
    style_ = s;
    if (hide_) hide_->cancel();
    hide_.reset();
    setAlphaValue(s == ScrollerStyle::legacy ? 1 : 0);
    setNeedsDisplay(true);
}

void Scroller::setEnabled(bool on) {
    enabled_ = on;
    setNeedsDisplay(true);
}

void Scroller::flash() {
    if (style_ == ScrollerStyle::legacy) return;
    setAlphaValue(1);
    if (hide_) hide_->cancel();
    // The scroller owns the timer, so a strong pointer in its handler would make the two keep each
    // other alive.
    std::weak_ptr<View> weak = self();
    hide_ = dispatch::TimerSource::make(dispatch::main(), [weak] {
        if (auto me = std::static_pointer_cast<Scroller>(weak.lock())) {
            me->hide_.reset();
            me->setAlphaValue(0);
        }
    });
    hide_->schedule(overlayHideDelay);
    hide_->resume();
}

cg::Rect Scroller::knobRect() const {
    const cg::Rect b = bounds();
    const bool vertical = isVertical();
    const double track = vertical ? b.height() : b.width();
    const double thick = vertical ? b.width() : b.height();
    // Never thinner than a fingertip's worth.
    const double length = std::min(track, std::max(track * proportion_, 18.0));
    // The knob travels over the track left free by its own length, so value 1 ends flush with the
    // track. On a 200-point track, proportion 0.25 gives a 50-point knob and value 0.5 starts it
    // at 75.
    const double start = (track - length) * value_;
    const double pad = 3;
    return vertical ? cg::Rect(b.minX() + pad, b.minY() + start, std::max(0.0, thick - 2 * pad), length)
                    : cg::Rect(b.minX() + start, b.minY() + pad, length, std::max(0.0, thick - 2 * pad));
}

void Scroller::draw(const cg::Rect&) {
    auto gc = GraphicsContext::current();
    // Proportion 1 means the whole document fits, so not even the legacy track is painted.
    if (!gc || !enabled_ || proportion_ >= 1) return;
    auto& cg = gc->cgContext();
    const bool dark = effectiveAppearance()->isDark();
    if (style_ == ScrollerStyle::legacy) {
        cg.setFillColor(dark ? 0.17 : 0.98, dark ? 0.17 : 0.98, dark ? 0.17 : 0.98, 1);
        cg.fill(bounds());
    }
    const cg::Rect knob = knobRect();
    const double radius = std::min(knob.width(), knob.height()) / 2;
    cg.setFillColor(dark ? 1.0 : 0.0, dark ? 1.0 : 0.0, dark ? 1.0 : 0.0, 0.45);
    cg.addPath(cg::Path::roundedRect(knob, radius, radius));
    cg.fillPath();
}

} // namespace ns
