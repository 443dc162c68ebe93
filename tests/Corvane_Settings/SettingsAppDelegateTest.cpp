// The settings application's delegate in this process on the test clock: what the command line
// asks for, the wait for the launcher's values and its one presentation, becoming a regular
// application, the checks-only run, the menus, and the quit rules that need no other process.

#include "Corvane_Settings/SettingsAppDelegate.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/DockTile.h"
#include "AppKit/Menu.h"
#include "AppKit/MenuItem.h"
#include "AppKit/Screen.h"
#include "AppKit/Window.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Log.h"
#include "Foundation/Value.h"
#include "Settings/SettingsWindow.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// An updater that checks nothing: tests set automatic to script it and read backgroundChecks to
// see what was asked of it.
class ScriptedUpdater final : public AppUpdater {
public:
    bool automatic = true;
    int backgroundChecks = 0;
    std::optional<ns::Error> start() override { return std::nullopt; }
    bool canCheckForUpdates() const override { return true; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
    Observation observeCanCheckForUpdates(std::function<void(bool)> observer) override
    {
        // The observer hears the current value once, during registration. The returned integer is
        // just something to hold, as no later change is reported.
        observer(true);
        return std::make_shared<int>(0);
    }
    Observation observeAutomaticallyChecksForUpdates(std::function<void(bool)> observer) override
    {
        // A later setAutomaticallyChecksForUpdates() changes the flag but does not call this
        // observer again.
        observer(automatic);
        return std::make_shared<int>(0);
    }
    void checkForUpdates() override {}
    void checkForUpdatesInBackground() override { ++backgroundChecks; }
};

// Creates the bundle's folders when needed and replaces an earlier plist, which lets
// setIdentifier() rename the settings application within a test.
void writeInfo(const std::string& bundle, const std::string& id)
{
    fs::create_directories(bundle + "/Contents");
    ASSERT_TRUE(ns::plist::writeFile(ns::Value(ns::Value::Dictionary{{"CFBundleIdentifier", ns::Value(id)},
                                                                      {"CFBundleVersion", ns::Value("100")}}),
                                     bundle + "/Contents/Info.plist", ns::plist::Format::xml));
}

class SettingsAppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetApp();
        ns::Screen::resetToDefault();
        ns::Workspace::shared()->setScansProcesses(false);
        ns::Alert::clearForTesting();
        sink.setEchoesToStandardError(false);
        // The nested layout matters: the settings application lies inside the product, next to a
        // launcher whose identifier is viewID. Its own identifier is viewID with .settings added,
        // and the delegate finds its launcher through that ending.
        writeInfo(product, "gg.velk.corvane.product");
        writeInfo(product + "/Contents/Library/LoginItems/Corvane.app", viewID);
        setIdentifier(viewID + ".settings");
    }
    void TearDown() override
    {
        // The delegate goes first, then the loop is drained, so that work it left queued still
        // runs with the main bundle and the application in place.
        delegate.reset();
        dispatch::mainLoop().runUntilIdle();
        ns::Bundle::setMain(nullptr);
        ns::Alert::clearForTesting();
        ns::Application::shared()->resetForTesting();
    }

    // A terminated application stays terminating: each run starts afresh.
    void resetApp()
    {
        auto app = ns::Application::shared();
        app->resetForTesting();
        // Counts the request instead of ending the test process.
        app->setTerminationHandler([this] { ++terminations; });
        terminations = 0;
    }

    // A new Bundle is made after the plist is written, so that the main bundle has the new
    // identifier. Call it before launch(), which takes the main bundle into the environment.
    void setIdentifier(const std::string& id)
    {
        writeInfo(settings, id);
        ns::Bundle::setMain(ns::Bundle::make(ns::URL::fileURL(settings, true)));
    }

    void launch(std::vector<std::string> arguments = {})
    {
        // The first argument is the program's own path, as on a real command line, so callers pass
        // only the flags.
        arguments.insert(arguments.begin(), settings + "/Contents/MacOS/Corvane Settings");
        AppUpdaterController::Environment environment;
        environment.settingsBundle = ns::Bundle::main();
        environment.appInfo = [] { return UpdateApp{"Corvane", "1.0", "100", nullptr, {}}; };
        // Hands out the fixture's updater whatever it is asked for, so each launch in a test
        // shares one script and one counter.
        environment.makeUpdater = [this](auto, auto, auto, auto) { return updater; };
        delegate = SettingsAppDelegate::launch(arguments, KitHost::make(std::move(environment)));
    }

    // Plays the launcher's answer. It needs a launched delegate, because the notification's name
    // comes from the delegate's link.
    void deliverValues(const SettingsValues& values = {})
    {
        ns::DistributedNotificationCenter::defaultCenter()->deliverAsFromAnotherProcess(
            {delegate->link()->names().values, std::nullopt, values.dictionary()});
        // Delivery goes through the main loop, so wait until the link has the values, then let the
        // work they set off finish.
        dispatch::mainLoop().runUntil([&] { return delegate->link()->values().has_value(); }, 10);
        dispatch::mainLoop().runUntilIdle();
    }

    // Null until a settings pane has been presented, so tests use it both to find the window and
    // to show that there is none.
    std::shared_ptr<SettingsWindow> window() const { return delegate->settings()->panes()->window(); }
    int presentations() const { return int(ns::Application::shared()->activationPolicy() == ns::ActivationPolicy::regular); }

    dispatch::TestClock clock;
    corvane::test::TempHome home;
    corvane::test::TempDir dir;
    ns::LogSink sink;
    // The process id keeps the identifiers of test runs going on at the same time apart.
    const std::string viewID = "gg.velk.corvane.delegate" + std::to_string(::getpid());
    // Needs dir above it, and settings below needs product, since members are constructed in the
    // order they are declared.
    const std::string product = dir.path() + "/Corvane.app";
    const std::string settings = product + "/Contents/Helpers/Corvane Settings.app";
    std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
    std::shared_ptr<SettingsAppDelegate> delegate;
    int terminations = 0;
};

} // namespace

TEST_F(SettingsAppDelegateTest, TheCommandLineNamesOnePaneInCaseOrder)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<SettingsPane> pane;
        bool checksOnly;
    };
    // When several panes are named, their order on the command line does not count: --about before
    // --settings still gives settings. A pane flag also turns off the checks-only run, and a flag
    // must match exactly, with its dashes and lower case.
    const std::vector<Case> cases = {
        {{}, std::nullopt, false},
        {{"--about", "--settings"}, SettingsPane::settings, false},
        {{"--welcome", "--launchpad"}, SettingsPane::launchpad, false},
        {{"--check-updates"}, std::nullopt, true},
        {{"--check-updates", "--welcome"}, SettingsPane::welcome, false},
        {{"--About", "about"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        launch(c.arguments);
        EXPECT_EQ(delegate->launchPane(), c.pane);
        EXPECT_EQ(delegate->checksUpdatesOnly(), c.checksOnly);
    }
    // The launches above did not go on to finishLaunching(), so this is the policy from launch
    // itself.
    EXPECT_EQ(ns::Application::shared()->activationPolicy(), ns::ActivationPolicy::accessory)
        << "the application starts in the background";
    EXPECT_EQ(ns::Application::shared()->delegate(), delegate);
}

TEST_F(SettingsAppDelegateTest, OutsideACorvaneItLogsAndEnds)
{
    // One identifier lacks the .settings ending, the other has nothing in front of it. Neither
    // gives a launcher to link to.
    for (const std::string& id : {viewID, std::string(".settings")}) {
        SCOPED_TRACE(id);
        resetApp();
        sink.clear();
        setIdentifier(id);
        launch({"--settings"});
        delegate->finishLaunching();
        EXPECT_EQ(sink.count("[corvane-settings] not inside a Corvane: no view to link to"), 1u);
        // Ending must come before the rest of the start: no settings object is made and no update
        // check is begun.
        EXPECT_EQ(terminations, 1);
        EXPECT_FALSE(delegate->settings());
        EXPECT_FALSE(updater->backgroundChecks);
    }
}

TEST_F(SettingsAppDelegateTest, TwoRequestsWithinTheWaitPresentTheSecondOnceAtTheFirstDeadline)
{
    launch({"--about"});
    delegate->finishLaunching();
    // The first request is at 0 and the second at 1.0. At 1.49 there is still no window, at 1.51
    // there is one, so the wait of 1.5 runs from the first request while the pane comes from the
    // second.
    clock.advance(1.0);
    delegate->show(SettingsPane::launchpad);
    clock.advance(0.49);
    EXPECT_FALSE(window()) << "the deadline is the first request's";
    EXPECT_EQ(ns::Application::shared()->activationPolicy(), ns::ActivationPolicy::accessory);
    clock.advance(0.02);
    ASSERT_TRUE(window());
    EXPECT_EQ(window()->selected(), "launchpad");
    EXPECT_FALSE(delegate->waiting());
    EXPECT_EQ(ns::Application::shared()->activationPolicy(), ns::ActivationPolicy::regular);

    // Values arriving after the wait refresh the panes and present nothing again.
    window()->select("general");
    SettingsValues dark;
    dark.darkDockIcon = true;
    deliverValues(dark);
    EXPECT_EQ(window()->selected(), "general");
    EXPECT_TRUE(delegate->settings()->panesModel().darkDockIcon);
}

TEST_F(SettingsAppDelegateTest, ValuesArrivingFirstPresentAtOnceAndTheTimerFindsNothing)
{
    launch({"--launchpad"});
    delegate->finishLaunching();
    EXPECT_EQ(delegate->waiting(), SettingsPane::launchpad);
    // Still within the wait of 1.5, so here the values and not the timer bring up the window.
    clock.advance(0.5);
    deliverValues();
    ASSERT_TRUE(window());
    EXPECT_EQ(window()->selected(), "launchpad");
    // Moves away from the requested pane before the clock passes the old deadline, so that a late
    // presentation would show.
    window()->select("about");
    clock.advance(2);
    EXPECT_EQ(window()->selected(), "about") << "the wait's end presents nothing more";

    window()->select("general");
    delegate->show(SettingsPane::launchpad);  // the values are known: at once
    EXPECT_EQ(window()->selected(), "launchpad");
}

TEST_F(SettingsAppDelegateTest, PresentingBecomesRegularWithTheMenusAndTheUpdateBadge)
{
    launch({"--settings"});
    delegate->finishLaunching();
    auto app = ns::Application::shared();
    EXPECT_FALSE(app->mainMenu());
    // Turning the flag on badges the Dock right away. The badge is then blanked, so that the 1
    // found below must come from presenting.
    delegate->kit()->setUpdateAvailable(true);
    app->dockTile()->setBadgeLabel("");
    deliverValues();
    EXPECT_EQ(app->activationPolicy(), ns::ActivationPolicy::regular);
    ASSERT_TRUE(app->mainMenu());
    EXPECT_EQ(app->dockTile()->badgeLabel(), "1");
    EXPECT_EQ(delegate->settings()->panes()->badges().at("about").count, 1);

    // The update controller's own presentation switches the same way without a window.
    app->setActivationPolicy(ns::ActivationPolicy::accessory);
    app->setMainMenu(nullptr);
    delegate->kit()->updater()->relayPresent(true);
    EXPECT_EQ(app->activationPolicy(), ns::ActivationPolicy::regular);
    EXPECT_TRUE(app->mainMenu());
}

TEST_F(SettingsAppDelegateTest, ACheckOnlyRunEndsAtOnceWithoutAutomaticChecks)
{
    // With automatic checks off there is nothing to wait for, so the run ends without a single
    // check.
    updater->automatic = false;
    launch({"--check-updates"});
    delegate->finishLaunching();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(updater->backgroundChecks, 0);

    // The first run ended in a termination, so the application is reset before a second delegate
    // is launched.
    resetApp();
    updater->automatic = true;
    launch({"--check-updates"});
    delegate->finishLaunching();
    EXPECT_EQ(updater->backgroundChecks, 1);
    EXPECT_EQ(terminations, 0) << "it stays for the update cycle";
    // Goes well past the wait of 1.5, after which a normal run would have presented a pane.
    clock.advance(3);
    EXPECT_FALSE(window()) << "no pane in a check-only run";
    // The end of the update cycle is what ends a checks-only run.
    delegate->kit()->updater()->cycleFinished();
    EXPECT_EQ(terminations, 1);

    resetApp();
    // Automatic checks are off as in the first run, which ended at once; only the added pane flag
    // makes the difference.
    updater->automatic = false;
    launch({"--check-updates", "--welcome"});
    delegate->finishLaunching();
    EXPECT_EQ(terminations, 0) << "a pane flag makes a normal run";
    EXPECT_EQ(delegate->waiting(), SettingsPane::welcome);
}

TEST_F(SettingsAppDelegateTest, TheLastWindowEndsTheAppUnlessTheWelcomeOrAnAboutUpdateHoldsIt)
{
    launch();
    delegate->finishLaunching();
    // The plain case, against which each hold below is compared.
    EXPECT_TRUE(delegate->applicationShouldTerminateAfterLastWindowClosed());
    const auto& driver = delegate->kit()->updater()->userDriver();
    // An update shown in the About pane holds the application in both of its states, or closing a
    // window would cut it off.
    driver->inAbout = UpdateUserDriver::InAbout::update;
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
    driver->inAbout = UpdateUserDriver::InAbout::updateNow;
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
    // Cleared before the welcome is shown, so that the welcome window alone accounts for the last
    // answer.
    driver->inAbout = UpdateUserDriver::InAbout::nothing;
    deliverValues();
    delegate->present(SettingsPane::welcome);
    ASSERT_TRUE(delegate->settings()->welcome()->window());
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(SettingsAppDelegateTest, ClosingTheLastWindowOfTheHostingEndsTheApp)
{
    launch();
    delegate->finishLaunching();
    // No pane was named on the command line, yet the arriving values bring up the settings window.
    deliverValues();
    ASSERT_TRUE(window());
    delegate->settings()->showAcknowledgements();
    delegate->settings()->panes()->close(true);
    // What follows a close runs on the main loop, so drain it before counting terminations.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(terminations, 0) << "the acknowledgements window is still up";
    ASSERT_TRUE(delegate->settings()->acknowledgements());
    // Now the last window goes, and the application lets go of the closed acknowledgements window
    // too.
    delegate->settings()->acknowledgements()->close();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(delegate->settings()->acknowledgements());
}

TEST_F(SettingsAppDelegateTest, OnlyAnotherVisibleWindowThatCanBeMainKeepsTheAppRunning)
{
    struct Case {
        const char* name;
        std::uint64_t style;
        bool visible;
        bool staysRunning;
    };
    // Each of the last two cases takes away one condition: borderless cannot become main, and the
    // other window is not on screen. Neither is enough to keep the application running.
    const std::vector<Case> cases{
        {"a visible titled window", ns::windowstyle::titled, true, true},
        {"a visible window that cannot become main", ns::windowstyle::borderless, true, false},
        {"a titled window ordered out", ns::windowstyle::titled, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetApp();
        launch();
        delegate->finishLaunching();
        deliverValues();
        ASSERT_TRUE(window());
        // Made by the test and unknown to the delegate, so the decision must look at the
        // application's windows and not just at the delegate's own.
        auto other = ns::Window::make(cg::Rect{100, 100, 300, 200}, c.style);
        if (c.visible)
            other->orderFront();
        // These two checks make sure that the window really has the properties its case is about.
        ASSERT_EQ(other->isVisible(), c.visible);
        ASSERT_EQ(other->canBecomeMainWindow(), (c.style & ns::windowstyle::titled) != 0);
        delegate->settings()->panes()->close(true);
        dispatch::mainLoop().runUntilIdle();
        EXPECT_EQ(terminations, c.staysRunning ? 0 : 1);
        // The extra window is closed and the delegate dropped before the next pass, where a
        // leftover window would change the answer.
        other->close();
        delegate.reset();
        dispatch::mainLoop().runUntilIdle();
    }
}

TEST_F(SettingsAppDelegateTest, TheLaunchersLiftClosesTheWelcomeWindow)
{
    launch({"--welcome"});
    delegate->finishLaunching();
    deliverValues();
    ASSERT_TRUE(delegate->settings()->welcome()->window());
    // Arrives as if from the launcher's process and carries no values; its name alone is the
    // message.
    ns::DistributedNotificationCenter::defaultCenter()->deliverAsFromAnotherProcess(
        {delegate->link()->names().lift, std::nullopt, std::nullopt});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(delegate->settings()->welcome()->window());
}

TEST_F(SettingsAppDelegateTest, ReopenWithoutAVisibleWindowShowsTheSettingsPane)
{
    launch({"--about"});
    delegate->finishLaunching();
    deliverValues();
    ASSERT_TRUE(window());
    EXPECT_EQ(window()->selected(), "about");
    // The argument tells whether a window is visible. The delegate answers true either way, and
    // only acts itself when there is none.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
    EXPECT_EQ(window()->selected(), "about") << "with a visible window nothing changes";
    // Closing and draining the loop first leaves a state without a visible window, the one the
    // second call describes.
    delegate->settings()->panes()->close(true);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(SettingsAppDelegateTest, ResetLayoutWhileTheWelcomeIsUpOnlyComesForward)
{
    launch({"--welcome"});
    delegate->finishLaunching();
    deliverValues();
    ASSERT_TRUE(delegate->settings()->welcome()->window());
    auto app = ns::Application::shared();
    // Made inactive first, so that being active at the end must come from the menu action.
    app->deactivate();
    // The menu is there because showing the welcome made this a regular application.
    const auto menu = app->mainMenu();
    ASSERT_TRUE(menu);
    std::shared_ptr<ns::MenuItem> reset;
    // The item is looked for by title in each submenu and not by position, so the test does not
    // depend on the menus' order. The title ends in an ellipsis character, given as its UTF-8
    // bytes.
    for (const auto& top : menu->items())
        if (top->submenu())
            if (auto item = top->submenu()->itemWithTitle("Reset Layout\xE2\x80\xA6"))
                reset = item;
    ASSERT_TRUE(reset);
    reset->performAction();
    // No alert may ask about the reset while the welcome is up.
    EXPECT_TRUE(ns::Alert::shown().empty());
    EXPECT_TRUE(app->isActive());

    // A pane asked for meanwhile only brings the application forward too.
    delegate->present(SettingsPane::about);
    // The settings window was not created at all, so the welcome stays the only one.
    EXPECT_FALSE(window());
}
