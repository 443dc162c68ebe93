/*
 * Plans menu-bar fades on the main thread and leaves the drawing to the stepper. `fade` stores a
 * plan under the stepper's lock, wakes its display link, and lets the plan move only once a commit
 * callback has filled in the start time. The watch on running applications lives while the last
 * requested alpha is below 1, and `input` takes its presence as the sign that there is something
 * to re-send. Plan, Space and last drawn alpha belong to the stepper and are touched here only
 * with its lock held.
 */
#include "WayIn/MenuBarFade.h"

#include "WayIn/SkyLightMenuBar.h"

#include "Platform/CommitClock.h"
#include "Platform/DisplayLinkRate.h"
#include "Platform/ScreenIdentity.h"

#include "Dispatch/MainLoop.h"
#include "QuartzCore/DisplayLink.h"
#include "QuartzCore/MediaTime.h"

#include <algorithm>
#include <mutex>

namespace corvane {

std::string_view MenuBarFade::rawValue(Resend cause) {
    switch (cause) {
    case Resend::appQuit: return "app-quit";
    case Resend::input: return "input";
    case Resend::channel: return "channel";
    case Resend::poll: return "poll";
    }
    return {};
}

// Searches `allResends`, so a new cause can be found by name only after it is added to that list.
std::optional<MenuBarFade::Resend> MenuBarFade::resendNamed(std::string_view name) {
    for (Resend cause : allResends())
        if (rawValue(cause) == name) return cause;
    return std::nullopt;
}

const std::vector<MenuBarFade::Resend>& MenuBarFade::allResends() {
    static const std::vector<Resend> all = {Resend::appQuit, Resend::input, Resend::channel, Resend::poll};
    return all;
}

std::shared_ptr<MenuBarFade> MenuBarFade::shared() {
    static const auto instance = make(dispatch::Queue("corvane.menuBarFade", dispatch::QoS::userInteractive));
    return instance;
}

std::shared_ptr<MenuBarFade> MenuBarFade::make(dispatch::Queue stepperThread) {
    return std::make_shared<MenuBarFade>(std::move(stepperThread));
}

MenuBarFade::MenuBarFade(dispatch::Queue stepperThread)
    : stepper_(std::make_shared<MenuBarStepper>(std::move(stepperThread))) {}

bool MenuBarFade::isAvailable() { return SkyLightMenuBar::shared().has_value(); }

bool MenuBarFade::hasMenuBar(const ns::Screen& screen) {
    const cg::Point origin = screen.frame().origin;
    return ns::Screen::screensHaveSeparateSpaces() || (origin.x == 0 && origin.y == 0);
}

void MenuBarFade::fade(const std::shared_ptr<ns::Screen>& screen, float alpha, double duration, Curve curve,
                       std::optional<std::uint64_t> space, double delay) {
    dispatch::assertMain();
    const auto server = SkyLightMenuBar::shared();
    if (!server || !screen || !hasMenuBar(*screen)) {
        // Not just a refusal: an override left by an earlier fade, perhaps on another screen, is
        // removed as well.
        stop();
        return;
    }
    if (!space) {
        const auto uuid = displayUUID(*screen);
        if (uuid) space = server->currentSpace(server->connection, uuid->c_str());
    }
    // The stepper uses Space 0 to mean that it has none, so 0 can't be faded.
    if (!space || *space == 0) {
        stop();
        return;
    }

    // The same screen keeps its link; another one gets a link of its own.
    const std::uint32_t id = displayID(*screen);
    bool keepLink;
    {
        std::lock_guard guard(stepper_->lock);
        // `link` is replaced on the stepper's queue, hence the lock. Until the stepper has taken
        // its first link, another fade makes a new one, which then replaces it.
        keepLink = screenID_ == id && stepper_->link;
    }
    std::shared_ptr<ca::DisplayLink> newLink;
    if (!keepLink) {
        // The stepper owns the link, so a strong capture in the link's callback would keep both
        // alive forever.
        std::weak_ptr<MenuBarStepper> weak = stepper_;
        newLink = screen->displayLink([weak](ca::DisplayLink& ticking) {
            if (auto stepper = weak.lock()) stepper->tick(ticking);
        });
        prefersFullRate(*newLink, screen);
        screenID_ = id;
    }

    int serial;
    {
        std::lock_guard guard(stepper_->lock);
        auto& s = *stepper_;
        const float target = std::clamp(alpha, 0.0f, 1.0f);
        // Moving to another Space hands the old one's menu bar back first.
        if (s.space != 0 && s.space != *space && s.drawn >= 0) {
            server->setAlpha(server->connection, s.space, -1);
            // Marks that no override is in force, so the plan below starts from full alpha instead
            // of the old Space's value.
            s.drawn = -1;
        }
        s.space = *space;
        serial = ++s.serial;
        // Starts from what is on screen: a fade interrupted at 0.4 goes on from 0.4, while a
        // `drawn` of -1 means no override and starts at 1. The empty begin time makes the stepper
        // hold that look for now.
        s.plan = MenuBarStepper::Plan{s.drawn >= 0 ? s.drawn : 1.0f, target, std::max(duration, 0.0), curve,
                                      std::nullopt, serial};
    }
    // Comes after the plan is stored, because a link that ticks without a plan pauses itself
    // again.
    stepper_->start(std::move(newLink));
    watchApplications(alpha < 1);

    // The fade starts with the frame that also shows the launcher's own change.
    std::weak_ptr<MenuBarStepper> weak = stepper_;
    CommitClock::afterCommit([weak, serial, delay](double time, bool) {
        auto stepper = weak.lock();
        if (!stepper) return;
        std::lock_guard guard(stepper->lock);
        // The serial ties this callback to its own plan. If a second fade has replaced the first
        // before the commit, the first callback finds another serial and leaves the new plan's
        // start alone. A delay puts the start in the future, and the stepper holds the starting
        // alpha until then.
        if (stepper->plan && stepper->plan->serial == serial) stepper->plan->begin = time + delay;
    });
}

void MenuBarFade::watchApplications(bool on) {
    if (!on) {
        appsWatch_.reset();
        return;
    }
    // One observation serves successive fades; asking again while it exists changes nothing.
    if (appsWatch_) return;
    std::weak_ptr<MenuBarFade> weak = weak_from_this();
    appsWatch_ = ns::Workspace::shared()->observeRunningApplications([weak](const ns::Workspace::Change& change) {
        if (change.kind == ns::Workspace::Change::Kind::insertion) return;
        auto resendNow = [weak] {
            if (auto fade = weak.lock()) fade->resend(Resend::appQuit);
        };
        // `resend` asserts the main thread, and the notification may come on another one.
        if (dispatch::isMainThread()) resendNow();
        else dispatch::main().async(resendNow);
    });
}

void MenuBarFade::stop() {
    dispatch::assertMain();
    {
        std::lock_guard guard(stepper_->lock);
        // `cancel` takes no lock itself, so it has to be called with the lock held.
        stepper_->cancel();
    }
    appsWatch_.reset();
}

void MenuBarFade::input() {
    dispatch::assertMain();
    if (!appsWatch_) return;
    const double now = ca::currentMediaTime();
    // With inputs at 10.0, 10.5 and 11.0 s, the second is dropped and the third goes through. The
    // initial minus infinity lets the first input pass.
    if (now - rule_.lastInput < 1) return;
    rule_.lastInput = now;
    resend(Resend::input);
}

void MenuBarFade::resend(Resend cause) {
    dispatch::assertMain();
    const double began = ca::currentMediaTime();
    bool sent;
    {
        std::lock_guard guard(stepper_->lock);
        sent = stepper_->redraw(false);
    }
    if (sent) ++sentHere_[cause];
    // Recorded even when nothing was sent. The time, in microseconds, includes waiting for the
    // stepper's lock.
    lastResend_ = LastResend{cause, sent, (ca::currentMediaTime() - began) * 1e6};
}

// The closure holds the stepper and not this object, so it touches none of the main-thread state
// and keeps working if this object goes away.
std::function<void()> MenuBarFade::poller() const {
    std::shared_ptr<MenuBarStepper> stepper = stepper_;
    return [stepper] {
        std::lock_guard guard(stepper->lock);
        stepper->redraw(true);
    };
}

std::map<MenuBarFade::Resend, int> MenuBarFade::sentCounts() const {
    auto counts = sentHere_;
    std::lock_guard guard(stepper_->lock);
    // Poll sends are counted in the stepper, under its lock, because they can happen off the main
    // thread.
    counts[Resend::poll] = stepper_->polled;
    return counts;
}

} // namespace corvane
