// The update controller on the test clock over a scripted updater: building the updater only
// inside a product bundle, starting once, the checks the About header asks for, the activity's
// return to idle, the installation's wait for the product's new build and its one ending, and
// the end of an update cycle.

#include "UpdateViewFixture.h"

#include "Foundation/Log.h"
#include "Foundation/Value.h"
#include "Updates/AppUpdaterController.h"
#include "Updates/UpdateFailure.h"
#include "Updater/UpdaterError.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace corvane;
namespace fs = std::filesystem;
using Activity = SettingsUpdateActivity;
using Kind = SettingsUpdateActivity::Kind;
using State = AppUpdaterController::UpdateState;
using InAbout = UpdateUserDriver::InAbout;

// The updater as the controller sees it, played by the test.
class ScriptedUpdater final : public AppUpdater {
public:
    // What start() hands back: empty counts as a successful start. The value stays until the test
    // clears it, so repeated starts would meet the same answer.
    std::optional<ns::Error> startResult;
    int starts = 0;
    int checks = 0;
    int backgroundChecks = 0;
    // To be set before makeController(), because the controller learns it through the observer,
    // which is called back once, at registration.
    bool canCheck = true;
    bool automatic = true;

    std::optional<ns::Error> start() override
    {
        ++starts;
        return startResult;
    }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
    // Reports the current value at once, inside the call, and doesn't keep the observer, so a
    // later change of the flag isn't passed on. The returned token stands for no real
    // registration; it is just a non-null Observation for the caller to hold.
    Observation observeCanCheckForUpdates(std::function<void(bool)> observer) override
    {
        observer(canCheck);
        return std::make_shared<int>(0);
    }
    Observation observeAutomaticallyChecksForUpdates(std::function<void(bool)> observer) override
    {
        observer(automatic);
        return std::make_shared<int>(0);
    }
    void checkForUpdates() override { ++checks; }
    void checkForUpdatesInBackground() override { ++backgroundChecks; }
};

void writePlist(const std::string& path, ns::Value::Dictionary info)
{
    // The parent directories are made here, so a test can lay out a nested bundle from an empty
    // temporary directory. A failed write ends this helper and marks the test as failed, but the
    // calling test runs on, since ASSERT_TRUE returns from the enclosing function alone.
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(ns::plist::writeFile(ns::Value(std::move(info)), path, ns::plist::Format::xml));
}

ns::Value::Dictionary bundleInfo(const std::string& id, const std::string& build)
{
    return ns::Value::Dictionary{{"CFBundleIdentifier", ns::Value(id)}, {"CFBundleVersion", ns::Value(build)}};
}

// Lays out bundles in a temporary directory and builds the controller over them. A test first
// writes the bundle, then sets the scripted updater's fields, then calls makeController(); from
// there it moves time with the fixture's clock and changes the product on disk with
// setProductBuild().
class AppUpdaterControllerTest : public updatetest::UpdateViewTest {
protected:
    void SetUp() override
    {
        UpdateViewTest::SetUp();
        // The workspace and the application are shared objects, so their settings are made anew
        // for every test. Quitting becomes a count in quits, which tells a successful installation
        // from a timed-out one.
        ns::Workspace::shared()->setScansProcesses(false);
        ns::Application::shared()->setTerminationHandler([this] { ++quits; });
        sink.setEchoesToStandardError(false);
    }
    void TearDown() override
    {
        // The controller is let go before the base class takes down the surroundings it was
        // working in.
        controller.reset();
        UpdateViewTest::TearDown();
    }

    // A product bundle holding the settings application (build `settingsBuild`) and a
    // launcher without a program, so a relaunch is tried and fails without starting anything.
    void makeProduct(const std::string& productBuild = "212", const std::string& settingsBuild = "212")
    {
        // The product and its launcher carry the same build while the settings application has its
        // own, so a test can make the two differ. This first file is the one setProductBuild()
        // rewrites later.
        writePlist(productInfo, bundleInfo("gg.velk.corvane.product", productBuild));
        writePlist(product + "/Contents/Library/LoginItems/Corvane.app/Contents/Info.plist",
                   bundleInfo("gg.velk.corvane", productBuild));
        writePlist(settingsPath + "/Contents/Info.plist", bundleInfo("gg.velk.corvane.settings", settingsBuild));
    }

    void makeController(std::string settings = {})
    {
        // An empty path means the settings application inside the product. Its bundle has to be on
        // disk by now, as it is opened here.
        AppUpdaterController::Environment environment;
        environment.settingsBundle = ns::Bundle::make(ns::URL::fileURL(settings.empty() ? settingsPath : settings, true));
        ASSERT_TRUE(environment.settingsBundle);
        environment.appInfo = [] { return UpdateApp{"Corvane", "2.1", "212", nullptr, {}}; };
        // Reads the updater member when called, not when the lambda is made, so a test may put in
        // a fresh ScriptedUpdater before makeController(). The count shows whether the controller
        // asked for an updater at all.
        environment.makeUpdater = [this](auto, auto, auto, auto) {
            ++updatersMade;
            return updater;
        };
        controller = AppUpdaterController::make(std::move(environment));
        // Subscribed after the controller is made, so announcements during its construction aren't
        // counted. A second makeController() replaces both the controller and this subscription.
        willChange = controller->observeWillChange([this] { ++willChanges; });
    }

    // Plays the installer's part: the product's build changes on disk, while the launcher and the
    // settings application keep theirs.
    void setProductBuild(const std::string& build) { writePlist(productInfo, bundleInfo("gg.velk.corvane.product", build)); }

    bool relaunchTried() const
    {
        // Judges the latest open request alone: a relaunch must neither come to the front nor
        // enter the recent items. With no request at all the answer is false.
        const auto configs = ns::Workspace::shared()->openConfigurations();
        return !configs.empty() && !configs.back().activates && !configs.back().addsToRecentItems;
    }
    // The relaunch's answer comes from the workspace's own queue.
    void settleRelaunch()
    {
        // The log line shows that the failed relaunch has been answered; the 10 bounds the wait.
        // Running the loop until idle afterwards lets the work queued behind that answer finish
        // before a test looks at quits.
        dispatch::mainLoop().runUntil([&] { return sink.contains("the view not started again"); }, 10);
        dispatch::mainLoop().runUntilIdle();
    }

    // Members are initialized in the order of declaration, and each path below is built from the
    // ones above it, so this order has to stay.
    corvane::test::TempDir dir;
    const std::string product = dir.path() + "/Corvane.app";
    const std::string productInfo = product + "/Contents/Info.plist";
    const std::string settingsPath = product + "/Contents/Helpers/Corvane Settings.app";
    ns::LogSink sink;
    std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
    std::shared_ptr<AppUpdaterController> controller;
    Subscription willChange;
    int updatersMade = 0;
    int willChanges = 0;
    int quits = 0;
};

TEST_F(AppUpdaterControllerTest, OutsideAProductBundleThereIsNoUpdaterAndChecksDoNothing)
{
    // The same kind of bundle, but with no product around it: its place on disk is what decides
    // here, not its identifier.
    writePlist(dir.path() + "/Loose/Corvane Settings.app/Contents/Info.plist", bundleInfo("gg.velk.corvane.settings", "212"));
    makeController(dir.path() + "/Loose/Corvane Settings.app");
    EXPECT_EQ(sink.count("[corvane-settings] not inside a Corvane: no updater"), 1u);
    EXPECT_EQ(updatersMade, 0);
    EXPECT_FALSE(controller->updater());

    controller->start();
    controller->checkForUpdates();
    EXPECT_FALSE(controller->didStartUpdater());
    EXPECT_EQ(controller->activity(), Activity::idle());
    EXPECT_FALSE(controller->canCheckForUpdates());
    EXPECT_TRUE(controller->checksAutomatically());
    // Still one line: neither start() nor the check logs the reason again.
    EXPECT_EQ(sink.count("not inside a Corvane"), 1u);
}

TEST_F(AppUpdaterControllerTest, AFailedStartIsLoggedAndNeverRetried)
{
    makeProduct();
    updater->startResult = ns::Error(upd::ErrorDomain, 1, std::string("No feed address."));
    makeController();
    EXPECT_EQ(updatersMade, 1);
    // True before any start(), because the flag is taken over while the controller is being built.
    EXPECT_TRUE(controller->canCheckForUpdates()) << "the updater's flag is mirrored";

    controller->start();
    controller->start();
    EXPECT_EQ(updater->starts, 1);
    // The two flags differ on purpose here: didStartUpdater() tells that a start was attempted,
    // updaterStarted() that it succeeded.
    EXPECT_TRUE(controller->didStartUpdater());
    EXPECT_FALSE(controller->updaterStarted());
    EXPECT_EQ(sink.count("[corvane-settings] the updater didn't start: No feed address."), 1u);

    // From here a start would succeed, so an unchanged count proves that the controller doesn't
    // ask again, rather than that it asks and fails.
    updater->startResult.reset();
    controller->start();
    EXPECT_EQ(updater->starts, 1);
}

TEST_F(AppUpdaterControllerTest, AUserCheckSetsTheActivityByWhatIsKnownAndAlwaysAsksTheUpdater)
{
    makeProduct();
    struct Case {
        const char* name;
        bool canCheck;
        bool available;
        Activity activity;
        InAbout inAbout;
    };
    // Whether a check can start is decided first, and a known update matters only after that: the
    // third row has one, yet stays idle with nothing in About.
    const std::vector<Case> cases = {
        {"an update known: Update Now", true, true, Activity::downloading(std::nullopt), InAbout::updateNow},
        {"nothing known: a check", true, false, Activity::checking(), InAbout::nothing},
        {"no check can start", false, true, Activity::idle(), InAbout::nothing},
        {"no check can start, nothing known", false, false, Activity::idle(), InAbout::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new updater for each case starts the count of checks at zero. It has to be in place,
        // with its flag set, before makeController() picks it up.
        updater = std::make_shared<ScriptedUpdater>();
        updater->canCheck = c.canCheck;
        makeController();
        if (c.available)
            controller->markUpdateAvailable("2.2", "220");
        controller->checkForUpdates();
        EXPECT_EQ(controller->activity(), c.activity);
        EXPECT_EQ(controller->userDriver()->inAbout, c.inAbout);
        // Holds for the rows where no check can start too: the request is passed on although the
        // activity stays idle.
        EXPECT_EQ(updater->checks, 1);
    }
}

TEST_F(AppUpdaterControllerTest, AFoundUpdateIsPublishedWithItsLabelAndNotFindingOneClearsIt)
{
    makeProduct();
    makeController();
    std::vector<State> states;
    auto watch = controller->observeUpdateState([&](const State& s) { states.push_back(s); });
    // Taken after the observation begins, so the difference below covers just the three delegate
    // calls.
    const int before = willChanges;

    upd::FeedItem item;
    // The installed application is 2.1 with build 212. With an equal display version, the label
    // needs the build to be of use, hence "2.1 (214)".
    item.displayVersionString = "2.1";  // the installed version: the build tells them apart
    item.versionString = "214";
    controller->didFindValidUpdate(item);
    EXPECT_EQ(controller->availableVersion(), "2.1 (214)");
    controller->updaterDidNotFindUpdate(ns::Error(upd::ErrorDomain, 8, std::string("None.")));
    controller->updaterDidNotFindUpdate(ns::Error(upd::ErrorDomain, 8, std::string("None.")));
    EXPECT_EQ(controller->availableVersion(), std::nullopt);
    // The current state at once, then every assignment, also of an equal value.
    EXPECT_EQ(states, (std::vector<State>{State::upToDate, State::updateAvailable, State::upToDate, State::upToDate}));
    // Three calls give three states after the initial one but six announcements, so willChange
    // covers more than the update state.
    EXPECT_EQ(willChanges - before, 6) << "every assignment is announced";
    EXPECT_FALSE(controller->updaterShouldRelaunchApplication());
}

TEST_F(AppUpdaterControllerTest, FinishedActivitiesReturnToIdleUnlessAnotherComesFirst)
{
    makeProduct();
    makeController();
    struct Case {
        const char* name;
        Activity activity;
        // Seconds from setting the activity to its return to idle.
        double after;
    };
    const std::vector<Case> cases = {
        {"up to date", Activity::upToDate(), 2},
        {"a failed check", Activity::failed("No network."), 4},
        {"a failed update", Activity::updateFailed("No room."), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->setActivity(c.activity);
        // Brackets the moment of return: for "up to date" the activity still stands at 1.99 s and
        // is idle at 2 s.
        clock.advance(c.after - 0.01);
        EXPECT_EQ(controller->activity(), c.activity);
        clock.advance(0.01);
        EXPECT_EQ(controller->activity(), Activity::idle());

        controller->setActivity(c.activity);
        // For "up to date", checking begins at 1 s and the clock then runs to 3 s, past the old
        // return at 2 s. A timer left running would have turned checking into idle.
        clock.advance(c.after / 2);
        controller->setActivity(Activity::checking());
        clock.advance(c.after);
        EXPECT_EQ(controller->activity(), Activity::checking()) << "checking cancels the return";
    }
    controller->setActivity(Activity::ready());
    // Longer than either delay in the table, so ready has no return of its own.
    clock.advance(10);
    EXPECT_EQ(controller->activity(), Activity::ready());
}

TEST_F(AppUpdaterControllerTest, AnInstallationSucceedsOnceTheNewBuildHasReadStableForASecond)
{
    makeProduct();
    makeController();
    // With a look at the product every quarter second, 214 is first seen at 0.5 s and would
    // succeed at 1.5 s. The old build, seen at 1.25 s, breaks that off. 214 is seen again at 1.5
    // s, so at 2.25 s the wait is still on, and at 2.5 s the full second is reached.
    controller->installAndRelaunch();
    clock.advance(0.25);
    setProductBuild("214");
    clock.advance(0.75);
    setProductBuild("212");  // flips back: the wait starts over
    clock.advance(0.25);
    setProductBuild("214");
    clock.advance(1.0);
    EXPECT_FALSE(controller->installEnded()) << "first seen again 0.75 s ago";
    clock.advance(0.25);
    EXPECT_TRUE(controller->installEnded());
    settleRelaunch();
    EXPECT_TRUE(relaunchTried());
    // The settings application quits after a successful installation even though the relaunch
    // failed.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(sink.count("[corvane-settings] the view not started again: "), 1u);
}

TEST_F(AppUpdaterControllerTest, AProductThatNeverChangesTimesOutWithTheFailureAndARelaunch)
{
    // The settings application's own build differs from the product's: the unchanged product
    // must still read as unchanged.
    makeProduct("212", "209");
    makeController();
    controller->userDriver()->inAbout = InAbout::update;
    controller->installAndRelaunch();
    // Together the two steps place the time limit after 59.9 s and no later than 60.4 s.
    clock.advance(59.9);
    EXPECT_FALSE(controller->installEnded());
    clock.advance(0.5);
    EXPECT_TRUE(controller->installEnded());
    EXPECT_EQ(controller->activity(), Activity::updateFailed(std::string(UpdateFailure::message(
                                          ns::Error("gg.velk.corvane.updates", 1, std::string(UpdateFailure::installFailed)), true))));
    // The expectation above is built from this same constant and would pass with any wording, so
    // the text itself is pinned here.
    EXPECT_EQ(std::string(UpdateFailure::installFailed), "Couldn\u2019t install the update. Try again later.");
    settleRelaunch();
    EXPECT_TRUE(relaunchTried());
    EXPECT_EQ(quits, 0) << "the settings application stays";
}

TEST_F(AppUpdaterControllerTest, TheFrameworkReportingDoneFirstEndsTheInstallationOnce)
{
    makeProduct();
    makeController();
    int endings = 0;
    controller->onInstalled = [&] { ++endings; };
    controller->installAndRelaunch();
    clock.advance(0.5);
    // The report comes while the product still reads 212, so it ends the installation without the
    // build having changed.
    controller->userDriver()->showUpdateInstalledAndRelaunched(false, [] {});
    EXPECT_TRUE(controller->installEnded());
    // Now the other ways to an ending follow: a new build that stays for 3 s, and a second report.
    // Neither may run onInstalled again.
    setProductBuild("214");
    clock.advance(3);
    controller->userDriver()->showUpdateInstalledAndRelaunched(false, [] {});
    EXPECT_EQ(endings, 1);

    // A new installation starts a new wait, which ends the same way.
    controller->installAndRelaunch();
    // The product stands at 214 by now, so the new wait needs a build other than that. The 1.5 s
    // leave room for the first look as well as the stable second.
    setProductBuild("216");
    clock.advance(1.5);
    EXPECT_EQ(endings, 2);
}

TEST_F(AppUpdaterControllerTest, ACycleEndRunsCycleFinishedOnlyWithoutAnUpdateWindow)
{
    makeProduct();
    makeController();
    int finished = 0;
    controller->cycleFinished = [&] { ++finished; };
    controller->setActivity(Activity::checking());

    // A background check that finds an update opens the window.
    upd::FeedItem item;
    item.displayVersionString = "2.2";
    item.versionString = "220";
    // The choice handler ignores its answer, as this test needs the window and not a decision.
    controller->userDriver()->showUpdateFound(item, {0, false}, [](upd::UpdateChoice) {});
    controller->didFinishUpdateCycle(upd::UpdaterDelegate::CheckKind::updatesInBackground, std::nullopt);
    EXPECT_EQ(finished, 0);
    // The callback is kept, not dropped, when a window holds it back, so a later cycle end can
    // still run it.
    EXPECT_TRUE(controller->cycleFinished);
    EXPECT_EQ(controller->activity(), Activity::idle()) << "a check's activity ends with the cycle";

    controller->userDriver()->windowController->close();
    // With the window closed, the first of these two ends runs the callback and the second finds
    // nothing more to run.
    controller->didFinishUpdateCycle(upd::UpdaterDelegate::CheckKind::updatesInBackground, std::nullopt);
    controller->didFinishUpdateCycle(upd::UpdaterDelegate::CheckKind::updatesInBackground, std::nullopt);
    EXPECT_EQ(finished, 1);

    // Ready isn't the activity of a check, so the end of a cycle leaves it standing, unlike
    // checking above.
    controller->setActivity(Activity::ready());
    controller->finishCycle();
    EXPECT_EQ(controller->activity(), Activity::ready());
}

} // namespace
