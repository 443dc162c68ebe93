#pragma once
// The settings application's answer to the updater at every step of an update. Each call
// writes the prompt model, shows or closes the update window, or reports an activity to the
// About header; `inAbout` says which of the About pane and the update window takes part.
// Main thread only; closures held by the model and the window hold the driver weakly.

#include "Settings/SettingsUpdateActivity.h"
#include "Updater/UserDriver.h"
#include "Updates/UpdateWindowController.h"

#include <functional>
#include <memory>
#include <string>

namespace corvane {

class UpdateUserDriver final : public upd::UserDriver {
public:
    enum class InAbout : std::uint8_t { nothing, check, updateNow, update };

    // `app` names and pictures the product in the update window.
    static std::shared_ptr<UpdateUserDriver> make(UpdateApp app);

    std::shared_ptr<UpdatePromptModel> model;
    std::function<void(const std::string& displayVersion, const std::string& version)> onUpdateFound = [](const std::string&, const std::string&) {};
    std::function<void()> onInstalled = [] {};
    std::function<void()> onInstall = [] {};
    std::function<void(bool userInitiated)> onPresent = [](bool) {};
    std::function<void(const SettingsUpdateActivity&)> onActivity = [](const SettingsUpdateActivity&) {};
    InAbout inAbout = InAbout::nothing;
    std::shared_ptr<UpdateWindowController> windowController;
    upd::ChoiceReply updateReply;
    upd::ChoiceReply installReply;
    bool readyToInstall = false;
    upd::Cancellation cancellation;
    upd::Acknowledgement acknowledgement;
    std::uint64_t expectedLength = 0;
    std::uint64_t receivedLength = 0;

    void reset();
    void perform(UpdatePromptModel::Action action);
    void installNow();
    void windowClosed();
    void aboutClosed();
    void failed(const ns::Error& error, upd::Acknowledgement acknowledgement);
    void relaunchTimedOut();

    // The user-driver protocol.
    void showUpdatePermissionRequest(const upd::PermissionRequest& request, upd::PermissionReply reply) override;
    void showUserInitiatedUpdateCheck(upd::Cancellation cancellation) override;
    void showUpdateFound(const upd::FeedItem& item, const upd::UpdateState& state, upd::ChoiceReply reply) override;
    void showUpdateReleaseNotes(const ns::Data& data) override;
    void showUpdateReleaseNotesFailedToDownload(const ns::Error& error) override;
    void showUpdateNotFound(const ns::Error& error, upd::Acknowledgement acknowledgement) override;
    void showUpdaterError(const ns::Error& error, upd::Acknowledgement acknowledgement) override;
    void showDownloadInitiated(upd::Cancellation cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override;
    void showDownloadDidReceiveData(std::uint64_t length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(upd::ChoiceReply reply) override;
    void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, upd::Acknowledgement acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

private:
    UpdateUserDriver() = default;
    void send(SettingsUpdateActivity::Kind kind) { onActivity(SettingsUpdateActivity{kind, std::nullopt, {}}); }
    void present(bool userInitiated, bool activating);
    upd::ChoiceReply takeReply();
};

} // namespace corvane
