#pragma once
// Facts about this process and machine as the platform reports them: arguments, environment,
// uptime, the system version (a setting here, so both glass generations can be tested), the
// thermal state and Low Power Mode, whose change is announced on the default centre.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ns {

inline constexpr const char* ProcessInfoPowerStateDidChangeNotification = "NSProcessInfoPowerStateDidChangeNotification";
inline constexpr const char* ProcessInfoThermalStateDidChangeNotification = "NSProcessInfoThermalStateDidChangeNotification";

struct OperatingSystemVersion {
    std::int64_t majorVersion = 0, minorVersion = 0, patchVersion = 0;
    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

class ProcessInfo final {
public:
    enum class ThermalState { nominal, fair, serious, critical };

    static ProcessInfo& processInfo();

    // From /proc/self/cmdline unless set (tests, or a program that wants to hide its own).
    std::vector<std::string> arguments() const;
    void setArguments(std::vector<std::string> arguments);
    std::map<std::string, std::string> environment() const;
    std::string processName() const;
    int processIdentifier() const;
    // Seconds since boot (CLOCK_BOOTTIME).
    double systemUptime() const;

    // 26.0.0 unless set.
    OperatingSystemVersion operatingSystemVersion() const;
    void setOperatingSystemVersion(OperatingSystemVersion version);
    bool isOperatingSystemAtLeast(OperatingSystemVersion version) const;

    ThermalState thermalState() const;
    // Posts ProcessInfoThermalStateDidChangeNotification when the state changes.
    void setThermalState(ThermalState state);
    bool isLowPowerModeEnabled() const;
    // Posts ProcessInfoPowerStateDidChangeNotification on the default centre when it changes
    // (on the calling thread, as the platform posts from wherever it learns of it).
    void setLowPowerModeEnabled(bool enabled);

private:
    ProcessInfo() = default;
    mutable std::mutex lock_;
    std::vector<std::string> arguments_;  // guarded by lock_, as are the fields below
    bool argumentsSet_ = false;
    OperatingSystemVersion version_{26, 0, 0};
    ThermalState thermal_ = ThermalState::nominal;
    bool lowPower_ = false;
};

} // namespace ns
