#include "Platform/DisplayOptions.h"

#include "AppKit/Workspace.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/StoodInValue.h"

namespace corvane {

namespace {

// Made on first use and kept for the life of the process; before it exists the system is not
// observed, so an earlier change is simply read at creation.
struct Store final {
    static Store& shared()
    {
        static Store store;
        return store;
    }

    StoodInValue<DisplayOptions> value{DisplayOptions::readSystem(), DisplayOptions::didChange};
    // The workspace announces these on its own centre, not the default one.
    std::shared_ptr<ns::NotificationCenter::Token> observer = ns::Workspace::shared()->notificationCenter()->addObserver(
        std::string(ns::workspacenotification::accessibilityDisplayOptionsDidChange), nullptr, dispatch::main(),
        [](const ns::Notification&) { shared().value.setSystem(DisplayOptions::readSystem()); });
};

} // namespace

DisplayOptions DisplayOptions::readSystem()
{
    const auto workspace = ns::Workspace::shared();
    return {workspace->accessibilityDisplayShouldReduceMotion(), workspace->accessibilityDisplayShouldReduceTransparency(),
            workspace->accessibilityDisplayShouldIncreaseContrast(),
            workspace->accessibilityDisplayShouldDifferentiateWithoutColor()};
}

DisplayOptions DisplayOptions::current()
{
    dispatch::assertMain();
    return Store::shared().value.effective();
}

bool DisplayOptions::isStoodIn()
{
    dispatch::assertMain();
    return Store::shared().value.isStoodIn();
}

void DisplayOptions::rereadSystemForTesting()
{
    dispatch::assertMain();
    Store::shared().value.setSystem(readSystem());
}

void DisplayOptions::standIn(std::optional<DisplayOptions> options)
{
    dispatch::assertMain();
    Store::shared().value.setStandIn(options);
}

} // namespace corvane
