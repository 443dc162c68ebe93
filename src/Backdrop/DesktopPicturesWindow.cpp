/*
 * Supplies a display's wallpaper by capturing the window it is drawn into. A request on the main
 * thread answers at once from the cache or the failure record and may start a capture on a
 * background queue; the outcome returns to the main thread, which updates the cache and calls the
 * waiting actions. The key of display and pixel size ties these steps together, and an entry under
 * it in the waiting map means that a capture is running. A capture of one flat colour is treated
 * as a passing state and brings delayed retries.
 */
#include "Backdrop/DesktopPictures.h"

#include "AppKit/Displays.h"
#include "Backdrop/DesktopPicturesState.h"
#include "Backdrop/WallpaperWindow.h"
#include "CoreGraphics/WindowServer.h"
#include "Dispatch/Dispatch.h"
#include "Platform/ScreenIdentity.h"
#include "Platform/Tuning.h"

#include <algorithm>
#include <cmath>

namespace corvane::DesktopPictures {

using detail::state;

namespace {

std::string windowKey(std::uint32_t display, double width, double height)
{
    // The clamp keeps an enormous or infinite size inside what the cast can hold. Fractions are
    // dropped, so 1512.5 and 1512 share a key.
    auto whole = [](double v) { return std::to_string(static_cast<long long>(std::clamp(v, 0.0, 9.0e15))); };
    return "window|" + std::to_string(display) + "|" + whole(width) + "x" + whole(height);
}

void callAndTrim(std::vector<std::function<void()>>& actions)
{
    // A request may come with an empty callback, and calling an empty std::function throws.
    for (auto& action : actions)
        if (action)
            action();
    trim();
}

} // namespace

bool usesWallpaperWindow()
{
    static const Tuning::Kept on("wallpaperWindow", 1, {0, 1});
    return on.get() >= 0.5;
}

int windowLoads()
{
    return state().windowLoads;
}

int uniformWindows()
{
    return state().uniformWindows;
}

Lookup windowPicture(const ns::Screen& screen, bool force, double width, double height, std::function<void()> onReady)
{
    dispatch::assertMain();
    // The sizes are tested in negated form so that a NaN is turned away here and never reaches the
    // key.
    if (!usesWallpaperWindow() || !windowServerCapture().isBound() || !(width >= 1) || !(height >= 1))
        return Lookup::unavailable();
    watchChanges();
    auto& s = state();
    const std::uint32_t display = displayID(screen);
    const std::string key = windowKey(display, width, height);
    const auto picture = detail::cached(key);
    const bool failed = s.windowFailed.count(key) > 0;

    // One capture runs per key at a time: a request made meanwhile, forced or not, joins the
    // waiting list instead of starting another.
    if (auto found = s.waiting.find(key); found != s.waiting.end()) {
        found->second.push_back(std::move(onReady));
    } else {
        // Force skips both remembered results and captures again, but the old picture or failure
        // is still what the caller gets at the end until the new outcome is in.
        if (!force) {
            if (picture)
                return Lookup::of(picture);
            if (failed)
                return Lookup::unavailable();
        }
        s.waiting[key].push_back(std::move(onReady));
        ++s.windowLoads;
        std::optional<Held> previous;
        if (picture)
            if (auto held = surface(*picture))
                previous = Held{picture, held};
        // The frame is in points and the width in pixels: a screen 1500 points wide asked for 3000
        // pixels is captured sharp, asked for 1500 it is not.
        const bool sharp = screen.frame().width() < width;
        // The previous picture stays alive in the task until its outcome has been handled.
        dispatch::global(dispatch::QoS::userInitiated).async([display, sharp, previous, width, key] {
            Capture outcome = captureWindowPicture(display, sharp, previous, width);
            dispatch::main().async([outcome = std::move(outcome), key, previous] { finishWindow(outcome, key); });
        });
    }
    if (picture)
        return Lookup::of(picture);
    if (failed)
        return Lookup::unavailable();
    return Lookup::pending();
}

Capture captureWindowPicture(std::uint32_t display, bool sharp, const std::optional<Held>& previous, double width)
{
    const Capture missed;
    const auto list = cg::windowListCopyWindowInfo(cg::windowListOptionOnScreenOnly);
    const auto* windows = list ? list->arrayValue() : nullptr;
    if (!windows)
        return missed;
    const auto window = findWallpaperWindow(*windows, cg::displayBounds(display));
    if (!window)
        return missed;
    const auto image = captureWallpaperWindow(*window, sharp);
    if (!image || image->width() < 1 || image->height() < 1)
        return missed;
    // The copy is drawn in an RGB space, so an image with no colour space or one of another model
    // is converted to sRGB.
    auto space = image->colorSpace();
    if (!space || space->model() != cg::ColorSpaceModel::rgb)
        space = cg::ColorSpace::sRGB();
    if (!space)
        return missed;
    // Only ever shrinks: an image 3000 wide wanted at 1500 is scaled by 0.5, while one 1000 wide
    // keeps its size.
    const double scale = std::min(width / static_cast<double>(image->width()), 1.0);
    auto held = copyToSurface(*image, std::move(space), true, {0, 0, 1, 1}, scale);
    // A fully clear copy shows no wallpaper, so it counts as a miss and cannot replace a good
    // picture.
    if (!held || isClear(*held->surface))
        return missed;
    if (previous && previous->surface && sameContents(*previous->surface, *held->surface))
        return {Capture::Kind::unchanged, std::nullopt, false};
    const bool uniform = isUniform(*held->surface, 3);
    return {Capture::Kind::captured, std::move(held), uniform};
}

void finishWindow(Capture capture, const std::string& key)
{
    dispatch::assertMain();
    auto& s = state();
    // Taken before the outcome is looked at, so every way out below leaves the key free for a new
    // capture. The paths that return without calling the actions drop them.
    auto actions = detail::takeWaiting(key);
    const bool cachedBefore = detail::cached(key) != nullptr;
    switch (capture.kind) {
    case Capture::Kind::unchanged:
        s.windowRetrying.erase(key);
        return;
    case Capture::Kind::missed:
        // Nothing has changed for the callers: they were already given the cached picture or told
        // that there is none, so neither the cache nor the record is touched.
        if (cachedBefore || s.windowFailed.count(key))
            return;
        s.windowFailed.insert(key);
        callAndTrim(actions);
        return;
    case Capture::Kind::captured:
        break;
    }
    if (capture.uniform) {
        ++s.uniformWindows;
        // The mark lets one run of flat captures schedule its retries once. Without it each flat
        // capture made by a retry would schedule a further set.
        if (!s.windowRetrying.count(key)) {
            s.windowRetrying.insert(key);
            scheduleWindowRetries();
        }
        // While the store's date is the one noted with the cached picture, the wallpaper has not
        // been changed, so the flat capture is ignored and the picture stays.
        if (cachedBefore)
            if (auto date = s.windowStoreDates.find(key); date != s.windowStoreDates.end() && !storeChanged(date->second))
                return;
        detail::removeCached(key);
        if (s.windowFailed.count(key) && !cachedBefore)
            return;
        s.windowFailed.insert(key);
        callAndTrim(actions);
        return;
    }
    s.windowRetrying.erase(key);
    // Noted with the picture so that a later flat capture can tell a changed wallpaper from a
    // passing state.
    s.windowStoreDates[key] = storeDate();
    s.windowFailed.erase(key);
    detail::cache(key, *capture.held);
    callAndTrim(actions);
}

void scheduleWindowRetries()
{
    // The delays all count from now and not from one another: with the default list, refreshes
    // come 1, 3, 6 and 11 seconds after this call.
    for (double delay : state().windowRetryDelays)
        dispatch::main().asyncAfter(delay, [] { refreshViews(); });
}

} // namespace corvane::DesktopPictures
