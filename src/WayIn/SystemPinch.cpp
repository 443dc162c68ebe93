#include "WayIn/SystemPinch.h"

#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Foundation/Preferences.h"

namespace corvane {

namespace {

constexpr const char* gesturePreference = "com.apple.trackpad.fiveFingerPinchSwipeGesture";
// A key-value notice can come before the writer's other keys have landed; the late look
// catches what the early one missed.
constexpr double lateRecheck = 0.5;

std::optional<ns::Value> readGesture()
{
    return cf::Preferences::copyValue(gesturePreference, cf::PreferencesAnyApplication, cf::PreferencesCurrentUser,
                                      cf::PreferencesCurrentHost);
}

} // namespace

SystemPinch::Key SystemPinch::Key::forRelease(GlassRelease release)
{
    if (release == GlassRelease::macOS27)
        return {"com.apple.spotlight", "trackpadAppBrowseEnabled"};
    return {"com.apple.dock", "showLaunchpadGestureEnabled"};
}

std::string SystemPinch::nameForRelease(GlassRelease release)
{
    return release == GlassRelease::macOS27 ? "Apps" : "Launchpad";
}

namespace {

// Chosen on first use from the running system (tests forget them); main thread.
std::optional<SystemPinch::Key>& chosenKey()
{
    static std::optional<SystemPinch::Key> key;
    return key;
}

std::optional<std::string>& chosenName()
{
    static std::optional<std::string> name;
    return name;
}

} // namespace

const SystemPinch::Key& SystemPinch::systemKey()
{
    auto& key = chosenKey();
    if (!key)
        key = Key::forRelease(currentGlassRelease());
    return *key;
}

const std::string& SystemPinch::name()
{
    auto& name = chosenName();
    if (!name)
        name = nameForRelease(currentGlassRelease());
    return *name;
}

void SystemPinch::forgetForTesting()
{
    chosenKey().reset();
    chosenName().reset();
}

const ns::URL& SystemPinch::settingsURL()
{
    static const ns::URL url =
        *ns::URL::string("x-apple.systempreferences:com.apple.Trackpad-Settings.extension?MoreGestures");
    return url;
}

std::shared_ptr<SystemPinch> SystemPinch::make()
{
    return make(systemKey(), readGesture);
}

std::shared_ptr<SystemPinch> SystemPinch::make(Key key, Fingers fingers)
{
    return std::make_shared<SystemPinch>(std::move(key), std::move(fingers));
}

SystemPinch::SystemPinch(Key key, Fingers fingers) : key_(std::move(key)), fingers_(std::move(fingers)) {}

// The observation is removed from the same defaults object it was made on, which watched_ keeps
// alive until here.
SystemPinch::~SystemPinch()
{
    if (watched_ && observation_)
        watched_->removeObservation(observation_);
}

// A missing switch does not turn the pinch off: with gesture 2, no switch gives true and a false
// switch gives false. Without a gesture value the answer is false, even when the switch is true.
bool SystemPinch::read() const
{
    std::shared_ptr<ns::UserDefaults> defaults = watched_ ? watched_ : ns::UserDefaults::suite(key_.domain);
    const std::optional<ns::Value> domainValue = defaults ? defaults->objectForKey(key_.name) : std::nullopt;
    if (domainValue && domainValue->boolValue() == false)
        return false;
    const std::optional<ns::Value> gesture = fingers_ ? fingers_() : std::nullopt;
    return gesture && gesture->integerValue() == 2;
}

bool SystemPinch::isOn() const
{
    if (standIn_)
        return *standIn_;
    if (last_)
        return *last_;
    return read();
}

void SystemPinch::watch(bool on)
{
    dispatch::assertMain();
    if (on == isWatching())
        return;
    if (!on) {
        watched_->removeObservation(observation_);
        observation_.reset();
        watched_.reset();
        last_.reset();
        return;
    }
    // Without a defaults object nothing is watched: isWatching stays false and isOn goes on
    // reading directly.
    std::shared_ptr<ns::UserDefaults> defaults = ns::UserDefaults::suite(key_.domain);
    if (!defaults)
        return;
    watched_ = defaults;
    // The notice may come from any thread; both looks happen on the main queue.
    std::weak_ptr<SystemPinch> weak = weak_from_this();
    observation_ = watched_->observe(key_.name, [weak](const std::optional<ns::Value>&) {
        dispatch::main().async([weak] {
            if (auto self = weak.lock())
                self->recheck();
        });
        dispatch::main().asyncAfter(lateRecheck, [weak] {
            if (auto self = weak.lock())
                self->recheck();
        });
    });
    // Read after the observer is in place, so a change made between the two steps still brings a
    // notice.
    last_ = read();
}

void SystemPinch::recheck()
{
    // A late look can run after the watch has ended; filling last_ then would freeze isOn at that
    // value.
    if (!isWatching())
        return;
    const bool before = isOn();
    last_ = read();
    const bool after = standIn_ ? *standIn_ : *last_;
    if (before != after && onChange)
        onChange();
}

void SystemPinch::setStandIn(std::optional<bool> value)
{
    if (value == standIn_)
        return;
    standIn_ = value;
    if (onChange)
        onChange();
}

} // namespace corvane
