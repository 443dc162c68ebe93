#pragma once
// The launcher's trackpad way in: while on, it opens the multitouch devices, feeds every
// trackpad frame to the shared pinch recognizer and calls `onTrigger` on the main thread for an
// accepted pinch or spread; asleep, locked, an inactive session and a 0.3 s refractory time
// hold it back. It also streams finger frames to the launcher while asked (`isReading`),
// follows devices as they come and go, and rebuilds after wake. Counters and failure words
// are kept for diagnosis. Main thread only; the frame callback runs on the framework's thread
// and reaches the object only through `current()` on the main queue.
// `isOn`, `isReading`, `onFrame` and `holdReasons` are fields or computed values in the
// system's words; the setters are `setIsOn`, `setIsReading`.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "IOKit/Registry.h"
#include "WayIn/FingerFrame.h"
#include "WayIn/MultitouchSymbols.h"
#include "WayIn/PinchGates.h"
#include "WayIn/PinchHand.h"
#include "WayIn/PinchKind.h"
#include "WayIn/PinchRecognizer.h"

namespace corvane {

// The session dictionary says the screen is locked (or the session is off the console).
bool isScreenLocked();
// Whether a registry entry is a trackpad: by its HID usage pairs (digitizer, touch pad), else
// by its four-finger gesture flag.
bool isTrackpadDevice(io::RegistryEntry entry);

class TrackpadPinch final : public std::enable_shared_from_this<TrackpadPinch> {
public:
    // The replay feed's virtual device.
    static constexpr PinchRecognizer::DeviceKey handDevice = 1;
    static constexpr double refractory = 0.3;

    static std::shared_ptr<TrackpadPinch> make();
    // With a binding of the caller's (an empty one stands for a missing framework).
    static std::shared_ptr<TrackpadPinch> make(MultitouchSymbols binding);
    ~TrackpadPinch();

    // The instance that is listening, if any.
    static std::shared_ptr<TrackpadPinch> current();
    // Lets frames of touch devices that are not trackpads reach `onFrame` too; any thread.
    static bool passesOtherDevices();
    static void setPassesOtherDevices(bool passes);

    static int frameCallback(MultitouchSymbols::Device device, const void* touches, std::int32_t count,
                             double timestamp, std::int32_t frame);

    std::function<void(PinchKind)> onTrigger = [](PinchKind) {};
    std::function<void(const FingerFrame&)> onFrame;

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    bool isReading() const { return isReading_; }
    void setIsReading(bool reading);

    bool isListening() const { return isListening_; }
    long devices() const { return devices_; }
    long trackpads() const { return trackpads_; }
    const std::map<std::string, long>& fires() const { return fires_; }
    long held() const { return held_; }
    const std::optional<std::string>& lastHeld() const { return lastHeld_; }
    const std::set<std::string>& failures() const { return failures_; }
    long opens() const { return opens_; }
    std::vector<std::string> holdReasons() const;
    std::optional<FingersDown> fingersDown() const;
    PinchRecognizer::Counts counts() const;
    long runningDevices() const { return long(running_.size()); }

    // Plays scripted frames through the shared recognizer as the virtual device, repeated
    // (at least once) at `interval` seconds apart (0: back to back); fired kinds reach `fire`
    // with all its holds and the completion gets the step times. False, with nothing done,
    // unless listening and no replay runs.
    bool replay(const std::vector<std::vector<PinchTouch>>& frames, long repeats, double interval,
                std::function<void(std::vector<double>)> completion);
    bool isReplaying() const { return handIn_; }

    // A recognised kind, as it arrives on the main queue from the callback or the replay.
    void fire(PinchKind kind);

    explicit TrackpadPinch(MultitouchSymbols binding);

private:
    void update();
    void gateChanged(PinchGates::Change change);
    void startListening();
    void stopListening();
    void startDevices();
    void stopDevices();
    void startRegistryWatch();
    void stopRegistryWatch();
    void registryChanged(io::Iterator iterator);
    void scheduleRebuild(double delay);
    void rebuild();
    std::map<PinchRecognizer::DeviceKey, PinchRecognizer::Surface> recognizerSurfaces() const;

    const MultitouchSymbols binding_;
    bool isOn_ = false;
    bool isReading_ = false;
    bool isListening_ = false;
    long devices_ = 0;
    long trackpads_ = 0;
    std::map<std::string, long> fires_;
    long held_ = 0;
    std::optional<std::string> lastHeld_;
    std::set<std::string> failures_;
    long opens_ = 0;
    bool asleep_ = false;
    bool locked_ = false;
    bool sessionInactive_ = false;
    std::shared_ptr<PinchGates> watch_;
    void* deviceList_ = nullptr;
    std::vector<MultitouchSymbols::Device> running_;
    std::map<PinchRecognizer::DeviceKey, PinchRecognizer::Surface> surfaces_;
    io::NotificationPortRef notifyPort_;
    std::vector<io::Iterator> iterators_;
    bool rebuildScheduled_ = false;
    double lastFire_ = -std::numeric_limits<double>::infinity();
    bool handIn_ = false;  // a replay runs
};

} // namespace corvane
