/*
 * Keeps the process-wide list of displays and answers questions about them. The lookups walk the
 * copy that screens() returns, so they hold no lock meanwhile and a concurrent setScreens() cannot
 * disturb them. setScreens() swaps the whole list, then tells the application and posts the
 * notification. A Screen's answers come from its description, which no method here changes; a new
 * configuration means new objects.
 */
#include "AppKit/Screen.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "QuartzCore/DisplayLink.h"

#include <algorithm>
#include <mutex>

namespace ns {

namespace {
std::mutex mutex;
// Callers must hold the mutex. The list is built on first use with one default screen, so it is
// not empty until setScreens() is given an empty set.
std::vector<std::shared_ptr<Screen>>& current() {
    static std::vector<std::shared_ptr<Screen>> list{std::make_shared<Screen>(Screen::Description{})};
    return list;
}
bool separateSpaces = true;
} // namespace

std::vector<std::shared_ptr<Screen>> Screen::screens() {
    std::lock_guard lock(mutex);
    return current();
}

std::shared_ptr<Screen> Screen::main() {
    if (auto key = Application::shared()->keyWindow())
        if (auto s = key->screen()) return s;
    auto list = screens();
    return list.empty() ? nullptr : list.front();
}

void Screen::setScreens(std::vector<Description> descriptions) {
    {
        std::lock_guard lock(mutex);
        current().clear();
        for (auto& d : descriptions) current().push_back(std::make_shared<Screen>(std::move(d)));
    }
    // The lock is released by now: the mutex is not recursive, so a handler that called screens()
    // under it would deadlock.
    Application::shared()->screensDidChange();
    NotificationCenter::defaultCenter()->post("NSApplicationDidChangeScreenParametersNotification",
                                              Application::shared());
}

void Screen::resetToDefault() { setScreens({Description{}}); }

std::shared_ptr<Screen> Screen::withDisplayID(std::uint32_t displayID) {
    for (auto& s : screens())
        if (s->displayID() == displayID) return s;
    return nullptr;
}

std::shared_ptr<Screen> Screen::containing(cg::Point p) {
    for (auto& s : screens()) {
        const auto f = s->frame();
        // Where two screens share a horizontal edge both match, and the earlier one in the list
        // wins. The right edge is excluded, so side-by-side screens do not compete.
        if (p.x >= f.minX() && p.x < f.maxX() && p.y >= f.minY() && p.y <= f.maxY()) return s;
    }
    return nullptr;
}

std::shared_ptr<Screen> Screen::bestFor(const cg::Rect& r) {
    std::shared_ptr<Screen> best;
    double bestArea = 0;
    for (auto& s : screens()) {
        const auto i = s->frame().intersection(r);
        if (i.isNull()) continue;
        const double area = i.width() * i.height();
        // The first screen with a non-null intersection is taken even at zero area; after that
        // only a strictly larger area replaces it, so ties keep the earlier screen.
        if (!best || area > bestArea) {
            best = s;
            bestArea = area;
        }
    }
    return best;
}

bool Screen::screensHaveSeparateSpaces() {
    std::lock_guard lock(mutex);
    return separateSpaces;
}

void Screen::setScreensHaveSeparateSpaces(bool on) {
    std::lock_guard lock(mutex);
    separateSpaces = on;
}

cg::Rect Screen::visibleFrame() const {
    const auto f = description_.frame;
    const double bottom = description_.dockHeight;
    const double top = description_.menuBarHeight;
    // With the defaults, y starts at 66 and the height is 982 - 66 - 24 = 892. The height stops at
    // zero when the bars exceed the frame.
    return cg::Rect(f.minX(), f.minY() + bottom, f.width(), std::max(0.0, f.height() - bottom - top));
}

std::shared_ptr<const cg::ColorSpace> Screen::colorSpace() const {
    auto s = cg::ColorSpace::named(description_.colorSpaceName);
    return s ? s : cg::ColorSpace::sRGB();
}

Value::Dictionary Screen::deviceDescription() const {
    Value::Dictionary d;
    if (description_.hasScreenNumber) d["NSScreenNumber"] = Value(std::int64_t{description_.displayID});
    d["NSDeviceSize"] = Value(Value::Dictionary{{"Width", Value(frame().width())}, {"Height", Value(frame().height())}});
    // 72 points to the inch, so scale 2 gives 144.
    const double dpi = 72.0 * description_.backingScaleFactor;
    d["NSDeviceResolution"] = Value(Value::Dictionary{{"Width", Value(dpi)}, {"Height", Value(dpi)}});
    d["NSDeviceIsScreen"] = Value("YES");
    return d;
}

std::shared_ptr<ca::DisplayLink> Screen::displayLink(std::function<void(ca::DisplayLink&)> callback) const {
    return ca::DisplayLink::make(std::move(callback), double(maximumFramesPerSecond()));
}

std::shared_ptr<ca::DisplayLink> Screen::displayLink(std::shared_ptr<objc::Object> target, std::string selector) const {
    return ca::DisplayLink::make(std::move(target), std::move(selector), double(maximumFramesPerSecond()));
}

cg::Rect Screen::convertRectToBacking(const cg::Rect& r) const {
    const double s = backingScaleFactor();
    return cg::Rect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

cg::Rect Screen::convertRectFromBacking(const cg::Rect& r) const {
    const double s = backingScaleFactor();
    return cg::Rect(r.origin.x / s, r.origin.y / s, r.size.width / s, r.size.height / s);
}

} // namespace ns
