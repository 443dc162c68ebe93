/*
 * Draws a bar or a twelve-spoke spinner and keeps its animation going. startAnimation and
 * stopAnimation set animating_ and create or drop timer_; a tick advances phase_ and asks for a
 * redraw, and draw derives the picture from phase_ or, for a determinate bar, from fraction. The
 * value setters keep min_ no greater than max_ and value_ between them, which fraction relies on.
 * Leaving a window drops the timer but not animating_, so the animation can resume on return.
 */
#include "AppKit/ProgressIndicator.h"

#include "AppKit/Color.h"
#include "AppKit/GraphicsContext.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Path.h"
#include "Dispatch/Queue.h"
#include "Dispatch/TimerSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ns {

ProgressIndicator::ProgressIndicator(cg::Rect frame) : View(frame, "NSProgressIndicator") {}

ProgressIndicator::~ProgressIndicator() {
    if (timer_) timer_->cancel();
}

void ProgressIndicator::setStyle(ProgressIndicatorStyle s) {
    style_ = s;
    // Spinners start without a value to show.
    if (s == ProgressIndicatorStyle::spinning) indeterminate_ = true;
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

void ProgressIndicator::setControlSize(ControlSize s) {
    controlSize_ = s;
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

void ProgressIndicator::setIndeterminate(bool on) {
    indeterminate_ = on;
    setNeedsDisplay(true);
}

void ProgressIndicator::setMinValue(double v) {
    if (std::isnan(v)) return;
    min_ = v;
    // A minimum above the maximum takes the maximum with it, because std::clamp needs ordered
    // bounds. With 0 to 100, setting 120 gives the range 120 to 120 and the value 120.
    if (max_ < min_) max_ = min_;
    setDoubleValue(value_);
}

void ProgressIndicator::setMaxValue(double v) {
    if (std::isnan(v)) return;
    max_ = v;
    if (min_ > max_) min_ = max_;
    setDoubleValue(value_);
}

void ProgressIndicator::setDoubleValue(double v) {
    if (std::isnan(v)) return;
    value_ = std::clamp(v, min_, max_);
    setNeedsDisplay(true);
}

void ProgressIndicator::setDisplayedWhenStopped(bool on) {
    displayedWhenStopped_ = on;
    setNeedsDisplay(true);
}

// A value of 30 between 20 and 60 gives 0.25; an empty range gives 0 and avoids dividing by zero.
double ProgressIndicator::fraction() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0; }

void ProgressIndicator::ensureTimer() {
    if (timer_) return;
    // The timer is owned by the view, so a strong capture would keep the view alive for as long as
    // the timer exists.
    std::weak_ptr<ProgressIndicator> weak = std::static_pointer_cast<ProgressIndicator>(self());
    timer_ = dispatch::TimerSource::make(dispatch::main(), [weak] {
        if (auto p = weak.lock()) p->tick();
    });
    timer_->schedule(frameInterval, frameInterval);
    timer_->resume();
}

void ProgressIndicator::startAnimation() {
    // Starting twice does not send phase_ back to 0.
    if (animating_) return;
    animating_ = true;
    phase_ = 0;
    // Determinate bars do not animate; the flag still reads as started.
    if (indeterminate_ || style_ == ProgressIndicatorStyle::spinning) ensureTimer();
    setNeedsDisplay(true);
}

void ProgressIndicator::stopAnimation() {
    if (!animating_) return;
    animating_ = false;
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    setNeedsDisplay(true);
}

void ProgressIndicator::tick() {
    if (!animating_) return;
    ++phase_;
    setNeedsDisplay(true);
}

void ProgressIndicator::viewDidMoveToWindow() {
    // Off-window indicators need no frames; the animation picks up again in a window.
    if (!window() && timer_) {
        timer_->cancel();
        timer_.reset();
    } else if (window() && animating_ && (indeterminate_ || style_ == ProgressIndicatorStyle::spinning)) {
        ensureTimer();
    }
}

cg::Size ProgressIndicator::intrinsicContentSize() const {
    if (style_ == ProgressIndicatorStyle::spinning) {
        switch (controlSize_) {
        case ControlSize::small: return {16, 16};
        case ControlSize::mini: return {10, 10};
        case ControlSize::large:
        case ControlSize::extraLarge: return {48, 48};
        default: return {32, 32};
        }
    }
    // A bar has no natural width, so layout decides it.
    return {viewNoIntrinsicMetric, controlSize_ == ControlSize::small ? 12.0 : 20.0};
}

void ProgressIndicator::draw(const cg::Rect&) {
    if (!animating_ && !displayedWhenStopped_) return;
    auto gc = GraphicsContext::current();
    if (!gc) return;
    cg::Context& cg = gc->cgContext();
    const cg::Rect b = bounds();
    cg.saveGState();
    if (style_ == ProgressIndicatorStyle::spinning) {
        // Twelve spokes; the brightest one walks round a step per frame.
        const cg::Float side = std::min(b.size.width, b.size.height);
        const cg::Point c{b.midX(), b.midY()};
        const cg::Float outer = side / 2, inner = side / 4.5;
        cg.setLineWidth(std::max<cg::Float>(side / 11, 1));
        cg.setLineCap(cg::LineCap::round);
        const auto colour = Color::labelColor();
        for (int i = 0; i < 12; ++i) {
            // The remainder keeps the sign of its left side, so 12 is added to bring age into 0 to
            // 11: spoke 2 at phase 5 gives -3, then 9. The spoke with age 0 is the brightest.
            const int age = int(((i - phase_) % 12 + 12) % 12);
            // Spoke 0 points up and the count runs clockwise: the sine is subtracted because y
            // grows downwards in this flipped view, and spoke 3 has angle 0, at three o'clock.
            const double a = std::numbers::pi / 2 - i * std::numbers::pi / 6;
            cg.setStrokeColor(colour->withAlphaComponent(indeterminate_ ? 1.0 - age / 13.0 : 0.6)->cgColor());
            cg.beginPath();
            cg.move({c.x + inner * std::cos(a), c.y - inner * std::sin(a)});
            cg.addLine({c.x + (outer - 1) * std::cos(a), c.y - (outer - 1) * std::sin(a)});
            cg.strokePath();
        }
    } else {
        const cg::Float h = controlSize_ == ControlSize::small ? 4 : 6;
        const cg::Rect track{b.minX(), std::round(b.midY() - h / 2), b.size.width, h};
        cg.beginPath();
        cg.addPath(cg::Path::roundedRect(track, h / 2, h / 2));
        cg.setFillColor(Color::system("quaternaryLabelColor")->cgColor());
        cg.fillPath();
        // Filling used up the path, so it is built again for the clip, which gives the plain
        // rectangle filled below its rounded ends.
        cg.beginPath();
        cg.addPath(cg::Path::roundedRect(track, h / 2, h / 2));
        cg.clip();
        cg.setFillColor(Color::controlAccentColor()->cgColor());
        if (indeterminate_) {
            // A third of the track sweeps across, one twenty-fourth of the way per frame.
            const cg::Float w = track.size.width / 3;
            // On a track 90 wide starting at 0, w is 30 and x runs from -30 towards 90 by 5 a
            // frame, reaching 30 at phase 12; the clip hides what lies outside.
            const cg::Float x = track.minX() - w + std::fmod(phase_ / 24.0, 1.0) * (track.size.width + w);
            cg.fill({x, track.minY(), w, h});
        } else {
            cg.fill({track.minX(), track.minY(), track.size.width * fraction(), h});
        }
    }
    cg.restoreGState();
}

} // namespace ns
