#include "AppKit/RunningApplication.h"

#include "AppKit/Workspace.h"
#include "AppKitClasses.h"

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ns {

RunningApplication::RunningApplication(Info info)
    : objc::Object(appkitClass("NSRunningApplication")), info_(std::move(info)), active_(info_.active), hidden_(info_.hidden) {}

RunningApplication::~RunningApplication() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

std::shared_ptr<RunningApplication> RunningApplication::make(Info info) {
    return std::make_shared<RunningApplication>(std::move(info));
}

std::shared_ptr<RunningApplication> RunningApplication::current() {
    static const std::shared_ptr<RunningApplication> self = [] {
        Info i;
        i.pid = ::getpid();
        i.real = true;
        i.localizedName = "Corvane";
        return make(std::move(i));
    }();
    return self;
}

std::vector<std::shared_ptr<RunningApplication>> RunningApplication::runningApplications(std::string_view bundleIdentifier) {
    std::vector<std::shared_ptr<RunningApplication>> out;
    for (auto& a : Workspace::shared()->runningApplications())
        if (a->bundleIdentifier() && *a->bundleIdentifier() == bundleIdentifier) out.push_back(a);
    return out;
}

void RunningApplication::adoptPidfd(int fd) {
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = fd;
}

bool RunningApplication::isTerminated() const {
    if (terminated_.load()) return true;
    if (pidfd_ >= 0) {
        // A pidfd becomes readable once its process has exited.
        pollfd p{pidfd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }
    return false;
}

void RunningApplication::markTerminated() {
    terminated_ = true;
    active_ = false;
}

bool RunningApplication::hide() {
    if (isTerminated()) return false;
    hidden_ = true;
    if (info_.pid == ::getpid()) Application::shared()->hide();
    return true;
}

bool RunningApplication::unhide() {
    if (isTerminated()) return false;
    hidden_ = false;
    if (info_.pid == ::getpid()) Application::shared()->unhide();
    return true;
}

bool RunningApplication::activate() {
    if (isTerminated()) return false;
    if (info_.pid == ::getpid()) {
        Application::shared()->activate(true);
        return Application::shared()->isActive();
    }
    Workspace::shared()->setFrontmostApplication(std::static_pointer_cast<RunningApplication>(shared_from_this()));
    return true;
}

bool RunningApplication::signal(int sig) {
    if (isTerminated()) return false;
    if (!info_.real) {
        // A table entry without a process: it simply goes.
        Workspace::shared()->removeRunningApplication(info_.pid);
        return true;
    }
    if (pidfd_ < 0) return false;  // never by bare pid: it may belong to someone else by now
    return ::syscall(SYS_pidfd_send_signal, pidfd_, sig, nullptr, 0) == 0;
}

bool RunningApplication::terminate() { return signal(SIGTERM); }
bool RunningApplication::forceTerminate() { return signal(SIGKILL); }

} // namespace ns
