#pragma once
// One trackpad frame as the gestures see it: the touching and hovering contacts of one device
// in millimetres, with the time it was read.

#include <cstdint>
#include <vector>

namespace corvane {

struct FingerContact {
    std::int32_t id = 0;
    std::int32_t state = 0;
    float x = 0;  // millimetres from the surface's left edge
    float y = 0;  // millimetres from the bottom edge
    float size = 0;

    bool touching() const { return state == 3 || state == 4; }
    friend bool operator==(const FingerContact&, const FingerContact&) = default;
};

struct FingerFrame {
    long device = 0;      // index in the device list, not the device reference
    bool trackpad = false;
    double uptime = 0;    // system uptime when read
    double stamp = 0;     // the framework's frame timestamp
    std::vector<FingerContact> contacts;
    bool plausible = true;

    long touchingCount() const;
};

struct FingersDown {
    long down = 0;
    double at = 0;
    friend bool operator==(const FingersDown&, const FingersDown&) = default;
};

} // namespace corvane
