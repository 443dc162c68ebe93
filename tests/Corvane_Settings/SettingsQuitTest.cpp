// The settings application against real launcher peers: which quits take this product's
// launchers along (and never another product's), and the program itself started from its
// place inside a product bundle.

#include "Corvane_Settings/SettingsAppDelegate.h"

#include "AppKit/AppleEvent.h"
#include "AppKit/Application.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Log.h"
#include "Foundation/Value.h"
#include "Updater/Updater.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const std::string builtProduct = std::string(CORVANE_BINARY_DIR) + "/Corvane.app";
const std::string builtSettings = builtProduct + "/Contents/Helpers/Corvane Settings.app/Contents/MacOS/Corvane Settings";
const std::string builtPeer = builtProduct + "/Contents/Library/LoginItems/Corvane.app/Contents/MacOS/Corvane";

// How long a wait for something that does happen may take: sanitizer builds of the peers start
// slowly on a machine that runs the whole suite at once.
constexpr double patience = 60;

std::string read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeInfo(const std::string& bundle, const std::string& id)
{
    fs::create_directories(bundle + "/Contents/MacOS");
    ASSERT_TRUE(ns::plist::writeFile(ns::Value(ns::Value::Dictionary{{"CFBundleIdentifier", ns::Value(id)},
                                                                      {"CFBundleExecutable", ns::Value(fs::path(bundle).stem().string())},
                                                                      {"CFBundleVersion", ns::Value("100")}}),
                                     bundle + "/Contents/Info.plist", ns::plist::Format::xml));
}

// The built program at `to`: a second name for the same file where the file system allows
// (a sanitizer build's settings program is over 200 MB, and tests beside each other would each
// write a copy), else a copy. A program started by either name sees that name as its own.
void place(const std::string& from, const std::string& to)
{
    std::error_code linked;
    fs::create_hard_link(from, to, linked);
    if (linked)
        fs::copy_file(from, to);
}

// A product bundle of its own, with the built programs in it, so parallel tests never share
// notification names or launchers.
struct Product {
    Product(const std::string& root, const std::string& settingsID) : path(root + "/Corvane.app")
    {
        writeInfo(path, "gg.velk.corvane.product");
        writeInfo(launcher(), "gg.velk.corvane");
        place(builtPeer, launcher() + "/Contents/MacOS/Corvane");
        writeInfo(settings(), settingsID);
        place(builtSettings, settings() + "/Contents/MacOS/Corvane Settings");
    }
    std::string launcher() const { return path + "/Contents/Library/LoginItems/Corvane.app"; }
    std::string settings() const { return path + "/Contents/Helpers/Corvane Settings.app"; }
    std::string path;
};

class SettingsQuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetApp();
        sink.setEchoesToStandardError(false);
    }
    void TearDown() override
    {
        delegate.reset();
        for (const auto& app : started)
            app->forceTerminate();
        dispatch::mainLoop().runUntil([&] {
            for (const auto& app : started)
                if (!app->isTerminated())
                    return false;
            return true;
        }, patience);
        ns::Bundle::setMain(nullptr);
        ns::Application::shared()->resetForTesting();
    }
    void resetApp()
    {
        auto app = ns::Application::shared();
        app->resetForTesting();
        app->setTerminationHandler([this] { ++terminations; });
    }

    std::shared_ptr<ns::RunningApplication> startPeer(const Product& product, const std::string& log)
    {
        ns::OpenConfiguration config;
        config.activates = false;
        config.createsNewApplicationInstance = true;
        config.arguments = {"--id", viewID, "--log", log};
        std::shared_ptr<ns::RunningApplication> app;
        bool done = false;
        ns::Workspace::shared()->openApplication(ns::URL::fileURL(product.launcher(), true), config,
                                                 [&](std::shared_ptr<ns::RunningApplication> a, std::optional<ns::Error>) {
                                                     dispatch::main().async([&, a = std::move(a)] {
                                                         app = a;
                                                         done = true;
                                                     });
                                                 });
        EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return done; }, patience));
        if (!app)
            return nullptr;
        started.push_back(app);
        EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return read(log).find("ready") != std::string::npos; }, patience));
        return app;
    }

    // This product's launcher and another product's, and a delegate as inside this product.
    void startBoth()
    {
        ours = startPeer(product, dir.path() + "/ours.log");
        theirs = startPeer(other, dir.path() + "/theirs.log");
        ASSERT_TRUE(ours && theirs);
        ns::Bundle::setMain(ns::Bundle::make(ns::URL::fileURL(product.settings(), true)));
        AppUpdaterController::Environment environment;
        environment.settingsBundle = ns::Bundle::main();
        environment.appInfo = [] { return UpdateApp{"Corvane", "1.0", "100", nullptr, {}}; };
        environment.makeUpdater = [](auto, auto, auto, auto) { return std::shared_ptr<AppUpdater>(); };
        delegate = SettingsAppDelegate::launch({"Corvane Settings"}, KitHost::make(std::move(environment)));
        delegate->finishLaunching();
    }

    // Whether each launcher is gone once the quit has had time to reach it.
    std::pair<bool, bool> gone()
    {
        dispatch::mainLoop().runUntil([&] { return ours->isTerminated(); }, 2);
        return {ours->isTerminated(), theirs->isTerminated()};
    }

    corvane::test::TempHome home;
    corvane::test::TempDir dir;
    ns::LogSink sink;
    const std::string viewID = "gg.velk.corvane.quit" + std::to_string(::getpid());
    Product product{dir.path() + "/Ours", viewID + ".settings"};
    Product other{dir.path() + "/Theirs", viewID + ".settings"};
    std::vector<std::shared_ptr<ns::RunningApplication>> started;
    std::shared_ptr<ns::RunningApplication> ours, theirs;
    std::shared_ptr<SettingsAppDelegate> delegate;
    int terminations = 0;
};

} // namespace

TEST_F(SettingsQuitTest, QuittingFromTheMenuEndsThisProductsLauncherOnly)
{
    startBoth();
    delegate->quitFromMenu();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(gone(), std::make_pair(true, false));
}

TEST_F(SettingsQuitTest, APlainQuitEventEndsThisProductsLauncherOnly)
{
    startBoth();
    ns::Application::shared()->handleQuitEvent();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(gone(), std::make_pair(true, false));
}

TEST_F(SettingsQuitTest, LoggingOutOrClosingTheLastWindowLeavesTheLaunchersRunning)
{
    startBoth();
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return delegate->settings()->panes()->window() != nullptr; }, patience))
        << "the launcher's values present the settings window";
    delegate->settings()->panes()->close(true);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(terminations, 1) << "the last window went";
    EXPECT_EQ(gone(), std::make_pair(false, false));

    resetApp();
    ns::Application::shared()->setDelegate(delegate);
    terminations = 0;
    ns::Application::shared()->handleQuitEvent(ns::ae::reallyLogOut);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(gone(), std::make_pair(false, false)) << "the 'why?' attribute: the system quits the launcher itself";
}

// The program itself, started from its place in a product bundle with a scratch home, and the
// picture tool acting as such a program.
class SettingsProgramTest : public ::testing::Test {
protected:
    // Starts `program` (its path is the first argument) with the scratch home and `environment`
    // added; its standard error goes to `err`. -1 when it cannot start.
    pid_t start(const std::string& program, std::vector<std::string> arguments, const std::vector<std::string>& environment = {})
    {
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env{"HOME=" + home.path()};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("HOME=", 0) != 0)
                env.emplace_back(*e);
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }
    // Its exit status once it has ended by itself; the suite's timeout guards a hang.
    static int finish(pid_t pid)
    {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Runs the settings program of `product` to its end.
    int run(const Product& product, std::vector<std::string> arguments, const std::vector<std::string>& environment = {})
    {
        return finish(start(product.settings() + "/Contents/MacOS/Corvane Settings", std::move(arguments), environment));
    }

    // The product's launcher peer, ready; killed when the test ends.
    void startLauncher(const Product& product)
    {
        const std::string peer = product.launcher() + "/Contents/MacOS/Corvane";
        std::vector<std::string> peerArgs{peer, "--id", viewID, "--log", log};
        std::vector<char*> argv;
        for (auto& a : peerArgs)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&peerPid, peer.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return read(log).find("ready") != std::string::npos; }, patience));
    }
    void TearDown() override
    {
        if (peerPid > 0) {
            kill(peerPid, SIGKILL);
            waitpid(peerPid, nullptr, 0);
        }
    }

    corvane::test::TempHome home;
    corvane::test::TempDir dir;
    const std::string err = dir.path() + "/stderr.txt";
    const std::string log = dir.path() + "/peer.log";
    const std::string viewID = "gg.velk.corvane.program" + std::to_string(::getpid());
    const std::string tool = std::string(CORVANE_BINARY_DIR) + "/bin/corvane_settings_pictures";
    pid_t peerPid = 0;
};

TEST_F(SettingsProgramTest, OutsideACorvaneItSaysSoAndEnds)
{
    for (const std::string& id : {viewID, std::string(".settings")}) {
        SCOPED_TRACE(id);
        const Product product(dir.path() + "/" + std::to_string(std::hash<std::string>{}(id)), id);
        EXPECT_EQ(run(product, {"--settings"}), 0);
        EXPECT_NE(read(err).find("[corvane-settings] not inside a Corvane: no view to link to"), std::string::npos)
            << read(err);
    }
}

TEST_F(SettingsProgramTest, TheBuiltProductCarriesTheConfiguredUpdateFeedAndKeyOrNeither)
{
    const auto product = ns::Bundle::make(ns::URL::fileURL(builtProduct, true));
    ASSERT_TRUE(product);
    EXPECT_EQ(product->bundleIdentifier(), "gg.velk.corvane.product");
    const std::string feed = CORVANE_UPDATE_FEED_URL_SETTING, key = CORVANE_UPDATE_PUBLIC_KEY_SETTING;
    for (const auto& [name, configured] : {std::pair{upd::feedURLKey, feed}, std::pair{upd::publicKeyKey, key}}) {
        SCOPED_TRACE(name);
        const auto value = product->objectForInfoDictionaryKey(name);
        if (configured.empty())
            EXPECT_FALSE(value) << "an unconfigured build names no feed and no key";
        else
            EXPECT_EQ(value && value->stringValue() ? *value->stringValue() : "", configured);
    }
}

TEST_F(SettingsProgramTest, TheShippedProgramDrawsNothingIntoAFolderTheEnvironmentNames)
{
    const Product product(dir.path() + "/Run", viewID + ".settings");
    startLauncher(product);
    const std::string pictures = dir.path() + "/pictures";
    const pid_t pid = start(product.settings() + "/Contents/MacOS/Corvane Settings", {"--settings"},
                            {"CORVANE_SETTINGS_PICTURES=" + pictures});
    ASSERT_GT(pid, 0);
    // Once it has asked the launcher for its values it is well past its start: it runs on as a
    // settings window until a quit comes, and has written nothing.
    EXPECT_TRUE(dispatch::mainLoop().runUntil([&] { return read(log).find("request") != std::string::npos; }, patience));
    kill(pid, SIGTERM);
    EXPECT_EQ(finish(pid), 0) << read(err);
    EXPECT_FALSE(fs::exists(pictures));
}

TEST_F(SettingsProgramTest, ThePictureToolDrawsEachPaneAndTheUpdateWindowAgainstTheLauncher)
{
    const Product product(dir.path() + "/Run", viewID + ".settings");
    startLauncher(product);
    const std::string pictures = dir.path() + "/pictures";
    EXPECT_EQ(finish(start(tool, {product.settings(), pictures})), 0) << read(err);

    EXPECT_NE(read(log).find("request"), std::string::npos) << "the tool asked the launcher for its values";
    for (const char* name : {"settings-general.png", "settings-launchpad.png", "settings-about.png", "update-window.png"})
        EXPECT_GT(fs::exists(pictures + "/" + name) ? fs::file_size(pictures + "/" + name) : 0u, 1000u) << name;
}

TEST_F(SettingsProgramTest, ThePictureToolRefusesArgumentsItCannotUse)
{
    const Product product(dir.path() + "/Run", viewID + ".settings");
    const std::string pictures = dir.path() + "/pictures";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {"none", {}, "usage:"},
        {"one", {product.settings()}, "usage:"},
        {"not a bundle", {dir.path() + "/nothing", pictures}, "not a settings application bundle"},
        {"update without an authority file", {"--update", dir.path() + "/none.pem", product.settings(), pictures},
         "no authority file"},
        {"update without a folder", {"--update", err, product.settings()}, "usage:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(finish(start(tool, c.arguments)), 2);
        EXPECT_NE(read(err).find(c.says), std::string::npos) << read(err);
    }
    EXPECT_FALSE(fs::exists(pictures));
}
