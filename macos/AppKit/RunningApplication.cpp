#include "AppKit/RunningApplication.h"

#include "AppKit/Workspace.h"
#include "AppKitClasses.h"
#include "Foundation/Bundle.h"
#include "Foundation/ProcessInfo.h"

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
    // What the platform shows for this process: its main bundle's identifier, place and name
    // when it is an application bundle, else the process name alone. It lives through exit:
    // queues that run on while the process exits (a launch's completion) still ask for it.
    static const auto* const self = new std::shared_ptr<RunningApplication>([] {
        Info i;
        i.pid = ::getpid();
        i.real = true;
        i.localizedName = ProcessInfo::processInfo().processName();
        if (auto main = Bundle::main()) {
            i.bundleIdentifier = main->bundleIdentifier();
            if (main->bundleURL().path().ends_with(".app") || main->bundleURL().path().ends_with(".app/"))
                i.bundleURL = main->bundleURL();
            for (const char* key : {"CFBundleName", "CFBundleDisplayName"})
                if (auto name = main->objectForInfoDictionaryKey(key); name && name->stringValue() && !name->stringValue()->empty())
                    i.localizedName = *name->stringValue();
        }
        char exe[4096];
        if (const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1); n > 0)
            i.executableURL = URL::fileURL(std::string(exe, static_cast<std::size_t>(n)), false);
        return make(std::move(i));
    }());
    return *self;
}

ActivationPolicy RunningApplication::activationPolicy() const {
    if (this == current().get()) return Application::shared()->activationPolicy();
    return info_.activationPolicy;
}

bool RunningApplication::isActive() const {
    // This process is active exactly when its application is.
    if (this == current().get()) return Application::shared()->isActive();
    return active_.load();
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
