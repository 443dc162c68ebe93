#pragma once
// Turns one device's raw touches into finger frames and keeps the running count of fingers
// down on trackpads. Frames are read on the multitouch callback thread while the main thread
// replaces the device table or asks for the count, so everything sits behind one lock, held for
// each whole operation and never across a call out.

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "WayIn/FingerFrame.h"

namespace corvane {

class FingerReader final {
public:
    struct Device {
        long index = 0;
        bool trackpad = false;
        float width = 0;   // millimetres
        float height = 0;
    };
    using DeviceKey = std::uintptr_t;  // the device reference's address

    static FingerReader& shared();

    // Pure conversion of raw records to contacts; false when some record was impossible (or
    // there were more than 32), in which case the rest are still converted.
    static std::pair<std::vector<FingerContact>, bool> contacts(const void* records, std::int32_t count,
                                                                 float width, float height);

    // Absent for an unknown device, and for a device whose previous frame was already empty:
    // exactly one empty frame marks a lift.
    std::optional<FingerFrame> read(DeviceKey device, const void* records, std::int32_t count, double stamp,
                                    double uptime);
    void setDevices(std::map<DeviceKey, Device> devices);
    // Absent until the first trackpad frame.
    std::optional<FingersDown> fingersDown() const;

    FingerReader() = default;

private:
    mutable std::mutex lock_;
    std::map<DeviceKey, Device> devices_;  // guarded by lock_, as are the fields below
    std::map<DeviceKey, long> down_;
    double last_ = -std::numeric_limits<double>::infinity();
    std::map<DeviceKey, long> counts_;
};

} // namespace corvane
