#pragma once
// The one owner of the updater in the settings application: it builds the updater over the
// product bundle, answers it as its delegate, publishes the update state the About header and
// the Dock badge show, starts the checks the user asks for, and carries out an installation
// (quit the launchers, wait for the product bundle's new build, relaunch the launcher, quit).
// Main thread only; every closure it hands out holds it weakly.

#include "AppKit/RunningApplication.h"
#include "Dispatch/WorkItem.h"
#include "Foundation/Bundle.h"
#include "Foundation/URL.h"
#include "Settings/SettingsUpdateActivity.h"
#include "Updater/UserDriver.h"
#include "Updates/AppUpdater.h"
#include "Updates/Published.h"
#include "Updates/UpdateApp.h"
#include "Updates/UpdateUserDriver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class AppUpdaterController final : public upd::UpdaterDelegate,
                                   public std::enable_shared_from_this<AppUpdaterController> {
public:
    enum class UpdateState : std::uint8_t { upToDate, updateAvailable };
    using Activity = SettingsUpdateActivity;
    using MakeUpdater = std::function<std::shared_ptr<AppUpdater>(
        std::shared_ptr<ns::Bundle> host, std::shared_ptr<ns::Bundle> application,
        std::shared_ptr<upd::UserDriver> driver, std::weak_ptr<upd::UpdaterDelegate> delegate)>;
    using RunningViews = std::vector<std::shared_ptr<ns::RunningApplication>>;

    // What the controller takes from around it. The kit host fills it in for the product.
    struct Environment {
        // The settings application's own bundle; the main bundle when null.
        std::shared_ptr<ns::Bundle> settingsBundle;
        // The record that names and pictures the product.
        std::function<UpdateApp()> appInfo;
        // The running launchers of this product bundle.
        std::function<RunningViews()> runningViews;
        // The framework's updater when empty.
        MakeUpdater makeUpdater;
    };

    static std::shared_ptr<AppUpdaterController> make(Environment environment = {});

    // Published: the will-change stream fires just before any of these is assigned.
    bool canCheckForUpdates() const { return canCheckForUpdates_.get(); }
    UpdateState updateState() const { return updateState_.get(); }
    const std::optional<std::string>& availableVersion() const { return availableVersion_.get(); }
    bool checksAutomatically() const { return checksAutomatically_.get(); }
    const Activity& activity() const { return activity_.get(); }
    Subscription observeWillChange(std::function<void()> observer) { return willChange_.subscribe(std::move(observer)); }
    // Hears the current state at once, then every assignment.
    Subscription observeUpdateState(std::function<void(const UpdateState&)> observer)
    {
        return updateState_.subscribe(std::move(observer));
    }

    // Told with the user-initiated flag when the update window is about to be shown.
    std::function<void(bool userInitiated)> onPresent;
    // The end of a successful installation: by default relaunch the launcher, then quit.
    std::function<void()> onInstalled;
    // Run once at the end of an update cycle while no update window is open.
    std::function<void()> cycleFinished;

    const std::shared_ptr<AppUpdater>& updater() const { return updater_; }
    const std::shared_ptr<UpdateUserDriver>& userDriver() const { return userDriver_; }
    bool didStartUpdater() const { return didStartUpdater_; }
    bool updaterStarted() const { return updaterStarted_; }
    bool installEnded() const { return installEnded_; }

    // Starts the updater once; a failed start is never retried.
    void start();
    // A check the user asked for from the About header.
    void checkForUpdates();
    // Sets the activity and arms its return to idle.
    void setActivity(Activity activity);
    void markUpdateAvailable(const std::string& displayVersion, const std::string& version);
    void installAndRelaunch();
    void pollBundleVersion(const ns::URL& infoURL, std::optional<std::string> oldVersion,
                           std::optional<double> changedAt, double deadline);
    void forceTerminateRemaining(const RunningViews& views);
    void relaunchView(std::function<void()> then);
    void relayPresent(bool userInitiated);
    void finishCycle();

    // The updater delegate.
    bool updaterShouldRelaunchApplication() override { return false; }
    void didFindValidUpdate(const upd::FeedItem& item) override;
    void updaterDidNotFindUpdate(const ns::Error& error) override;
    void didFinishUpdateCycle(CheckKind kind, const std::optional<ns::Error>& error) override;

    explicit AppUpdaterController(Environment environment);

private:
    void setUp();
    ns::URL settingsURL() const { return environment_.settingsBundle->bundleURL(); }
    void endInstallation();

    Environment environment_;
    ChangeStream<> willChange_;
    Published<bool> canCheckForUpdates_{false, willChange_};
    Published<UpdateState> updateState_{UpdateState::upToDate, willChange_};
    Published<std::optional<std::string>> availableVersion_{std::nullopt, willChange_};
    Published<bool> checksAutomatically_{true, willChange_};
    Published<Activity> activity_{Activity::idle(), willChange_};
    std::shared_ptr<AppUpdater> updater_;
    std::shared_ptr<UpdateUserDriver> userDriver_;
    bool didStartUpdater_ = false;
    bool updaterStarted_ = false;
    bool installEnded_ = false;
    std::shared_ptr<dispatch::WorkItem> checkShown_;
    AppUpdater::Observation canCheckWatch_, automaticWatch_;
};

} // namespace corvane
