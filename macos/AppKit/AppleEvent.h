#pragma once
// Apple events as far as the system uses them: the quit event ('aevt'/'quit') with its quit
// reason ('why?': log out, restart, shut down), the event manager's current event while one
// is handled, and the way a quit reaches a process here: SIGTERM. The signal is blocked in
// every thread and taken by one thread that waits for it (sigwaitinfo), which hands the
// request to the main queue, where the application handles it as a quit event. A signal
// queued with a value (sigqueue) carries the quit reason, so a sender can say why. Main
// thread, except where noted.

#include "ObjC/Object.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ns {

using FourCharCode = std::uint32_t;
constexpr FourCharCode fourCharCode(const char (&s)[5]) {
    return FourCharCode(std::uint8_t(s[0])) << 24 | FourCharCode(std::uint8_t(s[1])) << 16 |
           FourCharCode(std::uint8_t(s[2])) << 8 | FourCharCode(std::uint8_t(s[3]));
}

namespace ae {
inline constexpr FourCharCode coreEventClass = fourCharCode("aevt");
inline constexpr FourCharCode quitApplication = fourCharCode("quit");
inline constexpr FourCharCode quitReason = fourCharCode("why?");
// Quit reasons.
inline constexpr FourCharCode logOut = fourCharCode("logo");
inline constexpr FourCharCode reallyLogOut = fourCharCode("rlgo");
inline constexpr FourCharCode showRestartDialog = fourCharCode("rrst");
inline constexpr FourCharCode restart = fourCharCode("rest");
inline constexpr FourCharCode showShutdownDialog = fourCharCode("rsdn");
inline constexpr FourCharCode shutDown = fourCharCode("shut");
inline constexpr FourCharCode typeEnumerated = fourCharCode("enum");
} // namespace ae

// An Apple event or one of its values (NSAppleEventDescriptor).
class AppleEventDescriptor final : public objc::Object {
public:
    static std::shared_ptr<AppleEventDescriptor> appleEvent(FourCharCode eventClass, FourCharCode eventID);
    static std::shared_ptr<AppleEventDescriptor> enumCode(FourCharCode code);

    FourCharCode descriptorType() const { return type_; }
    FourCharCode eventClass() const { return eventClass_; }
    FourCharCode eventID() const { return eventID_; }
    FourCharCode enumCodeValue() const { return code_; }
    FourCharCode typeCodeValue() const { return code_; }
    // Null when the event has no such attribute.
    std::shared_ptr<AppleEventDescriptor> attributeDescriptor(FourCharCode keyword) const;
    void setAttributeDescriptor(std::shared_ptr<AppleEventDescriptor> d, FourCharCode keyword);

    AppleEventDescriptor(FourCharCode type, FourCharCode eventClass, FourCharCode eventID, FourCharCode code);

private:
    FourCharCode type_, eventClass_, eventID_, code_;
    std::map<FourCharCode, std::shared_ptr<AppleEventDescriptor>> attributes_;
};

// NSAppleEventManager: which event is being handled now.
class AppleEventManager final {
public:
    static AppleEventManager& shared();
    std::shared_ptr<AppleEventDescriptor> currentAppleEvent() const { return current_; }
    // Runs `handler` with `event` as the current event.
    void dispatch(const std::shared_ptr<AppleEventDescriptor>& event, const std::function<void()>& handler);

private:
    std::shared_ptr<AppleEventDescriptor> current_;
};

// The quit event, with the reason attribute when there is one.
std::shared_ptr<AppleEventDescriptor> makeQuitEvent(std::optional<FourCharCode> reason);

namespace quitsignal {
// Takes SIGTERM over once per process: blocks it in the calling thread, so every thread started
// later has it blocked too, and starts the thread that waits for it. `onQuit` runs on the main
// queue for each signal, with the reason a queued signal carried. Call it before the process
// starts its first thread: false (nothing changed) when another thread could still take the
// signal. Later calls only replace `onQuit`. Any thread.
bool install(std::function<void(std::optional<FourCharCode> reason)> onQuit);
// Asks a process to quit: SIGTERM, queued with the reason when there is one. Any thread.
bool send(pid_t pid, std::optional<FourCharCode> reason = std::nullopt);
} // namespace quitsignal

} // namespace ns
