/*
 * Moves a hold from up to leaving to none, with verdict ending it as well as judging it.
 */
#include "Lifecycle/WelcomeHold.h"

namespace corvane {

bool WelcomeHold::holds(double time) const
{
    switch (kind) {
    case Kind::up: return true;
    case Kind::leaving: return time < until;
    case Kind::none: return false;
    }
    return false;
}

void WelcomeHold::leave(double time)
{
    if (kind == Kind::up)
        *this = leaving(app, time + grace);
}

void WelcomeHold::leave(std::int32_t process, double time)
{
    // A hold that is already up or leaving keeps its process and end time.
    if (kind == Kind::none)
        *this = leaving(process, time + grace);
}

WelcomeHold::Verdict WelcomeHold::verdict(std::optional<std::int32_t> front, double now)
{
    switch (kind) {
    case Kind::up: return Verdict::stay;
    case Kind::none: return Verdict::close;
    case Kind::leaving:
        // Negated so that a NaN time closes instead of holding forever.
        if (!(now < until)) {
            *this = none();
            return Verdict::close;
        }
        if (front && *front == app)
            return Verdict::stay;
        *this = none();
        // Cleared before returning, so the keyboard is taken once and the next verdict is close.
        return Verdict::stayAndTakeKeyboard;
    }
    return Verdict::close;
}

} // namespace corvane
