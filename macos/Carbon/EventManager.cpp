/*
 * Keeps the installed event handlers and the registered hot keys in one process-wide state behind
 * a lock, and delivers simulated key presses to those handlers. A press looks up the
 * registration's identifier, wraps it in a short-lived event and offers that event to the matching
 * handlers, newest first, until one takes it. A handler reads the identifier back with
 * getEventParameter during the call. The refs given to callers are the addresses of objects the
 * state owns, so they hold only until the object is removed or everything is reset.
 */
#include "Carbon/EventManager.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace carbon {

// Has no state: only its non-null address is checked on install and registration, and the target
// is not stored.
struct OpaqueEventTarget {};
struct OpaqueEventHandler {
    EventHandlerUPP handler = nullptr;
    std::vector<EventTypeSpec> types;
    void* userData = nullptr;
};
struct OpaqueEventHotKey {
    testing::Registration registration;
};
struct OpaqueEvent {
    std::uint32_t eventClass = 0;
    std::uint32_t kind = 0;
    std::optional<EventHotKeyID> directObject;
};

namespace {

OpaqueEventTarget applicationTarget;

struct State {
    std::mutex lock;
    // Held by pointer so that an entry's address, which is the caller's ref, stays the same while
    // the vector grows or shifts.
    std::vector<std::unique_ptr<OpaqueEventHandler>> handlers;  // in installation order
    std::vector<std::unique_ptr<OpaqueEventHotKey>> hotKeys;
    OSStatus installError = noErr;
    OSStatus registerError = noErr;
};

State& state() {
    static State s;
    return s;
}

bool takes(const OpaqueEventHandler& handler, std::uint32_t eventClass, std::uint32_t kind) {
    for (const auto& type : handler.types)
        if (type.eventClass == eventClass && type.eventKind == kind) return true;
    return false;
}

OSStatus dispatchEvent(OpaqueEvent& event) {
    // Copies, so a handler may install, remove or register without deadlocking.
    std::vector<OpaqueEventHandler> receivers;
    {
        auto& s = state();
        std::lock_guard guard(s.lock);
        for (auto it = s.handlers.rbegin(); it != s.handlers.rend(); ++it)
            if (takes(**it, event.eventClass, event.kind)) receivers.push_back(**it);
    }
    // The lock is released here. A handler removed by an earlier one in this loop still runs from
    // its copy, so its userData must outlive the dispatch.
    for (const auto& receiver : receivers) {
        // Handlers get a null call ref; they pass the event on by returning eventNotHandledErr.
        const OSStatus status = receiver.handler(nullptr, &event, receiver.userData);
        if (status != eventNotHandledErr) return status;
    }
    return eventNotHandledErr;
}

} // namespace

EventTargetRef getApplicationEventTarget() { return &applicationTarget; }

OSStatus installEventHandler(EventTargetRef target, EventHandlerUPP handler, std::size_t numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef) {
    if (!target || !handler || numTypes == 0 || !list) return paramErr;
    auto& s = state();
    std::lock_guard guard(s.lock);
    // Comes after the argument check, so bad arguments give paramErr even while an error is
    // forced.
    if (s.installError != noErr) return s.installError;
    auto installed = std::make_unique<OpaqueEventHandler>();
    installed->handler = handler;
    installed->types.assign(list, list + numTypes);
    installed->userData = userData;
    if (outRef) *outRef = installed.get();
    s.handlers.push_back(std::move(installed));
    return noErr;
}

OSStatus removeEventHandler(EventHandlerRef handler) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    for (auto it = s.handlers.begin(); it != s.handlers.end(); ++it)
        if (it->get() == handler) {
            s.handlers.erase(it);
            return noErr;
        }
    return paramErr;
}

OSStatus registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyID id,
                             EventTargetRef target, std::uint32_t /*options*/, EventHotKeyRef* outRef) {
    // Unlike on install, outRef is required, and it is nulled before any later failure can return.
    if (!target || !outRef) return paramErr;
    *outRef = nullptr;
    auto& s = state();
    std::lock_guard guard(s.lock);
    if (s.registerError != noErr) return s.registerError;
    // Only the exact pair counts as a duplicate: key 0 with 0x100 and key 0 with 0x300 can
    // coexist, even under the same identifier.
    for (const auto& key : s.hotKeys)
        if (key->registration.keyCode == keyCode && key->registration.modifiers == modifiers)
            return eventHotKeyExistsErr;
    auto key = std::make_unique<OpaqueEventHotKey>();
    key->registration = {keyCode, modifiers, id};
    *outRef = key.get();
    s.hotKeys.push_back(std::move(key));
    return noErr;
}

// The ref is compared but never dereferenced, so null or an unknown ref simply finds no match.
OSStatus unregisterEventHotKey(EventHotKeyRef ref) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    for (auto it = s.hotKeys.begin(); it != s.hotKeys.end(); ++it)
        if (it->get() == ref) {
            s.hotKeys.erase(it);
            return noErr;
        }
    return eventHotKeyInvalidErr;
}

std::uint32_t getEventClass(EventRef event) { return event ? event->eventClass : 0; }
std::uint32_t getEventKind(EventRef event) { return event ? event->kind : 0; }

OSStatus getEventParameter(EventRef event, OSType name, OSType desiredType, OSType* actualType,
                           std::size_t bufferSize, std::size_t* actualSize, void* outData) {
    if (!event) return paramErr;
    if (name != kEventParamDirectObject || !event->directObject) return eventParameterNotFoundErr;
    if (desiredType != typeEventHotKeyID) return errAEWrongDataType;
    // Type and size are written before the buffer is checked, so a caller passing a null buffer
    // learns the size needed (8 bytes, two 32-bit fields) although the answer is paramErr.
    if (actualType) *actualType = typeEventHotKeyID;
    if (actualSize) *actualSize = sizeof(EventHotKeyID);
    if (!outData || bufferSize < sizeof(EventHotKeyID)) return paramErr;
    std::memcpy(outData, &*event->directObject, sizeof(EventHotKeyID));
    return noErr;
}

namespace testing {

// Destroys the owned objects, so refs obtained earlier must not be used as events' or callers'
// handles afterwards.
void reset() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.handlers.clear();
    s.hotKeys.clear();
    s.installError = noErr;
    s.registerError = noErr;
}

void setInstallError(OSStatus status) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.installError = status;
}

void setRegisterError(OSStatus status) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.registerError = status;
}

std::vector<Registration> registrations() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    std::vector<Registration> out;
    for (const auto& key : s.hotKeys) out.push_back(key->registration);
    return out;
}

std::size_t installedHandlerCount() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    return s.handlers.size();
}

OSStatus pressHotKey(std::uint32_t keyCode, std::uint32_t modifiers) {
    // Copied out under the lock, which must be released before sending: dispatchEvent takes the
    // same non-recursive mutex.
    std::optional<EventHotKeyID> id;
    {
        auto& s = state();
        std::lock_guard guard(s.lock);
        for (const auto& key : s.hotKeys)
            if (key->registration.keyCode == keyCode && key->registration.modifiers == modifiers)
                id = key->registration.id;
    }
    if (!id) return eventNotHandledErr;
    return sendHotKeyEvent(&*id);
}

OSStatus sendHotKeyEvent(const EventHotKeyID* id, std::uint32_t kind) {
    // Lives on this stack frame, so a handler must not keep the EventRef after it returns.
    OpaqueEvent event;
    event.eventClass = kEventClassKeyboard;
    event.kind = kind;
    if (id) event.directObject = *id;
    return dispatchEvent(event);
}

} // namespace testing

} // namespace carbon
