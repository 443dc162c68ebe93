#pragma once
// Fades the system menu bar of the launcher's screen with the launcher, through the window
// server's menu-bar alpha override for one Space of one display, once per display refresh. This
// shared object plans a fade on the main thread; its `MenuBarStepper` carries it out on a
// thread of its own. The last alpha can be sent again (on input, when applications quit, on a
// poll or on request) and each re-send is counted by its cause. Without the private functions
// the feature is off and nothing else changes.
//
// Renames: `MenuBarFade.Curve` is MenuBarCurve (its own header); `isAvailable` and
// `hasMenuBar(_:)` are type-level functions.

#include "WayIn/MenuBarCurve.h"
#include "WayIn/MenuBarStepper.h"

#include "AppKit/Screen.h"
#include "AppKit/Workspace.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

class MenuBarFade final : public std::enable_shared_from_this<MenuBarFade> {
public:
    using Curve = MenuBarCurve;

    enum class Resend { appQuit, input, channel, poll };
    static std::string_view rawValue(Resend cause);
    static std::optional<Resend> resendNamed(std::string_view rawValue);
    static const std::vector<Resend>& allResends();

    struct ResendRule {
        double lastInput = -INFINITY;  // media time of the last input re-send
    };
    struct LastResend {
        Resend cause;
        bool sent;
        double us;  // how long the whole re-send took
    };

    // The one instance, with its stepper on "corvane.menuBarFade" (user-interactive).
    static std::shared_ptr<MenuBarFade> shared();
    // A fade whose stepper runs on `stepperThread` (tests pass the main queue).
    static std::shared_ptr<MenuBarFade> make(dispatch::Queue stepperThread);

    // Fades the menu bar of the screen's display (on `space`, else the display's current one)
    // to `alpha` over `duration` seconds, starting `delay` seconds after the frame that
    // commits now.
    void fade(const std::shared_ptr<ns::Screen>& screen, float alpha, double duration, Curve curve,
              std::optional<std::uint64_t> space, double delay);
    // Cancels any fade and removes the override at once.
    void stop();
    // On user input while faded: re-sends, at most once a second.
    void input();
    // Re-sends the last alpha when no fade runs and an override is in force.
    void resend(Resend cause);
    // For a caller's own periodic check, on any thread; its sends count as `poll`.
    std::function<void()> poller() const;
    std::map<Resend, int> sentCounts() const;
    const std::optional<LastResend>& lastResend() const { return lastResend_; }

    static bool isAvailable();
    // Separate Spaces give every screen a menu bar; otherwise only the one at (0, 0) has it.
    static bool hasMenuBar(const ns::Screen& screen);

    const std::shared_ptr<MenuBarStepper>& stepper() const { return stepper_; }

    explicit MenuBarFade(dispatch::Queue stepperThread);

private:
    void watchApplications(bool on);

    std::shared_ptr<MenuBarStepper> stepper_;
    std::uint32_t screenID_ = 0;
    ns::Workspace::Observation appsWatch_;
    ResendRule rule_;
    std::map<Resend, int> sentHere_;
    std::optional<LastResend> lastResend_;
};

} // namespace corvane
