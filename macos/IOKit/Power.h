#pragma once
// System power: the sleep and wake messages sent to power clients, and the power sources with
// their change notice.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Dispatch/Queue.h"
#include "Foundation/Value.h"
#include "IOKit/Registry.h"

namespace io {

// Messages of a power client (iokit_common_msg values).
inline constexpr std::uint32_t messageCanSystemSleep = 0xe0000270;
inline constexpr std::uint32_t messageSystemWillSleep = 0xe0000280;
inline constexpr std::uint32_t messageSystemWillNotSleep = 0xe0000290;
inline constexpr std::uint32_t messageSystemHasPoweredOn = 0xe0000300;
inline constexpr std::uint32_t messageSystemWillPowerOn = 0xe0000320;

class PowerConnection;
using PowerConnectionRef = std::shared_ptr<PowerConnection>;
// The message type and the notification id to hand back with allowPowerChange.
using PowerCallback = std::function<void(std::uint32_t messageType, std::intptr_t notificationID)>;
// The callback runs on `queue` (the main queue unless told otherwise).
PowerConnectionRef registerForSystemPower(PowerCallback callback, std::optional<dispatch::Queue> queue = std::nullopt);
KernReturn deregisterForSystemPower(const PowerConnectionRef& connection);
KernReturn allowPowerChange(const PowerConnectionRef& connection, std::intptr_t notificationID);

namespace ps {
inline constexpr const char* typeKey = "Type";
inline constexpr const char* internalBatteryType = "InternalBattery";
inline constexpr const char* upsType = "UPS";
inline constexpr const char* nameKey = "Name";
inline constexpr const char* powerSourceStateKey = "Power Source State";
inline constexpr const char* acPowerValue = "AC Power";
inline constexpr const char* batteryPowerValue = "Battery Power";
inline constexpr const char* currentCapacityKey = "Current Capacity";
inline constexpr const char* maxCapacityKey = "Max Capacity";
inline constexpr const char* isChargingKey = "Is Charging";

// A snapshot of the power sources; absent when the machine reports none at all (no power
// management), empty on a desktop machine without a battery.
struct Info {
    std::vector<ns::Value::Dictionary> sources;
};
std::optional<Info> copyPowerSourcesInfo();
// The sources of a snapshot, as indexes into it.
std::vector<std::size_t> copyPowerSourcesList(const Info& info);
// Null for an index the snapshot does not have.
const ns::Value::Dictionary* getPowerSourceDescription(const Info& info, std::size_t source);

class Notification;
using NotificationRef = std::shared_ptr<Notification>;
// Calls back on `queue` whenever the power sources change, until stopped.
NotificationRef notificationCreateRunLoopSource(std::function<void()> callback,
                                                std::optional<dispatch::Queue> queue = std::nullopt);
void notificationStop(const NotificationRef& notification);
} // namespace ps

namespace testing {
// Sends can-sleep, then will-sleep, to every power client.
void systemWillSleep();
// Sends will-power-on, then has-powered-on.
void systemDidWake();
// Will-sleep replies: how many clients have not yet allowed the last sleep.
std::size_t pendingSleepReplies();
// Absent: no power management at all. Each change notifies the power-source listeners.
void setPowerSources(std::optional<std::vector<ns::Value::Dictionary>> sources);
void resetPower();
} // namespace testing

} // namespace io
