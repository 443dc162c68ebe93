/*
 * Reports facts about the running process and its machine. The environment, process identifier and
 * uptime are read from the system on each call, and so are the arguments until a list is set. The
 * system version, thermal state and low power mode are stored values kept under one lock, and a
 * change to either of the last two is announced through the default notification centre.
 */
#include "ProcessInfo.h"

#include "NotificationCenter.h"

#include <fstream>
#include <iterator>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace ns {

ProcessInfo& ProcessInfo::processInfo()
{
    static ProcessInfo info;
    return info;
}

std::vector<std::string> ProcessInfo::arguments() const
{
    {
        std::lock_guard guard(lock_);
        // A flag rather than a test for emptiness, so a list deliberately set to empty is returned
        // as such, and processName() is then empty too.
        if (argumentsSet_)
            return arguments_;
    }
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < all.size()) {
        // The kernel ends each argument with a NUL: "a\0b\0" gives "a" and "b", and two NULs in a
        // row keep an empty argument. A last piece without a NUL runs to the end of the text.
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void ProcessInfo::setArguments(std::vector<std::string> arguments)
{
    std::lock_guard guard(lock_);
    arguments_ = std::move(arguments);
    argumentsSet_ = true;
}

std::map<std::string, std::string> ProcessInfo::environment() const
{
    std::map<std::string, std::string> out;
    // environ itself can be null, for instance after clearenv(). Entries split at their first '=',
    // so "A=b=c" maps "A" to "b=c"; for a repeated name emplace keeps the first.
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos)
            out.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return out;
}

std::string ProcessInfo::processName() const
{
    const auto args = arguments();
    if (args.empty())
        return {};
    const std::string& first = args.front();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole text;
    // "/usr/bin/tool" gives "tool".
    return first.substr(first.rfind('/') + 1);
}

int ProcessInfo::processIdentifier() const { return static_cast<int>(::getpid()); }

double ProcessInfo::systemUptime() const
{
    // Unlike CLOCK_MONOTONIC, this clock also counts time spent suspended.
    timespec ts {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

OperatingSystemVersion ProcessInfo::operatingSystemVersion() const
{
    std::lock_guard guard(lock_);
    return version_;
}

void ProcessInfo::setOperatingSystemVersion(OperatingSystemVersion version)
{
    std::lock_guard guard(lock_);
    version_ = version;
}

bool ProcessInfo::isOperatingSystemAtLeast(OperatingSystemVersion version) const
{
    return operatingSystemVersion() >= version;
}

ProcessInfo::ThermalState ProcessInfo::thermalState() const
{
    std::lock_guard guard(lock_);
    return thermal_;
}

void ProcessInfo::setThermalState(ThermalState state)
{
    {
        std::lock_guard guard(lock_);
        // Setting the same state again returns here, so observers hear only of real changes.
        if (thermal_ == state)
            return;
        thermal_ = state;
    }
    NotificationCenter::defaultCenter()->post(ProcessInfoThermalStateDidChangeNotification);
}

bool ProcessInfo::isLowPowerModeEnabled() const
{
    std::lock_guard guard(lock_);
    return lowPower_;
}

void ProcessInfo::setLowPowerModeEnabled(bool enabled)
{
    {
        std::lock_guard guard(lock_);
        if (lowPower_ == enabled)
            return;
        lowPower_ = enabled;
    }
    // Posted outside the lock: observers read the new state back.
    NotificationCenter::defaultCenter()->post(ProcessInfoPowerStateDidChangeNotification);
}

} // namespace ns
