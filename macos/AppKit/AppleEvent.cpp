#include "AppKit/AppleEvent.h"

#include "AppKitClasses.h"
#include "Dispatch/Queue.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace ns {

std::shared_ptr<AppleEventDescriptor> AppleEventDescriptor::appleEvent(FourCharCode eventClass, FourCharCode eventID) {
    return std::make_shared<AppleEventDescriptor>(fourCharCode("aevt"), eventClass, eventID, 0);
}

std::shared_ptr<AppleEventDescriptor> AppleEventDescriptor::enumCode(FourCharCode code) {
    return std::make_shared<AppleEventDescriptor>(ae::typeEnumerated, 0, 0, code);
}

AppleEventDescriptor::AppleEventDescriptor(FourCharCode type, FourCharCode eventClass, FourCharCode eventID, FourCharCode code)
    : objc::Object(appkitClass("NSAppleEventDescriptor")), type_(type), eventClass_(eventClass), eventID_(eventID), code_(code) {}

std::shared_ptr<AppleEventDescriptor> AppleEventDescriptor::attributeDescriptor(FourCharCode keyword) const {
    auto it = attributes_.find(keyword);
    return it == attributes_.end() ? nullptr : it->second;
}

void AppleEventDescriptor::setAttributeDescriptor(std::shared_ptr<AppleEventDescriptor> d, FourCharCode keyword) {
    if (d) attributes_[keyword] = std::move(d);
    else attributes_.erase(keyword);
}

AppleEventManager& AppleEventManager::shared() {
    static AppleEventManager manager;
    return manager;
}

void AppleEventManager::dispatch(const std::shared_ptr<AppleEventDescriptor>& event, const std::function<void()>& handler) {
    auto previous = current_;
    current_ = event;
    if (handler) handler();
    current_ = previous;
}

std::shared_ptr<AppleEventDescriptor> makeQuitEvent(std::optional<FourCharCode> reason) {
    auto event = AppleEventDescriptor::appleEvent(ae::coreEventClass, ae::quitApplication);
    if (reason) event->setAttributeDescriptor(AppleEventDescriptor::enumCode(*reason), ae::quitReason);
    return event;
}

namespace quitsignal {

namespace {

// The handler's end of the pipe. Written only by the handler, set once before it is installed.
int writeEnd = -1;

void onSignal(int, siginfo_t* info, void*) {
    const int saved = errno;
    // Only a queued signal carries a value; a plain kill says nothing about why.
    std::uint32_t reason = info && info->si_code == SI_QUEUE ? std::uint32_t(info->si_value.sival_int) : 0;
    // Non-blocking: a full pipe already holds a quit request.
    [[maybe_unused]] ssize_t n = ::write(writeEnd, &reason, sizeof reason);
    errno = saved;
}

bool knownReason(std::uint32_t r) {
    for (FourCharCode k : {ae::logOut, ae::reallyLogOut, ae::showRestartDialog, ae::restart, ae::showShutdownDialog, ae::shutDown})
        if (r == k) return true;
    return false;
}

} // namespace

bool install(std::function<void(std::optional<FourCharCode>)> onQuit) {
    static std::mutex lock;
    static std::shared_ptr<std::function<void(std::optional<FourCharCode>)>> handler;
    std::lock_guard guard(lock);
    if (handler) {
        *handler = std::move(onQuit);
        return true;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    writeEnd = fds[1];
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGTERM, &action, nullptr) != 0) {
        writeEnd = -1;
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    handler = std::make_shared<std::function<void(std::optional<FourCharCode>)>>(std::move(onQuit));
    std::thread([readEnd = fds[0], h = handler] {
        for (;;) {
            std::uint32_t reason = 0;
            const ssize_t n = ::read(readEnd, &reason, sizeof reason);
            if (n < 0 && errno == EINTR) continue;
            if (n != ssize_t(sizeof reason)) return;
            // An unknown value is no reason at all: the quit still happens, unexplained.
            const std::optional<FourCharCode> why = knownReason(reason) ? std::optional<FourCharCode>(reason) : std::nullopt;
            dispatch::main().async([h, why] {
                std::function<void(std::optional<FourCharCode>)> f;
                {
                    std::lock_guard guard(lock);
                    f = *h;
                }
                if (f) f(why);
            });
        }
    }).detach();
    return true;
}

bool send(pid_t pid, std::optional<FourCharCode> reason) {
    if (pid <= 0) return false;
    if (!reason) return ::kill(pid, SIGTERM) == 0;
    union sigval value {};
    value.sival_int = int(*reason);
    return ::sigqueue(pid, SIGTERM, value) == 0;
}

} // namespace quitsignal

} // namespace ns
