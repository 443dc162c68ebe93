#include "Platform/LowPowerMode.h"

#include "Dispatch/Dispatch.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/ProcessInfo.h"
#include "Platform/StoodInValue.h"

namespace corvane::LowPowerMode {

namespace {

// Made on first use and kept for the life of the process: before it exists the system is not
// observed, so a change before the first read is simply read at creation.
struct Store final {
    static Store& shared()
    {
        static Store store;
        return store;
    }

    StoodInValue<bool> value{ns::ProcessInfo::processInfo().isLowPowerModeEnabled(), didChange};
    std::shared_ptr<ns::NotificationCenter::Token> observer = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string(ns::ProcessInfoPowerStateDidChangeNotification), nullptr, dispatch::main(),
        [](const ns::Notification&) { shared().value.setSystem(ns::ProcessInfo::processInfo().isLowPowerModeEnabled()); });
};

} // namespace

bool isOn()
{
    dispatch::assertMain();
    return Store::shared().value.effective();
}

bool isStoodIn()
{
    dispatch::assertMain();
    return Store::shared().value.isStoodIn();
}

void standIn(std::optional<bool> value)
{
    dispatch::assertMain();
    Store::shared().value.setStandIn(value);
}

} // namespace corvane::LowPowerMode
