#include "Platform/DisplayOptions.h"

#include "AppKit/Workspace.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NotificationCenter.h"

namespace corvane {

namespace {

// Made on first use and kept for the life of the process; before it exists the system is not
// observed, so an earlier change is simply read at creation.
class Store final {
public:
    static Store& shared()
    {
        static Store store;
        return store;
    }

    DisplayOptions effective() const { return standIn_.value_or(system_); }
    bool isStoodIn() const { return standIn_.has_value(); }

    void setStandIn(std::optional<DisplayOptions> options)
    {
        const DisplayOptions before = effective();
        standIn_ = options;
        announceIfChanged(before);
    }

private:
    Store()
        : system_(DisplayOptions::readSystem())
    {
        // The workspace announces these on its own centre, not the default one.
        observer_ = ns::Workspace::shared()->notificationCenter()->addObserver(
            std::string(ns::workspacenotification::accessibilityDisplayOptionsDidChange), nullptr, dispatch::main(),
            [this](const ns::Notification&) {
                const DisplayOptions before = effective();
                system_ = DisplayOptions::readSystem();
                announceIfChanged(before);
            });
    }

    void announceIfChanged(const DisplayOptions& before) const
    {
        if (effective() != before)
            ns::NotificationCenter::defaultCenter()->post(DisplayOptions::didChange);
    }

    DisplayOptions system_;
    std::optional<DisplayOptions> standIn_;
    std::shared_ptr<ns::NotificationCenter::Token> observer_;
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
    return Store::shared().effective();
}

bool DisplayOptions::isStoodIn()
{
    dispatch::assertMain();
    return Store::shared().isStoodIn();
}

void DisplayOptions::standIn(std::optional<DisplayOptions> options)
{
    dispatch::assertMain();
    Store::shared().setStandIn(options);
}

} // namespace corvane
