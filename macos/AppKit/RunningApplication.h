#pragma once
// An application process (NSRunningApplication): its pid, bundle, name, activation policy,
// active and hidden state, and termination. Real processes are held by a pidfd, so a signal
// never reaches a stranger that reused the pid; entries tests add have no process behind them.

#include "AppKit/Application.h"
#include "Foundation/URL.h"
#include "ObjC/Object.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ns {

class RunningApplication final : public objc::Object {
public:
    struct Info {
        pid_t pid = 0;
        std::optional<std::string> bundleIdentifier;
        std::optional<URL> bundleURL;
        std::optional<URL> executableURL;
        std::string localizedName;
        ActivationPolicy activationPolicy = ActivationPolicy::regular;
        bool active = false;
        bool hidden = false;
        // Whether a real process stands behind the entry.
        bool real = false;
    };

    static std::shared_ptr<RunningApplication> make(Info info);
    // This process: always among the workspace's running applications, and frontmost while
    // its application is active.
    static std::shared_ptr<RunningApplication> current();
    static std::vector<std::shared_ptr<RunningApplication>> runningApplications(std::string_view bundleIdentifier);

    pid_t processIdentifier() const { return info_.pid; }
    const std::optional<std::string>& bundleIdentifier() const { return info_.bundleIdentifier; }
    const std::optional<URL>& bundleURL() const { return info_.bundleURL; }
    const std::optional<URL>& executableURL() const { return info_.executableURL; }
    const std::string& localizedName() const { return info_.localizedName; }
    ActivationPolicy activationPolicy() const;
    bool isActive() const;
    bool isHidden() const { return hidden_.load(); }
    bool isTerminated() const;
    bool isFinishedLaunching() const { return true; }

    // Recorded state changes; they answer whether the request was taken (a terminated
    // application takes none).
    bool hide();
    bool unhide();
    bool activate();
    // SIGTERM / SIGKILL through the pidfd; false without a live process.
    bool terminate();
    bool forceTerminate();

    // Internal: the workspace marks state.
    void markTerminated();
    void setActive(bool on) { active_ = on; }
    void adoptPidfd(int fd);
    int pidfd() const { return pidfd_; }
    ~RunningApplication() override;

    explicit RunningApplication(Info info);

private:
    bool signal(int sig);
    Info info_;
    std::atomic<bool> active_, hidden_, terminated_{false};
    int pidfd_ = -1;
};

} // namespace ns
