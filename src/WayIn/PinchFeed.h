#pragma once
// Plays recorded raw touch frames through the shared pinch recognizer for the replay feed's
// virtual device, on its own high-priority queue, paced by a timer or back to back, timing
// each recognizer step. Fired kinds go to the listening trigger, the step times to the
// completion, both on the main queue. A feed lives while its queue holds work for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Dispatch/Queue.h"
#include "Dispatch/TimerSource.h"

namespace corvane {

class PinchFeed final : public std::enable_shared_from_this<PinchFeed> {
public:
    using Frame = std::pair<std::vector<unsigned char>, std::int32_t>;  // count x 96 bytes, count

    static std::shared_ptr<PinchFeed> make(std::vector<Frame> frames, long repeats, double interval);
    // Plays every frame `repeats` times, then hands the step times (microseconds) to main.
    void start(std::function<void(std::vector<double>)> completion);

    PinchFeed(std::vector<Frame> frames, long repeats, double interval);

private:
    void step();
    void finish();

    const std::vector<Frame> frames_;
    const long total_;
    const double interval_;
    dispatch::Queue queue_;
    std::shared_ptr<dispatch::TimerSource> timer_;  // on queue_, as is everything below
    long next_ = 0;
    std::vector<double> times_;
    const double base_;
    std::function<void(std::vector<double>)> completion_;
};

} // namespace corvane
