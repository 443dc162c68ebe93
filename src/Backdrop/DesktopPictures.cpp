/*
 * Keeps one record of the desktop per display and hands out layer-ready pictures by key, all from
 * a single State touched on the main thread. A picture request is answered from the cache, from
 * the set of failed keys or by joining a running load; only otherwise does a loader start on a
 * background queue. The result comes back to the main thread, where it is stored, the waiting
 * callers run and unshown pictures are dropped. A change of store, Space or screens takes another
 * path: records are cleared and the live views are shown again after short delays.
 */
#include "Backdrop/DesktopPictures.h"

#include "AppKit/Appearance.h"
#include "AppKit/Application.h"
#include "AppKit/Window.h"
#include "Backdrop/DesktopBackdropView.h"
#include "Backdrop/DesktopPicturesState.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/FileManager.h"
#include "Platform/ScreenIdentity.h"
#include "QuartzCore/MediaTime.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace corvane::DesktopPictures {

namespace detail {

State& state()
{
    // Main-thread state that lives as long as the process.
    static State* const s = new State();
    return *s;
}

std::shared_ptr<cg::Image> cached(const std::string& key)
{
    for (const auto& [k, image] : state().pictures)
        if (k == key)
            return image;
    return nullptr;
}

void removeCached(const std::string& key)
{
    std::erase_if(state().pictures, [&](const auto& entry) { return entry.first == key; });
}

// Removing the key first keeps one entry per key. The surface is filed under the image's address;
// the stored Held owns that image, so the address cannot pass to another image while the entry
// exists. An image replaced under the same key stays in `held` until the next trim.
void cache(const std::string& key, const Held& held)
{
    auto& s = state();
    removeCached(key);
    s.pictures.insert(s.pictures.begin(), {key, held.image});
    s.held[held.image.get()] = held;
}

// The list leaves the map before anyone runs it, so an action that asks for the same key again
// cannot grow the vector being walked. An unknown key gives an empty list.
std::vector<std::function<void()>> takeWaiting(const std::string& key)
{
    auto& waiting = state().waiting;
    std::vector<std::function<void()>> actions;
    if (auto found = waiting.find(key); found != waiting.end()) {
        actions = std::move(found->second);
        waiting.erase(found);
    }
    return actions;
}

} // namespace detail

using detail::state;

namespace {

// The file's modification time to the nanosecond, so two writes within one second make two
// keys; "0" when it cannot be read.
std::string modificationText(const ns::URL& url)
{
    struct stat st {};
    if (::stat(url.path().c_str(), &st) != 0)
        return "0";
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    return text;
}

// Fractions are cut off, so 1920.9 by 1080 gives "1920x1080". The clamp comes before the cast
// because converting a double outside the integer's range is undefined; NaN and infinities become
// "0".
std::string wholePixels(double width, double height)
{
    auto whole = [](double v) {
        if (!std::isfinite(v))
            return std::string("0");
        return std::to_string(static_cast<long long>(std::clamp(v, -9.0e15, 9.0e15)));
    };
    return whole(width) + "x" + whole(height);
}

// The order matters: the result is stored before the actions run, so an action that asks again
// gets the picture at once. Trimming comes last because the new picture is on no layer until an
// action puts it there, and an earlier trim would throw it away.
void finishPicture(const std::string& key, const std::optional<Held>& held)
{
    dispatch::assertMain();
    auto actions = detail::takeWaiting(key);
    if (held)
        detail::cache(key, *held);
    else
        state().failed.insert(key);
    for (auto& action : actions)
        if (action)
            action();
    trim();
}

// At most one load runs per key; later callers join it and their own loader is dropped. `onReady`
// is kept only when the answer is pending, so a caller must use a picture or an unavailable answer
// directly. A failed key is not tried again, but keys carry the file's modification time, so a
// rewritten file gets a fresh attempt.
Lookup request(const std::string& key, std::function<void()> onReady, std::function<std::optional<Held>()> loader)
{
    auto& s = state();
    if (auto image = detail::cached(key))
        return Lookup::of(std::move(image));
    if (s.failed.count(key))
        return Lookup::unavailable();
    if (auto found = s.waiting.find(key); found != s.waiting.end()) {
        found->second.push_back(std::move(onReady));
        return Lookup::pending();
    }
    s.waiting[key].push_back(std::move(onReady));
    dispatch::global(dispatch::QoS::userInitiated).async([key, loader = std::move(loader)] {
        auto held = loader();
        dispatch::main().async([key, held = std::move(held)] { finishPicture(key, held); });
    });
    return Lookup::pending();
}

// Links are followed, so a link in an open folder is judged by where it leads. A path that cannot
// be resolved is used as given.
std::string resolvedPath(const ns::URL& url)
{
    char resolved[PATH_MAX];
    if (::realpath(url.path().c_str(), resolved))
        return resolved;
    return url.path();
}

} // namespace

Desktop desktop(const ns::Screen& screen, bool force)
{
    dispatch::assertMain();
    watchChanges();
    auto& s = state();
    const std::uint32_t id = displayID(screen);
    const double now = ca::currentMediaTime();
    const auto date = storeDate();
    // A matching store date is normally enough to reuse a record of any age. Under `force` or a
    // shuffling store it must also be under 0.1 s old: one read 0.05 s ago is reused, one read 0.2
    // s ago is read again.
    const bool strict = force || shuffles(date);
    if (auto found = s.desktops.find(id); found != s.desktops.end() && found->second.store == date)
        if (!strict || now - found->second.asked < 0.1)
            return found->second;
    ++s.desktopReads;
    Desktop record;
    record.aerial = readWallpaperStore(screen);
    const auto& workspace = ns::Workspace::shared();
    record.url = record.aerial ? record.aerial : workspace->desktopImageURL(screen);
    record.options = workspace->desktopImageOptions(screen);
    record.asked = now;
    record.store = date;
    s.desktops[id] = record;
    return record;
}

Lookup picture(const ns::URL& url, std::string_view gravity, double width, double height, std::function<void()> onReady)
{
    dispatch::assertMain();
    // Appearance is read here, on the main thread, and passed to the loader by value. It is part
    // of the key because it can select another image inside the same file.
    const bool dark = isDark();
    const std::string key = url.path() + "|" + modificationText(url) + "|" + wholePixels(width, height) + "|" +
                            std::string(gravity) + "|" + (dark ? "true" : "false");
    return request(key, std::move(onReady), [url, dark, gravity = std::string(gravity), width, height] {
        return loadPicture(url, dark, gravity, width, height);
    });
}

// The key has neither gravity nor appearance, since the frame loader crops to fill and takes no
// account of dark mode.
Lookup videoFrame(const ns::URL& url, double width, double height, std::function<void()> onReady)
{
    dispatch::assertMain();
    const std::string key = url.path() + "|" + modificationText(url) + "|" + wholePixels(width, height);
    return request(key, std::move(onReady), [url, width, height] { return loadVideoFrame(url, width, height); });
}

std::shared_ptr<io::Surface> surface(const cg::Image& picture)
{
    const auto& held = state().held;
    const auto found = held.find(&picture);
    return found == held.end() ? nullptr : found->second.surface;
}

std::string gravity(const ns::DesktopImageOptions& options)
{
    // Values 1 and 2 decide before clipping is looked at. For the rest, only an explicit false in
    // `allowClipping` gives "resizeAspect"; an absent flag fills.
    const std::int64_t scaling = options.scaling.value_or(3);
    if (scaling == 1)
        return "resize";
    if (scaling == 2)
        return "center";
    if (options.allowClipping.has_value() && !*options.allowClipping)
        return "resizeAspect";
    return "resizeAspectFill";
}

bool isDark()
{
    const auto appearance = ns::Application::shared()->effectiveAppearance();
    if (!appearance)
        return false;
    const auto match = appearance->bestMatch({std::string(ns::appearancename::darkAqua), std::string(ns::appearancename::aqua)});
    return match && *match == ns::appearancename::darkAqua;
}

bool isProtectedLocation(const ns::URL& url)
{
    const std::string path = resolvedPath(url);
    if (path.starts_with("/Volumes/"))
        return true;
    const std::string home = ns::FileManager::defaultManager().homeDirectoryForCurrentUser().path();
    // The closing slash limits the match to whole folder names, so "Desktop Pictures" does not
    // count as "Desktop".
    for (const char* folder : {"Desktop", "Documents", "Downloads", "Library/Mobile Documents", "Library/CloudStorage",
                               "Library/Containers", "Library/Group Containers"})
        if (path.starts_with(home + "/" + folder + "/"))
            return true;
    return false;
}

void invalidate()
{
    dispatch::assertMain();
    auto& s = state();
    s.desktops.clear();
    // Each call makes the timers of earlier calls do nothing. With delays of 0.25, 1 and 2.5 s and
    // a second call at 0.5 s, the first call refreshes once at 0.25 s and the second at 0.75, 1.5
    // and 3 s.
    const int generation = ++s.generation;
    for (double delay : s.refreshDelays)
        dispatch::main().asyncAfter(delay, [generation] {
            if (state().generation == generation)
                refreshViews();
        });
}

void refreshViews()
{
    dispatch::assertMain();
    const bool shuffling = shuffles(storeDate());
    for (const auto& view : views()) {
        if (shuffling) {
            const auto window = view->window();
            if (!window || !window->isVisible() || view->isHiddenOrHasHiddenAncestor())
                continue;
        }
        const auto& last = view->lastShow();
        if (!view->shown() || !last)
            continue;
        // The remembered screen object may be out of date after a screen change, so the current
        // one is found by display ID. A view whose display is gone is skipped.
        const std::uint32_t id = displayID(*last->screen);
        std::shared_ptr<ns::Screen> screen;
        for (const auto& candidate : ns::Screen::screens())
            if (displayID(*candidate) == id) {
                screen = candidate;
                break;
            }
        if (!screen)
            continue;
        // Size, offset and scale go by value, so `show` may replace the record that `last` refers
        // to.
        view->show(screen, true, last->size, last->offset, last->scale);
    }
}

// A layer may hold either the image or its surface, so a pair survives if either one is shown.
// `held` is thinned first because the second pass keeps just the pictures still found there.
void trim()
{
    dispatch::assertMain();
    auto& s = state();
    std::set<const void*> shown;
    for (const auto& view : views()) {
        const auto& layer = view->picture();
        if (auto image = layer->contentsImage())
            shown.insert(image.get());
        if (auto surface = layer->contentsSurface())
            shown.insert(surface.get());
    }
    std::erase_if(s.held, [&](const auto& entry) {
        return !shown.count(entry.second.image.get()) && !shown.count(entry.second.surface.get());
    });
    std::erase_if(s.pictures, [&](const auto& entry) { return !s.held.count(entry.second.get()); });
}

std::vector<std::shared_ptr<DesktopBackdropView>> views()
{
    auto& table = state().views;
    std::erase_if(table, [](const auto& weak) { return weak.expired(); });
    std::vector<std::shared_ptr<DesktopBackdropView>> live;
    live.reserve(table.size());
    for (const auto& weak : table)
        if (auto view = weak.lock())
            live.push_back(std::move(view));
    return live;
}

void addView(const std::shared_ptr<DesktopBackdropView>& view)
{
    state().views.push_back(view);
}

// Running loads and failed keys are left alone, so a load already under way still stores its
// picture when it ends.
void forgetPictures()
{
    state().pictures.clear();
    state().held.clear();
}

void watchChanges()
{
    auto& s = state();
    // Both observers are added together, Space first and screens second; resetForTesting removes
    // them by that position.
    if (s.observers.empty()) {
        s.observers.push_back(ns::Workspace::shared()->notificationCenter()->addObserver(
            std::string(ns::workspacenotification::activeSpaceDidChange), nullptr, dispatch::main(),
            [](const ns::Notification&) { invalidate(); }));
        s.observers.push_back(ns::NotificationCenter::defaultCenter()->addObserver(
            std::string(ns::appnotification::didChangeScreenParameters), nullptr, dispatch::main(),
            [](const ns::Notification&) { invalidate(); }));
    }
    if (!s.storeWatch || !s.storeWatch->isWatching())
        s.storeWatch = FileWatch::make(ns::URL::fileURL(storePath(), false), [] { invalidate(); });
}

int desktopReads()
{
    return state().desktopReads;
}

std::size_t loadsRunning()
{
    return state().waiting.size();
}

void resetForTesting()
{
    auto& s = state();
    // The Space observer lives on the workspace's centre, the screens observer on the default one.
    if (s.observers.size() == 2) {
        ns::Workspace::shared()->notificationCenter()->removeObserver(s.observers[0]);
        ns::NotificationCenter::defaultCenter()->removeObserver(s.observers[1]);
    }
    if (s.storeWatch)
        s.storeWatch->stop();
    s = detail::State();
    resetStoreForTesting();
}

} // namespace corvane::DesktopPictures
