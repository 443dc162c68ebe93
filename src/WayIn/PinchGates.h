#pragma once
// Listens for the moments the trackpad trigger must hold still: the Mac going to sleep and
// waking, the user session going inactive and back, and the screen locking and unlocking.
// Main thread only; every change reaches `changed` on the main queue.

#include <functional>
#include <memory>
#include <vector>

#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/NotificationCenter.h"

namespace corvane {

class PinchGates final : public std::enable_shared_from_this<PinchGates> {
public:
    enum class Change { sleep, wake, sessionOut, sessionIn, locked, unlocked };

    static std::shared_ptr<PinchGates> make(std::function<void(Change)> changed);
    ~PinchGates();
    // Removes every observer; nothing more is heard.
    void stop();

    void screenLocked();
    void screenUnlocked();

    explicit PinchGates(std::function<void(Change)> changed);

private:
    void start();

    std::function<void(Change)> changed_;
    std::vector<std::shared_ptr<ns::NotificationCenter::Token>> observers_;
    std::vector<std::shared_ptr<ns::DistributedNotificationCenter::Token>> distributed_;
};

} // namespace corvane
