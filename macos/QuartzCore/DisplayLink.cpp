#include "QuartzCore/DisplayLink.h"

#include "Dispatch/Dispatch.h"
#include "QuartzCore/Classes.h"
#include "QuartzCore/MediaTime.h"

#include <cmath>

namespace ca {

DisplayLink::DisplayLink(std::function<void(DisplayLink&)> callback, double maximumFramesPerSecond)
    : objc::Object(registeredClass("CADisplayLink")),
      callback_(std::move(callback)), maximumFramesPerSecond_(maximumFramesPerSecond > 0 ? maximumFramesPerSecond : 60) {
    timestamp_ = currentMediaTime();
}

std::shared_ptr<DisplayLink> DisplayLink::make(std::function<void(DisplayLink&)> callback, double maximumFramesPerSecond) {
    return std::make_shared<DisplayLink>(std::move(callback), maximumFramesPerSecond);
}

std::shared_ptr<DisplayLink> DisplayLink::make(std::shared_ptr<objc::Object> target, std::string selector,
                                               double maximumFramesPerSecond) {
    auto callback = [target, selector](DisplayLink& link) {
        if (target) target->perform(selector, {ns::Any::of(std::static_pointer_cast<DisplayLink>(link.shared_from_this()))});
    };
    return std::make_shared<DisplayLink>(std::move(callback), maximumFramesPerSecond);
}

DisplayLink::~DisplayLink() {
    if (timer_) timer_->cancel();
}

double DisplayLink::interval() const {
    double rate = range_.preferred > 0 ? range_.preferred : maximumFramesPerSecond_;
    rate = std::min(rate, maximumFramesPerSecond_);
    // Frames come on the display's grid: every n-th refresh.
    const double n = std::max(1.0, std::round(maximumFramesPerSecond_ / rate));
    return n / maximumFramesPerSecond_;
}

void DisplayLink::add() { add(dispatch::main()); }

void DisplayLink::add(dispatch::Queue queue) {
    if (added_ || invalidated_) return;
    added_ = true;
    queue_ = std::move(queue);
    arm();
}

void DisplayLink::arm() {
    if (!queue_ || invalidated_) return;
    if (timer_) timer_->cancel();
    std::weak_ptr<DisplayLink> weak = std::static_pointer_cast<DisplayLink>(shared_from_this());
    timer_ = dispatch::TimerSource::make(*queue_, [weak] {
        if (auto self = weak.lock()) self->frame();
    });
    // The next refresh strictly after now.
    const double refreshes = double(dispatch::nowNanoseconds()) * maximumFramesPerSecond_ / 1e9;
    nextRefresh_ = static_cast<std::int64_t>(std::floor(refreshes + 1e-6)) + 1;
    scheduleNext();
    timer_->resume();
}

std::int64_t DisplayLink::refreshTime(std::int64_t refresh) const {
    // The display's grid, to the nearest nanosecond: cutting k / fps seconds would put some
    // refreshes a nanosecond early, and a fade's last frame a hair short of its end.
    return std::llround(double(refresh) * 1e9 / maximumFramesPerSecond_);
}

void DisplayLink::scheduleNext() {
    // Each frame is set for its own refresh of the display's grid, not one interval after the
    // last, so a second of the clock holds exactly its frames however the nanoseconds round.
    const std::int64_t now = dispatch::nowNanoseconds();
    const auto step = static_cast<std::int64_t>(std::llround(interval() * maximumFramesPerSecond_));
    // A delay in seconds is cut to whole nanoseconds, so the timer may fire a nanosecond before
    // the refresh it was set for: that refresh counts as reached.
    while (refreshTime(nextRefresh_) <= now + 1) nextRefresh_ += std::max<std::int64_t>(1, step);
    timer_->schedule(dispatch::seconds(refreshTime(nextRefresh_) - now));
}

void DisplayLink::frame() {
    if (invalidated_) return;
    timestamp_ = currentMediaTime();
    scheduleNext();
    if (paused_) return;
    ++frames_;
    // A copy: the callback may invalidate its own link, which drops callback_ while it runs.
    if (const auto callback = callback_) callback(*this);
}

void DisplayLink::invalidate() {
    invalidated_ = true;
    if (timer_) timer_->cancel();
    timer_.reset();
    callback_ = nullptr;
}

void DisplayLink::setPreferredFrameRateRange(FrameRateRange range) {
    range_ = range;
    if (added_) arm();
}

void DisplayLink::setPreferredFramesPerSecond(int fps) {
    setPreferredFrameRateRange({0, 0, static_cast<float>(std::max(0, fps))});
}

} // namespace ca
