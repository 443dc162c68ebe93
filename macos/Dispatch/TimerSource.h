#pragma once
// A timer on a queue: schedule a first deadline, an optional repeat interval and a leeway,
// resume to start it, cancel to stop it for good. The handler runs on the timer's queue.
// Leeway is recorded but the timer always fires at its deadline (the strict behaviour).

#include "Queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace dispatch {

class TimerSource final : public std::enable_shared_from_this<TimerSource> {
public:
    static std::shared_ptr<TimerSource> make(Queue& queue, std::function<void()> handler);

    // Deadline from now in seconds; repeatInterval 0 fires once (a positive one below a
    // nanosecond counts as one). Replaces an earlier schedule.
    void schedule(double deadlineFromNow, double repeatInterval = 0, double leeway = 0);
    // A new timer starts suspended; resume() lets it fire.
    void resume();
    void suspend();
    // Stops the timer for good and releases its handler; the cancel handler then runs on the
    // timer's queue.
    void cancel();
    bool isCancelled() const;
    void setCancelHandler(std::function<void()> handler);

    double leeway() const;
    double repeatInterval() const;
    // The next deadline (process clock) while scheduled and resumed.
    std::optional<double> nextFireTime() const;

    TimerSource(Queue queue, std::function<void()> handler);

private:
    void armLocked();
    void fire(std::uint64_t generation);

    mutable std::mutex mutex_;
    Queue queue_;
    std::function<void()> handler_;
    std::function<void()> cancelHandler_;
    // Process-clock nanoseconds: a repeating deadline moves by whole intervals, so the n-th
    // fire lands exactly n intervals after the first.
    std::int64_t deadline_ = 0;
    std::int64_t interval_ = 0;
    std::int64_t leeway_ = 0;
    bool scheduled_ = false;
    bool active_ = false;
    bool cancelled_ = false;
    std::uint64_t generation_ = 0;
};

} // namespace dispatch
