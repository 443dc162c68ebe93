/*
 * Compares both codes directly as optionals, so a missing one never matches.
 */
#include "Lifecycle/QuitAsked.h"

namespace corvane::QuitAsked {

bool test(std::optional<std::uint32_t> cls, std::optional<std::uint32_t> id, bool excluded)
{
    return cls == eventClass && id == eventID && !excluded;
}

} // namespace corvane::QuitAsked
