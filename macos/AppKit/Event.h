#pragma once
// An input event, made by tests the way the window server would deliver one: mouse, key,
// scroll, gesture and tracking events with the platform's raw type numbers and
// device-independent modifier bits. Also the pointer's global state and local monitors.

#include "CoreGraphics/Point.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ns {

class Window;
class TrackingArea;

enum class EventType : std::uint32_t {
    leftMouseDown = 1, leftMouseUp = 2, rightMouseDown = 3, rightMouseUp = 4, mouseMoved = 5,
    leftMouseDragged = 6, rightMouseDragged = 7, mouseEntered = 8, mouseExited = 9, keyDown = 10,
    keyUp = 11, flagsChanged = 12, appKitDefined = 13, systemDefined = 14, applicationDefined = 15,
    periodic = 16, cursorUpdate = 17, rotate = 18, beginGesture = 19, endGesture = 20, scrollWheel = 22,
    tabletPoint = 23, tabletProximity = 24, otherMouseDown = 25, otherMouseUp = 26, otherMouseDragged = 27,
    gesture = 29, magnify = 30, swipe = 31, smartMagnify = 32, quickLook = 33, pressure = 34,
    directTouch = 37, changeMode = 38,
};

using EventMask = std::uint64_t;
constexpr EventMask eventMaskFromType(EventType t) { return EventMask{1} << static_cast<std::uint32_t>(t); }
inline constexpr EventMask eventMaskAny = ~EventMask{0};

namespace modifierflag {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t help = 0x400000;
inline constexpr std::uint64_t function = 0x800000;
inline constexpr std::uint64_t deviceIndependentFlagsMask = 0xFFFF0000;
} // namespace modifierflag

enum class EventPhase : std::uint32_t { none = 0, began = 1, stationary = 2, changed = 4, ended = 8, cancelled = 16, mayBegin = 32 };

class Event final {
public:
    // Everything an event can carry; unset fields read as zero or empty.
    struct Fields {
        EventType type = EventType::mouseMoved;
        cg::Point locationInWindow;
        std::uint64_t modifierFlags = 0;  // raw, device-dependent low bits allowed
        double timestamp = 0;             // 0: dispatch::now() at creation
        std::weak_ptr<Window> window;
        std::int64_t windowNumber = 0;    // 0: the window's number
        std::int64_t clickCount = 0;
        float pressure = 0;
        std::int64_t buttonNumber = 0;
        // Keys.
        std::string characters;
        std::optional<std::string> charactersIgnoringModifiers;  // absent: same as characters
        bool isARepeat = false;
        std::uint16_t keyCode = 0;
        // Scrolling and gestures.
        double deltaX = 0, deltaY = 0, deltaZ = 0;
        double scrollingDeltaX = 0, scrollingDeltaY = 0;
        bool hasPreciseScrollingDeltas = false;
        EventPhase phase = EventPhase::none;
        EventPhase momentumPhase = EventPhase::none;
        double magnification = 0;
        // Tracking.
        std::weak_ptr<TrackingArea> trackingArea;
    };

    static std::shared_ptr<Event> make(Fields fields);
    // Shorthands for the common cases.
    static std::shared_ptr<Event> mouse(EventType type, cg::Point locationInWindow, const std::shared_ptr<Window>& window,
                                        std::uint64_t modifierFlags = 0, std::int64_t clickCount = 1);
    static std::shared_ptr<Event> key(EventType type, std::string characters, std::uint16_t keyCode,
                                      const std::shared_ptr<Window>& window, std::uint64_t modifierFlags = 0,
                                      std::optional<std::string> charactersIgnoringModifiers = std::nullopt,
                                      bool isARepeat = false);

    EventType type() const { return f_.type; }
    cg::Point locationInWindow() const { return f_.locationInWindow; }
    // Device-independent bits only, as the platform reports them.
    std::uint64_t modifierFlags() const { return f_.modifierFlags & modifierflag::deviceIndependentFlagsMask; }
    std::uint64_t rawModifierFlags() const { return f_.modifierFlags; }
    double timestamp() const { return f_.timestamp; }
    std::shared_ptr<Window> window() const { return f_.window.lock(); }
    std::int64_t windowNumber() const { return f_.windowNumber; }
    std::int64_t clickCount() const { return f_.clickCount; }
    float pressure() const { return f_.pressure; }
    std::int64_t buttonNumber() const { return f_.buttonNumber; }
    const std::string& characters() const { return f_.characters; }
    const std::string& charactersIgnoringModifiers() const {
        return f_.charactersIgnoringModifiers ? *f_.charactersIgnoringModifiers : f_.characters;
    }
    bool isARepeat() const { return f_.isARepeat; }
    std::uint16_t keyCode() const { return f_.keyCode; }
    double deltaX() const { return f_.deltaX; }
    double deltaY() const { return f_.deltaY; }
    double deltaZ() const { return f_.deltaZ; }
    double scrollingDeltaX() const { return f_.scrollingDeltaX; }
    double scrollingDeltaY() const { return f_.scrollingDeltaY; }
    bool hasPreciseScrollingDeltas() const { return f_.hasPreciseScrollingDeltas; }
    EventPhase phase() const { return f_.phase; }
    EventPhase momentumPhase() const { return f_.momentumPhase; }
    double magnification() const { return f_.magnification; }
    std::shared_ptr<TrackingArea> trackingArea() const { return f_.trackingArea.lock(); }
    bool isMouseEvent() const;
    bool isKeyEvent() const;
    // The event again with another window-relative location (the window routing uses it).
    std::shared_ptr<Event> copyWith(cg::Point locationInWindow, const std::shared_ptr<Window>& window) const;
    const Fields& fields() const { return f_; }

    // The pointer in global coordinates (y up, origin at the menu-bar screen's bottom-left).
    static cg::Point mouseLocation();
    static void setMouseLocation(cg::Point global);
    // Bit 0 left, bit 1 right, bit 2.. other buttons.
    static std::uint64_t pressedMouseButtons();
    static void setPressedMouseButtons(std::uint64_t bits);
    static std::uint64_t currentModifierFlags();
    static void setCurrentModifierFlags(std::uint64_t flags);

    // A local monitor sees each matching event before the window does; returning null
    // swallows the event, returning another event replaces it.
    using Monitor = std::shared_ptr<void>;
    static Monitor addLocalMonitor(EventMask mask, std::function<std::shared_ptr<Event>(std::shared_ptr<Event>)> handler);
    static void removeMonitor(const Monitor& monitor);
    // Runs the monitors over an event (the application calls this from sendEvent).
    static std::shared_ptr<Event> runLocalMonitors(std::shared_ptr<Event> event);

    explicit Event(Fields f) : f_(std::move(f)) {}

private:
    Fields f_;
};

} // namespace ns
