// An update of the whole product from a user's check to the relaunched launcher: the kit
// host's controller over the updater stand-in, a signed feed and archive from the loopback
// server, and the launcher peer running from a copy of the fixture product.

#include "Corvane_Settings/KitHost.h"
#include "Corvane_Settings/ViewLink.h"

#include "AppKit/AppKit.h"
#include "Dispatch/Dispatch.h"
#include "FeedServer.h"
#include "UpdateOffer.h"
#include "Foundation/DataEncoding.h"
#include "Foundation/Value.h"
#include "Updater/Signature.h"
#include "Updater/Updater.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

using Action = UpdatePromptModel::Action;
using Phase = UpdatePromptModel::Phase;

// The built bundle is shared with other tests and stays unchanged: SetUp copies it into the
// temporary directory before any Info.plist is rewritten.
const std::string fixtureProduct = std::string(CORVANE_BINARY_DIR) + "/fixtures/PeerProduct/Corvane.app";

// Binary mode keeps the archive's bytes exact, since offer() takes the served body and its length
// from this string. A file that does not exist gives an empty string, so a log can be polled
// before the launcher has created it.
std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the build number and keeps the other keys of the plist. The bundle must already hold a
// readable Info.plist with a dictionary at its root. Entries in extra are written last, so they
// win over a key of the same name. The XML format matters: the test looks for <string>200</string>
// in the raw text.
void setBuild(const std::string& bundle, const std::string& build, ns::Value::Dictionary extra = {})
{
    const std::string path = bundle + "/Contents/Info.plist";
    auto info = *ns::plist::readFile(path)->dictionaryValue();
    info["CFBundleVersion"] = ns::Value(build);
    for (auto& [key, value] : extra)
        info[key] = value;
    ASSERT_TRUE(ns::plist::writeFile(ns::Value(info), path, ns::plist::Format::xml));
}

// One launcher behaviour to run the whole update against. The test reads an empty argument list as
// a launcher that quits when asked, and a non-empty one as a launcher that does not.
struct Peer {
    const char* name;
    std::vector<std::string> arguments;
    // GoogleTest finds this by argument-dependent lookup and shows the name where it would
    // otherwise dump the bytes of the struct.
    friend void PrintTo(const Peer& peer, std::ostream* out) { *out << peer.name; }
};

class UpdateEndToEnd : public ::testing::TestWithParam<Peer> {
protected:
    void SetUp() override
    {
        ns::Application::shared()->resetForTesting();
        // Quit requests are counted rather than carried out, so the test process survives them and
        // can tell one quit from two.
        ns::Application::shared()->setTerminationHandler([this] { ++quits; });
        ns::Screen::resetToDefault();
        ns::Workspace::shared()->resetForTesting();
        // Only the launchers this test starts count: other tests run peers of the fixture too.
        ns::Workspace::shared()->setScansProcesses(false);
        ns::UserDefaults::standard()->set(upd::automaticChecksKey, true);
        ASSERT_TRUE(server.running());

        // The installed product (build 100) knows the feed and the key.
        fs::create_directories(fs::path(product).parent_path());
        fs::copy(fixtureProduct, product, fs::copy_options::recursive);
        // The feed address comes from the running server and the public key from this test's own
        // pair, so neither could be stored in the fixture.
        setBuild(product, "100", {{upd::feedURLKey, ns::Value(server.url("/feed.xml"))},
                                  {upd::publicKeyKey, ns::Value(ns::base64Encode(keys.publicKey))}});
        // The update: the same product at build 200.
        const std::string next = dir.path() + "/Next/Corvane.app";
        fs::create_directories(fs::path(next).parent_path());
        // Copied from the installed product after its plist was changed, so the new build carries
        // the same feed address and public key and differs only in its build number.
        fs::copy(product, next, fs::copy_options::recursive);
        setBuild(next, "200");
        ASSERT_TRUE(peer::archiveFolder(next, dir.file("update.tgz")));
        offer();
    }

    void TearDown() override
    {
        // The kit goes first, while the server and the processes it works with still exist. Its
        // environment also holds a closure over this fixture, so it must not outlive the fixture.
        kit.reset();
        const auto self = ns::RunningApplication::current();
        // The relaunched launcher is a separate process that would outlive the test. The test
        // process is in the same list and has to be skipped, or it would kill itself.
        for (const auto& app : ns::Workspace::shared()->runningApplications())
            if (app != self)
                app->forceTerminate();
        // This process stays listed among the running applications.
        dispatch::mainLoop().runUntil([&] { return ns::Workspace::shared()->runningApplications().size() == 1; }, 10);
        server.stop();
        ns::Application::shared()->resetForTesting();
        ns::Screen::resetToDefault();
        dispatch::mainLoop().runUntilIdle();
    }

    // The archive at update.tgz, served with a feed that offers it signed.
    void offer()
    {
        const std::string archive = read(dir.file("update.tgz"));
        server.route("/update.tgz", {200, archive, peer::FeedServer::Route::Mode::normal, ""});
        // Length, digest and signature all come from the same file, so they agree with each other.
        // The signature is made over the digest, not over the archive's bytes: a different archive
        // needs a new digest and then a new signature.
        const std::string digest = *upd::Signature::sha256File(dir.file("update.tgz"));
        const std::string signature = *upd::Signature::sign(digest, keys.privateKey);
        const peer::Offer item{"Corvane", "200", "2.0", "<ul><li>Faster</li></ul>", server.url("/update.tgz"),
                               archive.size(), digest, signature};
        server.route("/feed.xml", {200, peer::feedOf(item), peer::FeedServer::Route::Mode::normal, ""});
    }

    // Starts the launcher of the installed copy and returns once it has logged that it is ready.
    // The identifier and log path are added behind the caller's arguments. The result is null if
    // the launch failed, which the test checks before going on.
    std::shared_ptr<ns::RunningApplication> startLauncher(std::vector<std::string> arguments)
    {
        ns::OpenConfiguration config;
        config.activates = false;
        // Without this the workspace could hand back a launcher that is already running, and the
        // arguments below would not reach it.
        config.createsNewApplicationInstance = true;
        config.arguments = std::move(arguments);
        for (const std::string& a : {std::string("--id"), viewID, std::string("--log"), log})
            config.arguments.push_back(a);
        std::shared_ptr<ns::RunningApplication> app;
        bool done = false;
        ns::Workspace::shared()->openApplication(launcherURL(), config,
                                                 [&](std::shared_ptr<ns::RunningApplication> a, std::optional<ns::Error>) {
                                                     // The result is passed to the main queue, so app and
                                                     // done are written on the same thread that polls
                                                     // them.
                                                     dispatch::main().async([&, a = std::move(a)] {
                                                         app = a;
                                                         done = true;
                                                     });
                                                 });
        EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return done; }, 10));
        EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return read(log).find("ready") != std::string::npos; }, 10));
        return app;
    }

    ns::URL settingsURL() const { return ns::URL::fileURL(product + "/Contents/Helpers/Corvane Settings.app", true); }
    ns::URL launcherURL() const { return ns::URL::fileURL(product + "/Contents/Library/LoginItems/Corvane.app", true); }

    // Builds the kit around a real updater and changes only its surroundings: the settings bundle
    // inside the installed copy, fixed application details, and network settings that suit the
    // loopback server.
    std::shared_ptr<KitHost> makeKit()
    {
        AppUpdaterController::Environment environment;
        environment.settingsBundle = ns::Bundle::make(settingsURL());
        // Build 100 matches the plist written in SetUp; the feed offers 200, which counts as
        // newer.
        environment.appInfo = [] { return UpdateApp{"Corvane", "1.0", "100", nullptr, {}}; };
        environment.makeUpdater = [this](auto host, auto application, auto driver, auto delegate) {
            auto updater = upd::Updater::make(std::move(host), std::move(application), std::move(driver), std::move(delegate));
            upd::Settings settings;
            // The server speaks TLS, so the updater needs the server's CA file to accept its
            // certificate.
            settings.caFile = server.caFile();
            settings.connectTimeout = 10;
            settings.stallTimeout = 20;
            updater->setSettings(settings);
            return AppUpdater::wrapping(updater);
        };
        return KitHost::make(std::move(environment));
    }

    test::TempHome home;
    // Declared before the server, product and log, because their initialisers call dir.path() and
    // members are built in the order of declaration.
    test::TempDir dir;
    dispatch::TestClock clock;
    peer::FeedServer server{peer::FeedServer::Transport::tls, dir.path()};
    upd::Signature::KeyPair keys = *upd::Signature::makeKeyPair();
    const std::string product = dir.path() + "/Applications/Corvane.app";
    const std::string log = dir.path() + "/launcher.log";
    // The process number keeps this launcher's name apart from those of tests running at the same
    // time.
    const std::string viewID = "gg.velk.corvane.update" + std::to_string(::getpid());
    std::shared_ptr<KitHost> kit;
    int quits = 0;
};

TEST_P(UpdateEndToEnd, AnUpdateIsFoundDownloadedVerifiedInstalledAndTheLauncherRelaunched)
{
    // Any extra argument counts as stubborn, so a further Peer with harmless arguments would also
    // take the branch that waits for the kill.
    const bool stubborn = !GetParam().arguments.empty();
    const auto launcher = startLauncher(GetParam().arguments);
    ASSERT_TRUE(launcher);
    kit = makeKit();
    const auto& controller = kit->updater();
    const auto driver = controller->userDriver();
    const auto model = driver->model;
    controller->start();
    ASSERT_TRUE(controller->updaterStarted());

    // The user's check finds build 200: the window offers it and the Dock shows the badge.
    controller->checkForUpdates();
    // The check is still under way here because the main loop has not turned since the call; the
    // answer is handled in the wait below.
    EXPECT_EQ(controller->activity(), SettingsUpdateActivity::checking());
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return driver->windowController->hasWindow(); }, 20));
    EXPECT_EQ(model->phase(), Phase::available);
    EXPECT_EQ(controller->availableVersion(), "2.0");
    EXPECT_EQ(ns::Application::shared()->dockTile()->badgeLabel(), "1");
    EXPECT_EQ(controller->activity(), SettingsUpdateActivity::idle());

    // Install: downloaded, checked against its length, digest and signature, unpacked.
    model->perform(Action::install);
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return driver->readyToInstall; }, 30)) << int(model->phase());
    EXPECT_EQ(model->phase(), Phase::readyToInstall);
    // The exact list shows that the feed was fetched once and the archive once, in that order. A
    // repeated download would add an entry and fail here.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/feed.xml", "/update.tgz"}));
    // The installed bundle still has the old build: a finished download alone must not touch it.
    EXPECT_EQ(read(product + "/Contents/Info.plist").find("<string>200</string>"), std::string::npos);

    // The same action as before, but its meaning follows the phase: from available it started the
    // download, from readyToInstall it starts the installation.
    model->perform(Action::install);
    EXPECT_EQ(model->phase(), Phase::installing);
    if (stubborn) {
        // It ignores the polite request; 5 s later it is killed through its pidfd.
        EXPECT_FALSE(dispatch::mainLoop().runUntil([&] { return launcher->isTerminated(); }, 0.5));
        // The half second above was real waiting and did not move the test clock. The clock
        // therefore reaches 4.9 s here, just short of the limit, and 4.9 + 0.1 = 5 s with the next
        // advance.
        clock.advance(4.9);
        EXPECT_FALSE(launcher->isTerminated());
        EXPECT_EQ(quits, 0);
        clock.advance(0.1);
    }
    // The quit is expected as the last step, so the checks that follow read the final state
    // without waiting again.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return quits > 0; }, 30));
    EXPECT_TRUE(launcher->isTerminated());
    EXPECT_TRUE(controller->installEnded());
    EXPECT_NE(read(product + "/Contents/Info.plist").find("<string>200</string>"), std::string::npos)
        << "the product bundle is the new build";

    // The launcher runs again from the new bundle, started without activation.
    const auto configs = ns::Workspace::shared()->openConfigurations();
    // startLauncher opened an application through the same workspace, so the relaunch is the most
    // recent entry, taken with back().
    ASSERT_FALSE(configs.empty());
    EXPECT_FALSE(configs.back().activates);
    EXPECT_FALSE(configs.back().addsToRecentItems);
    const auto views = ViewLink::runningViews(settingsURL());
    ASSERT_EQ(views.size(), 1u);
    // A different process number shows that this is a new launcher and not the old one still being
    // listed.
    EXPECT_NE(views.front()->processIdentifier(), launcher->processIdentifier());

    // Later wait steps find the installation ended: the application quits once.
    clock.advance(3);
    // Advancing the clock and draining the loop gives any leftover timed step its chance to run;
    // without this a second quit would go unnoticed.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(quits, 1);
}

// The name generator turns each Peer's name into the test's suffix, so names must be unique and
// made of characters GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Launchers, UpdateEndToEnd,
                         ::testing::Values(Peer{"polite", {}}, Peer{"stubborn", {"--ignore-term"}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
