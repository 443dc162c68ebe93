/*
 * Maps login item states to text and back; the reverse lookup compares against rawValue's own
 * output, so both directions share one spelling.
 */
#include "SettingsLink/LoginItemState.h"

namespace corvane {

std::string_view rawValue(LoginItemState state)
{
    switch (state) {
    case LoginItemState::on: return "on";
    case LoginItemState::off: return "off";
    case LoginItemState::needsApproval: return "needsApproval";
    case LoginItemState::unavailable: return "unavailable";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "unavailable";
}

std::optional<LoginItemState> loginItemState(std::string_view text)
{
    for (const LoginItemState state : allLoginItemStates)
        if (rawValue(state) == text)
            return state;
    return std::nullopt;
}

} // namespace corvane
