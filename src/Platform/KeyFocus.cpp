/*
 * Looks up the private focus calls by name, finds the own process's serial number through the
 * window server connection, and hands it to the release call.
 */
#include "Platform/KeyFocus.h"
#include "Platform/WindowServerCalls.h"

#include "Private/Resolver/Resolver.h"

namespace corvane {

void KeyFocus::release()
{
    using namespace windowserver;
    auto mainConnection = priv::function<MainConnectionID>("SLSMainConnectionID");
    auto connectionPSN = priv::function<GetConnectionPSN>("SLSGetConnectionPSN");
    auto release = priv::function<ReleaseKeyFocus>("SLPSReleaseKeyFocus");
    // The older-style name is tried only when the first lookup finds nothing.
    if (!release)
        release = priv::function<ReleaseKeyFocus>("CPSReleaseKeyFocus");
    if (!mainConnection || !connectionPSN || !release)
        return;
    SerialNumber psn;
    if (ownSerialNumber(mainConnection, connectionPSN, psn))
        release(&psn);
}

} // namespace corvane
