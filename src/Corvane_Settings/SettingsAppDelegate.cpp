/*
 * Runs the settings process from launch to quit. finishLaunching joins the link, the hosting and
 * the update controller, and starts the link only once their callbacks are in place. A request for
 * a pane goes through show, which parks it in `waiting_` until values arrive or a timer fires, and
 * then through present, which opens the window. When the hosting reports that a window has gone,
 * hostingClosed decides whether the process still has a reason to run. A run with
 * "--check-updates" and no pane asks for no window and ends when its background check does.
 */
#include "Corvane_Settings/SettingsAppDelegate.h"

#include "AppKit/AppleEvent.h"
#include "AppKit/Application.h"
#include "AppKit/DockTile.h"
#include "AppKit/Window.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Foundation/Bundle.h"
#include "Foundation/Log.h"
#include "Menus/AppMenu.h"
#include "Platform/BringForward.h"

#include <malloc.h>

#include <algorithm>

namespace corvane {

std::shared_ptr<SettingsAppDelegate> SettingsAppDelegate::make(const std::vector<std::string>& arguments,
                                                               std::shared_ptr<KitHost> kit)
{
    return std::make_shared<SettingsAppDelegate>(arguments, std::move(kit));
}

std::shared_ptr<SettingsAppDelegate> SettingsAppDelegate::launch(const std::vector<std::string>& arguments,
                                                                 std::shared_ptr<KitHost> kit)
{
    // Drawing a window takes and frees many window-sized bitmaps in turn. Freed memory is kept
    // for the next one rather than handed back to the system and faulted in again each time,
    // which cost more than the drawing; the program's peak stays about what it was.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Blocks under 32 MiB now come from the heap, and up to 128 MiB free at its top stays with the
    // process. Setting either value also stops glibc from adjusting its thresholds by itself.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    auto app = ns::Application::shared();
    app->setActivationPolicy(ns::ActivationPolicy::accessory);
    auto delegate = make(arguments, std::move(kit));
    app->setDelegate(delegate);
    return delegate;
}

SettingsAppDelegate::SettingsAppDelegate(const std::vector<std::string>& arguments, std::shared_ptr<KitHost> kit)
    : kit_(kit ? std::move(kit) : KitHost::make())
{
    link_ = ViewLink::make(ns::Bundle::main()->bundleIdentifier());
    // A pane wins over the update check: with both on the command line `checksUpdatesOnly_` stays
    // false and the window opens.
    launchPane_ = settingsPane(arguments);
    checksUpdatesOnly_ =
        !launchPane_ && std::find(arguments.begin(), arguments.end(), "--check-updates") != arguments.end();
}

void SettingsAppDelegate::finishLaunching()
{
    auto app = ns::Application::shared();
    // The link is null when ViewLink::make found nothing to link to. Quitting here lets the code
    // below use `link_` and `settings_` unchecked.
    if (!link_) {
        ns::log("[corvane-settings] not inside a Corvane: no view to link to");
        app->terminate();
        return;
    }
    std::weak_ptr<SettingsAppDelegate> weak = weak_from_this();
    settings_ = SettingsHosting::make(link_, kit_);
    settings_->onClosed = [weak] {
        if (auto self = weak.lock())
            self->hostingClosed();
    };

    const auto& controller = kit_->updater();
    controller->onPresent = [weak](bool) {
        if (auto self = weak.lock())
            self->presentForUpdate();
    };
    // Captured weakly, so that the driver's closure does not keep the controller alive.
    std::weak_ptr<AppUpdaterController> weakController = controller;
    controller->userDriver()->onPresent = [weakController](bool userInitiated) {
        if (auto c = weakController.lock())
            c->relayPresent(userInitiated);
    };

    link_->onShow = [weak](SettingsPane pane) {
        if (auto self = weak.lock())
            self->show(pane);
    };
    link_->onLift = [weak] {
        if (auto self = weak.lock())
            self->settings_->welcome()->close();
    };
    // Open windows are refreshed first, then a parked pane is presented. The exchange empties
    // `waiting_` before present runs, so the timer in show finds nothing left and later values
    // only refresh.
    link_->onValues = [weak](const SettingsValues&) {
        auto self = weak.lock();
        if (!self)
            return;
        self->settings_->valuesChanged();
        if (const auto pane = std::exchange(self->waiting_, std::nullopt))
            self->present(*pane);
    };
    // Must follow the assignments above: the closures for lifting and for values use `settings_`
    // without a null check.
    link_->start();

    if (!checksUpdatesOnly_) {
        show(launchPane_.value_or(SettingsPane::settings));
        return;
    }
    // `cycleFinished` is set before the check begins, so that even a quick end of the cycle quits
    // the process. Without an updater, after a failed start or with automatic checks off, nothing
    // would ever call it, so the run ends at once below.
    controller->start();
    const auto& updater = controller->updater();
    if (updater && controller->updaterStarted() && updater->automaticallyChecksForUpdates()) {
        controller->cycleFinished = [] { ns::Application::shared()->terminate(); };
        updater->checkForUpdatesInBackground();
        return;
    }
    app->terminate();
}

void SettingsAppDelegate::show(SettingsPane pane)
{
    if (link_ && link_->values()) {
        present(pane);
        return;
    }
    // One timer serves all requests made during a wait. A later request replaces the pane but
    // keeps the first deadline: settings asked for at 0 s and about at 1 s opens about at 1.5 s if
    // no values come.
    const bool armed = waiting_.has_value();
    waiting_ = pane;
    if (armed)
        return;
    std::weak_ptr<SettingsAppDelegate> weak = weak_from_this();
    dispatch::main().asyncAfter(valuesWait, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (const auto pane = std::exchange(self->waiting_, std::nullopt))
            self->present(*pane);
    });
}

// Looks at the window only, not at the veil, and is false before finishLaunching has built the
// hosting.
bool SettingsAppDelegate::welcomeIsUp() const
{
    return settings_ && settings_->welcome()->window() != nullptr;
}

void SettingsAppDelegate::becomeRegular()
{
    auto app = ns::Application::shared();
    app->setActivationPolicy(ns::ActivationPolicy::regular);
    app->setMainMenu(makeMainMenu());
    // The badge is set again from the kit's flag, which may have changed while the process was an
    // accessory without a Dock icon.
    app->dockTile()->setBadgeLabel(KitHost::dockBadgeLabel(kit_->updateAvailable()));
}

void SettingsAppDelegate::present(SettingsPane pane)
{
    if (!settings_)
        return;
    // While the welcome window is up, a request for another pane is dropped, not queued: the
    // application just comes forward.
    if (welcomeIsUp() && pane != SettingsPane::welcome) {
        activate();
        return;
    }
    becomeRegular();
    switch (pane) {
    case SettingsPane::settings:
    case SettingsPane::launchpad:
    case SettingsPane::about: {
        // Watching lasts as long as the panes' window; the hosting turns it off when that window
        // closes.
        settings_->systemPinch()->watch(true);
        std::optional<std::string> item;
        if (pane == SettingsPane::launchpad)
            item = "launchpad";
        else if (pane == SettingsPane::about)
            item = "about";
        settings_->panes()->show(item, SettingsHosting::pointerScreen(), settings_->windowScreen());
        break;
    }
    case SettingsPane::welcome:
        settings_->welcome()->show(settings_->windowScreen());
        break;
    }
    activate();
}

void SettingsAppDelegate::presentForUpdate()
{
    becomeRegular();
}

std::shared_ptr<ns::Menu> SettingsAppDelegate::makeMainMenu()
{
    std::weak_ptr<SettingsAppDelegate> weak = weak_from_this();
    // Menu items call present and not show, so a choice from the menu never waits for the
    // launcher's values.
    const auto presenting = [weak](SettingsPane pane) {
        return [weak, pane] {
            if (auto self = weak.lock())
                self->present(pane);
        };
    };
    AppMenu::Help help;
    help.restartOnboarding = presenting(SettingsPane::welcome);
    help.resetLayout = [weak] {
        auto self = weak.lock();
        if (!self || !self->settings_)
            return;
        if (self->welcomeIsUp())
            self->activate();
        else
            self->settings_->panes()->confirmResetLayout();
    };
    help.acknowledgements = [weak] {
        if (auto self = weak.lock(); self && self->settings_)
            self->settings_->showAcknowledgements();
    };
    return AppMenu::build(presenting(SettingsPane::about), presenting(SettingsPane::settings),
                          [weak] {
                              if (auto self = weak.lock())
                                  self->quitFromMenu();
                          },
                          help);
}

void SettingsAppDelegate::activate()
{
    ns::Application::shared()->activate();
    // Whether the request took effect is checked a main loop turn later. If the application is
    // still not active, it asks again and adds the stronger BringForward.
    dispatch::main().async([] {
        auto app = ns::Application::shared();
        if (app->isActive())
            return;
        app->activate();
        BringForward::now();
    });
}

void SettingsAppDelegate::quitFromMenu()
{
    // Done here because applicationShouldTerminate ends the launchers only while a plain quit
    // event is current.
    ViewLink::terminateRunningViews(ns::Bundle::main()->bundleURL());
    ns::Application::shared()->terminate();
}

bool SettingsAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        show(SettingsPane::settings);
    return true;
}

bool SettingsAppDelegate::applicationShouldTerminateAfterLastWindowClosed()
{
    // A welcome window or a held veil keeps the process alive; the hosting reports through
    // `onClosed` once the veil has cleared, and hostingClosed then decides.
    if (settings_ && (welcomeIsUp() || settings_->welcome()->isVeilHeld()))
        return false;
    // An update at one of these two stages in the About pane must outlive the window it was
    // started from.
    const auto inAbout = kit_->updater()->userDriver()->inAbout;
    return inAbout != UpdateUserDriver::InAbout::updateNow && inAbout != UpdateUserDriver::InAbout::update;
}

void SettingsAppDelegate::hostingClosed()
{
    if (!settings_ || settings_->hasOpenWindow())
        return;
    // Windows outside the hosting count too, but only visible ones that can become main, so a
    // hidden window or a helper panel does not hold the process.
    for (const auto& window : ns::Application::shared()->windows())
        if (window->isVisible() && window->canBecomeMainWindow())
            return;
    ns::Application::shared()->terminate();
}

ns::TerminateReply SettingsAppDelegate::applicationShouldTerminate()
{
    // Logging out, restarting or shutting down add a reason: the launcher then quits on its own.
    const auto event = ns::AppleEventManager::shared().currentAppleEvent();
    // With no current event, the launchers keep running.
    if (event && !event->attributeDescriptor(ns::ae::quitReason) && event->eventClass() == ns::ae::coreEventClass &&
        event->eventID() == ns::ae::quitApplication)
        ViewLink::terminateRunningViews(ns::Bundle::main()->bundleURL());
    return ns::TerminateReply::terminateNow;
}

} // namespace corvane
