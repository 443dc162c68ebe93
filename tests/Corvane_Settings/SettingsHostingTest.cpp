// The settings hosting: the panes' state from the launcher's values (or the defaults), the
// opening page for the preview, refreshes of open windows only, the About badge, and every
// edit read back from the launcher peer as the message it received.

#include "Corvane_Settings/SettingsHosting.h"
#include "Corvane_Settings/UpdateStatusBinding.h"

#include "AppKit/Application.h"
#include "AppKit/Screen.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Dispatch.h"
#include "Platform/LowPowerMode.h"
#include "Settings/SettingsPopUpRow.h"
#include "Updates/UpdateUserDriver.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace corvane;
namespace fs = std::filesystem;
using Change = SettingsPanes::Change;
using Kind = SettingsPanes::Change::Kind;

namespace {

// startPeer() opens the login item nested in this bundle, so the tests that talk to a real
// launcher need the fixture present under the build directory.
const std::string peerProduct = std::string(CORVANE_BINARY_DIR) + "/fixtures/PeerProduct/Corvane.app";

// Gives an empty string when the file cannot be opened, so a wait that polls a log before its
// writer has created it simply keeps waiting.
std::string read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Feeds the hosting in one of two ways. makeHosting(center) goes with deliver(), which posts
// values by hand on a center of the test's own; plain makeHosting() goes with startPeer(), because
// a separate process is reached over the session's center. In both cases the hosting must be made
// first, as deliver() and startPeer() read names and identifiers from the link.
class SettingsHostingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ns::Application::shared()->resetForTesting();
        ns::Screen::resetToDefault();
        // Pinned to off, so that the power state of the machine running the suite cannot decide
        // whether the close row is enabled.
        LowPowerMode::standIn(false);
    }
    void TearDown() override
    {
        // A test's own listener counts into its locals, gone by now; values still arriving
        // while the peers stop must not reach it.
        if (link)
            link->onValues = nullptr;
        // Goes first, while the link and the kit it was made from are still alive; those stay
        // members until the fixture itself is destroyed.
        hosting.reset();
        for (const auto& app : started)
            app->forceTerminate();
        // True at once when no peer was started. The result is not checked, so a peer that
        // outlasts the ten seconds does not fail the test.
        dispatch::mainLoop().runUntil([&] {
            for (const auto& app : started)
                if (!app->isTerminated())
                    return false;
            return true;
        }, 10);
        dispatch::mainLoop().runUntilIdle();
        LowPowerMode::standIn(std::nullopt);
        ns::Application::shared()->resetForTesting();
    }

    // A hosting over a link on `center` (the session's by default), with a system pinch that
    // reads off and a kit over this test program.
    void makeHosting(std::shared_ptr<ns::DistributedNotificationCenter> center =
                         ns::DistributedNotificationCenter::defaultCenter())
    {
        link = ViewLink::make(settingsID, center);
        // A fatal assertion leaves only this helper: the calling test would run on with no
        // hosting.
        ASSERT_TRUE(link);
        kit = KitHost::make();
        // The reader returns no value instead of asking the system, so the machine's own trackpad
        // setting cannot leak into the panes' state.
        hosting = SettingsHosting::make(link, kit, SystemPinch::make(SystemPinch::systemKey(), [] {
            return std::optional<ns::Value>();
        }));
    }

    // Values as if the launcher had posted them (as it writes them, unchecked).
    void deliver(const SettingsValues& values)
    {
        int heard = 0;
        // Replaces a listener the test may have set, and none is left afterwards, since this one
        // counts into a local of deliver().
        link->onValues = [&](const SettingsValues&) { ++heard; };
        link->start();
        center->deliverAsFromAnotherProcess({link->names().values, std::nullopt, values.dictionary()});
        // Exactly one: the count starts afresh at each call, so a test may deliver twice, but a
        // post heard twice within one call could miss the condition and time out.
        ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return heard == 1; }, 10));
        link->onValues = nullptr;
    }

    void startPeer()
    {
        ns::OpenConfiguration config;
        config.activates = false;
        // A fresh process is needed for the arguments below to count: they tie the peer to this
        // test's view and log, which an instance already running would not know.
        config.createsNewApplicationInstance = true;
        config.arguments = {"--id", link->viewID(), "--log", log};
        std::shared_ptr<ns::RunningApplication> app;
        bool done = false;
        ns::Workspace::shared()->openApplication(
            ns::URL::fileURL(peerProduct + "/Contents/Library/LoginItems/Corvane.app", true), config,
            [&](std::shared_ptr<ns::RunningApplication> a, std::optional<ns::Error>) {
                // Hops to the main loop, so the two locals are written by the same loop that the
                // wait below is running, whichever thread the completion arrives on.
                dispatch::main().async([&, a = std::move(a)] {
                    app = a;
                    done = true;
                });
            });
        ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return done; }, 10));
        ASSERT_TRUE(app);
        // Recorded before the wait for readiness, so TearDown also ends a peer that started but
        // never became ready.
        started.push_back(app);
        // An opened process is not yet a listening one. Tests start their link after this returns,
        // and a request sent earlier could find nobody there.
        ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return read(log).find("ready") != std::string::npos; }, 10));
    }

    // The user information of the peer's n-th accepted change.
    std::optional<ns::Value::Dictionary> received(int n)
    {
        // Counting starts at 1: with n = 1 the path is the log's path followed by ".set.1.plist".
        const std::string path = log + ".set." + std::to_string(n) + ".plist";
        if (!dispatch::mainLoop().runUntil([&] { return fs::exists(path); }, 10))
            return std::nullopt;
        // The peer writes the file whole before it answers; its values post follows.
        const auto value = ns::plist::readFile(path);
        if (!value || !value->dictionaryValue())
            return std::nullopt;
        return *value->dictionaryValue();
    }

    dispatch::TestClock clock;
    corvane::test::TempHome home;
    corvane::test::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    const std::string log = dir.path() + "/peer.log";
    // The process id keeps test programs that run side by side off each other's notification
    // names.
    const std::string settingsID = "gg.velk.corvane.hosting" + std::to_string(::getpid()) + ".settings";
    std::shared_ptr<ns::DistributedNotificationCenter> center = ns::DistributedNotificationCenter::make();
    std::shared_ptr<ViewLink> link;
    std::shared_ptr<KitHost> kit;
    std::shared_ptr<SettingsHosting> hosting;
    std::vector<std::shared_ptr<ns::RunningApplication>> started;
};

} // namespace

TEST_F(SettingsHostingTest, BeforeAnyValuesThePanesShowTheDefaults)
{
    // The link is never started and nothing is delivered, so the state can only come from the
    // defaults.
    makeHosting(center);
    const auto state = hosting->panesModel();
    EXPECT_FALSE(state.launchesAtLogin);
    EXPECT_FALSE(state.canLaunchAtLogin) << "the login item's state is unavailable until the launcher says";
    EXPECT_EQ(state.dockIcon, SettingsPanes::DockIcon::corvane);
    EXPECT_FALSE(state.keepsInDock);
    EXPECT_FALSE(state.darkDockIcon);
    EXPECT_FALSE(state.dims);
    EXPECT_TRUE(state.showsDock);
    EXPECT_TRUE(state.showsLiveIcons);
    EXPECT_TRUE(state.showsAppNames);
    EXPECT_TRUE(state.animatesAppsIn);
    EXPECT_EQ(state.openOn, SettingsPanes::OpenOn::pointer());
    // Sixty seconds. An empty optional is a value of its own here and means never closing.
    EXPECT_EQ(state.closesAfter, std::optional<double>(60));
    EXPECT_FALSE(state.shortcut);
    EXPECT_FALSE(state.hotCorner);
    EXPECT_FALSE(state.trackpadPinch);
    EXPECT_TRUE(state.hapticFeedback);
    EXPECT_FALSE(state.pane);
}

TEST_F(SettingsHostingTest, TheLaunchersValuesBecomeThePanesState)
{
    makeHosting(center);
    // Each value set below differs from its default, so a field that was not carried over would
    // show up in the checks.
    SettingsValues values;
    values.launchesAtLogin = LoginItemState::needsApproval;
    values.dockIcon = "traditional";
    values.openOn = SettingsOpenOn::display("D-1", "Studio");
    values.closesAfter = std::nullopt;
    values.shortcutKeyCode = 49;
    values.shortcutModifiers = 0x100000;
    values.hotCorner = "bottomRight";
    values.hapticFeedback = false;
    deliver(values);
    auto state = hosting->panesModel();
    EXPECT_TRUE(state.launchesAtLogin) << "needs approval reads as on";
    EXPECT_TRUE(state.canLaunchAtLogin);
    EXPECT_EQ(state.dockIcon, SettingsPanes::DockIcon::traditional);
    EXPECT_EQ(state.openOn, SettingsPanes::OpenOn::display("D-1", "Studio"));
    EXPECT_EQ(state.closesAfter, std::nullopt);
    ASSERT_TRUE(state.shortcut);
    EXPECT_EQ(state.shortcut->keyCode, 49u);
    EXPECT_EQ(state.hotCorner, SettingsPanes::HotCorner::bottomRight);
    EXPECT_FALSE(state.hapticFeedback);

    // Values the panes do not know fall back rather than fail.
    values.dockIcon = "sparkly";
    values.hotCorner = "middle";
    values.shortcutKeyCode = 200;
    deliver(values);
    state = hosting->panesModel();
    // The fallback is the default and not the last good value: the first delivery had made this
    // traditional, and it does not stay so.
    EXPECT_EQ(state.dockIcon, SettingsPanes::DockIcon::corvane);
    EXPECT_FALSE(state.hotCorner);
    EXPECT_FALSE(state.shortcut) << "a key code outside 0...127 is no shortcut";
}

TEST_F(SettingsHostingTest, TheOpeningPageIsCutToTheLimit)
{
    makeHosting(center);
    EXPECT_TRUE(hosting->openingPage(28).contents.empty()) << "no values yet";

    OpeningPage page;
    // Forty slots against a limit of 28, so 12 are cut. The first three are a new app, a folder of
    // two apps and an empty slot; the rest are plain apps.
    for (int i = 0; i < 40; ++i) {
        if (i == 1)
            page.slots.emplace_back(OpeningPage::Folder{"F", "Tools", {"/Applications/A.app", "/Applications/B.app"}});
        else if (i == 2)
            page.slots.emplace_back(std::nullopt);
        else
            page.slots.emplace_back(OpeningPage::App{"/Applications/App" + std::to_string(i) + ".app", "App", i == 0});
    }
    page.page = 2;
    page.count = 5;
    SettingsValues values;
    values.openingPage = page;
    deliver(values);

    // A limit of zero gives the blank page, numbered 0 of 1, even though the launcher's page says
    // 2 of 5.
    const auto none = hosting->openingPage(0);
    EXPECT_TRUE(none.contents.empty());
    EXPECT_EQ(none.page, 0);
    EXPECT_EQ(none.count, 1);

    const auto cut = hosting->openingPage(28);
    ASSERT_EQ(cut.contents.size(), 28u);
    // The limit shortens only the slots; the page number and the page count pass through
    // unchanged.
    EXPECT_EQ(cut.page, 2);
    EXPECT_EQ(cut.count, 5);
    ASSERT_TRUE(cut.contents[0]);
    ASSERT_TRUE(cut.contents[0]->asApp());
    EXPECT_EQ(cut.contents[0]->asApp()->url, ns::URL::fileURL("/Applications/App0.app", true));
    EXPECT_TRUE(cut.contents[0]->asApp()->isNew);
    ASSERT_TRUE(cut.contents[1] && cut.contents[1]->asFolder());
    EXPECT_EQ(cut.contents[1]->asFolder()->apps.size(), 2u);
    EXPECT_FALSE(cut.contents[2]) << "an empty slot stays empty";
    // A limit above the number of slots returns them as they are, with no padding up to 100.
    EXPECT_EQ(hosting->openingPage(100).contents.size(), 40u);
}

TEST_F(SettingsHostingTest, LowPowerModeRefreshesOnlyAnOpenWindow)
{
    makeHosting(center);
    const auto post = [] { ns::NotificationCenter::defaultCenter()->post(LowPowerMode::didChange); };
    LowPowerMode::standIn(true);
    post();
    // The refresh may be queued on the main loop. Without this run the check below could pass
    // before the refresh had its chance to build a window.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(hosting->panes()->window()) << "a refresh builds no window";

    // Back to off before the window opens, so the row starts enabled and the later change can only
    // come from the refresh.
    LowPowerMode::standIn(false);
    hosting->panes()->show(std::nullopt, ns::Screen::main(), ns::Screen::main());
    ASSERT_TRUE(hosting->panes()->closeRow());
    EXPECT_TRUE(hosting->panes()->closeRow()->isEnabled());
    LowPowerMode::standIn(true);
    post();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_FALSE(hosting->panes()->closeRow()->isEnabled()) << "the open window shows Low Power Mode's cap";
}

TEST_F(SettingsHostingTest, ClosingTheWindowDuringAnAboutUpdateHandsItToTheUpdateWindow)
{
    makeHosting(center);
    int closed = 0;
    hosting->onClosed = [&] { ++closed; };
    const auto& driver = kit->updater()->userDriver();
    // Keeps the argument of each call, so one comparison below proves both that there was a single
    // present and that it was not marked as started by the user.
    std::vector<bool> presents;
    driver->onPresent = [&](bool userInitiated) { presents.push_back(userInitiated); };
    hosting->panes()->show(std::nullopt, ns::Screen::main(), ns::Screen::main());
    ASSERT_TRUE(hosting->panes()->window());
    // Puts the driver in the state of showing an update inside the About pane, without running a
    // real update.
    driver->inAbout = UpdateUserDriver::InAbout::update;

    hosting->panes()->close(true);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(driver->inAbout, UpdateUserDriver::InAbout::nothing);
    EXPECT_EQ(presents, std::vector<bool>{false});
    ASSERT_TRUE(driver->windowController->hasWindow());
    EXPECT_TRUE(driver->windowController->window->isVisible()) << "the update carries on in its own window";
    // Handing the update over does not swallow the close: the owner still hears of it, and only
    // once.
    EXPECT_EQ(closed, 1);
}

TEST_F(SettingsHostingTest, TheAboutBadgeFollowsUpdatesWhileTheWindowIsClosed)
{
    makeHosting(center);
    // The entry exists even with nothing to report; a count of 0 stands for no badge.
    EXPECT_EQ(hosting->panes()->badges().at("about").count, 0);
    kit->setUpdateAvailable(true);
    EXPECT_EQ(hosting->panes()->badges().at("about").count, 1);
    EXPECT_EQ(hosting->panes()->badges().at("about").saying, std::optional<std::string>("An update is available"));
    kit->setUpdateAvailable(false);
    EXPECT_EQ(hosting->panes()->badges().at("about").count, 0);

    auto first = hosting->aboutHeader();
    auto second = hosting->aboutHeader();
    EXPECT_NE(first, second) << "every About pane gets a header of its own";
    ASSERT_TRUE(kit->statusBinding());
    // The status binding follows the header made last, so an earlier About pane's header no longer
    // receives the status.
    EXPECT_EQ(kit->statusBinding()->view(), second);
}

TEST_F(SettingsHostingTest, EveryEditReachesTheLauncherAsItsMessage)
{
    makeHosting();
    int values = 0;
    link->onValues = [&](const SettingsValues&) { ++values; };
    startPeer();
    // Comes after startPeer(), whose wait makes sure that the launcher is listening when the link
    // starts; the first values follow from this.
    link->start();
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return values == 1; }, 10)) << read(log);

    // The panes keep the launcher's word: an edit shows only once the launcher answers.
    hosting->apply(Change::dockIcon(SettingsPanes::DockIcon::native));
    EXPECT_EQ(hosting->panesModel().dockIcon, SettingsPanes::DockIcon::corvane);
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return values == 2; }, 10)) << read(log);
    EXPECT_EQ(hosting->panesModel().dockIcon, SettingsPanes::DockIcon::native);

    // absentKey names a key that must be missing from the message itself. A choice of none travels
    // as a left-out key for closing time and hot corner, while no shortcut is sent as key code -1
    // with modifiers 0.
    struct Case {
        const char* name;
        std::function<void()> edit;
        SettingsChange expected;
        const char* absentKey;
    };
    // Not all edits pass through apply(): the veil, recording and welcome cases call the callbacks
    // on the welcome window and the panes, which checks that the hosting has connected them.
    const std::vector<Case> cases = {
        {"haptic feedback: switch 10", [&] { hosting->apply(Change::toggle(Kind::hapticFeedback, true)); },
         SettingsChange::Toggle{SettingsSwitch::hapticFeedback, true}, nullptr},
        {"animates apps in", [&] { hosting->apply(Change::toggle(Kind::animatesAppsIn, false)); },
         SettingsChange::Toggle{SettingsSwitch::animatesAppsIn, false}, nullptr},
        {"no shortcut", [&] { hosting->apply(Change::shortcutChoice(std::nullopt)); }, SettingsChange::Shortcut{-1, 0},
         nullptr},
        {"a shortcut", [&] { hosting->apply(Change::shortcutChoice(HotKeyCombo{49, 0x100000})); },
         SettingsChange::Shortcut{49, 0x100000}, nullptr},
        {"never close", [&] { hosting->apply(Change::closesAfter(std::nullopt)); }, SettingsChange::ClosesAfter{std::nullopt},
         "seconds"},
        {"no hot corner", [&] { hosting->apply(Change::hotCornerChoice(std::nullopt)); },
         SettingsChange::HotCorner{std::nullopt}, "corner"},
        {"a hot corner", [&] { hosting->apply(Change::hotCornerChoice(SettingsPanes::HotCorner::topLeft)); },
         SettingsChange::HotCorner{std::string("topLeft")}, nullptr},
        {"open on the Dock's screen", [&] { hosting->apply(Change::openOnChoice(SettingsPanes::OpenOn::dock())); },
         SettingsChange::OpenOn{SettingsOpenOn::dock()}, nullptr},
        {"reset layout", [&] { hosting->apply(Change::resetLayout()); }, SettingsChange::ResetLayout{}, nullptr},
        {"the veil on display 5", [&] { hosting->welcome()->onRaised(5); }, SettingsChange::WelcomeShown{5}, nullptr},
        {"recording", [&] { hosting->panes()->onRecording(true); }, SettingsChange::Recording{true}, nullptr},
        {"welcome finished", [&] { hosting->welcome()->onClosed(); }, SettingsChange::WelcomeCompleted{}, nullptr},
    };
    int n = 1;  // the Dock icon was the first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        // The first case reads message 2. Waiting for each message before the next edit keeps
        // numbers and cases in step, and the assertion after it stops the loop, since one lost
        // message would shift all later ones.
        const auto info = received(++n);
        ASSERT_TRUE(info) << read(log);
        EXPECT_EQ(SettingsChange::fromDictionary(*info), std::optional<SettingsChange>(c.expected));
        if (c.absentKey) {
            EXPECT_FALSE(info->count(c.absentKey)) << c.absentKey;
        }
    }
}

TEST_F(SettingsHostingTest, TheSidebarPaneStaysInTheDefaultsAcrossRuns)
{
    makeHosting();
    int values = 0;
    link->onValues = [&](const SettingsValues&) { ++values; };
    startPeer();
    link->start();
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return values == 1; }, 10));

    hosting->apply(Change::paneChoice("about"));
    // Serves as a marker: had the pane choice been posted, it would have taken number 1 and this
    // toggle number 2.
    hosting->apply(Change::toggle(Kind::dims, true));
    const auto first = received(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(SettingsChange::fromDictionary(*first), std::optional<SettingsChange>(SettingsChange::Toggle{SettingsSwitch::dims, true}))
        << "the pane choice posts nothing";
    // Unlike the launcher's settings, the pane is the settings application's own, so it shows
    // without an answer from the launcher.
    EXPECT_EQ(hosting->panesModel().pane, std::optional<std::string>("about"));

    // A later run reads it from the file.
    hosting.reset();
    // Drops the defaults held in memory, so the next read has to come from what was written to
    // disk.
    ns::UserDefaults::resetForTesting();
    // A new link that is never started, so the pane cannot have come from the launcher.
    makeHosting(center);
    EXPECT_EQ(hosting->panesModel().pane, std::optional<std::string>("about"));
}
