#pragma once
// The system-wide inputs of icon glass (reduce transparency, increase contrast, the user's
// glass diffusion "NSGlassTintAmount") and their coalesced change watch: a burst of
// notifications is answered once, 0.15 s after the first, with one re-read after the
// any-application preferences were synchronised. Main thread only.

#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <vector>

namespace corvane {

class IconGlassEnvironment final : public std::enable_shared_from_this<IconGlassEnvironment> {
public:
    struct Values {
        bool reduceTransparency = false;
        bool increaseContrast = false;
        double diffusion = 0.5; // 0...1
        friend bool operator==(const Values&, const Values&) = default;
    };

    static constexpr double refreshDelay = 0.15;

    // The system inputs now: the effective display options (an override there counts) and the
    // any-application "NSGlassTintAmount" (0.5 when absent, not a number or not finite; else
    // clamped to 0...1).
    static Values read();

    // Reads the values and starts watching.
    static std::shared_ptr<IconGlassEnvironment> make();
    ~IconGlassEnvironment();

    const Values& values() const { return values_; }
    // Told on the main thread after `values` changed.
    std::function<void()> onChange;

    // Replaces the values (telling onChange) unless they are equal; lasts until a refresh finds
    // the system's values different from them.
    void override(const Values& values);

    IconGlassEnvironment();
    IconGlassEnvironment(const IconGlassEnvironment&) = delete;
    IconGlassEnvironment& operator=(const IconGlassEnvironment&) = delete;

private:
    void watch();
    void scheduleRefresh();
    void refresh();

    Values values_;
    bool pending_ = false;
    std::vector<std::shared_ptr<ns::DistributedNotificationCenter::Token>> distributed_;
    std::vector<std::pair<std::shared_ptr<ns::NotificationCenter>, std::shared_ptr<ns::NotificationCenter::Token>>>
        observers_;
};

} // namespace corvane
