#pragma once
// Whether the launcher's window stays while another process's welcome window is up or has just
// gone, so the two don't fight over the front. A value: each copy changes alone, and the
// caller keeps the one that counts. Times are on the caller's clock.

#include <cstdint>
#include <optional>

namespace corvane {

struct WelcomeHold {
    enum class Kind : std::uint8_t { up, leaving, none };
    enum class Verdict : std::uint8_t { close, stay, stayAndTakeKeyboard };

    // How long the hold lasts after the welcome window has gone.
    static constexpr double grace = 3.0;

    Kind kind = Kind::none;
    std::int32_t app = 0;  // up and leaving: the welcome window's process
    double until = 0;      // leaving: the end of the hold

    static WelcomeHold up(std::int32_t app) { return {Kind::up, app, 0}; }
    static WelcomeHold leaving(std::int32_t app, double until) { return {Kind::leaving, app, until}; }
    static WelcomeHold none() { return {}; }

    bool isUp() const { return kind == Kind::up; }
    bool isNotUp() const { return kind != Kind::up; }
    bool isUp(std::int32_t process) const { return kind == Kind::up && app == process; }
    bool holds(double time) const;

    // From up: leaving the same process until time + grace; otherwise no change.
    void leave(double time);
    // From none: leaving the given process until time + grace; otherwise no change.
    void leave(std::int32_t process, double time);
    // up stays; none closes; leaving closes once its time is over (or cannot be compared),
    // stays while the welcome's own process is in front, and otherwise ends the hold and takes
    // the keyboard back.
    Verdict verdict(std::optional<std::int32_t> front, double now);

    friend bool operator==(const WelcomeHold& a, const WelcomeHold& b)
    {
        switch (a.kind) {
        case Kind::up: return b.kind == Kind::up && a.app == b.app;
        case Kind::leaving: return b.kind == Kind::leaving && a.app == b.app && a.until == b.until;
        case Kind::none: return b.kind == Kind::none;
        }
        return false;
    }
};

} // namespace corvane
