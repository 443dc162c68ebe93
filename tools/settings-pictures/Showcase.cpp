#include "Showcase.h"

#include "AppKit/Application.h"
#include "AppKit/ClipView.h"
#include "AppKit/ScrollView.h"
#include "Dispatch/Clock.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "QuartzCore/Renderer.h"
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

// The PNGs are encoded here, one after another in the order drawn, while the main thread goes
// on to the next pane.
dispatch::Queue& encoder()
{
    static dispatch::Queue queue("settings pictures");
    return queue;
}

// The window drawn as it is now, as the screen would show it, with a line saying so unless
// that was said already.
std::shared_ptr<cg::Context> drawShown(ns::Window& window, const std::string& name, bool announce = true)
{
    auto bitmap = window.snapshot();
    if (announce) {
        std::printf("shown: %s\n", name.c_str());
        std::fflush(stdout);
    }
    return bitmap;
}

// Says the showcase now asks for `name` (selects a pane, scrolls it, opens a window): the time
// from this line to its "shown" line is the program's own.
void ask(const std::string& name)
{
    std::printf("asked: %s\n", name.c_str());
    std::fflush(stdout);
}

void printWritten(bool written, const std::string& path)
{
    std::printf(written ? "picture: %s\n" : "picture failed: %s\n", path.c_str());
    std::fflush(stdout);
}

// Hands a drawn window to the encoder, which prints its line once the file is written.
void writeLater(std::shared_ptr<cg::Context> bitmap, const std::string& path)
{
    encoder().async([bitmap = std::move(bitmap), path] { printWritten(bitmap && ca::Renderer::writePNG(*bitmap, path), path); });
}

// Draws the window and writes that as its picture.
void showAndWrite(ns::Window& window, const std::string& folder, const std::string& name, bool announce = true)
{
    writeLater(drawShown(window, name, announce), folder + "/" + name + ".png");
}

// Quits once every picture handed to the encoder is written.
void quitWhenWritten()
{
    encoder().sync([] {});
    ns::Application::shared()->terminate();
}

// A pane taller than its window is drawn once more scrolled to its end, then put back.
void writeScrolledToEnd(ns::Window& window, SettingsPaneView& pane, const std::string& folder, const std::string& name)
{
    const auto& scroll = pane.scroll();
    const auto clip = scroll ? scroll->contentView() : nullptr;
    if (!clip)
        return;
    const cg::Rect range = clip->scrollableRange();
    if (!(range.maxY() > range.minY() + 0.5))
        return;
    const cg::Point start = clip->bounds().origin;
    ask(name);
    clip->scroll({start.x, range.maxY()});
    dispatch::mainLoop().runUntilIdle();
    showAndWrite(window, folder, name);
    clip->scroll(start);
    dispatch::mainLoop().runUntilIdle();
}

void drawUpdateWindow(const std::string& folder)
{
    ask("update-window");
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
            showAndWrite(*controller->window, folder, "update-window");
        controller->close();
        quitWhenWritten();
    });
}

// Draws every pane; the one named `announced` was said to be shown already.
void drawPanes(const std::weak_ptr<SettingsAppDelegate>& weak, const std::string& folder, const std::string& announced)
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
        const std::string name = "settings-" + pane->id();
        if (name != announced)
            ask(name);
        window->select(pane->id());
        dispatch::mainLoop().runUntilIdle();
        showAndWrite(*window, folder, name, name != announced);
        writeScrolledToEnd(*window, *pane, folder, name + "-end");
    }
    drawUpdateWindow(folder);
}

// Draws once the window is up with the launcher's values and the main loop has gone idle (or
// the patience ran out). The window's first frame is drawn as soon as it is up, to say when
// its pane was first shown; its picture waits for the loop to settle.
void drawWhenReady(const std::weak_ptr<SettingsAppDelegate>& weak, const std::string& folder, double deadline,
                   bool shown)
{
    auto delegate = weak.lock();
    const bool ready = delegate && windowReady(*delegate);
    if (ready)
        dispatch::mainLoop().runUntilIdle();
    const auto window = delegate && delegate->settings() ? delegate->settings()->panes()->window() : nullptr;
    if (ready && !shown && window) {
        std::printf("window: settings\n");
        std::fflush(stdout);
        drawShown(*window, "settings-" + window->selected());
        shown = true;
    }
    if ((!ready || !settled()) && dispatch::now() < deadline) {
        dispatch::main().asyncAfter(poll, [weak, folder, deadline, shown] { drawWhenReady(weak, folder, deadline, shown); });
        return;
    }
    // Without the launcher's values the window is drawn as it is when the patience ran out.
    if (window && !shown)
        std::printf("window: settings\n");
    std::printf("settled: settings\n");
    std::fflush(stdout);
    dispatch::mainLoop().runUntilIdle();
    drawPanes(weak, folder, shown && window ? "settings-" + window->selected() : std::string());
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
    printWritten(written, path);
    return written;
}

void arm(const std::shared_ptr<SettingsAppDelegate>& delegate, const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::weak_ptr<SettingsAppDelegate> weak = delegate;
    const double deadline = dispatch::now() + patience;
    dispatch::main().async([weak, folder, deadline] { drawWhenReady(weak, folder, deadline, false); });
}

} // namespace corvane::Showcase
