/*
 * Carries out the current plan frame by frame: each tick of the display link works out an alpha,
 * sends it to the window server if it changed, and pauses the link once there is nothing left to
 * do. `drawn` remembers the last alpha sent, with -1 for no override. `draw`, `redraw` and
 * `cancel` use the shared fields without locking, so their callers must hold `lock`; `step` and
 * `resume` take it themselves.
 */
#include "WayIn/MenuBarStepper.h"

#include "WayIn/SkyLightMenuBar.h"

#include "QuartzCore/DisplayLink.h"

#include <cmath>
#include <mutex>

namespace corvane {

MenuBarStepper::MenuBarStepper(dispatch::Queue thread) : thread_(std::move(thread)) {}

void MenuBarStepper::start(std::shared_ptr<ca::DisplayLink> newLink) {
    std::weak_ptr<MenuBarStepper> weak = weak_from_this();
    thread_.async([weak, newLink = std::move(newLink)]() mutable {
        if (auto stepper = weak.lock()) stepper->resume(std::move(newLink));
    });
}

// Runs on the stepper's queue. A null link means that the present one stays and only needs waking.
void MenuBarStepper::resume(std::shared_ptr<ca::DisplayLink> newLink) {
    std::shared_ptr<ca::DisplayLink> current;
    if (newLink) {
        std::shared_ptr<ca::DisplayLink> old;
        {
            std::lock_guard guard(lock);
            old = std::exchange(link, newLink);
        }
        // Outside the lock: invalidating may wait for the old link's last frame.
        if (old) old->invalidate();
        newLink->add(thread_);
    }
    {
        std::lock_guard guard(lock);
        current = link;
    }
    if (current) current->setPaused(false);
}

void MenuBarStepper::tick(ca::DisplayLink& ticking) { step(ticking); }

void MenuBarStepper::step(ca::DisplayLink& ticking) {
    bool idle = false;
    {
        std::lock_guard guard(lock);
        if (!plan) {
            idle = true;
        } else if (!plan->begin) {
            // Hold the current look until the frame that starts the fade is committed.
            draw(plan->from);
        } else {
            // Measured to the moment the frame is due on screen, not to the time of this call.
            const double elapsed = ticking.targetTimestamp() - *plan->begin;
            // A zero duration counts as finished, which also avoids dividing by zero.
            const double fraction = plan->duration > 0 ? elapsed / plan->duration : 1;
            if (fraction < 1) {
                // Elapsed time is negative during a delay, which holds the starting alpha. Going
                // from 1 to 0.2, an eased value of 0.5 draws 0.6.
                const double eased = elapsed <= 0 ? 0 : plan->curve.value(fraction, elapsed);
                draw(plan->from + (plan->to - plan->from) * eased);
            } else {
                // Full alpha goes back to the system by removing the override.
                draw(plan->to >= 1 ? -1 : plan->to);
                // With the plan gone, `redraw` may send the final alpha again.
                plan.reset();
                idle = true;
            }
        }
    }
    // A plan stored just before this pause isn't stranded: its `start` queues a `resume` on this
    // same queue, which wakes the link again.
    if (idle) ticking.setPaused(true);
}

void MenuBarStepper::send(std::uint64_t toSpace, float alpha) {
    if (auto server = SkyLightMenuBar::shared()) server->setAlpha(server->connection, toSpace, alpha);
}

void MenuBarStepper::draw(double x) {
    // Rounding to thousandths lets the next line skip invisible changes: 0.50004 becomes 0.5 and
    // isn't sent again after 0.5.
    const float value = x < 0 ? -1.0f : static_cast<float>(std::round(x * 1000) / 1000);
    if (value == drawn || space == 0) return;
    send(space, value);
    drawn = value;
}

bool MenuBarStepper::redraw(bool countAsPoll) {
    // During a plan the ticks do the sending, and without an override there is nothing to repeat.
    if (plan || space == 0 || drawn < 0 || !SkyLightMenuBar::shared()) return false;
    send(space, drawn);
    if (countAsPoll) ++polled;
    return true;
}

void MenuBarStepper::cancel() {
    plan.reset();
    // Retires the cancelled plan's number, so a commit callback still waiting can't match a later
    // plan.
    ++serial;
    if (space != 0 && drawn >= 0) send(space, -1);
    drawn = -1;
}

} // namespace corvane
