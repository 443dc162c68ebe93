#include "Platform/LowPowerMode.h"

#include "Dispatch/Dispatch.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/ProcessInfo.h"

namespace corvane::LowPowerMode {

namespace {

// Made on first use and kept for the life of the process: before it exists the system is not
// observed, so a change before the first read is simply read at creation.
class Store final {
public:
    static Store& shared()
    {
        static Store store;
        return store;
    }

    bool effective() const { return standIn_.value_or(system_); }
    bool isStoodIn() const { return standIn_.has_value(); }

    void setStandIn(std::optional<bool> value)
    {
        const bool before = effective();
        standIn_ = value;
        announceIfChanged(before);
    }

private:
    Store()
        : system_(ns::ProcessInfo::processInfo().isLowPowerModeEnabled())
    {
        observer_ = ns::NotificationCenter::defaultCenter()->addObserver(
            std::string(ns::ProcessInfoPowerStateDidChangeNotification), nullptr, dispatch::main(),
            [this](const ns::Notification&) {
                const bool before = effective();
                system_ = ns::ProcessInfo::processInfo().isLowPowerModeEnabled();
                announceIfChanged(before);
            });
    }

    void announceIfChanged(bool before) const
    {
        if (effective() != before)
            ns::NotificationCenter::defaultCenter()->post(didChange);
    }

    bool system_ = false;
    std::optional<bool> standIn_;
    std::shared_ptr<ns::NotificationCenter::Token> observer_;
};

} // namespace

bool isOn()
{
    dispatch::assertMain();
    return Store::shared().effective();
}

bool isStoodIn()
{
    dispatch::assertMain();
    return Store::shared().isStoodIn();
}

void standIn(std::optional<bool> value)
{
    dispatch::assertMain();
    Store::shared().setStandIn(value);
}

} // namespace corvane::LowPowerMode
