// The update driver's routing: found updates by where the About pane stands and by stage,
// download progress, the window's actions and closing, the settings window closing, and the
// error path, driven by calling the protocol methods as the updater does.

#include "UpdateViewFixture.h"

#include "Updates/UpdateFailure.h"
#include "Updates/UpdateUserDriver.h"

#include <vector>

namespace {

using namespace corvane;
using Phase = UpdatePromptModel::Phase;
using Action = UpdatePromptModel::Action;
using InAbout = UpdateUserDriver::InAbout;
using Kind = SettingsUpdateActivity::Kind;

// The two version strings differ on purpose: the display one becomes the release's version and the
// other its build, so a swap of the two would show up.
upd::FeedItem item(bool informationOnly = false) {
    upd::FeedItem i;
    i.displayVersionString = "2.2";
    i.versionString = "2201";
    i.itemDescription = "<h2>Fixes</h2><ul><li>Badges stay current</li></ul>";
    i.itemDescriptionFormat = "html";
    i.informationOnly = informationOnly;
    return i;
}

// Records what the driver reports through its callbacks, so that a test can check both what was
// sent and what was held back.
class UpdateUserDriverTest : public updatetest::UpdateViewTest {
public:
    void SetUp() override {
        // The base goes first, so the driver is made against a freshly reset application and
        // screen set.
        UpdateViewTest::SetUp();
        driver = UpdateUserDriver::make(UpdateApp{"Corvane", "2.1", "2101", nullptr, {}});
        driver->onActivity = [this](const SettingsUpdateActivity& a) { activities.push_back(a); };
        driver->onPresent = [this](bool user) { presents.push_back(user); };
        driver->onInstall = [this] { ++installs; };
        driver->onUpdateFound = [this](const std::string& d, const std::string& v) { found.push_back(d + "/" + v); };
    }
    void TearDown() override {
        // The test's hold on the driver ends before the base resets the application and runs the
        // main loop until idle.
        driver.reset();
        UpdateViewTest::TearDown();
    }
    // Appends each answer instead of keeping the last one, so a reply called twice leaves two
    // entries.
    upd::ChoiceReply recordChoice() {
        return [this](upd::UpdateChoice c) { choices.push_back(c); };
    }
    bool windowShown() const {
        // The controller has no window before the first showing or after a close, so hasWindow()
        // must be asked before the window is used.
        auto& wc = driver->windowController;
        return wc->hasWindow() && wc->window->isVisible();
    }
    bool windowKey() const { return windowShown() && driver->windowController->window->isKeyWindow(); }

    std::shared_ptr<UpdateUserDriver> driver;
    std::vector<SettingsUpdateActivity> activities;
    std::vector<bool> presents;
    std::vector<upd::UpdateChoice> choices;
    std::vector<std::string> found;
    int installs = 0;
};

TEST_F(UpdateUserDriverTest, AFoundUpdateDuringAnAboutCheckSendsIdleAndOpensTheWindowActivatingOnlyForAUserCheck) {
    for (bool user : {true, false}) {
        SCOPED_TRACE(user);
        // Without this close the key window of the first pass would still be up in the second,
        // where the window must be shown but not key.
        driver->windowController->close();
        activities.clear();
        presents.clear();
        // Starting the check moves the pane from nothing to check and reports the first of the two
        // activities expected below.
        driver->showUserInitiatedUpdateCheck([] {});
        EXPECT_EQ(driver->inAbout, InAbout::check);
        driver->showUpdateFound(item(), {0, user}, recordChoice());
        ASSERT_EQ(activities.size(), 2u);
        EXPECT_EQ(activities[0].kind, Kind::checking);
        // The header is put back to idle because the window takes over from here; otherwise it
        // would go on showing a check that has ended.
        EXPECT_EQ(activities[1].kind, Kind::idle);
        EXPECT_EQ(driver->inAbout, InAbout::nothing);
        EXPECT_EQ(presents, std::vector<bool>{user});
        EXPECT_TRUE(windowShown());
        EXPECT_EQ(windowKey(), user);
        EXPECT_EQ(driver->model->phase(), Phase::available);
        ASSERT_TRUE(driver->model->release());
        EXPECT_EQ(driver->model->release()->version, "2.2");
        EXPECT_EQ(driver->model->release()->build, "2201");
        EXPECT_TRUE(choices.empty());  // kept for the window's buttons
    }
    // This list is not cleared between the passes, so two entries mean one report for each found
    // update, whoever started the check.
    EXPECT_EQ(found, (std::vector<std::string>{"2.2/2201", "2.2/2201"}));
}

TEST_F(UpdateUserDriverTest, WithTheAboutPaneAsideAFoundUpdateOpensTheWindowAtItsStage) {
    // Stage 1 has been downloaded already: the window offers the installation, and only
    // stage 2 is ready for the next install choice to start it.
    struct Case {
        int stage;
        Phase phase;
        bool ready;
    };
    const std::vector<Case> cases = {
        {0, Phase::available, false},
        {1, Phase::readyToInstall, false},
        {2, Phase::readyToInstall, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        driver->windowController->close();
        activities.clear();
        presents.clear();
        choices.clear();
        // Set by hand so each case starts from the same place, with no part of the update owned by
        // the About pane.
        driver->inAbout = InAbout::nothing;
        driver->showUpdateFound(item(), {c.stage, false}, recordChoice());
        EXPECT_EQ(driver->model->phase(), c.phase);
        EXPECT_EQ(driver->readyToInstall, c.ready);
        EXPECT_TRUE(activities.empty());
        EXPECT_EQ(presents, std::vector<bool>{false});
        EXPECT_TRUE(windowShown());
        EXPECT_TRUE(choices.empty());
        // The choice is held, not answered, at all three stages: the updater waits until a button
        // is pressed or the window is closed.
        EXPECT_TRUE(driver->updateReply);
        EXPECT_EQ(driver->inAbout, InAbout::nothing);
    }
}

TEST_F(UpdateUserDriverTest, AfterUpdateNowEachStageGoesToTheAboutHeaderWithoutTheWindow) {
    struct Case {
        int stage;
        Phase phase;
        SettingsUpdateActivity activity;
        bool answered;
        bool ready;
    };
    // Stages 0 and 1 are answered with install at once, because the user has already asked for the
    // update. Stage 2 keeps its reply and waits for one more install choice. The download starts
    // as std::nullopt since no length has been announced yet.
    const std::vector<Case> cases = {
        {0, Phase::downloading, SettingsUpdateActivity::downloading(std::nullopt), true, false},
        {1, Phase::extracting, SettingsUpdateActivity::preparing(), true, false},
        {2, Phase::readyToInstall, SettingsUpdateActivity::ready(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        activities.clear();
        choices.clear();
        driver->inAbout = InAbout::updateNow;
        driver->showUpdateFound(item(), {c.stage, true}, recordChoice());
        EXPECT_EQ(driver->model->phase(), c.phase);
        EXPECT_EQ(activities, std::vector<SettingsUpdateActivity>{c.activity});
        EXPECT_EQ(choices.size(), c.answered ? 1u : 0u);
        if (c.answered) {
            EXPECT_EQ(choices[0], upd::UpdateChoice::install);
        }
        // A reply is either used or kept, never both: an answered one left in place could be
        // called a second time.
        EXPECT_EQ(bool(driver->updateReply), !c.answered);
        EXPECT_EQ(driver->readyToInstall, c.ready);
        // Once the update is found, the request (updateNow) becomes a running update, and later
        // progress and errors are routed by that value.
        EXPECT_EQ(driver->inAbout, InAbout::update);
        EXPECT_TRUE(presents.empty());
        EXPECT_FALSE(windowShown());
    }
}

TEST_F(UpdateUserDriverTest, AnInformationOnlyItemIsDismissedAndLeavesTheModelAlone) {
    driver->inAbout = InAbout::check;
    // Such an item offers nothing to install, so it is dismissed on the spot, ends the check with
    // idle, and is not announced through onUpdateFound.
    driver->showUpdateFound(item(true), {0, true}, recordChoice());
    EXPECT_EQ(choices, std::vector<upd::UpdateChoice>{upd::UpdateChoice::dismiss});
    EXPECT_EQ(activities, std::vector<SettingsUpdateActivity>{SettingsUpdateActivity::idle()});
    EXPECT_EQ(driver->inAbout, InAbout::nothing);
    EXPECT_FALSE(driver->model->release());
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(windowShown());
}

TEST_F(UpdateUserDriverTest, DownloadProgressIsNilWithoutALengthAndClampedToOne) {
    driver->inAbout = InAbout::update;
    driver->showDownloadInitiated([] {});
    EXPECT_EQ(driver->model->progress(), 0.0);
    // A length of 0 would make the fraction a division by zero, so it counts as unknown and the
    // 400 bytes that follow give no progress value.
    driver->showDownloadDidReceiveExpectedContentLength(0);
    driver->showDownloadDidReceiveData(400);
    EXPECT_EQ(driver->model->progress(), std::nullopt);

    activities.clear();
    // A new length starts the count again: 500 of 1000 gives 0.5, where keeping the earlier 400
    // bytes would give 0.9. The next 800 make 1300 of 1000, which is 1.3 and is held at 1.0.
    driver->showDownloadDidReceiveExpectedContentLength(1000);
    driver->showDownloadDidReceiveData(500);
    EXPECT_EQ(driver->model->progress(), 0.5);
    driver->showDownloadDidReceiveData(800);
    EXPECT_EQ(driver->model->progress(), 1.0);
    // The leading 0.0 comes from the length itself, before any data of this count has arrived.
    EXPECT_EQ(activities, (std::vector<SettingsUpdateActivity>{SettingsUpdateActivity::downloading(0.0), SettingsUpdateActivity::downloading(0.5),
                                                       SettingsUpdateActivity::downloading(1.0)}));

    activities.clear();
    driver->showDownloadDidStartExtractingUpdate();
    driver->showExtractionReceivedProgress(1.25);
    EXPECT_EQ(driver->model->progress(), 1.25);  // unclamped, model only
    EXPECT_EQ(driver->model->phase(), Phase::extracting);
    // Extraction is reported to the header once, at its start; the progress call adds no second
    // activity.
    EXPECT_EQ(activities, std::vector<SettingsUpdateActivity>{SettingsUpdateActivity::preparing()});
}

TEST_F(UpdateUserDriverTest, InstallAfterReadyDropsTheRepliesAndStartsTheInstallation) {
    driver->showReadyToInstallAndRelaunch(recordChoice());
    EXPECT_EQ(presents, std::vector<bool>{false});
    EXPECT_TRUE(windowShown());
    EXPECT_FALSE(windowKey());
    // In the ready state an install choice goes to onInstall and the stored reply is let go
    // without being called, hence one installation and no recorded choice.
    driver->model->perform(Action::install);
    EXPECT_TRUE(choices.empty());
    EXPECT_FALSE(driver->installReply);
    EXPECT_FALSE(driver->readyToInstall);
    EXPECT_EQ(driver->model->phase(), Phase::installing);
    EXPECT_EQ(installs, 1);
}

TEST_F(UpdateUserDriverTest, TheWindowsButtonsAnswerTheFoundUpdateOnce) {
    driver->showUpdateFound(item(), {0, false}, recordChoice());
    // The first press uses up the reply, so the second install and the later reminder find nothing
    // to answer. The update is at stage 0 and not ready, so none of them reaches onInstall.
    driver->model->perform(Action::install);
    driver->model->perform(Action::install);
    driver->model->perform(Action::remindLater);
    EXPECT_EQ(choices, std::vector<upd::UpdateChoice>{upd::UpdateChoice::install});
    EXPECT_EQ(installs, 0);
}

TEST_F(UpdateUserDriverTest, ClosingTheWindowCancelsADownloadIgnoresAnInstallationAndAcknowledgesAnError) {
    int cancels = 0, acks = 0;
    driver->showDownloadInitiated([&] { ++cancels; });
    driver->windowClosed();
    // The cancellation is used up by the first close, so closing again must not call it twice.
    driver->windowClosed();
    EXPECT_EQ(cancels, 1);

    driver->showInstallingUpdate(false, [] {});
    // An installation cannot be called off, so closing leaves the phase as it is.
    driver->windowClosed();
    EXPECT_EQ(driver->model->phase(), Phase::installing);

    driver->showUpdaterError(ns::Error("test", 7, std::string("The feed is broken.")), [&] { ++acks; });
    EXPECT_EQ(driver->model->phase(), Phase::failed);
    EXPECT_EQ(driver->model->message(), "Couldn\u2019t update Corvane");
    EXPECT_EQ(driver->model->detail(), "The feed is broken.");
    // With no part of the update in the About pane the error goes to the window, which is brought
    // up as key. Its acknowledgement waits until the user closes it.
    EXPECT_TRUE(windowKey());
    EXPECT_EQ(acks, 0);
    driver->windowClosed();
    EXPECT_EQ(acks, 1);
    EXPECT_FALSE(windowShown());

    driver->showUpdateFound(item(), {0, false}, recordChoice());
    driver->windowClosed();
    // Closing on an unanswered update counts as a dismissal, so the updater is not left waiting
    // for a reply.
    EXPECT_EQ(choices, std::vector<upd::UpdateChoice>{upd::UpdateChoice::dismiss});
}

TEST_F(UpdateUserDriverTest, TheSettingsWindowClosingFollowsWhereTheAboutPaneStands) {
    driver->inAbout = InAbout::check;
    // A plain check goes on without the pane: the state stays at check and no activity is sent.
    driver->aboutClosed();
    EXPECT_EQ(driver->inAbout, InAbout::check);
    EXPECT_TRUE(activities.empty());

    int cancels = 0;
    driver->inAbout = InAbout::updateNow;
    driver->showUserInitiatedUpdateCheck([&] { ++cancels; });
    driver->aboutClosed();
    // A check made on the way to an update is cancelled instead, since the pane that asked for it
    // is gone.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(driver->inAbout, InAbout::nothing);
    EXPECT_EQ(activities.back(), SettingsUpdateActivity::idle());

    driver->inAbout = InAbout::update;
    driver->showDownloadInitiated([] {});
    driver->aboutClosed();
    EXPECT_EQ(driver->inAbout, InAbout::nothing);
    // The list has not been cleared in this test, so the single entry also shows that the two
    // earlier closings opened no window. Only a running download moves to the window, and it does
    // so without taking the focus.
    EXPECT_EQ(presents, std::vector<bool>{false});
    EXPECT_TRUE(windowShown());
    EXPECT_FALSE(windowKey());
    EXPECT_EQ(driver->model->phase(), Phase::downloading);
}

TEST_F(UpdateUserDriverTest, ErrorsReachTheAboutHeaderAsACheckOrAnUpdateFailure) {
    int acks = 0;
    const ns::Error error("test", 7, std::string("The feed is broken."));
    driver->inAbout = InAbout::check;
    driver->showUpdaterError(error, [&] { ++acks; });
    driver->inAbout = InAbout::update;
    driver->showUpdaterError(error, [&] { ++acks; });
    // The same error gives two activities: the flag passed to UpdateFailure::message is false for
    // a failed check and true for a failed update.
    EXPECT_EQ(activities, (std::vector<SettingsUpdateActivity>{SettingsUpdateActivity::failed(UpdateFailure::message(error, false)),
                                                       SettingsUpdateActivity::updateFailed(UpdateFailure::message(error, true))}));
    // Errors shown in the header are acknowledged straight away, as there is no window whose
    // closing could do it later.
    EXPECT_EQ(acks, 2);
    EXPECT_EQ(driver->inAbout, InAbout::nothing);
    EXPECT_FALSE(windowShown());

    // The pane stands at nothing by now, so this failure is shown in the window.
    driver->relaunchTimedOut();
    EXPECT_EQ(driver->model->detail(), "Couldn\u2019t install the update. Try again later.");
    EXPECT_TRUE(windowShown());
    driver->model->perform(Action::acknowledge);  // no acknowledgement given: only closes
    EXPECT_FALSE(windowShown());
}

TEST_F(UpdateUserDriverTest, NoUpdateFoundIsUpToDateAndAcknowledgedAtOnce) {
    int acks = 0;
    driver->showUserInitiatedUpdateCheck([] {});
    driver->showUpdateNotFound(ns::Error("test", 1), [&] { ++acks; });
    // The result needs no answer from the user, so the updater is released within the call itself.
    EXPECT_EQ(acks, 1);
    EXPECT_EQ(activities.back(), SettingsUpdateActivity::upToDate());
    EXPECT_EQ(driver->inAbout, InAbout::nothing);
}

} // namespace
