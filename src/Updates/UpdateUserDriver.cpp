/*
 * Turns the updater's callbacks into phases of the prompt model and keeps the updater's closures
 * until the user answers. Most steps begin with reset, so a closure from an earlier step cannot be
 * called late. The user's answers come back through perform, or through windowClosed when the
 * window is closed. A check shown in About hands a found update to the window, while updateNow
 * becomes update and is accepted without asking, unless the update is already at the ready stage.
 */
#include "Updates/UpdateUserDriver.h"

#include "Updates/UpdateFailure.h"

#include <algorithm>
#include <utility>

namespace corvane {

using Phase = UpdatePromptModel::Phase;
using Action = UpdatePromptModel::Action;
using Kind = SettingsUpdateActivity::Kind;

namespace {

// Takes a one-shot closure out of its slot so a second call finds it empty.
template <typename F>
F take(F& slot) {
    F taken = std::move(slot);
    // A moved-from std::function may still hold something, so the slot is cleared explicitly.
    slot = nullptr;
    return taken;
}

} // namespace

std::shared_ptr<UpdateUserDriver> UpdateUserDriver::make(UpdateApp app) {
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<UpdateUserDriver> driver(new UpdateUserDriver());
    driver->model = UpdatePromptModel::make();
    // The driver owns the model and the window controller, so a strong capture in their closures
    // would form a cycle and keep all of them alive.
    std::weak_ptr<UpdateUserDriver> weak = driver;
    driver->model->perform = [weak](Action action) {
        if (auto d = weak.lock()) d->perform(action);
    };
    driver->windowController = UpdateWindowController::make(driver->model, std::move(app));
    driver->windowController->onClose = [weak] {
        if (auto d = weak.lock()) d->windowClosed();
    };
    return driver;
}

// Drops the held closures without calling them. A step that still needs one must store it after
// this call; inAbout and the model are left alone.
void UpdateUserDriver::reset() {
    readyToInstall = false;
    updateReply = nullptr;
    installReply = nullptr;
    cancellation = nullptr;
    acknowledgement = nullptr;
}

void UpdateUserDriver::present(bool userInitiated, bool activating) {
    onPresent(userInitiated);
    windowController->show(activating);
}

// Hands out the one pending reply, the found update's before the install one, and clears both so
// that a choice is answered once. Empty when nothing is waiting.
upd::ChoiceReply UpdateUserDriver::takeReply() {
    upd::ChoiceReply reply = updateReply ? std::move(updateReply) : std::move(installReply);
    updateReply = nullptr;
    installReply = nullptr;
    return reply;
}

void UpdateUserDriver::perform(Action action) {
    switch (action) {
    case Action::install:
        // Once ready, installing goes through onInstall and the held reply is dropped unanswered;
        // before that, the reply itself starts the work.
        if (readyToInstall) {
            installNow();
        } else if (auto reply = takeReply()) {
            reply(upd::UpdateChoice::install);
        }
        break;
    case Action::remindLater:
        if (auto reply = takeReply()) reply(upd::UpdateChoice::dismiss);
        break;
    case Action::cancel:
        // The closure leaves its slot before it runs, so a call back into the driver cannot run it
        // twice.
        if (auto cancel = take(cancellation)) cancel();
        break;
    case Action::acknowledge:
        if (auto ack = take(acknowledgement)) ack();
        windowController->close();
        break;
    }
}

void UpdateUserDriver::installNow() {
    readyToInstall = false;
    updateReply = nullptr;
    installReply = nullptr;
    model->setProgress(std::nullopt);
    model->setPhase(Phase::installing);
    if (inAbout == InAbout::update) send(Kind::installing);
    onInstall();
}

// Closing the window counts as an answer that depends on the phase: a waiting choice is put off, a
// running download is cancelled, a failure is acknowledged, and an installation goes on.
void UpdateUserDriver::windowClosed() {
    switch (model->phase()) {
    case Phase::available:
    case Phase::readyToInstall:
        perform(Action::remindLater);
        break;
    case Phase::downloading:
    case Phase::extracting:
        // During extraction the slot is normally empty already, so closing then cancels nothing.
        if (auto cancel = take(cancellation)) cancel();
        break;
    case Phase::installing:
        break;
    case Phase::failed:
        if (auto ack = take(acknowledgement)) ack();
        break;
    }
    windowController->close();
}

void UpdateUserDriver::aboutClosed() {
    switch (inAbout) {
    case InAbout::nothing:
    case InAbout::check:
        // A running check goes on; if it finds an update, showUpdateFound opens the window.
        break;
    case InAbout::updateNow:
        // The state is settled before cancelling, so if the cancellation leads to
        // dismissUpdateInstallation, that sends no second idle.
        inAbout = InAbout::nothing;
        send(Kind::idle);
        if (auto cancel = take(cancellation)) cancel();
        break;
    case InAbout::update:
        // The update carries on in the update window, in whatever phase it has reached.
        inAbout = InAbout::nothing;
        send(Kind::idle);
        present(false, false);
        break;
    }
}

// Reports a failure where the user is looking. About shows it as an activity and the updater is
// acknowledged at once; the window keeps the acknowledgement until the user confirms or closes it.
void UpdateUserDriver::failed(const ns::Error& error, upd::Acknowledgement ack) {
    reset();
    switch (inAbout) {
    case InAbout::updateNow:
    case InAbout::update:
        inAbout = InAbout::nothing;
        onActivity(SettingsUpdateActivity::updateFailed(UpdateFailure::message(error, true)));
        if (ack) ack();
        break;
    case InAbout::check:
        inAbout = InAbout::nothing;
        onActivity(SettingsUpdateActivity::failed(UpdateFailure::message(error, false)));
        if (ack) ack();
        break;
    case InAbout::nothing:
        // A null acknowledgement, as from relaunchTimedOut, is replaced by one that does nothing.
        acknowledgement = ack ? std::move(ack) : upd::Acknowledgement([] {});
        model->setMessage("Couldn\u2019t update Corvane");
        model->setDetail(error.localizedDescription());
        model->setPhase(Phase::failed);
        present(true, true);
        break;
    }
}

void UpdateUserDriver::relaunchTimedOut() {
    failed(ns::Error("gg.velk.corvane.updates", 1, std::string(UpdateFailure::installFailed)), nullptr);
}

void UpdateUserDriver::showUpdatePermissionRequest(const upd::PermissionRequest&, upd::PermissionReply reply) {
    // Answered at once, without asking the user.
    if (reply) reply(upd::PermissionResponse{true, false});
}

void UpdateUserDriver::showUserInitiatedUpdateCheck(upd::Cancellation cancel) {
    reset();
    // Whoever starts an immediate update must set inAbout to updateNow before the check. Only then
    // is the cancellation kept, for aboutClosed; a plain check drops it.
    if (inAbout == InAbout::updateNow) {
        cancellation = std::move(cancel);
        onActivity(SettingsUpdateActivity::downloading(std::nullopt));
    } else {
        inAbout = InAbout::check;
        send(Kind::checking);
    }
}

void UpdateUserDriver::showUpdateFound(const upd::FeedItem& item, const upd::UpdateState& state, upd::ChoiceReply reply) {
    upd::ChoiceReply kept = std::move(reply);
    reset();
    // An item that is only information is dismissed without a window, and onUpdateFound is not
    // called.
    if (item.informationOnly) {
        if (inAbout != InAbout::nothing) {
            inAbout = InAbout::nothing;
            send(Kind::idle);
        }
        if (kept) kept(upd::UpdateChoice::dismiss);
        return;
    }
    onUpdateFound(item.displayVersionString, item.versionString);
    model->setRelease(UpdatePromptModel::Release{item.displayVersionString, item.versionString, item.date,
                                                 UpdateReleaseNotes(item.itemDescription.value_or(std::string()), item.itemDescriptionFormat)});
    model->setProgress(std::nullopt);
    updateReply = std::move(kept);
    model->setPhase(state.stage == 1 || state.stage == 2 ? Phase::readyToInstall : Phase::available);
    // Set after reset, which clears it. From here Install goes to installNow instead of answering
    // the reply.
    if (state.stage == 2) readyToInstall = true;

    switch (inAbout) {
    case InAbout::check:
        send(Kind::idle);
        [[fallthrough]];
    case InAbout::nothing:
        inAbout = InAbout::nothing;
        // Only a check the user started brings the window up activating.
        present(state.userInitiated, state.userInitiated);
        break;
    case InAbout::updateNow:
    case InAbout::update:
        inAbout = InAbout::update;
        // At stage 2 the reply stays held and About shows ready, waiting for the user; the other
        // stages are accepted right below.
        if (state.stage == 2) {
            send(Kind::ready);
            break;
        }
        if (state.stage == 1) {
            model->setPhase(Phase::extracting);
            send(Kind::preparing);
        } else {
            model->setPhase(Phase::downloading);
            onActivity(SettingsUpdateActivity::downloading(std::nullopt));
        }
        // Answered last: the updater may call back at once, and a phase set after that would
        // overwrite the newer one.
        if (auto answer = take(updateReply)) answer(upd::UpdateChoice::install);
        break;
    }
}

void UpdateUserDriver::showUpdateReleaseNotes(const ns::Data&) {}

void UpdateUserDriver::showUpdateReleaseNotesFailedToDownload(const ns::Error&) {}

void UpdateUserDriver::showUpdateNotFound(const ns::Error&, upd::Acknowledgement ack) {
    reset();
    inAbout = InAbout::nothing;
    send(Kind::upToDate);
    if (ack) ack();
}

void UpdateUserDriver::showUpdaterError(const ns::Error& error, upd::Acknowledgement ack) {
    failed(error, std::move(ack));
}

void UpdateUserDriver::showDownloadInitiated(upd::Cancellation cancel) {
    reset();
    cancellation = std::move(cancel);
    expectedLength = 0;
    receivedLength = 0;
    model->setProgress(0.0);
    model->setPhase(Phase::downloading);
    if (inAbout == InAbout::update) onActivity(SettingsUpdateActivity::downloading(std::nullopt));
}

void UpdateUserDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t length) {
    expectedLength = length;
    receivedLength = 0;
    // A length of 0 means the size is unknown, so the progress has no value.
    model->setProgress(length == 0 ? std::nullopt : std::optional<double>(0.0));
    if (inAbout == InAbout::update) onActivity(SettingsUpdateActivity::downloading(model->progress()));
}

void UpdateUserDriver::showDownloadDidReceiveData(std::uint64_t length) {
    receivedLength += length;
    if (expectedLength == 0) return;
    // With 4000 bytes expected, 3000 received give 0.75; more than expected stays at 1.
    double fraction = std::min(1.0, static_cast<double>(receivedLength) / static_cast<double>(expectedLength));
    model->setProgress(fraction);
    if (inAbout == InAbout::update) onActivity(SettingsUpdateActivity::downloading(fraction));
}

void UpdateUserDriver::showDownloadDidStartExtractingUpdate() {
    // From here on neither the window nor About can cancel.
    cancellation = nullptr;
    model->setProgress(std::nullopt);
    model->setPhase(Phase::extracting);
    if (inAbout == InAbout::update) send(Kind::preparing);
}

void UpdateUserDriver::showExtractionReceivedProgress(double progress) {
    // Goes to the model only; About keeps showing preparing.
    model->setProgress(progress);
}

void UpdateUserDriver::showReadyToInstallAndRelaunch(upd::ChoiceReply reply) {
    reset();
    installReply = std::move(reply);
    // Makes Install run installNow; Remind Later still answers installReply with dismiss.
    readyToInstall = true;
    model->setProgress(std::nullopt);
    model->setPhase(Phase::readyToInstall);
    if (inAbout == InAbout::update) {
        send(Kind::ready);
    } else {
        present(false, false);
    }
}

void UpdateUserDriver::showInstallingUpdate(bool, std::function<void()>) {
    reset();
    model->setProgress(std::nullopt);
    model->setPhase(Phase::installing);
    if (inAbout == InAbout::update) send(Kind::installing);
}

void UpdateUserDriver::showUpdateInstalledAndRelaunched(bool, upd::Acknowledgement ack) {
    inAbout = InAbout::nothing;
    if (ack) ack();
    onInstalled();
}

void UpdateUserDriver::showUpdateInFocus() {
    present(true, true);
}

void UpdateUserDriver::dismissUpdateInstallation() {
    // The replies are cleared before closing, so if the close reaches windowClosed, it finds
    // nothing to answer.
    reset();
    windowController->close();
    if (inAbout != InAbout::nothing) {
        inAbout = InAbout::nothing;
        send(Kind::idle);
    }
}

} // namespace corvane
