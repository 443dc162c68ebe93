#pragma once
// A frame callback (CADisplayLink): once added to a queue (the main queue by default, the
// stand-in for the main run loop) it calls back on every frame of the display's refresh grid
// at the preferred rate, reading the process clock, so a test clock advanced by one frame
// gives one callback. Invalidating stops it for good. An ObjC object ("CADisplayLink"), so a
// target can be sent a selector with the link as its argument.

#include "Dispatch/Queue.h"
#include "ObjC/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dispatch { class TimerSource; }

namespace ca {

struct FrameRateRange {
    float minimum = 0;
    float maximum = 0;
    float preferred = 0;  // 0: the display's maximum
    friend bool operator==(const FrameRateRange&, const FrameRateRange&) = default;
};

class DisplayLink final : public objc::Object {
public:
    // The display refreshes `maximumFramesPerSecond` times a second (60 by default).
    static std::shared_ptr<DisplayLink> make(std::function<void(DisplayLink&)> callback,
                                             double maximumFramesPerSecond = 60);
    // displayLinkWithTarget:selector:. The target is held until the link is invalidated, as on
    // the platform; each frame sends it the selector with the link as the argument.
    static std::shared_ptr<DisplayLink> make(std::shared_ptr<objc::Object> target, std::string selector,
                                             double maximumFramesPerSecond = 60);
    ~DisplayLink() override;
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // addToRunLoop:forMode:. Adding again or after invalidate does nothing.
    void add(dispatch::Queue queue);
    void add();
    void invalidate();
    bool isInvalidated() const { return invalidated_; }
    bool isPaused() const { return paused_; }
    void setPaused(bool on) { paused_ = on; }

    FrameRateRange preferredFrameRateRange() const { return range_; }
    void setPreferredFrameRateRange(FrameRateRange range);
    // The older form; 0 is the display's maximum.
    int preferredFramesPerSecond() const { return static_cast<int>(range_.preferred); }
    void setPreferredFramesPerSecond(int fps);
    double maximumFramesPerSecond() const { return maximumFramesPerSecond_; }

    // The time of the frame being handled (the last callback), the time of the next one, and
    // the display's frame duration.
    double timestamp() const { return timestamp_; }
    double targetTimestamp() const { return timestamp_ + interval(); }
    double duration() const { return 1.0 / maximumFramesPerSecond_; }
    // The interval between callbacks at the preferred rate: whole display frames.
    double interval() const;
    int frameCount() const { return frames_; }

    DisplayLink(std::function<void(DisplayLink&)> callback, double maximumFramesPerSecond);

private:
    void arm();
    void scheduleNext();
    void frame();
    // The clock time, in nanoseconds, of a refresh counted from time 0.
    std::int64_t refreshTime(std::int64_t refresh) const;

    std::function<void(DisplayLink&)> callback_;
    double maximumFramesPerSecond_;
    FrameRateRange range_;
    bool paused_ = false;
    bool invalidated_ = false;
    bool added_ = false;
    double timestamp_ = 0;
    int frames_ = 0;
    std::int64_t nextRefresh_ = 0;
    std::optional<dispatch::Queue> queue_;
    std::shared_ptr<dispatch::TimerSource> timer_;
};

} // namespace ca
