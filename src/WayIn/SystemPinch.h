#pragma once
// The system's own trackpad pinch that opens its launcher: whether it is on, a watch on the
// preference that switches it, and the words the settings panes use to point at it. A caller
// can stand in a value of its own (tests, previews). Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/URL.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"
#include "Platform/GlassRelease.h"

namespace corvane {

class SystemPinch final : public std::enable_shared_from_this<SystemPinch> {
public:
    // Where the system keeps its switch; moved to the Spotlight domain with macOS 27.
    struct Key {
        std::string domain;
        std::string name;
        static Key forRelease(GlassRelease release);
        friend bool operator==(const Key&, const Key&) = default;
    };
    using Fingers = std::function<std::optional<ns::Value>()>;

    // The running system's key, and the trackpad's gesture preference read for any
    // application on the current host.
    static std::shared_ptr<SystemPinch> make();
    static std::shared_ptr<SystemPinch> make(Key key, Fingers fingers);

    // Chosen once per process from the running system.
    static const Key& systemKey();
    static const std::string& name();
    // Tests: the key and the name are chosen again on next use.
    static void forgetForTesting();
    static const ns::URL& settingsURL();
    static std::string nameForRelease(GlassRelease release);

    // The system's value read now: the domain's switch can only turn it off; the trackpad's
    // gesture preference must hold 2 for it to be on.
    bool read() const;
    bool isOn() const;
    void watch(bool on);
    bool isWatching() const { return watched_ != nullptr; }

    const std::optional<bool>& standIn() const { return standIn_; }
    // Any change of the stood-in value is announced, even one that leaves isOn as it was.
    void setStandIn(std::optional<bool> value);

    std::function<void()> onChange;

    const Key& key() const { return key_; }

    SystemPinch(Key key, Fingers fingers);
    ~SystemPinch();

private:
    void recheck();

    std::optional<bool> standIn_;
    const Key key_;
    const Fingers fingers_;
    std::shared_ptr<ns::UserDefaults> watched_;
    std::shared_ptr<ns::UserDefaults::Observation> observation_;
    std::optional<bool> last_;
};

} // namespace corvane
