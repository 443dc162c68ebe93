/*
 * Turns system notifications into calls of one callback with the matching change. Sleep, wake and
 * session changes come from the workspace's notification center, the screen lock from the
 * distributed one, so two lists of tokens are kept. make() builds the object and registers the
 * observers; stop(), which the destructor also calls, removes them.
 */
#include "WayIn/PinchGates.h"

#include <utility>

#include "AppKit/Workspace.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"

namespace corvane {

std::shared_ptr<PinchGates> PinchGates::make(std::function<void(Change)> changed)
{
    // Registration waits until the shared pointer exists, because weak_from_this() gives an empty
    // pointer inside a constructor.
    auto gates = std::make_shared<PinchGates>(std::move(changed));
    gates->start();
    return gates;
}

PinchGates::PinchGates(std::function<void(Change)> changed) : changed_(std::move(changed)) {}

PinchGates::~PinchGates()
{
    stop();
}

void PinchGates::start()
{
    dispatch::assertMain();
    const auto& center = ns::Workspace::shared()->notificationCenter();
    const std::pair<const char*, Change> workspace[] = {
        {ns::workspacenotification::willSleep, Change::sleep},
        {ns::workspacenotification::didWake, Change::wake},
        {ns::workspacenotification::sessionDidResignActive, Change::sessionOut},
        {ns::workspacenotification::sessionDidBecomeActive, Change::sessionIn},
    };
    // The handlers hold the object weakly, so being registered does not keep it alive and its
    // destructor can still run and remove them.
    std::weak_ptr<PinchGates> weak = weak_from_this();
    for (const auto& [name, change] : workspace) {
        observers_.push_back(center->addObserver(name, nullptr, dispatch::main(),
                                                 [weak, change = change](const ns::Notification&) {
                                                     // The locked pointer keeps the object alive through
                                                     // the call, even if the callback drops the last
                                                     // other owner; an empty callback is skipped, as
                                                     // calling it would throw.
                                                     if (auto self = weak.lock(); self && self->changed_)
                                                         self->changed_(change);
                                                 }));
    }
    const auto& distributed = ns::DistributedNotificationCenter::defaultCenter();
    // Immediate delivery matters here: a distributed center may otherwise hold notifications back
    // while the application is not active.
    distributed_.push_back(distributed->addObserver("com.apple.screenIsLocked", std::nullopt, dispatch::main(),
                                                    [weak](const ns::DistributedNotification&) {
                                                        if (auto self = weak.lock())
                                                            self->screenLocked();
                                                    },
                                                    ns::NotificationSuspensionBehavior::deliverImmediately));
    distributed_.push_back(distributed->addObserver("com.apple.screenIsUnlocked", std::nullopt, dispatch::main(),
                                                    [weak](const ns::DistributedNotification&) {
                                                        if (auto self = weak.lock())
                                                            self->screenUnlocked();
                                                    },
                                                    ns::NotificationSuspensionBehavior::deliverImmediately));
}

void PinchGates::stop()
{
    // Clearing the list after removal makes a second stop() harmless, as when the destructor
    // follows an explicit call.
    if (!observers_.empty()) {
        const auto& center = ns::Workspace::shared()->notificationCenter();
        for (const auto& token : observers_)
            center->removeObserver(token);
        observers_.clear();
    }
    if (!distributed_.empty()) {
        const auto& distributed = ns::DistributedNotificationCenter::defaultCenter();
        for (const auto& token : distributed_)
            distributed->removeObserver(token);
        distributed_.clear();
    }
}

void PinchGates::screenLocked()
{
    if (changed_)
        changed_(Change::locked);
}

void PinchGates::screenUnlocked()
{
    if (changed_)
        changed_(Change::unlocked);
}

} // namespace corvane
