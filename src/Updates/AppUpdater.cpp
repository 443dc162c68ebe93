/*
 * Puts the framework's updater behind the AppUpdater interface by forwarding each call unchanged.
 * The adapter keeps no state besides its share of the updater, and wrapping is where it is made,
 * also for framework.
 */
#include "Updates/AppUpdater.h"

namespace corvane {

namespace {

class FrameworkUpdater final : public AppUpdater {
public:
    explicit FrameworkUpdater(std::shared_ptr<upd::Updater> updater) : updater_(std::move(updater)) {}

    std::optional<ns::Error> start() override { return updater_->start(); }
    bool canCheckForUpdates() const override { return updater_->canCheckForUpdates(); }
    bool automaticallyChecksForUpdates() const override { return updater_->automaticallyChecksForUpdates(); }
    void setAutomaticallyChecksForUpdates(bool on) override { updater_->setAutomaticallyChecksForUpdates(on); }
    Observation observeCanCheckForUpdates(std::function<void(bool)> observer) override
    {
        // The token goes straight to the caller and no copy stays here, so the caller has to hold
        // it for as long as it wants to hear changes.
        return updater_->observeCanCheckForUpdates(std::move(observer));
    }
    Observation observeAutomaticallyChecksForUpdates(std::function<void(bool)> observer) override
    {
        return updater_->observeAutomaticallyChecksForUpdates(std::move(observer));
    }
    void checkForUpdates() override { updater_->checkForUpdates(); }
    void checkForUpdatesInBackground() override { updater_->checkForUpdatesInBackground(); }

private:
    const std::shared_ptr<upd::Updater> updater_;
};

} // namespace

std::shared_ptr<AppUpdater> AppUpdater::framework(std::shared_ptr<ns::Bundle> host, std::shared_ptr<ns::Bundle> application,
                                                  std::shared_ptr<upd::UserDriver> driver,
                                                  std::weak_ptr<upd::UpdaterDelegate> delegate)
{
    // The delegate stays weak because the controller that passes itself in also owns the result; a
    // strong pointer would close a cycle.
    return wrapping(upd::Updater::make(std::move(host), std::move(application), std::move(driver), std::move(delegate)));
}

std::shared_ptr<AppUpdater> AppUpdater::wrapping(std::shared_ptr<upd::Updater> updater)
{
    return std::make_shared<FrameworkUpdater>(std::move(updater));
}

} // namespace corvane
