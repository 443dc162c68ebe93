#pragma once
// The user-driver protocol: the updater calls it at every step of an update, on the main
// thread, one call at a time; its replies choose what happens next. A reply, cancellation or
// acknowledgement may be called once or dropped; calling one again does nothing.

#include <cstdint>
#include <functional>
#include <optional>

#include "Foundation/Error.h"
#include "Foundation/Value.h"
#include "Updater/FeedItem.h"

namespace upd {

// 0: still to be downloaded; 1: downloaded, not yet unpacked; 2: ready to be installed.
struct UpdateState {
    int stage = 0;
    bool userInitiated = false;
};

enum class UpdateChoice : std::uint8_t { install, dismiss, skip };

struct PermissionRequest {};
struct PermissionResponse {
    bool automaticUpdateChecks = true;
    bool sendSystemProfile = false;
};

using Cancellation = std::function<void()>;
using Acknowledgement = std::function<void()>;
using ChoiceReply = std::function<void(UpdateChoice)>;
using PermissionReply = std::function<void(PermissionResponse)>;

class UserDriver {
public:
    virtual ~UserDriver() = default;
    virtual void showUpdatePermissionRequest(const PermissionRequest& request, PermissionReply reply) = 0;
    virtual void showUserInitiatedUpdateCheck(Cancellation cancellation) = 0;
    virtual void showUpdateFound(const FeedItem& item, const UpdateState& state, ChoiceReply reply) = 0;
    virtual void showUpdateReleaseNotes(const ns::Data& data) = 0;
    virtual void showUpdateReleaseNotesFailedToDownload(const ns::Error& error) = 0;
    virtual void showUpdateNotFound(const ns::Error& error, Acknowledgement acknowledgement) = 0;
    virtual void showUpdaterError(const ns::Error& error, Acknowledgement acknowledgement) = 0;
    virtual void showDownloadInitiated(Cancellation cancellation) = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) = 0;
    virtual void showDownloadDidReceiveData(std::uint64_t length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showExtractionReceivedProgress(double progress) = 0;
    virtual void showReadyToInstallAndRelaunch(ChoiceReply reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminatingApplication) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) = 0;
    virtual void showUpdateInFocus() = 0;
    virtual void dismissUpdateInstallation() = 0;
};

// What the updater tells its delegate; every answer has a default.
class UpdaterDelegate {
public:
    enum class CheckKind : std::uint8_t { updates, updatesInBackground };
    virtual ~UpdaterDelegate() = default;
    virtual bool updaterShouldRelaunchApplication() { return true; }
    virtual void didFindValidUpdate(const FeedItem&) {}
    virtual void updaterDidNotFindUpdate(const ns::Error&) {}
    virtual void didFinishUpdateCycle(CheckKind, const std::optional<ns::Error>&) {}
};

} // namespace upd
