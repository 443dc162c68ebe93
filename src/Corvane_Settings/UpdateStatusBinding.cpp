/*
 * Mirrors a controller's update state into a header view. The constructor builds the view from the
 * current state and wires its presses; make then adds the subscription, so that is the way to get
 * a binding that follows changes. A change runs through scheduleRefresh to a queued refresh, which
 * works out the whole state again with makeUpdates and applies it. Presses go the other way, to
 * the controller, its driver or its updater, and do not touch the view themselves.
 */
#include "Corvane_Settings/UpdateStatusBinding.h"

#include "AppKit/Application.h"
#include "Corvane_Settings/KitHost.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Icons/AppIconView.h"

namespace corvane {

std::shared_ptr<UpdateStatusBinding> UpdateStatusBinding::make(std::shared_ptr<AppUpdaterController> controller)
{
    auto binding = std::make_shared<UpdateStatusBinding>(std::move(controller));
    // Weak, so that the closure behind the binding's own subscription does not keep the binding
    // alive. It is taken here because the constructor runs before any shared owner exists.
    std::weak_ptr<UpdateStatusBinding> weak = binding;
    // The stream fires before the value is stored: the refresh must read it a turn later.
    binding->subscription_ = binding->controller_->observeWillChange([weak] {
        dispatch::assertMain();
        if (auto self = weak.lock())
            self->scheduleRefresh();
    });
    return binding;
}

UpdateStatusBinding::UpdateStatusBinding(std::shared_ptr<AppUpdaterController> controller)
    : controller_(std::move(controller))
{
    auto picture = AppIconView::make(KitHost::outerAppURL(), ns::Application::shared()->applicationIconImage(), cg::Rect{});
    // The controller is dereferenced here, so it must not be null. This first state fills the
    // header before any change is published.
    view_ = SettingsAppHeader::make(std::shared_ptr<ns::View>(std::move(picture)), "Corvane",
                                    KitHost::viewVersion() + " (" + KitHost::viewBuild() + ")", makeUpdates(*controller_));

    std::weak_ptr<AppUpdaterController> weak = controller_;
    view_->onCheck = [weak] {
        if (auto controller = weak.lock())
            controller->checkForUpdates();
    };
    view_->onRestart = [weak] {
        auto controller = weak.lock();
        if (!controller)
            return;
        // The About pane may have let go of the update in between (its window closed): then
        // the press asks again rather than installing something nobody is shown.
        const auto& driver = controller->userDriver();
        if (driver && driver->inAbout == UpdateUserDriver::InAbout::update && driver->readyToInstall)
            driver->installNow();
        else
            controller->checkForUpdates();
    };
    view_->onAutomaticChecks = [weak](bool on) {
        // Without an updater there is nothing to hold the setting, and the press is dropped.
        if (auto controller = weak.lock(); controller && controller->updater())
            controller->updater()->setAutomaticallyChecksForUpdates(on);
    };
}

SettingsAppHeader::Updates UpdateStatusBinding::makeUpdates(const AppUpdaterController& controller)
{
    const bool hasUpdater = controller.updater() != nullptr;
    const bool found = controller.updateState() == AppUpdaterController::UpdateState::updateAvailable;
    SettingsAppHeader::Updates updates;
    updates.found = found;
    updates.available = controller.availableVersion();
    // A found update keeps the button usable while the controller refuses a new check: with an
    // updater, canCheckForUpdates false and found true give true. Without an updater it is false
    // whatever was found.
    updates.canCheck = hasUpdater && (controller.canCheckForUpdates() || found);
    if (hasUpdater)
        updates.checksAutomatically = controller.checksAutomatically();
    updates.activity = controller.activity();
    return updates;
}

void UpdateStatusBinding::scheduleRefresh()
{
    // Three changes in one turn queue one block: the first sets the flag, the other two return
    // here.
    if (scheduled_)
        return;
    scheduled_ = true;
    std::weak_ptr<UpdateStatusBinding> weak = weak_from_this();
    dispatch::main().async([weak] {
        if (auto self = weak.lock())
            self->refresh();
    });
}

void UpdateStatusBinding::refresh()
{
    // Cleared before the view is updated, so a change published during apply can queue another
    // refresh instead of being lost.
    scheduled_ = false;
    ++refreshes_;
    view_->apply(makeUpdates(*controller_));
}

} // namespace corvane
