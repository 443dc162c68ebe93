/*
 * Looks up three window-server functions once and shares the result under a lock. The value is
 * present only if all three were found, and it carries the connection number obtained at that
 * moment.
 */
#include "WayIn/SkyLightMenuBar.h"

#include "Private/Resolver/Resolver.h"

#include <mutex>

namespace corvane {

namespace {

std::mutex lookupLock;
bool lookedUp = false;                   // guarded by lookupLock
std::optional<SkyLightMenuBar> found;    // guarded by lookupLock

} // namespace

std::optional<SkyLightMenuBar> SkyLightMenuBar::shared() {
    std::lock_guard guard(lookupLock);
    if (!lookedUp) {
        // Set before the lookup, so a failure is remembered as well and not retried until
        // resetForTesting().
        lookedUp = true;
        using MainConnection = std::int32_t (*)();
        const auto main = priv::function<MainConnection>("SLSMainConnectionID");
        const auto setAlpha = priv::function<SetAlpha>("SLSSetMenuBarSystemOverrideAlpha");
        const auto currentSpace = priv::function<CurrentSpace>("SLSManagedDisplayGetCurrentSpace");
        if (main && setAlpha && currentSpace) found = SkyLightMenuBar{main(), setAlpha, currentSpace};
    }
    return found;
}

void SkyLightMenuBar::resetForTesting() {
    std::lock_guard guard(lookupLock);
    lookedUp = false;
    found.reset();
}

} // namespace corvane
