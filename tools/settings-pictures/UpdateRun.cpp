#include "UpdateRun.h"

#include "Showcase.h"

#include "AppKit/Application.h"
#include "AppKit/Button.h"
#include "AppKit/RunningApplication.h"
#include "Corvane_Settings/SettingsAppDelegate.h"
#include "Corvane_Settings/ViewLink.h"
#include "Dispatch/Clock.h"
#include "Dispatch/MainLoop.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"
#include "Settings/SettingsWindow.h"
#include "SettingsLink/SettingsLink.h"
#include "Updater/Updater.h"
#include "Updates/AppUpdater.h"
#include "Updates/UpdateUserDriver.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane::UpdateRun {

namespace {

using Phase = UpdatePromptModel::Phase;

// The whole run ends by this, however its steps go; the steps' own caps are shorter.
constexpr double overall = 60;
// A picture waits this long at most for the loop to settle; it is drawn as it is then.
constexpr double settleCap = 2;
// The download is drawn once this share of it has arrived: the install control has become the
// progress bar by then.
constexpr double downloadShare = 0.4;
constexpr double restartAnimation = 0.6;

double runDeadline = 0;

void line(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Runs the main loop until `done`, at most `cap` seconds and never past the run's end.
bool await(const std::function<bool()>& done, double cap)
{
    const double left = std::min(cap, runDeadline - dispatch::now());
    return left > 0 && dispatch::mainLoop().runUntil(done, left);
}

// The shown, enabled button titled `title` in `view`'s tree.
std::shared_ptr<ns::Button> findButton(const std::shared_ptr<ns::View>& view, const std::string& title)
{
    if (!view || view->isHiddenOrHasHiddenAncestor())
        return nullptr;
    if (auto button = std::dynamic_pointer_cast<ns::Button>(view); button && button->title() == title && button->isEnabled())
        return button;
    for (const auto& sub : view->subviews())
        if (auto found = findButton(sub, title))
            return found;
    return nullptr;
}

std::shared_ptr<ns::Button> awaitButton(ns::Window& window, const std::string& title, double cap)
{
    std::shared_ptr<ns::Button> button;
    await([&] { return (button = findButton(window.contentView(), title)) != nullptr; }, cap);
    return button;
}

bool picture(ns::Window& window, const std::string& path, bool settle = true)
{
    if (settle)
        await(&Showcase::settled, settleCap);
    dispatch::mainLoop().runUntilIdle();
    return Showcase::write(window, path);
}

std::string buildOnDisk(const std::string& product)
{
    const auto value = ns::plist::readFile(product + "/Contents/Info.plist");
    const auto* info = value ? value->dictionaryValue() : nullptr;
    const auto it = info ? info->find("CFBundleVersion") : ns::Value::Dictionary::const_iterator();
    const std::string* text = info && it != info->end() ? it->second.stringValue() : nullptr;
    return text ? *text : "none";
}

std::vector<pid_t> launcherPids(const ns::URL& settings)
{
    std::vector<pid_t> pids;
    for (const auto& app : ViewLink::runningViews(settings))
        if (!app->isTerminated())
            pids.push_back(app->processIdentifier());
    return pids;
}

// The run ends as the application does, through its termination (whose handler exits with
// the run's status), so nothing the loop still holds is torn down under it.
int exitStatus = 1;

int end(int status)
{
    exitStatus = status;
    ns::Application::shared()->terminate();
    std::exit(status);  // when the delegate holds the termination back
}

int fail(const std::string& why)
{
    line("update run failed: " + why);
    return end(1);
}

} // namespace

std::shared_ptr<KitHost> makeKit(const std::string& caFile)
{
    AppUpdaterController::Environment environment;
    environment.makeUpdater = [caFile](auto host, auto application, auto driver, auto delegate) {
        auto updater = upd::Updater::make(std::move(host), std::move(application), std::move(driver), std::move(delegate));
        upd::Settings settings;
        settings.caFile = caFile;
        updater->setSettings(settings);
        return AppUpdater::wrapping(updater);
    };
    return KitHost::make(std::move(environment));
}

int run(const std::shared_ptr<KitHost>& kit, const std::string& program, const std::string& folder)
{
    std::filesystem::create_directories(folder);
    runDeadline = dispatch::now() + overall;
    auto app = ns::Application::shared();
    // Only the run's own end quits with success: a quit on the way (a signal, the last window
    // closed) is a failure.
    exitStatus = -1;
    app->setTerminationHandler([] {
        if (exitStatus < 0)
            line("update run failed: the application quit before the update was installed");
        std::fflush(stdout);
        std::exit(exitStatus < 0 ? 1 : exitStatus);
    });
    // The scratch home's user has already answered whether to check automatically: the run
    // shows the check the user asks for, not the first-run question.
    ns::UserDefaults::standard()->set(upd::automaticChecksKey, true);
    // SIGTERM was taken over at the start of main, before any thread.
    const auto delegate = SettingsAppDelegate::launch({program, "--settings"}, kit);
    app->finishLaunching();

    const ns::URL settingsURL = ns::Bundle::main()->bundleURL();
    const std::string product = SettingsLink::outerAppURL(settingsURL).path();
    const auto& controller = kit->updater();
    const auto driver = controller->userDriver();
    if (!await([&] { return Showcase::windowReady(*delegate); }, 10))
        return fail("the settings window did not come up with the launcher's values");
    const auto window = delegate->settings()->panes()->window();
    const std::vector<pid_t> before = launcherPids(settingsURL);
    if (before.empty())
        return fail("no launcher runs from " + product);
    const std::string oldBuild = buildOnDisk(product);

    // 1. The About pane, its button ready to check.
    window->select("about");
    if (!await([&] { return controller->updaterStarted() && controller->canCheckForUpdates(); }, 10))
        return fail("the updater did not start (is the product's feed address and key set?)");
    const auto check = awaitButton(*window, "Check for Updates…", 5);
    if (!check)
        return fail("the About pane shows no \"Check for Updates…\" button");
    picture(*window, folder + "/update-1-about.png");
    line("about: Corvane build " + oldBuild + ", checking for updates");
    check->performClick();

    // 2. The update window offers the feed's release.
    if (!await([&] { return driver->windowController->hasWindow() && driver->model->phase() == Phase::available; }, 20))
        return fail("no update window offered an update");
    const auto updateWindow = driver->windowController->window;
    picture(*updateWindow, folder + "/update-2-found.png");
    line("found: version " + controller->availableVersion().value_or("?"));
    const auto install = awaitButton(*updateWindow, "Update Now", 5);
    if (!install)
        return fail("the update window shows no \"Update Now\" button");
    install->performClick();

    // 3. Downloading, drawn once a good share has arrived.
    const auto downloadingOrPast = [&] {
        const Phase phase = driver->model->phase();
        return (phase == Phase::downloading && driver->expectedLength > 0 &&
                double(driver->receivedLength) >= downloadShare * double(driver->expectedLength)) ||
               phase == Phase::extracting ||
               phase == Phase::readyToInstall || phase == Phase::failed;
    };
    if (!await(downloadingOrPast, 20) || driver->model->phase() == Phase::failed)
        return fail("the download did not start");
    if (driver->model->phase() == Phase::downloading) {
        picture(*updateWindow, folder + "/update-3-downloading.png", false);
        line("downloading: " + std::to_string(driver->receivedLength) + " of " + std::to_string(driver->expectedLength) +
             " bytes");
    }

    // 4. Downloaded, verified and unpacked: ready to install.
    if (!await([&] { return driver->readyToInstall || driver->model->phase() == Phase::failed; }, 30) ||
        !driver->readyToInstall)
        return fail("the update did not become ready to install");
    const auto restart = awaitButton(*updateWindow, "Restart Now", 5);
    if (!restart)
        return fail("the update window shows no \"Restart Now\" button");
    picture(*updateWindow, folder + "/update-4-ready.png");
    line("ready: downloaded and verified, ready to install");

    // 5. Installed: the launcher quits, the bundles swap, the launcher starts again.
    bool installed = false, relaunched = false;
    controller->onInstalled = [&] {
        installed = true;
        controller->relaunchView([&] { relaunched = true; });
    };
    restart->performClick();
    // The install takes a second at least (the new build must hold): the restart control's
    // spinner and title animate in meanwhile, and are drawn once they have.
    await([] { return false; }, restartAnimation);
    // The launcher is watched as it quits, so the run can say when the install begins.
    const auto oldLauncherGone = [&] {
        const auto running = launcherPids(settingsURL);
        return std::none_of(before.begin(), before.end(),
                            [&](pid_t pid) { return std::find(running.begin(), running.end(), pid) != running.end(); });
    };
    if (!await(oldLauncherGone, 15))
        return fail("the launcher did not quit for the install");
    line("installing: the launcher has quit (pid " + std::to_string(before.front()) + ")");
    if (!await([&] { return installed; }, 30))
        return fail("the installation did not end");
    if (driver->windowController->hasWindow())
        picture(*driver->windowController->window, folder + "/update-5-installed.png", false);
    else
        picture(*window, folder + "/update-5-installed.png", false);
    const std::string newBuild = buildOnDisk(product);
    if (newBuild == oldBuild)
        return fail("the installed product is still build " + oldBuild);
    line("installed: " + product + " is now build " + newBuild + " (was " + oldBuild + ")");

    pid_t newPid = 0;
    const auto fresh = [&] {
        for (const pid_t pid : launcherPids(settingsURL))
            if (std::find(before.begin(), before.end(), pid) == before.end())
                newPid = pid;
        return newPid != 0;
    };
    if (!await([&] { return relaunched && fresh(); }, 10))
        return fail("the launcher did not start again");
    line("relaunched: the launcher runs again, pid " + std::to_string(newPid) + " (was " +
         std::to_string(before.front()) + ")");
    return end(0);
}

} // namespace corvane::UpdateRun
