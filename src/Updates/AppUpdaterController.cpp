/*
 * Carries an update from the first check to the relaunch. setUp ties the user driver's callbacks
 * and the updater's observations to the controller, and what they report ends up in the published
 * values. An installation asks the launchers to quit, then rereads the product's Info.plist until
 * a new build has held still or time runs out. installEnded_ is the latch between that poll and
 * the driver's own installed signal: whichever comes first ends the installation, and the other
 * finds it closed.
 */
#include "Updates/AppUpdaterController.h"

#include "AppKit/Application.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Clock.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Foundation/Log.h"
#include "Foundation/Value.h"
#include "SettingsLink/SettingsLink.h"

#include <utility>

namespace corvane {

namespace {

using Kind = SettingsUpdateActivity::Kind;

constexpr double forceTerminateAfter = 5;
constexpr double pollInterval = 0.25;
constexpr double stableFor = 1;
constexpr double installTimeout = 60;

std::optional<std::string> buildIn(const ns::Value::Dictionary& info)
{
    const auto it = info.find("CFBundleVersion");
    if (it == info.end())
        return std::nullopt;
    if (const std::string* text = it->second.stringValue())
        return *text;
    return std::nullopt;
}

// An unreadable file, a missing key or a value that is not text all read as none.
std::optional<std::string> buildInFile(const ns::URL& infoURL)
{
    const auto value = ns::plist::readFile(infoURL.path());
    if (!value)
        return std::nullopt;
    const auto* info = value->dictionaryValue();
    return info ? buildIn(*info) : std::nullopt;
}

} // namespace

std::shared_ptr<AppUpdaterController> AppUpdaterController::make(Environment environment)
{
    auto controller = std::make_shared<AppUpdaterController>(std::move(environment));
    // Kept out of the constructor because weak_from_this gives an empty pointer until a shared_ptr
    // owns the object, and then none of the callbacks would reach it.
    controller->setUp();
    return controller;
}

AppUpdaterController::AppUpdaterController(Environment environment) : environment_(std::move(environment))
{
    // Filling the gaps here lets the rest of the code use these members without testing them.
    if (!environment_.settingsBundle)
        environment_.settingsBundle = ns::Bundle::main();
    if (!environment_.appInfo)
        environment_.appInfo = [] { return UpdateApp{"Corvane", "0", "0", nullptr, {}}; };
    if (!environment_.runningViews)
        environment_.runningViews = [] { return RunningViews{}; };
    if (!environment_.makeUpdater)
        environment_.makeUpdater = &AppUpdater::framework;
}

void AppUpdaterController::setUp()
{
    // The controller owns the driver, the updater and its own onInstalled, so a strong capture in
    // their closures would keep it alive for good.
    std::weak_ptr<AppUpdaterController> weak = weak_from_this();
    onInstalled = [weak] {
        // The quit is handed over as the continuation, so the application stays up until the
        // workspace has answered the request to open the launcher.
        if (auto self = weak.lock())
            self->relaunchView([] { ns::Application::shared()->terminate(); });
    };
    userDriver_ = UpdateUserDriver::make(environment_.appInfo());

    const ns::URL settings = settingsURL();
    auto host = ns::Bundle::make(SettingsLink::outerAppURL(settings));
    auto application = ns::Bundle::make(SettingsLink::viewURL(settings));
    // Without both bundles updater_ stays null, which start and checkForUpdates take as a reason
    // to do nothing. The user driver exists either way.
    if (host && application)
        updater_ = environment_.makeUpdater(std::move(host), std::move(application), userDriver_, weak);
    else
        ns::log("[corvane-settings] not inside a Corvane: no updater");

    userDriver_->onUpdateFound = [weak](const std::string& displayVersion, const std::string& version) {
        if (auto self = weak.lock())
            self->markUpdateAvailable(displayVersion, version);
    };
    userDriver_->onActivity = [weak](const Activity& activity) {
        if (auto self = weak.lock())
            self->setActivity(activity);
    };
    userDriver_->onInstalled = [weak] {
        if (auto self = weak.lock())
            self->endInstallation();
    };
    userDriver_->onInstall = [weak] {
        if (auto self = weak.lock())
            self->installAndRelaunch();
    };

    // Each observer is called at once with the current value, so the published flags match the
    // updater before make returns. The tokens are members because letting them go would end the
    // observation.
    if (updater_) {
        canCheckWatch_ = updater_->observeCanCheckForUpdates([weak](bool on) {
            if (auto self = weak.lock())
                self->canCheckForUpdates_.set(on);
        });
        automaticWatch_ = updater_->observeAutomaticallyChecksForUpdates([weak](bool on) {
            if (auto self = weak.lock())
                self->checksAutomatically_.set(on);
        });
    }
}

void AppUpdaterController::start()
{
    if (!updater_ || didStartUpdater_)
        return;
    // Set before the attempt, so it records that a start was tried, while updaterStarted_ records
    // that it worked.
    didStartUpdater_ = true;
    if (const auto error = updater_->start())
        ns::log("[corvane-settings] the updater didn't start: " + error->localizedDescription());
    else
        updaterStarted_ = true;
}

void AppUpdaterController::checkForUpdates()
{
    if (!updater_)
        return;
    if (updater_->canCheckForUpdates()) {
        // An update already found goes straight to the download state instead of showing a check
        // again. The activity is set before the request below, so whatever the driver reports in
        // answer replaces it.
        if (updateState() == UpdateState::updateAvailable) {
            userDriver_->inAbout = UpdateUserDriver::InAbout::updateNow;
            setActivity(Activity::downloading(std::nullopt));
        } else {
            setActivity(Activity::checking());
        }
    }
    // Sent whatever the flag said: the updater brings an update already under way into focus.
    updater_->checkForUpdates();
}

void AppUpdaterController::setActivity(Activity activity)
{
    // The pending return to idle belongs to the previous activity. Left armed, a delay of 3
    // seconds replaced after 2 would wipe the new activity 1 second in.
    if (checkShown_) {
        checkShown_->cancel();
        checkShown_.reset();
    }
    // Read first, because the next line moves the activity away.
    const auto delay = activity.idleAfter();
    activity_.set(std::move(activity));
    if (!delay)
        return;
    std::weak_ptr<AppUpdaterController> weak = weak_from_this();
    checkShown_ = dispatch::WorkItem::make([weak] {
        dispatch::assertMain();
        if (auto self = weak.lock())
            self->setActivity(Activity::idle());
    });
    dispatch::main().asyncAfter(*delay, checkShown_);
}

void AppUpdaterController::markUpdateAvailable(const std::string& displayVersion, const std::string& version)
{
    // The label goes in before the state, so an observer told of updateAvailable already finds the
    // version to show.
    availableVersion_.set(environment_.appInfo().versionLabel(displayVersion, version));
    updateState_.set(UpdateState::updateAvailable);
}

void AppUpdaterController::installAndRelaunch()
{
    // Opens the latch again, or the polls of a second installation would return at once.
    installEnded_ = false;
    const RunningViews views = environment_.runningViews();
    for (const auto& view : views)
        view->terminate();
    std::weak_ptr<AppUpdaterController> weak = weak_from_this();
    // The list holds each launcher's pidfd, so the later force-terminate can only reach the
    // process asked now, never one that took over its pid.
    dispatch::main().asyncAfter(forceTerminateAfter, [weak, views] {
        if (auto self = weak.lock())
            self->forceTerminateRemaining(views);
    });

    const ns::URL infoURL = SettingsLink::outerAppURL(settingsURL())
                                .appendingPathComponent("Contents", true)
                                .appendingPathComponent("Info.plist");
    // The build the product carries now, read from the very file that is watched: the settings
    // application's own build may differ from the product's, and comparing against it would
    // take an unchanged product for a new one. Only an unreadable file falls back to it.
    std::optional<std::string> oldVersion = buildInFile(infoURL);
    if (!oldVersion)
        oldVersion = buildIn(environment_.settingsBundle->infoDictionary());
    // Fixed once and handed from poll to poll: an installation begun at 100 gives up at the first
    // poll from 160 on that doesn't read a new build.
    const double deadline = dispatch::wallNow() + installTimeout;
    dispatch::main().asyncAfter(pollInterval, [weak, infoURL, oldVersion, deadline] {
        if (auto self = weak.lock())
            self->pollBundleVersion(infoURL, oldVersion, std::nullopt, deadline);
    });
}

void AppUpdaterController::pollBundleVersion(const ns::URL& infoURL, std::optional<std::string> oldVersion,
                                             std::optional<double> changedAt, double deadline)
{
    // A poll already queued when the installation ended still fires. Returning here stops the
    // chain, since each poll is queued by the one before.
    if (installEnded_)
        return;
    std::weak_ptr<AppUpdaterController> weak = weak_from_this();
    // Borrowing by reference works because this lambda is called before the method returns; the
    // closure it queues copies what it needs.
    const auto next = [&](std::optional<double> since) {
        dispatch::main().asyncAfter(pollInterval, [weak, infoURL, oldVersion, since, deadline] {
            if (auto self = weak.lock())
                self->pollBundleVersion(infoURL, oldVersion, since, deadline);
        });
    };
    const auto build = buildInFile(infoURL);
    const double now = dispatch::wallNow();
    // When no old build could be read, the first readable one counts as new. An unreadable file
    // never does, so it also discards the time of an earlier sighting.
    if (build && (!oldVersion || *build != *oldVersion)) {
        // The first sighting is carried along: a build first seen at 10.0 is accepted at the first
        // poll at or after 11.0. A further change to yet another new build does not restart the
        // count.
        const double since = changedAt.value_or(now);
        if (now - since >= stableFor)
            return endInstallation();
        // While the build reads as new the deadline waits: the swap is done, it is settling.
        return next(since);
    }
    if (now < deadline)
        return next(std::nullopt);  // a change that flips back must be seen again for a full second
    // The latch is closed here and not through endInstallation, so onInstalled doesn't run. The
    // launcher, which was asked to quit, is opened again, and the empty continuation leaves this
    // application running.
    installEnded_ = true;
    userDriver_->relaunchTimedOut();
    relaunchView([] {});
}

void AppUpdaterController::endInstallation()
{
    if (installEnded_)
        return;
    installEnded_ = true;
    if (onInstalled)
        onInstalled();
}

void AppUpdaterController::forceTerminateRemaining(const RunningViews& views)
{
    for (const auto& view : views)
        if (!view->isTerminated())
            view->forceTerminate();
}

void AppUpdaterController::relaunchView(std::function<void()> then)
{
    ns::OpenConfiguration configuration;
    configuration.activates = false;
    configuration.addsToRecentItems = false;
    ns::Workspace::shared()->openApplication(
        SettingsLink::viewURL(settingsURL()), configuration,
        [then = std::move(then)](std::shared_ptr<ns::RunningApplication>, std::optional<ns::Error> error) {
            // The workspace answers on a queue of its own.
            dispatch::main().async([then, error = std::move(error)] {
                if (error)
                    ns::log("[corvane-settings] the view not started again: " + error->localizedDescription());
                // Runs after a failed launch too, so the default ending still quits the
                // application.
                if (then)
                    then();
            });
        });
}

void AppUpdaterController::relayPresent(bool userInitiated)
{
    if (onPresent)
        onPresent(userInitiated);
}

void AppUpdaterController::finishCycle()
{
    const Kind kind = activity().kind;
    // Only work in progress is reset; another kind stays until its own timer or the next activity
    // replaces it.
    if (kind == Kind::downloading || kind == Kind::checking || kind == Kind::preparing)
        setActivity(Activity::idle());
    // With a window open the closure stays stored for the end of a later cycle. It is taken out
    // and cleared before the call, so it can't run twice and may set a successor.
    if (cycleFinished && !userDriver_->windowController->hasWindow()) {
        auto finished = std::move(cycleFinished);
        cycleFinished = nullptr;
        finished();
    }
}

void AppUpdaterController::didFindValidUpdate(const upd::FeedItem& item)
{
    markUpdateAvailable(item.displayVersionString, item.versionString);
}

void AppUpdaterController::updaterDidNotFindUpdate(const ns::Error&)
{
    availableVersion_.set(std::nullopt);
    updateState_.set(UpdateState::upToDate);
}

void AppUpdaterController::didFinishUpdateCycle(CheckKind, const std::optional<ns::Error>&)
{
    finishCycle();
}

} // namespace corvane
