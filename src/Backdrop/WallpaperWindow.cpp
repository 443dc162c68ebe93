/*
 * Links the window list to a picture of the wallpaper: one function picks the window number that
 * fits a display, the other hands that number to a privately bound capture call. The binding is
 * looked up once and shared by all threads. A missing function, a list without a match and an
 * empty capture each come back as an empty result, so callers need a single fallback.
 */
#include "Backdrop/WallpaperWindow.h"

#include "Platform/OnceKept.h"
#include "Private/Resolver/Resolver.h"
#include "Private/SkyLight/SkyLight.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace corvane {

namespace {

constexpr std::uint32_t sharpOptions = 0x80900;
constexpr std::uint32_t softOptions = 0x80a00;

WindowServerCapture bind()
{
    WindowServerCapture binding;
    auto connection = priv::function<WindowServerCapture::Connection>("SLSMainConnectionID");
    if (!connection)
        connection = priv::function<WindowServerCapture::Connection>("CGSMainConnectionID");
    if (!connection)
        return binding;
    auto capture = priv::function<WindowServerCapture::Capture>("SLSHWCaptureWindowList");
    if (!capture)
        capture = priv::function<WindowServerCapture::Capture>("CGSHWCaptureWindowList");
    // Filled in only when both functions were found, each under its newer or older name, so a
    // half-made pair is never handed out.
    if (capture)
        binding = {connection, capture};
    return binding;
}

// An integer reading of a number value, refusing what does not fit.
std::optional<std::int64_t> wholeNumber(const ns::Value* value)
{
    if (!value)
        return std::nullopt;
    // The integer reading comes first because a double cannot hold every whole number above 2^53.
    if (const auto i = value->integerValue())
        return *i;
    const auto d = value->numberAsDouble();
    // The bound lies just below 2^63, about 9.22e18, so the cast that follows stays defined;
    // fractions are cut toward zero.
    if (!d || !std::isfinite(*d) || std::abs(*d) >= 9.0e18)
        return std::nullopt;
    return static_cast<std::int64_t>(*d);
}

} // namespace

namespace {

// Asked from any thread.
OnceKept<WindowServerCapture>& bound()
{
    static auto* const kept = new OnceKept<WindowServerCapture>;
    return *kept;
}

} // namespace

WindowServerCapture windowServerCapture() { return bound().get(bind); }

void forgetWindowServerCaptureForTesting() { bound().forget(); }

std::optional<std::uint32_t> findWallpaperWindow(const ns::Value::Array& list, const cg::Rect& display)
{
    if (!(display.width() > 0) || !(display.height() > 0) || list.empty())
        return std::nullopt;
    // Measured as area: a display of 1000 by 1000 needs an overlap of 900000, so a window covering
    // 1000 by 890 of it is refused.
    const double wanted = 0.9 * display.width() * display.height();
    for (const auto& entry : list) {
        const auto layer = wholeNumber(entry.find("kCGWindowLayer"));
        if (!layer || *layer >= 0)
            continue;
        const auto* name = entry["kCGWindowName"].stringValue();
        if (!name || !std::string_view(*name).starts_with("Wallpaper"))
            continue;
        const auto number = wholeNumber(entry.find("kCGWindowNumber"));
        // A missing or unreadable number becomes 0 and is skipped like a real 0, which names no
        // window.
        const auto window = number ? static_cast<std::uint32_t>(*number) : 0u;
        if (window == 0)
            continue;
        const auto bounds = cg::Rect::make(entry["kCGWindowBounds"]);
        if (!bounds)
            continue;
        const cg::Rect overlap = bounds->intersection(display);
        // The overlap with this display counts and not the window's own size, so a large window on
        // a neighbouring display does not match.
        if (overlap.isNull() || overlap.width() * overlap.height() < wanted)
            continue;
        return window;
    }
    return std::nullopt;
}

std::shared_ptr<cg::Image> captureWallpaperWindow(std::uint32_t window, bool sharp)
{
    const auto& binding = windowServerCapture();
    if (!binding.isBound())
        return nullptr;
    const std::uint32_t windows[1] = {window};
    // The caller owns what the capture returns.
    std::unique_ptr<SLSImageArray> images(static_cast<SLSImageArray*>(
        binding.capture(binding.connection(), windows, 1, sharp ? sharpOptions : softOptions)));
    if (!images || images->images.empty())
        return nullptr;
    // The image's shared pointer is copied out before the array is freed, so the picture outlives
    // it.
    return images->images.front();
}

} // namespace corvane
