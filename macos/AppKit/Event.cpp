/*
 * Builds input events from a Fields record and keeps the process-wide input state around them. The
 * mouse and key shorthands fill a record and pass it to make(), which supplies a missing timestamp
 * and window number, while copyWith() re-aims a finished event at another window. Pointer,
 * buttons, modifier flags and the monitor list share one mutex, held just long enough to read or
 * change them, so monitor handlers run with it released.
 */
#include "AppKit/Event.h"

#include "AppKit/Window.h"
#include "Dispatch/Clock.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace ns {

namespace {

struct MonitorEntry {
    EventMask mask;
    std::function<std::shared_ptr<Event>(std::shared_ptr<Event>)> handler;
};

std::mutex stateMutex;
cg::Point pointer{0, 0};
std::uint64_t buttons = 0;
std::uint64_t flags = 0;
// Held strongly: a monitor lives until removeMonitor, whether or not its token is kept.
std::vector<std::shared_ptr<MonitorEntry>> monitors;

} // namespace

std::shared_ptr<Event> Event::make(Fields f) {
    if (f.timestamp == 0) f.timestamp = dispatch::now();
    // An explicit number wins over the window's own, and with no live window the number stays 0.
    if (f.windowNumber == 0)
        if (auto w = f.window.lock()) f.windowNumber = w->windowNumber();
    return std::make_shared<Event>(std::move(f));
}

std::shared_ptr<Event> Event::mouse(EventType type, cg::Point location, const std::shared_ptr<Window>& window,
                                    std::uint64_t modifierFlags, std::int64_t clickCount) {
    Fields f;
    f.type = type;
    f.locationInWindow = location;
    f.window = window;
    f.modifierFlags = modifierFlags;
    const bool moving = type == EventType::mouseMoved || type == EventType::mouseEntered || type == EventType::mouseExited;
    // Moves, enters and exits carry no clicks, so the default count of 1 is dropped for them; a
    // drag keeps the count passed in.
    f.clickCount = moving ? 0 : clickCount;
    if (type == EventType::rightMouseDown || type == EventType::rightMouseUp || type == EventType::rightMouseDragged) f.buttonNumber = 1;
    if (type == EventType::otherMouseDown || type == EventType::otherMouseUp || type == EventType::otherMouseDragged) f.buttonNumber = 2;
    f.pressure = (type == EventType::leftMouseDown || type == EventType::leftMouseDragged) ? 1.0f : 0.0f;
    return make(std::move(f));
}

std::shared_ptr<Event> Event::key(EventType type, std::string characters, std::uint16_t keyCode,
                                  const std::shared_ptr<Window>& window, std::uint64_t modifierFlags,
                                  std::optional<std::string> ignoring, bool isARepeat) {
    Fields f;
    f.type = type;
    f.characters = std::move(characters);
    f.charactersIgnoringModifiers = std::move(ignoring);
    f.keyCode = keyCode;
    f.window = window;
    f.modifierFlags = modifierFlags;
    f.isARepeat = isARepeat;
    return make(std::move(f));
}

bool Event::isMouseEvent() const {
    switch (f_.type) {
    case EventType::leftMouseDown: case EventType::leftMouseUp: case EventType::rightMouseDown:
    case EventType::rightMouseUp: case EventType::mouseMoved: case EventType::leftMouseDragged:
    case EventType::rightMouseDragged: case EventType::otherMouseDown: case EventType::otherMouseUp:
    case EventType::otherMouseDragged: case EventType::scrollWheel: case EventType::mouseEntered:
    case EventType::mouseExited:
        return true;
    default:
        return false;
    }
}

bool Event::isKeyEvent() const {
    return f_.type == EventType::keyDown || f_.type == EventType::keyUp || f_.type == EventType::flagsChanged;
}

// Copies the fields without going through make(), so the original timestamp is kept as it is, and
// the window number follows the new window or becomes 0 for null.
std::shared_ptr<Event> Event::copyWith(cg::Point location, const std::shared_ptr<Window>& window) const {
    Fields f = f_;
    f.locationInWindow = location;
    f.window = window;
    f.windowNumber = window ? window->windowNumber() : 0;
    return std::make_shared<Event>(std::move(f));
}

cg::Point Event::mouseLocation() {
    std::lock_guard lock(stateMutex);
    return pointer;
}

void Event::setMouseLocation(cg::Point global) {
    std::lock_guard lock(stateMutex);
    pointer = global;
}

std::uint64_t Event::pressedMouseButtons() {
    std::lock_guard lock(stateMutex);
    return buttons;
}

void Event::setPressedMouseButtons(std::uint64_t bits) {
    std::lock_guard lock(stateMutex);
    buttons = bits;
}

std::uint64_t Event::currentModifierFlags() {
    std::lock_guard lock(stateMutex);
    // With 0x20102 stored this gives 0x20000: the low device-dependent bits are kept in flags but
    // not reported.
    return flags & modifierflag::deviceIndependentFlagsMask;
}

void Event::setCurrentModifierFlags(std::uint64_t f) {
    std::lock_guard lock(stateMutex);
    flags = f;
}

Event::Monitor Event::addLocalMonitor(EventMask mask, std::function<std::shared_ptr<Event>(std::shared_ptr<Event>)> handler) {
    auto entry = std::make_shared<MonitorEntry>(MonitorEntry{mask, std::move(handler)});
    std::lock_guard lock(stateMutex);
    monitors.push_back(entry);
    return entry;
}

void Event::removeMonitor(const Monitor& monitor) {
    std::lock_guard lock(stateMutex);
    // The token is the entry pointer itself, so a null or already removed token matches nothing.
    std::erase_if(monitors, [&](const std::shared_ptr<MonitorEntry>& e) { return e == monitor; });
}

std::shared_ptr<Event> Event::runLocalMonitors(std::shared_ptr<Event> event) {
    std::vector<std::shared_ptr<MonitorEntry>> live;
    {
        std::lock_guard lock(stateMutex);
        // Working on a copy lets a handler add or remove monitors without locking the
        // non-recursive mutex twice. A monitor removed during the run still gets its turn for this
        // event.
        live = monitors;
    }
    for (auto& m : live) {
        if (!event) break;
        // The mask is tested against the current event, so a replacement is matched by its own
        // type. keyDown is 10, so its mask bit is 1 << 10, or 0x400.
        if (m->mask & eventMaskFromType(event->type())) event = m->handler(event);
    }
    return event;
}

} // namespace ns
