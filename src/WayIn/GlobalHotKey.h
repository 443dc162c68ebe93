#pragma once
// One system-wide keyboard shortcut, registered with the Carbon event manager, whose action runs
// on the main queue each time the shortcut is pressed, whichever application is in front. All
// instances share one Carbon handler and are told apart by their identifier; every instance
// stays in a process-wide registry, so once made it lives as long as the process.
//
// `register(_:)` is register_. Main thread only.

#include "WayIn/HotKeyCombo.h"

#include "Carbon/EventManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class GlobalHotKey final {
public:
    // 'crvn': the signature of every registration's identity.
    static constexpr carbon::OSType signature = carbon::fourCharCode("crvn");

    // Takes the next identifier and installs the shared handler when none is installed yet.
    static std::shared_ptr<GlobalHotKey> make();

    std::uint32_t id() const { return id_; }
    // Replaces any registration; none unregisters and counts as success. False when the
    // handler is missing or the event manager refuses (see `status`); the instance is then
    // unregistered, whatever it held before.
    bool register_(std::optional<HotKeyCombo> combo);
    void unregister();
    bool isRegistered() const { return registration_ != nullptr; }

    std::function<void()> action = [] {};
    const std::optional<HotKeyCombo>& combo() const { return combo_; }
    // What the last registerEventHotKey answered; 0 until the first attempt.
    carbon::OSStatus status() const { return status_; }

    // Forgets every instance, the identifier counter and the handler (tests only: instances
    // are otherwise never destroyed).
    static void resetForTesting();

    explicit GlobalHotKey(std::uint32_t id) : id_(id) {}
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

private:
    const std::uint32_t id_;
    carbon::EventHotKeyRef registration_ = nullptr;
    std::optional<HotKeyCombo> combo_;
    carbon::OSStatus status_ = 0;
};

} // namespace corvane
