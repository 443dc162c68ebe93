#include "Showcase.h"

#include "AppKit/Application.h"
#include "AppKit/ClipView.h"
#include "AppKit/ScrollView.h"
#include "Dispatch/Clock.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Settings/SettingsPaneView.h"
#include "Settings/SettingsWindow.h"
#include "Updates/UpdatePromptModel.h"
#include "Updates/UpdateReleaseNotes.h"
#include "Updates/UpdateWindow.h"
#include "Updates/UpdateWindowController.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace corvane::Showcase {

namespace {

// How often the showcase looks whether the settings window is up with the launcher's values,
// and how long it waits for them at most: without a launcher the window still comes, after the
// delegate's own wait, and is drawn as it is then.
constexpr double poll = 0.005;
constexpr double patience = 10;
// The values' arrival starts the switches' and fields' animations; their ends are main-queue
// timers this close. The loop counts as gone idle once no timer is due within this time.
constexpr double settling = 0.3;

// A pane taller than its window is drawn once more scrolled to its end, then put back.
void writeScrolledToEnd(ns::Window& window, SettingsPaneView& pane, const std::string& path)
{
    const auto& scroll = pane.scroll();
    const auto clip = scroll ? scroll->contentView() : nullptr;
    if (!clip)
        return;
    const cg::Rect range = clip->scrollableRange();
    if (!(range.maxY() > range.minY() + 0.5))
        return;
    const cg::Point start = clip->bounds().origin;
    clip->scroll({start.x, range.maxY()});
    dispatch::mainLoop().runUntilIdle();
    write(window, path);
    clip->scroll(start);
    dispatch::mainLoop().runUntilIdle();
}

void drawUpdateWindow(const std::string& folder)
{
    auto model = UpdatePromptModel::make();
    model->setRelease(UpdatePromptModel::Release{
        "1.1", "110", std::nullopt,
        UpdateReleaseNotes("<h2>New</h2><ul><li>Folders open where you left them.</li></ul>"
                                 "<h2>Fixed</h2><ul><li>The grid keeps its place after sleep.</li></ul>", std::string("html"))});
    auto controller = UpdateWindowController::make(model, KitHost::appInfo());
    controller->show(false);
    // Drawn once the main loop has nothing left to do for the window's first passes.
    dispatch::main().async([controller, folder] {
        dispatch::mainLoop().runUntilIdle();
        if (controller->window)
            write(*controller->window, folder + "/update-window.png");
        controller->close();
        ns::Application::shared()->terminate();
    });
}

void drawPanes(const std::weak_ptr<SettingsAppDelegate>& weak, const std::string& folder)
{
    auto delegate = weak.lock();
    const auto hosting = delegate ? delegate->settings() : nullptr;
    const auto window = hosting ? hosting->panes()->window() : nullptr;
    if (!window) {
        std::printf("no settings window to draw\n");
        ns::Application::shared()->terminate();
        return;
    }
    for (const auto& pane : window->panes()) {
        window->select(pane->id());
        dispatch::mainLoop().runUntilIdle();
        write(*window, folder + "/settings-" + pane->id() + ".png");
        writeScrolledToEnd(*window, *pane, folder + "/settings-" + pane->id() + "-end.png");
    }
    drawUpdateWindow(folder);
}

// Draws once the window is up with the launcher's values and the main loop has gone idle (or
// the patience ran out).
void drawWhenReady(const std::weak_ptr<SettingsAppDelegate>& weak, const std::string& folder, double deadline)
{
    auto delegate = weak.lock();
    const bool ready = delegate && windowReady(*delegate);
    if (ready)
        dispatch::mainLoop().runUntilIdle();
    if ((!ready || !settled()) && dispatch::now() < deadline) {
        dispatch::main().asyncAfter(poll, [weak, folder, deadline] { drawWhenReady(weak, folder, deadline); });
        return;
    }
    if (delegate && delegate->settings() && delegate->settings()->panes()->window()) {
        std::printf("window: settings\n");
        std::fflush(stdout);
    }
    dispatch::mainLoop().runUntilIdle();
    drawPanes(weak, folder);
}

} // namespace

bool settled()
{
    const auto next = dispatch::mainLoop().nextDeadline();
    return !next || *next - dispatch::now() > settling;
}

bool windowReady(const SettingsAppDelegate& delegate)
{
    const auto& hosting = delegate.settings();
    return hosting && hosting->panes()->window() && delegate.link() && delegate.link()->values();
}

bool write(ns::Window& window, const std::string& path)
{
    const bool written = window.writeSnapshotPNG(path);
    std::printf(written ? "picture: %s\n" : "picture failed: %s\n", path.c_str());
    std::fflush(stdout);
    return written;
}

void arm(const std::shared_ptr<SettingsAppDelegate>& delegate, const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::weak_ptr<SettingsAppDelegate> weak = delegate;
    const double deadline = dispatch::now() + patience;
    dispatch::main().async([weak, folder, deadline] { drawWhenReady(weak, folder, deadline); });
}

} // namespace corvane::Showcase
