// corvane_launcher_pictures: the launcher's page as a user sees it, drawn as PNG for `./dev run`.
// The launcher process is no deliverable, so this tool stands where it would: it asks the
// running launcher peer (`corvane_launcher_peer --demo`) for its values over the settings link,
// gathers every page of the demo home it answers with (the peer's command "page:<n>" makes it
// open on page n and post again), and puts the launcher's own view modules in one borderless
// window of the built-in screen's size (see LauncherPage.h), over the demo home's desktop
// picture. Mail is made to run and set a badge as another application would, and the badge
// poller carries it to the grid. Once everything is drawn and the animations have settled it
// writes launcher-page.png, clicks the page dots' second dot, and once settled again writes
// launcher-page-2.png; one printed line per picture. A tool of the build tree, never shipped.
//
//   corvane_launcher_pictures [--id <launcher id>] <desktop picture> <pictures folder>
//   corvane_launcher_pictures --draw-desktop <file>     draws the demo home's desktop picture

#include "DesktopArt.h"
#include "LauncherPage.h"

#include "AppKit/Application.h"
#include "AppKit/Screen.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Clock.h"
#include "Dispatch/Dispatch.h"
#include "Dispatch/MainLoop.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/URL.h"
#include "SettingsLink/SettingsLink.h"
#include "SettingsLink/SettingsValues.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::LauncherPictures;

namespace {

// How long the launcher peer may take to answer, and the page to be drawn.
constexpr double patience = 10;
// The launcher's animations (the dots' slide, the names' and badges' fades) end with main-queue
// timers this close: the page counts as settled once none is due within it.
constexpr double settling = 0.3;

int usage()
{
    std::fprintf(stderr, "usage: corvane_launcher_pictures [--id <launcher id>] <desktop picture> <pictures folder>\n"
                         "       corvane_launcher_pictures --draw-desktop <file>\n");
    return 2;
}

bool settled()
{
    const auto next = dispatch::mainLoop().nextDeadline();
    return !next || *next - dispatch::now() > settling;
}

// The demo home page by page, as the launcher peer answers: its opening page first, then each
// further page it is asked to open on. Empty when it does not answer every page.
std::vector<OpeningPage> demoHome(const std::string& launcherID)
{
    const SettingsLink::Names names(launcherID);
    auto& center = ns::DistributedNotificationCenter::defaultCenter();
    std::map<long, OpeningPage> pages;
    long count = 0;
    const auto token = center->addObserver(names.values, std::nullopt, dispatch::main(),
                                           [&](const ns::DistributedNotification& n) {
                                               if (!n.userInfo)
                                                   return;
                                               const SettingsValues values(*n.userInfo);
                                               if (!values.openingPage)
                                                   return;
                                               count = values.openingPage->count;
                                               pages[values.openingPage->page] = *values.openingPage;
                                           });
    center->post(names.request, std::nullopt, std::nullopt, true);
    bool answered = dispatch::mainLoop().runUntil([&] { return !pages.empty(); }, patience);
    for (long page = 0; answered && page < count; ++page) {
        if (pages.count(page))
            continue;
        center->post(launcherID + ".peer.command", "page:" + std::to_string(page), std::nullopt, true);
        answered = dispatch::mainLoop().runUntil([&] { return pages.count(page) > 0; }, patience);
    }
    center->removeObserver(token);
    std::vector<OpeningPage> home;
    for (long page = 0; answered && page < count; ++page)
        home.push_back(pages.at(page));
    return home;
}

bool drawnAndSettled(const LauncherPage& page, double deadline)
{
    return dispatch::mainLoop().runUntil([&] { return page.isDrawn() && settled(); }, deadline - dispatch::now());
}

bool writePicture(LauncherPage& page, const std::string& path)
{
    const bool written = page.write(path);
    std::printf(written ? "picture: %s\n" : "picture failed: %s\n", path.c_str());
    std::fflush(stdout);
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--draw-desktop")
        return writeDesktopPicture(args[1], 3024, 1964) ? 0 : 1;
    std::string launcherID = "gg.velk.corvane";
    if (args.size() == 4 && args[0] == "--id") {
        launcherID = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 2)
        return usage();
    const std::string& desktop = args[0];
    const std::string& folder = args[1];
    if (!std::filesystem::is_regular_file(desktop)) {
        std::fprintf(stderr, "no desktop picture at %s\n", desktop.c_str());
        return 2;
    }
    std::filesystem::create_directories(folder);

    // The application comes first: windows and events need it.
    ns::Application::shared();
    const auto home = demoHome(launcherID);
    if (home.empty()) {
        std::printf("the launcher %s did not answer with every page of its home\n", launcherID.c_str());
        return 1;
    }

    // The built-in screen, showing the demo home's picture as its desktop.
    std::shared_ptr<ns::Screen> screen;
    for (const auto& candidate : ns::Screen::screens())
        if (candidate->description().builtIn)
            screen = candidate;
    if (!screen)
        screen = ns::Screen::main();
    if (!screen) {
        std::printf("no screen to draw the launcher on\n");
        return 1;
    }
    ns::Workspace::shared()->setDesktopImageURL(ns::URL::fileURL(std::filesystem::absolute(desktop).string()), *screen, {});

    const auto grid = LauncherPage::layout(*screen);
    LauncherPage page(screen, LauncherPage::contents(home, grid), long(home.size()));
    page.show();

    bool ok = true;
    const double deadline = dispatch::now() + patience;
    if (!drawnAndSettled(page, deadline))
        std::printf("the page was not drawn in %g s; drawn as it is\n", patience);
    ok = writePicture(page, folder + "/launcher-page.png") && ok;
    if (home.size() > 1) {
        if (!page.clickDot(1)) {
            std::printf("the page dots did not turn the grid to the second page\n");
            return 1;
        }
        if (!drawnAndSettled(page, dispatch::now() + patience))
            std::printf("the second page was not drawn in %g s; drawn as it is\n", patience);
        ok = writePicture(page, folder + "/launcher-page-2.png") && ok;
    }
    return ok ? 0 : 1;
}
