#pragma once
// Decides, frame by frame, when a hand on a trackpad has pinched or spread. Works in
// millimetres on each device's own sensor, tracks one gesture per device and fires at most once
// per gesture. Frames it cannot read are counted, so a changed record layout shows as a flag.
// Runs on the multitouch callback thread and the replay queue; its state sits behind one lock.

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "WayIn/PinchKind.h"
#include "WayIn/PinchTuning.h"

namespace corvane {

class PinchRecognizer final {
public:
    struct Surface {
        float width = 120;   // millimetres
        float height = 75;
        static constexpr Surface fallback() { return {120, 75}; }
    };

    struct Counts {
        long frames = 0;
        long measured = 0;
        long unreadable = 0;
        bool layoutSuspect = false;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    struct Outcome {
        enum class Kind { idle, measured, fired, unreadable };
        Kind kind = Kind::idle;
        std::optional<PinchKind> fired;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    struct Gesture {
        double lastTimestamp = -std::numeric_limits<double>::infinity();
        std::vector<std::int32_t> contacts;  // identifiers of the current hand, sorted
        float originX = 0, originY = 0;
        float widest = 0;
        std::vector<float> widestRadii;
        float narrowest = 0;
        std::vector<float> narrowestRadii;
        bool spent = false;  // fired or drifted: must end before another can fire
    };

    struct Device {
        Surface surface;
        Gesture gesture;
    };

    using DeviceKey = std::uintptr_t;

    static PinchRecognizer& shared();

    void setTuning(const PinchTuning& tuning);
    // Replaces the device table; every gesture starts fresh.
    void setSurfaces(const std::map<DeviceKey, Surface>& surfaces);
    // One frame of one device; the kind that fired, to be handed on after the lock is released.
    std::optional<PinchKind> observe(DeviceKey device, const void* records, std::int32_t count, double timestamp);
    Counts counts() const;

    // The per-device decision; changes only that device's gesture.
    static Outcome step(const void* records, std::int32_t count, const PinchTuning& tuning, double timestamp,
                        Device& device);

    PinchRecognizer() = default;

private:
    mutable std::mutex lock_;
    PinchTuning tuning_;  // guarded by lock_, as are the fields below
    std::map<DeviceKey, Device> devices_;
    Counts counts_;
    long unreadableSinceFire_ = 0;
};

} // namespace corvane
