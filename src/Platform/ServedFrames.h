#pragma once
// Keeps a screen producing frames for a while by changing an invisible one-point layer inside a
// host layer on every display-link frame. It acts only when the process sees several screens,
// where a display otherwise idles its frames (the settings preview's miniature uses it).
//
// An object of the runtime ("ServedFrames"): the display link's target, sent "frame:". While
// keeping, the link holds it; stop (or the deadline passing) lets it go. Main thread only.

#include "AppKit/Screen.h"
#include "Dispatch/TimerSource.h"
#include "ObjC/Object.h"
#include "QuartzCore/DisplayLink.h"
#include "QuartzCore/Layer.h"

#include <cstdint>
#include <memory>

namespace corvane {

class ServedFrames final : public objc::Object {
public:
    static std::shared_ptr<ServedFrames> make();

    // Serves frames on the screen until `duration` seconds from now; a running keep on the same
    // screen and host is only extended. Nothing with fewer than two screens or no duration.
    void keep(const std::shared_ptr<ca::Layer>& host, const ns::Screen& screen, double duration);
    void stop();
    bool isKeeping() const { return link_ != nullptr; }

    // The display-link callback ("frame:").
    void frame(ca::DisplayLink& link);

    const std::shared_ptr<ca::Layer>& mark() const { return mark_; }
    const std::shared_ptr<ca::DisplayLink>& link() const { return link_; }
    std::uint32_t screenID() const { return screenID_; }
    // Media time until which frames are served; 0 when idle.
    double until() const { return until_; }

    ServedFrames();

private:
    std::shared_ptr<ca::Layer> mark_;
    std::shared_ptr<ca::DisplayLink> link_;
    std::shared_ptr<dispatch::TimerSource> timer_;
    std::uint32_t screenID_ = 0;
    double until_ = 0;
};

} // namespace corvane
