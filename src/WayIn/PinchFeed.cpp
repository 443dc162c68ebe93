/*
 * Replays recorded touch frames into the shared recognizer and measures how long each call takes.
 * start() moves the work onto the feed's queue, where step() handles one frame at a time, either
 * from a timer or in a tight loop, until the total is reached and finish() hands over the times.
 * Timestamps are computed from the frame's index, not read from a clock, so recognition does not
 * depend on how punctually the frames are played.
 */
#include "WayIn/PinchFeed.h"

#include <ctime>

#include "Dispatch/QoS.h"
#include "QuartzCore/MediaTime.h"
#include "WayIn/PinchRecognizer.h"
#include "WayIn/TrackpadPinch.h"

namespace corvane {

namespace {

constexpr double paceLeeway = 500e-6;
constexpr double unpacedStep = 1.0 / 120;

// The raw monotonic clock (the platform's uptime-raw clock): no slewing inside a step.
double rawNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

} // namespace

std::shared_ptr<PinchFeed> PinchFeed::make(std::vector<Frame> frames, long repeats, double interval)
{
    return std::make_shared<PinchFeed>(std::move(frames), repeats, interval);
}

PinchFeed::PinchFeed(std::vector<Frame> frames, long repeats, double interval)
    : frames_(std::move(frames)),
      total_(long(frames_.size()) * repeats),
      interval_(interval),
      queue_("gg.velk.corvane.pinch.hand", dispatch::QoS::userInteractive),
      base_(ca::currentMediaTime())
{
}

void PinchFeed::start(std::function<void(std::vector<double>)> completion)
{
    queue_.async([self = shared_from_this(), completion = std::move(completion)]() mutable {
        self->completion_ = std::move(completion);
        self->times_.reserve(std::size_t(self->total_ > 0 ? self->total_ : 0));
        // No frames or no repeats: the completion still runs, with no times, and step() never
        // takes a remainder by zero.
        if (self->total_ <= 0) {
            self->finish();
            return;
        }
        if (self->interval_ > 0) {
            // The handler holds the feed until the timer is cancelled and dropped.
            self->timer_ = dispatch::TimerSource::make(self->queue_, [self] {
                self->step();
                if (self->next_ == self->total_) {
                    self->timer_->cancel();
                    self->timer_.reset();
                    self->finish();
                }
            });
            self->timer_->schedule(0, self->interval_, paceLeeway);
            self->timer_->resume();
            return;
        }
        while (self->next_ < self->total_)
            self->step();
        self->finish();
    });
}

void PinchFeed::step()
{
    const Frame& frame = frames_[std::size_t(next_) % frames_.size()];
    // With an interval of 0 the frames still lie 1/120 s apart, so frame 12 is stamped base plus
    // 0.1 s.
    const double timestamp = base_ + (interval_ > 0 ? interval_ : unpacedStep) * double(next_);
    next_ += 1;
    const double before = rawNanoseconds();
    const std::optional<PinchKind> kind = PinchRecognizer::shared().observe(
        TrackpadPinch::handDevice, frame.first.empty() ? nullptr : frame.first.data(), frame.second, timestamp);
    const double after = rawNanoseconds();
    // Nanoseconds to microseconds; the span includes any wait for the recognizer's lock.
    times_.push_back((after - before) / 1000);
    if (kind) {
        // The trigger is looked up on the main queue at delivery, so one that has gone by then is
        // skipped.
        dispatch::main().async([kind = *kind] {
            if (auto trigger = TrackpadPinch::current())
                trigger->fire(kind);
        });
    }
}

void PinchFeed::finish()
{
    dispatch::main().async([completion = std::move(completion_), times = std::move(times_)]() mutable {
        if (completion)
            completion(std::move(times));
    });
}

} // namespace corvane
