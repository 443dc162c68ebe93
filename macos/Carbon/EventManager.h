#pragma once
// The Carbon event manager's system-wide hot keys (InstallEventHandler, RegisterEventHotKey,
// GetEventParameter... as lower-case functions): handlers installed on the application's
// event target, hot-key registration by key code and Carbon modifiers, and the parameters of a
// hot-key event. The window server's side is played by tests: `testing::pressHotKey` delivers
// a press of a registered combination to the installed handlers, as the system would whichever
// application is in front.
//
// Any thread may call it; one lock guards the registrations and handlers, and handlers run on
// the caller's thread with the lock released.

#include "Carbon/CarbonEvents.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace carbon {

using OSType = std::uint32_t;

constexpr OSType fourCharCode(const char (&code)[5]) {
    return (static_cast<OSType>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<OSType>(static_cast<unsigned char>(code[3]));
}

inline constexpr OSType kEventClassKeyboard = fourCharCode("keyb");
inline constexpr std::uint32_t kEventHotKeyPressed = 5;
inline constexpr std::uint32_t kEventHotKeyReleased = 6;
inline constexpr OSType kEventParamDirectObject = fourCharCode("----");
inline constexpr OSType typeEventHotKeyID = fourCharCode("hkid");

inline constexpr OSStatus eventNotHandledErr = -9874;
inline constexpr OSStatus eventParameterNotFoundErr = -9870;
inline constexpr OSStatus eventHotKeyExistsErr = -9878;
inline constexpr OSStatus eventHotKeyInvalidErr = -9879;
inline constexpr OSStatus errAEWrongDataType = -1703;

struct EventHotKeyID {
    OSType signature = 0;
    std::uint32_t id = 0;
};

struct EventTypeSpec {
    OSType eventClass = 0;
    std::uint32_t eventKind = 0;
};

struct OpaqueEventTarget;
struct OpaqueEventHandler;
struct OpaqueEventHandlerCall;
struct OpaqueEventHotKey;
struct OpaqueEvent;
using EventTargetRef = OpaqueEventTarget*;
using EventHandlerRef = OpaqueEventHandler*;
using EventHandlerCallRef = OpaqueEventHandlerCall*;
using EventHotKeyRef = OpaqueEventHotKey*;
using EventRef = OpaqueEvent*;
using EventHandlerUPP = OSStatus (*)(EventHandlerCallRef, EventRef, void* userData);

EventTargetRef getApplicationEventTarget();

// paramErr for a null target or handler, or no event types.
OSStatus installEventHandler(EventTargetRef target, EventHandlerUPP handler, std::size_t numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef);
OSStatus removeEventHandler(EventHandlerRef handler);

// eventHotKeyExistsErr when the combination is already registered (by anyone).
OSStatus registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyID id,
                             EventTargetRef target, std::uint32_t options, EventHotKeyRef* outRef);
OSStatus unregisterEventHotKey(EventHotKeyRef ref);

std::uint32_t getEventClass(EventRef event);
std::uint32_t getEventKind(EventRef event);
// eventParameterNotFoundErr when the event lacks the parameter; errAEWrongDataType when it
// holds another type; paramErr when the buffer is too small or null.
OSStatus getEventParameter(EventRef event, OSType name, OSType desiredType, OSType* actualType,
                           std::size_t bufferSize, std::size_t* actualSize, void* outData);

namespace testing {

struct Registration {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    EventHotKeyID id;
};

// No handlers, no registrations, no forced errors.
void reset();
// Makes the next installs or registrations fail with this status (noErr lets them succeed).
void setInstallError(OSStatus status);
void setRegisterError(OSStatus status);
std::vector<Registration> registrations();
std::size_t installedHandlerCount();

// A press of the combination as the system sends it: a hot-key-pressed event carrying the
// registration's identifier to every handler of the application target that takes the event
// type, newest first, until one answers other than eventNotHandledErr. The result is that
// answer; eventNotHandledErr when nothing is registered under the combination.
OSStatus pressHotKey(std::uint32_t keyCode, std::uint32_t modifiers);
// The same event carrying any identifier, or none at all (a malformed event).
OSStatus sendHotKeyEvent(const EventHotKeyID* id, std::uint32_t kind = kEventHotKeyPressed);

} // namespace testing

} // namespace carbon
