/*
 * Makes a display produce frames by flipping a tiny layer's z position between 0 and 1. keep sets
 * a deadline, puts the layer into the host and starts a display link with a timer beside it. Each
 * link callback arrives in frame, which arms the timer or, once the deadline has passed, calls
 * stop. The timer makes the change and flushes it. A non-null link_ marks a running keep, and stop
 * takes everything down for the next one.
 */
#include "Platform/ServedFrames.h"
#include "Platform/ScreenIdentity.h"

#include "Dispatch/Dispatch.h"
#include "ObjC/Runtime.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <mutex>

namespace corvane {

namespace {

constexpr const char* servedFramesClass = "ServedFrames";

void registerClassOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto cls = objc::registerClass(servedFramesClass, "NSObject");
        if (!cls)
            return;
        cls->addMethod("frame:", "v@:@", [](objc::Object& self, std::vector<ns::Any>& arguments) {
            auto* served = dynamic_cast<ServedFrames*>(&self);
            if (!served || arguments.empty())
                return ns::Any();
            // This local pointer keeps the link alive through the call, since frame may call stop,
            // which resets link_.
            if (auto link = arguments[0].object<ca::DisplayLink>())
                served->frame(*link);
            return ns::Any();
        });
    });
}

// Layer changes of this helper must never animate.
template <class F>
void withoutActions(F&& change)
{
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    change();
    ca::Transaction::commit();
}

} // namespace

std::shared_ptr<ServedFrames> ServedFrames::make()
{
    registerClassOnce();
    return std::make_shared<ServedFrames>();
}

ServedFrames::ServedFrames() : objc::Object(std::string_view(servedFramesClass)), mark_(ca::Layer::make())
{
    withoutActions([&] { mark_->setFrame(cg::Rect{0, 0, 1, 1}); });
}

void ServedFrames::keep(const std::shared_ptr<ca::Layer>& host, const ns::Screen& screen, double duration)
{
    dispatch::assertMain();
    // Written as a negation so that a NaN duration is refused too. Returning here leaves a running
    // keep and its deadline as they were.
    if (!host || ns::Screen::screens().size() < 2 || !(duration > 0))
        return;
    // A new screen or host needs a new link and parent layer. stop also zeroes until_, so the old
    // deadline does not carry over.
    const auto id = displayID(screen);
    if (link_ && (screenID_ != id || mark_->superlayer() != host))
        stop();
    // A shorter request never cuts a longer one: with 5 s left, asking for 2 s changes nothing.
    until_ = std::max(until_, ca::currentMediaTime() + duration);
    if (link_)
        return;

    screenID_ = id;
    withoutActions([&] { host->addSublayer(mark_); });

    // The timer belongs to this object, so a strong capture in its handler would form a cycle.
    std::weak_ptr<ServedFrames> weak = std::static_pointer_cast<ServedFrames>(shared_from_this());
    timer_ = dispatch::TimerSource::make(dispatch::main(), [weak] {
        auto self = weak.lock();
        // A handler that runs after stop finds no link and leaves the detached layer alone.
        if (!self || !self->link_)
            return;
        withoutActions([&] { self->mark_->setZPosition(self->mark_->zPosition() == 0 ? 1 : 0); });
        // Straight to the compositor, so this very frame carries the change.
        ca::Transaction::flush();
    });
    // Armed without a deadline; each frame schedules it.
    timer_->resume();

    link_ = screen.displayLink(shared_from_this(), "frame:");
    if (screen.maximumFramesPerSecond() > 0) {
        const auto rate = static_cast<float>(screen.maximumFramesPerSecond());
        link_->setPreferredFrameRateRange({rate, rate, rate});
    }
    link_->add(dispatch::main());
}

void ServedFrames::frame(ca::DisplayLink& link)
{
    // Stopping lets the link drop its hold on us; stay alive until this callback returns.
    const auto self = shared_from_this();
    const double now = ca::currentMediaTime();
    if (now >= until_) {
        stop();
        return;
    }
    // With 16 ms frames, a callback 2 ms after the timestamp waits 8 - 2 = 6 ms, and one 10 ms
    // after it waits 0.
    if (timer_) {
        // Half a frame after the frame's timestamp, never later than one frame from now.
        const double delay = std::min(link.duration(), std::max(0.0, link.timestamp() + 0.5 * link.duration() - now));
        timer_->schedule(delay, 0, 0);
    }
}

void ServedFrames::stop()
{
    if (link_) {
        link_->invalidate();
        link_.reset();
    }
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    until_ = 0;
    withoutActions([&] { mark_->removeFromSuperlayer(); });
}

} // namespace corvane
