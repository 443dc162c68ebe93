// The glass inputs of the whole system and their coalesced watch.

#include "Icons/IconGlassEnvironment.h"

#include "AppKit/Workspace.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Preferences.h"
#include "Icons/IconArt.h"
#include "Platform/DisplayOptions.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr const char* diffusionKey = "NSGlassTintAmount";

// The system usually posts several of these for one change.
constexpr const char* distributedNames[] = {
    "kSLSCoordinatedGlassAppearanceSettingsChangeNotificationName",
    "AXInterfaceReduceTransparencyStatusDidChange",
    "AXInterfaceIncreaseContrastStatusDidChange",
};

} // namespace

IconGlassEnvironment::Values IconGlassEnvironment::read()
{
    const DisplayOptions options = DisplayOptions::current();
    double diffusion = 0.5;
    // A value of another type, such as a string, leaves the default of 0.5.
    if (const auto value = cf::Preferences::copyAppValue(diffusionKey, cf::PreferencesAnyApplication))
        if (value->isInteger() || value->isReal())
            diffusion = value->numberAsDouble().value_or(0.5);
    // Finiteness is tested first because clamp passes a NaN through. An infinity becomes 0.5
    // rather than 1, while 1.7 becomes 1.
    diffusion = std::isfinite(diffusion) ? std::clamp(diffusion, 0.0, 1.0) : 0.5;
    return {options.reduceTransparency, options.increaseContrast, diffusion};
}

IconGlassEnvironment::IconGlassEnvironment() : values_(read()) {}

// Watching starts here and not in the constructor, because weak_from_this() is empty until a
// shared_ptr owns the object.
std::shared_ptr<IconGlassEnvironment> IconGlassEnvironment::make()
{
    auto environment = std::make_shared<IconGlassEnvironment>();
    environment->watch();
    return environment;
}

IconGlassEnvironment::~IconGlassEnvironment()
{
    // Each token goes back to the center that issued it, which is why observers_ stores pairs.
    for (const auto& token : distributed_)
        ns::DistributedNotificationCenter::defaultCenter()->removeObserver(token);
    for (const auto& [center, token] : observers_)
        center->removeObserver(token);
}

void IconGlassEnvironment::watch()
{
    // The handlers hold a weak reference: a strong one would let the centers keep this object
    // alive, and the destructor that removes the observers would not run.
    const std::weak_ptr<IconGlassEnvironment> weak = weak_from_this();
    // Handlers that may run off the main thread only hop to it.
    auto hop = [weak] {
        // The lock is taken inside the main-queue block, so pending_ is touched, and a last
        // reference released, on the main thread.
        dispatch::main().async([weak] {
            if (auto self = weak.lock())
                self->scheduleRefresh();
        });
    };
    auto schedule = [weak] {
        if (auto self = weak.lock())
            self->scheduleRefresh();
    };

    const auto& distributed = ns::DistributedNotificationCenter::defaultCenter();
    // Immediate delivery matters because distributed notifications may otherwise be held back
    // while the application is inactive.
    for (const char* name : distributedNames)
        distributed_.push_back(distributed->addObserver(std::string(name), std::nullopt, std::nullopt,
                                                        [hop](const ns::DistributedNotification&) { hop(); },
                                                        ns::NotificationSuspensionBehavior::deliverImmediately));

    const std::weak_ptr<const void> owner = weak;
    // The first distributed name is also watched on this center, if there is one. A change that
    // arrives by both routes still ends in one refresh.
    if (auto coordinated = IconArt::coordinatedCenter())
        observers_.emplace_back(coordinated, coordinated->addObserver(std::string(distributedNames[0]), nullptr,
                                                                      std::nullopt,
                                                                      [hop](const ns::Notification&) { hop(); }, owner));

    const auto& workspace = ns::Workspace::shared()->notificationCenter();
    observers_.emplace_back(workspace,
                            workspace->addObserver(std::string(ns::workspacenotification::accessibilityDisplayOptionsDidChange),
                                                   nullptr, dispatch::main(),
                                                   [schedule](const ns::Notification&) { schedule(); }, owner));

    const auto& center = ns::NotificationCenter::defaultCenter();
    observers_.emplace_back(center, center->addObserver(std::string(DisplayOptions::didChange), nullptr, dispatch::main(),
                                                        [schedule](const ns::Notification&) { schedule(); }, owner));
}

void IconGlassEnvironment::scheduleRefresh()
{
    // Further calls while one is pending do not restart the delay, so a steady stream can't
    // postpone the refresh. Calls at 0, 0.05 and 0.1 s lead to one refresh at about 0.15 s.
    if (pending_)
        return;
    pending_ = true;
    const std::weak_ptr<IconGlassEnvironment> weak = weak_from_this();
    dispatch::main().asyncAfter(refreshDelay, [weak] {
        if (auto self = weak.lock())
            self->refresh();
    });
}

void IconGlassEnvironment::refresh()
{
    // Cleared before the read and the callback, so a notification that comes in from here on
    // schedules a new refresh.
    pending_ = false;
    // Another process may just have written the diffusion.
    cf::Preferences::appSynchronize(cf::PreferencesAnyApplication);
    const Values now = read();
    if (now == values_)
        return;
    // Stored before onChange runs, so the callback sees the new values through values().
    values_ = now;
    if (onChange)
        onChange();
}

// Takes the values as given, without the clamping of read(); the recipe's State clamps the
// diffusion itself.
void IconGlassEnvironment::override(const Values& values)
{
    if (values == values_)
        return;
    values_ = values;
    if (onChange)
        onChange();
}

} // namespace corvane
