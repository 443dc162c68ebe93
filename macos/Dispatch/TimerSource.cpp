/*
 * Runs a timer as a chain of single blocks posted to its queue's loop, each carrying the
 * generation current when it was posted. Posted blocks are not withdrawn: schedule, resume,
 * suspend and cancel raise the generation instead, and fire ignores a block whose number is out of
 * date. The mutex guards the timing state and the handlers, while the handlers themselves run
 * outside it.
 */
#include "TimerSource.h"

#include "Clock.h"
#include "DispatchLoop.h"

#include <algorithm>

namespace dispatch {

std::shared_ptr<TimerSource> TimerSource::make(Queue& queue, std::function<void()> handler)
{
    return std::make_shared<TimerSource>(queue, std::move(handler));
}

TimerSource::TimerSource(Queue queue, std::function<void()> handler) : queue_(std::move(queue)), handler_(std::move(handler)) {}

void TimerSource::schedule(double deadlineFromNow, double repeatInterval, double leeway)
{
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return;
    deadline_ = addSaturating(nowNanoseconds(), std::max<std::int64_t>(0, nanoseconds(deadlineFromNow)));
    // A positive interval that converts to 0 ns becomes 1, since 0 would make the timer fire only
    // once.
    interval_ = repeatInterval > 0 ? std::max<std::int64_t>(1, nanoseconds(repeatInterval)) : 0;
    leeway_ = std::max<std::int64_t>(0, nanoseconds(leeway));
    scheduled_ = true;
    ++generation_;
    if (active_)
        armLocked();
}

void TimerSource::resume()
{
    std::lock_guard lock(mutex_);
    if (cancelled_ || active_)
        return;
    active_ = true;
    ++generation_;
    if (scheduled_)
        armLocked();
}

void TimerSource::suspend()
{
    std::lock_guard lock(mutex_);
    // The deadline and scheduled_ stay as they are, so resume() posts the same deadline again,
    // even if it has passed meanwhile.
    active_ = false;
    ++generation_;
}

void TimerSource::cancel()
{
    std::function<void()> handler;
    std::function<void()> cancelHandler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
        ++generation_;
        // Released outside the lock: the handler may hold the last reference to its owner.
        handler = std::move(handler_);
        cancelHandler = std::move(cancelHandler_);
        handler_ = nullptr;
        cancelHandler_ = nullptr;
    }
    if (cancelHandler)
        queue_.async(std::move(cancelHandler));
}

bool TimerSource::isCancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void TimerSource::setCancelHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    if (!cancelled_)
        cancelHandler_ = std::move(handler);
}

double TimerSource::leeway() const
{
    std::lock_guard lock(mutex_);
    return seconds(leeway_);
}

double TimerSource::repeatInterval() const
{
    std::lock_guard lock(mutex_);
    return seconds(interval_);
}

std::optional<double> TimerSource::nextFireTime() const
{
    std::lock_guard lock(mutex_);
    if (cancelled_ || !active_ || !scheduled_)
        return std::nullopt;
    return seconds(deadline_);
}

// The caller holds mutex_, and the timer must be owned by a shared_ptr, as make() ensures, for
// shared_from_this() to work.
void TimerSource::armLocked()
{
    // A resumed timer keeps itself alive until it is cancelled or has fired for the last time.
    queue_.loop()->post(deadline_, [self = shared_from_this(), generation = generation_] { self->fire(generation); });
}

void TimerSource::fire(std::uint64_t generation)
{
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || !active_ || generation != generation_)
            return;
        // A copy, because the handler may call cancel(), which empties handler_ while this call is
        // still running.
        handler = handler_;
        if (interval_ > 0) {
            // A late loop fires once for the fires it missed, as the platform's timers do,
            // and is next due at the first whole interval after now.
            const std::int64_t t = nowNanoseconds();
            deadline_ = addSaturating(deadline_, interval_);
            // With deadline 100, interval 10 and now 137, the step above gives 110, then (27 / 10
            // + 1) * 10 adds 30, giving 140 and keeping the original phase.
            if (deadline_ <= t)
                deadline_ = addSaturating(deadline_, ((t - deadline_) / interval_ + 1) * interval_);
            // The next fire is posted before the handler runs, so a handler that cancels, suspends
            // or reschedules makes that post stale.
            ++generation_;
            armLocked();
        } else {
            scheduled_ = false;
        }
    }
    if (handler)
        handler();
}

} // namespace dispatch
