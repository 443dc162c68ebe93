#pragma once
// The public window-server queries of CoreGraphics: the on-screen window list, the time since
// the last input event and the session dictionary. There is no window server here, so each is a
// recorded state that programs read and tests (or a window-server stand-in) set.

#include "CoreGraphics/Rect.h"
#include "Foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cg {

using WindowID = std::uint32_t;
inline constexpr WindowID nullWindowID = 0;

enum WindowListOption : std::uint32_t {
    windowListOptionAll = 0,
    windowListOptionOnScreenOnly = 1 << 0,
    windowListOptionOnScreenAboveWindow = 1 << 1,
    windowListOptionOnScreenBelowWindow = 1 << 2,
    windowListOptionIncludingWindow = 1 << 3,
    windowListExcludeDesktopElements = 1 << 4,
};

// Keys of a window description.
namespace windowkey {
inline constexpr std::string_view number = "kCGWindowNumber";
inline constexpr std::string_view layer = "kCGWindowLayer";
inline constexpr std::string_view name = "kCGWindowName";
inline constexpr std::string_view bounds = "kCGWindowBounds";  // a rectangle dictionary (X, Y, Width, Height)
inline constexpr std::string_view ownerName = "kCGWindowOwnerName";
inline constexpr std::string_view ownerPID = "kCGWindowOwnerPID";
inline constexpr std::string_view isOnscreen = "kCGWindowIsOnscreen";
inline constexpr std::string_view alpha = "kCGWindowAlpha";
} // namespace windowkey

// One window as the window server would describe it; the list runs front to back.
struct WindowInfo {
    WindowID number = 0;
    std::int32_t layer = 0;
    std::string name;
    Rect bounds;  // global coordinates, y down from the top of the main display
    bool onScreen = true;
    std::string ownerName;
    std::int32_t ownerPID = 0;
    double alpha = 1;
    // Layers at or below this are desktop elements (the wallpaper, desktop icons).
    bool isDesktopElement() const { return layer < 0; }
};

// CGWindowListCopyWindowInfo: an array of window dictionaries; absent when no list is
// available (nothing recorded, or made unavailable).
std::optional<ns::Value> windowListCopyWindowInfo(std::uint32_t options, WindowID relativeToWindow = nullWindowID);

enum class EventSourceStateID : std::int32_t { privateState = -1, combinedSessionState = 0, hidSystemState = 1 };
inline constexpr std::uint32_t anyInputEventType = ~0u;
// CGEventSourceSecondsSinceLastEventType.
double eventSourceSecondsSinceLastEventType(EventSourceStateID state, std::uint32_t eventType);

// CGSessionCopyCurrentDictionary: absent outside a graphical session (nothing recorded).
std::optional<ns::Value> sessionCopyCurrentDictionary();

// The recorded state.
namespace windowserver {
void setWindows(std::optional<std::vector<WindowInfo>> windows);  // nullopt: no list at all
// The idle time: a fixed figure, or a function (to follow a test clock).
void setSecondsSinceLastEvent(double seconds);
void setSecondsSinceLastEventSource(std::function<double()> source);
void setSessionDictionary(std::optional<ns::Value> dictionary);
void reset();
} // namespace windowserver

} // namespace cg
