#include "AppKit/AppleEvent.h"

#include "AppKitClasses.h"
#include "Dispatch/Queue.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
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

bool knownReason(std::uint32_t r) {
    for (FourCharCode k : {ae::logOut, ae::reallyLogOut, ae::showRestartDialog, ae::restart, ae::showShutdownDialog, ae::shutDown})
        if (r == k) return true;
    return false;
}

// Whether a thread other than the caller still has SIGTERM unblocked: the kernel may hand the
// signal to that thread, where nobody waits for it. Each thread's blocked set is the "SigBlk"
// line of its status file, in hexadecimal with bit n-1 for signal n. A thread still starting
// has every signal blocked until it runs, so it is not seen: a check, not a licence to start
// threads first.
bool anotherThreadTakesSigterm() {
    const std::string self = std::to_string(::gettid());
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (task.path().filename() == self) continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (!line.starts_with("SigBlk:")) continue;
            const unsigned long long blocked = std::strtoull(line.c_str() + 7, nullptr, 16);
            if (!(blocked & (1ull << (SIGTERM - 1)))) return true;
            break;
        }
    }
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
    // SIGTERM is only ever taken by the waiting thread below. Blocked here, it stays blocked
    // in every thread started from now on; a thread already running with it unblocked could
    // take it instead (and, under ThreadSanitizer, hold it unhandled while that thread sits in
    // an uninstrumented wait), so the quit signal is then refused.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &term, &previous) != 0) return false;
    if (anotherThreadTakesSigterm()) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return false;
    }
    handler = std::make_shared<std::function<void(std::optional<FourCharCode>)>>(std::move(onQuit));
    std::thread([term, h = handler] {
        for (;;) {
            siginfo_t info{};
            if (::sigwaitinfo(&term, &info) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Only a queued signal carries a value; a plain kill says nothing about why.
            const std::uint32_t reason = info.si_code == SI_QUEUE ? std::uint32_t(info.si_value.sival_int) : 0;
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
