/*
 * Both entry points turn a process into a serial number and hand it to the same front call, now()
 * starting from the own window server connection and process() from a pid. The functions are
 * resolved by name first, and if one is not found the call ends before anything is brought
 * forward.
 */
#include "Platform/BringForward.h"
#include "Platform/WindowServerCalls.h"

#include "Private/Resolver/Resolver.h"

namespace corvane {

namespace {

using namespace windowserver;

constexpr std::uint32_t frontOptions = 0x200;

SetFrontProcessWithOptions frontProcessCall()
{
    // The second name is tried only when the first does not resolve; null when neither does.
    if (auto f = priv::function<SetFrontProcessWithOptions>("_SLPSSetFrontProcessWithOptions"))
        return f;
    return priv::function<SetFrontProcessWithOptions>("_CPSSetFrontProcessWithOptions");
}

} // namespace

void BringForward::now()
{
    auto mainConnection = priv::function<MainConnectionID>("SLSMainConnectionID");
    auto connectionPSN = priv::function<GetConnectionPSN>("SLSGetConnectionPSN");
    auto front = frontProcessCall();
    if (!mainConnection || !connectionPSN || !front)
        return;
    SerialNumber psn;
    if (ownSerialNumber(mainConnection, connectionPSN, psn))
        front(&psn, 0, frontOptions);
}

bool BringForward::process(pid_t pid)
{
    if (pid <= 0)
        return false;
    auto processForPID = priv::function<GetProcessForPID>("GetProcessForPID");
    auto front = frontProcessCall();
    if (!processForPID || !front)
        return false;
    SerialNumber psn;
    if (processForPID(pid, &psn) != 0)
        return false;
    return front(&psn, 0, frontOptions) == 0;
}

} // namespace corvane
