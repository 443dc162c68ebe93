// The About header's binding to the update controller: changes within one turn coalesce into
// one refresh that reads the values after the change, the state the header gets with and
// without an updater, and where the header's presses and switch go.

#include "Corvane_Settings/UpdateStatusBinding.h"

#include "AppKit/Application.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Log.h"
#include "Foundation/Value.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace corvane;
namespace fs = std::filesystem;
using Activity = SettingsUpdateActivity;
using Kind = SettingsUpdateActivity::Kind;
using InAbout = UpdateUserDriver::InAbout;

namespace {

// The updater as the controller sees it; the test flips its two flags as the framework would.
class ScriptedUpdater final : public AppUpdater {
public:
    // Counts only the checks a user asks for; the background check below leaves it alone.
    int checks = 0;
    bool canCheck = true;
    bool automatic = true;
    // Holds the values that arrive through the AppUpdater setter. A direct call of setAutomatic
    // adds nothing, so a write made by the header can be told from a mere change of the flag.
    std::vector<bool> automaticWrites;

    std::optional<ns::Error> start() override { return std::nullopt; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    // Records the write and then takes the same path as a change from outside, so the observer
    // hears of it and the header can follow its own switch.
    void setAutomaticallyChecksForUpdates(bool on) override
    {
        automaticWrites.push_back(on);
        setAutomatic(on);
    }
    // Keeps the observer and calls it at once with the current value, so the controller knows the
    // flag before any change. There is room for one observer: a second registration replaces the
    // first. The returned token is a placeholder, and dropping it does not remove the observer.
    Observation observeCanCheckForUpdates(std::function<void(bool)> observer) override
    {
        canCheckObserver = std::move(observer);
        canCheckObserver(canCheck);
        return std::make_shared<int>(0);
    }
    Observation observeAutomaticallyChecksForUpdates(std::function<void(bool)> observer) override
    {
        automaticObserver = std::move(observer);
        automaticObserver(automatic);
        return std::make_shared<int>(0);
    }
    void checkForUpdates() override { ++checks; }
    void checkForUpdatesInBackground() override {}

    // Needs a registered observer, since calling an empty std::function throws. Before a
    // controller has registered one, a test sets the canCheck field directly. The flag is stored
    // before the call, so an observer that reads it back sees the new value.
    void setCanCheck(bool on)
    {
        canCheck = on;
        canCheckObserver(on);
    }
    void setAutomatic(bool on)
    {
        automatic = on;
        automaticObserver(on);
    }

    std::function<void(bool)> canCheckObserver, automaticObserver;
};

// Makes the smallest bundle these tests need: a Contents directory with an Info.plist holding an
// identifier and a build. Missing parent directories are created too, so nested bundles can be
// written without preparing the path.
void writeInfo(const std::string& bundle, const std::string& id)
{
    fs::create_directories(bundle + "/Contents");
    ASSERT_TRUE(ns::plist::writeFile(ns::Value(ns::Value::Dictionary{{"CFBundleIdentifier", ns::Value(id)},
                                                                      {"CFBundleVersion", ns::Value("300")}}),
                                     bundle + "/Contents/Info.plist", ns::plist::Format::xml));
}

class UpdateStatusBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ns::Application::shared()->resetForTesting();
        sink.setEchoesToStandardError(false);
        writeInfo(product, "gg.velk.corvane.product");
        writeInfo(product + "/Contents/Library/LoginItems/Corvane.app", "gg.velk.corvane");
        writeInfo(settings, "gg.velk.corvane.settings");
        // Same identifier as the settings application inside the product, but with no product
        // around it. Differences between the two controllers therefore come from the location
        // alone.
        writeInfo(loose, "gg.velk.corvane.settings");
    }

    // A controller over the scripted updater, or one without an updater outside a product.
    std::shared_ptr<AppUpdaterController> makeController(bool insideProduct = true)
    {
        AppUpdaterController::Environment environment;
        environment.settingsBundle = ns::Bundle::make(ns::URL::fileURL(insideProduct ? settings : loose, true));
        environment.appInfo = [] { return UpdateApp{"Corvane", "3.0", "300", nullptr, {}}; };
        // The member is read when the controller asks for its updater, not when this closure is
        // made. A test can thus put a new ScriptedUpdater in place before it calls makeController
        // again.
        environment.makeUpdater = [this](auto, auto, auto, auto) { return updater; };
        auto controller = AppUpdaterController::make(std::move(environment));
        // Replaces the driver's install step with a counter, so a press of Restart can be checked
        // without installing anything.
        controller->userDriver()->onInstall = [this] { ++installs; };
        return controller;
    }

    dispatch::TestClock clock;
    corvane::test::TempDir dir;
    // The order of these three matters: settings is built from product, and product and loose are
    // built from dir.
    const std::string product = dir.path() + "/Corvane.app";
    const std::string settings = product + "/Contents/Helpers/Corvane Settings.app";
    const std::string loose = dir.path() + "/Loose/Corvane Settings.app";
    ns::LogSink sink;
    std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
    int installs = 0;
};

} // namespace

TEST_F(UpdateStatusBindingTest, ChangesWithinOneTurnGiveOneRefreshWithTheLastValues)
{
    auto controller = makeController();
    auto binding = UpdateStatusBinding::make(controller);
    ASSERT_TRUE(binding->view()->updates()) << "the header shows the state at once";
    // The expected state is computed from the controller by the same function, so this checks that
    // the header was filled on creation, not what the single values are.
    EXPECT_EQ(*binding->view()->updates(), UpdateStatusBinding::makeUpdates(*controller));

    // Four calls follow before the loop turns. The header stays at idle meanwhile and then goes
    // straight to downloading at 0.5; checking is never shown.
    controller->setActivity(Activity::checking());
    updater->setCanCheck(false);
    controller->markUpdateAvailable("3.1", "310");  // the state and the version: two changes
    controller->setActivity(Activity::downloading(0.5));
    EXPECT_EQ(binding->view()->updates()->activity, Activity::idle()) << "nothing is applied within the turn";

    dispatch::mainLoop().runUntilIdle();
    // One refresh for all the changes above. The first fill done by make is not part of the count,
    // or this would be 2.
    EXPECT_EQ(binding->refreshes(), 1);
    const auto& shown = *binding->view()->updates();
    EXPECT_TRUE(shown.found);
    EXPECT_EQ(shown.available, std::optional<std::string>("3.1"));
    EXPECT_EQ(shown.activity, Activity::downloading(0.5)) << "the refresh reads the values after the last change";
    EXPECT_EQ(shown.checksAutomatically, std::optional<bool>(true));

    controller->setActivity(Activity::ready());
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(binding->refreshes(), 2) << "a later turn refreshes again";
    EXPECT_EQ(binding->view()->updates()->activity, Activity::ready());
}

TEST_F(UpdateStatusBindingTest, TheHeaderStateFollowsTheUpdaterAndAKnownUpdate)
{
    // One row of inputs and the header state they should give. An empty expectAutomatic means that
    // the header has no switch at all, which differs from a switch that is off.
    struct Case {
        const char* name;
        bool insideProduct;
        bool canCheck;
        bool found;
        bool expectCanCheck;
        std::optional<bool> expectAutomatic;
    };
    // A known update lets the user press the button even while the updater refuses checks, as the
    // last row shows, but only with an updater: in the second row the update is marked and
    // canCheck is still false.
    const std::vector<Case> cases = {
        {"no updater", false, true, false, false, std::nullopt},
        {"no updater, an update marked", false, true, true, false, std::nullopt},
        {"checks allowed", true, true, false, true, true},
        {"checks refused", true, false, false, false, true},
        {"checks refused with an update known", true, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own updater, so no flag or observer carries over from the row before.
        // canCheck is set as a field because no observer is registered yet.
        updater = std::make_shared<ScriptedUpdater>();
        updater->canCheck = c.canCheck;
        auto controller = makeController(c.insideProduct);
        // Marked before the binding exists and read below without turning the loop, so the first
        // fill has to include the update.
        if (c.found)
            controller->markUpdateAvailable("3.1", "310");
        auto binding = UpdateStatusBinding::make(controller);
        const auto& shown = *binding->view()->updates();
        EXPECT_EQ(shown.canCheck, c.expectCanCheck);
        EXPECT_EQ(shown.checksAutomatically, c.expectAutomatic);
        EXPECT_EQ(binding->view()->automaticRow() != nullptr, c.expectAutomatic.has_value())
            << "the switch row shows only with an updater";
        // Runs what the row has scheduled while its controller and binding are still alive, so
        // nothing spills into the next row.
        dispatch::mainLoop().runUntilIdle();
    }
}

TEST_F(UpdateStatusBindingTest, RestartInstallsWhileTheAboutPaneHoldsTheUpdateAndChecksOtherwise)
{
    auto controller = makeController();
    auto binding = UpdateStatusBinding::make(controller);
    const auto& driver = controller->userDriver();

    // Installing takes two conditions: an update that is ready, and an About pane that holds it.
    // Both are met for the first press, so it installs and no check is made.
    driver->inAbout = InAbout::update;
    driver->showReadyToInstallAndRelaunch([](upd::UpdateChoice) {});
    ASSERT_TRUE(driver->readyToInstall);
    binding->view()->onRestart();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(updater->checks, 0);
    binding->view()->onRestart();  // nothing ready any more: a second press does not install again
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(updater->checks, 1);

    // Ready again, but the pane no longer holds the update. The press falls back to a check:
    // installs stays at 1 and checks goes from 1 to 2.
    driver->showReadyToInstallAndRelaunch([](upd::UpdateChoice) {});
    driver->inAbout = InAbout::nothing;  // the settings window closed in between
    binding->view()->onRestart();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(updater->checks, 2);

    // The check button does not look at the ready state; it raises the count from 2 to 3.
    binding->view()->onCheck();
    EXPECT_EQ(updater->checks, 3);
}

TEST_F(UpdateStatusBindingTest, TheSwitchWritesTheUpdaterSettingAndTheRowFollows)
{
    auto controller = makeController();
    auto binding = UpdateStatusBinding::make(controller);
    ASSERT_TRUE(binding->view()->automaticRow());
    // The press reaches the updater at once, while the row changes only after the updater's
    // observer has reported back and the scheduled refresh has run. That is why the write is
    // checked before the loop turns and the row after it.
    binding->view()->onAutomaticChecks(false);
    EXPECT_EQ(updater->automaticWrites, std::vector<bool>{false});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(binding->view()->updates()->checksAutomatically, std::optional<bool>(false));
    EXPECT_FALSE(binding->view()->automaticRow()->isOn());

    auto bare = UpdateStatusBinding::make(makeController(false));
    bare->view()->onAutomaticChecks(true);  // without an updater: nothing to write, nothing breaks
    bare->view()->onCheck();
    // Still the single entry from the first binding: the press on the header without an updater
    // must not add a second one.
    EXPECT_EQ(updater->automaticWrites, std::vector<bool>{false});
}

TEST_F(UpdateStatusBindingTest, AGoneBindingOrControllerLeavesThePressesQuiet)
{
    auto controller = makeController();
    auto binding = UpdateStatusBinding::make(controller);
    // The header is held separately, so it outlives its binding, and its closures can still be
    // called after the binding is gone.
    auto header = binding->view();
    // Schedules a refresh that is still pending when the binding is released on the next line.
    controller->setActivity(Activity::checking());
    binding.reset();
    dispatch::mainLoop().runUntilIdle();  // the scheduled refresh finds no binding
    // The header keeps the last state it was given, idle, although the controller has moved on to
    // checking.
    EXPECT_EQ(header->updates()->activity, Activity::idle());

    auto other = UpdateStatusBinding::make(controller);
    auto otherHeader = other->view();
    // Now both ends are gone while the header still has its closures. Each press must find that
    // out by itself and return without reaching the updater, which the test still holds and can
    // inspect.
    other.reset();
    controller.reset();
    otherHeader->onCheck();
    otherHeader->onRestart();
    otherHeader->onAutomaticChecks(false);
    EXPECT_EQ(updater->checks, 0);
    EXPECT_TRUE(updater->automaticWrites.empty());
}
