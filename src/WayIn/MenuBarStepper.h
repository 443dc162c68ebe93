#pragma once
// Carries out a menu-bar fade on a thread of its own, one window-server call per display
// refresh at most, driven by a display link of the screen. Everything but the thread sits
// behind `lock`; the window server's alpha is set with the lock held, so a fade, a cancel and a
// re-send never interleave. The methods marked "lock held" expect the caller to hold it.

#include "WayIn/MenuBarCurve.h"

#include "Dispatch/Lock.h"
#include "Dispatch/Queue.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ca {
class DisplayLink;
}

namespace corvane {

class MenuBarStepper final : public std::enable_shared_from_this<MenuBarStepper> {
public:
    struct Plan {
        float from = 1;
        float to = 1;
        double duration = 0;
        MenuBarCurve curve;
        std::optional<double> begin;  // media time; none until the start frame is committed
        int serial = 0;
    };

    // The thread's queue: "corvane.menuBarFade" at user-interactive priority in the product;
    // tests hand in the main queue so the test clock drives every tick.
    explicit MenuBarStepper(dispatch::Queue thread);

    mutable dispatch::Lock lock;
    std::optional<Plan> plan;
    float drawn = -1;          // the alpha last sent; -1: none, or the override removed
    std::uint64_t space = 0;   // 0: none
    int serial = 0;
    int polled = 0;
    std::shared_ptr<ca::DisplayLink> link;

    // Main thread: hands a new link (or none, to keep the current one) to the thread, which
    // swaps it in and unpauses it.
    void start(std::shared_ptr<ca::DisplayLink> newLink);
    // The link's action, on the thread.
    void tick(ca::DisplayLink& ticking);

    // Lock held. Sends x rounded to thousandths (-1 for anything negative) unless it is what
    // was sent last or no Space is set.
    void draw(double x);
    // Lock held. Sends the last alpha again when no plan runs and an override is in force.
    bool redraw(bool countAsPoll);
    // Lock held. Drops the plan and removes the override; the Space is kept.
    void cancel();

    const dispatch::Queue& thread() const { return thread_; }

private:
    void resume(std::shared_ptr<ca::DisplayLink> newLink);
    void step(ca::DisplayLink& ticking);
    void send(std::uint64_t toSpace, float alpha);

    dispatch::Queue thread_;
};

} // namespace corvane
