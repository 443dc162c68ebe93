#pragma once
// The kernel facilities a confined process must not reach (the user's keyring, userfaultfd, new
// namespaces, mounts, execution domains, performance counters, BPF, io_uring), each tried in a
// forked child both unconfined and confined: the confined one is refused, the unconfined one is
// not, so the refusal comes from the confinement. Threads and children are still made.

#include "ForkedChild.h"

#include <fcntl.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <linux/userfaultfd.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test::kernelfacilities {

inline int call(long result) { return result < 0 ? -1 : 0; }

// A raw clone whose child ends at once; the outcome is the parent's.
inline int cloneWith(unsigned long flags) {
    const long pid = ::syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (pid == 0) ::_exit(0);
    if (pid > 0) ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
    return call(pid);
}

struct Case {
    std::string name;
    std::function<int()> attempt;  // a system call's result: negative with errno set, or not
    int confinedErrno;             // what the confined attempt reads (0: it works)
};

inline std::string describe(const std::string& name, int result) { return name + ": " + outcome(result) + "\n"; }
inline std::string answer(const std::string& name, int error) {
    return name + ": " + (error ? "errno " + std::to_string(error) : "ok") + "\n";
}

// Each attempt in a child of its own, so one that wrongly works changes nothing for the next.
inline std::string attemptAll(const std::vector<Case>& cases) {
    std::string out;
    for (const auto& c : cases) out += runInChild([&] { return describe(c.name, c.attempt()); }).report;
    return out;
}

struct Report {
    std::string refusedUnconfined;  // the cases refused even without confinement: none should be
    std::string confined;           // each case's outcome once confined
    std::string want;               // what each should be
};

// `confine` confines the calling child; false when it cannot.
inline Report run(const std::function<bool()>& confine) {
    // A secret this user's other processes stored in the user keyring.
    const std::string description = "corvane-confinement-test-" + std::to_string(::getpid());
    const long key = ::syscall(SYS_add_key, "user", description.c_str(), "secret", 6, KEY_SPEC_USER_KEYRING);
    struct Forget {
        long key;
        ~Forget() {
            if (key > 0) ::syscall(SYS_keyctl, KEYCTL_INVALIDATE, key);
        }
    } forget{key};
    // The userfaultfd device, opened before confinement as a descriptor handed down would be.
    const int faultDevice = ::open("/dev/userfaultfd", O_RDWR | O_CLOEXEC);
    struct Close {
        int fd;
        ~Close() {
            if (fd >= 0) ::close(fd);
        }
    } closeDevice{faultDevice};

    std::vector<Case> cases = {
        {"add key", [] { return call(::syscall(SYS_add_key, "user", "corvane-added", "x", 1, KEY_SPEC_PROCESS_KEYRING)); }, EPERM},
        {"request key", [] { return call(::syscall(SYS_request_key, "user", "corvane-missing", nullptr, KEY_SPEC_PROCESS_KEYRING)); }, EPERM},
        {"userfaultfd", [] { return call(::syscall(SYS_userfaultfd, O_CLOEXEC | UFFD_USER_MODE_ONLY)); }, EPERM},
        {"new user namespace", [] { return call(::unshare(CLONE_NEWUSER)); }, EPERM},
        {"new user and mount namespaces", [] { return call(::unshare(CLONE_NEWUSER | CLONE_NEWNS)); }, EPERM},
        {"clone into a new user namespace", [] { return cloneWith(CLONE_NEWUSER); }, EPERM},
        // Unknown to the kernel, so only the filter refuses it: ENOSYS, as from a kernel without it.
        {"clone3", [] { return call(::syscall(SYS_clone3, nullptr, 0)); }, ENOSYS},
        {"setns", [] { return call(::setns(-1, 0)); }, EPERM},
        {"mount", [] { return call(::mount("none", "/corvane-nowhere", "tmpfs", 0, nullptr)); }, EPERM},
        {"change personality", [] { return call(::personality(ADDR_NO_RANDOMIZE)); }, EPERM},
        {"read personality", [] { return call(::personality(0xffffffff)); }, 0},
        {"perf_event_open",
         [] {
             perf_event_attr attr{};
             attr.size = sizeof attr;
             attr.type = PERF_TYPE_SOFTWARE;
             attr.config = PERF_COUNT_SW_TASK_CLOCK;
             attr.exclude_kernel = 1;
             attr.exclude_hv = 1;
             const long fd = ::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0);
             if (fd >= 0) ::close(static_cast<int>(fd));
             return call(fd);
         },
         EPERM},
        // A size larger than a page, which the kernel answers E2BIG before anything else.
        {"bpf", [] { static char attr[8192]; return call(::syscall(SYS_bpf, 0, attr, sizeof attr)); }, EPERM},
        {"io_uring_enter", [] { return call(::syscall(SYS_io_uring_enter, -1, 0, 0, 0, nullptr, 0)); }, EPERM},
        {"io_uring_register", [] { return call(::syscall(SYS_io_uring_register, -1, 0, nullptr, 0)); }, EPERM},
        {"thread", [] { std::thread([] {}).join(); return 0; }, 0},
        {"child", [] { return cloneWith(0); }, 0},
    };
    if (key > 0)
        cases.push_back({"read the user's key", [key] {
                             char secret[16];
                             return call(::syscall(SYS_keyctl, KEYCTL_READ, key, secret, sizeof secret));
                         }, EPERM});
    if (faultDevice >= 0)
        cases.push_back({"userfaultfd device", [faultDevice] {
                             const int fd = ::ioctl(faultDevice, USERFAULTFD_IOC_NEW, O_CLOEXEC);
                             if (fd >= 0) ::close(fd);
                             return call(fd);
                         }, EPERM});
    // Each namespace flag on its own, beside a flag the kernel refuses there (EINVAL): only the
    // filter's rule for that flag answers EPERM, whatever this process may do.
    const std::vector<std::pair<std::string, unsigned long>> namespaces = {
        {"user", CLONE_NEWUSER}, {"mount", CLONE_NEWNS},  {"pid", CLONE_NEWPID},       {"net", CLONE_NEWNET},
        {"uts", CLONE_NEWUTS},   {"ipc", CLONE_NEWIPC},   {"cgroup", CLONE_NEWCGROUP},
    };
    for (const auto& [name, flag] : namespaces) {
        cases.push_back({"unshare " + name, [flag] { return call(::unshare(static_cast<int>(flag | CLONE_PARENT))); }, EPERM});
        // A thread without shared signal handlers is refused by the kernel.
        cases.push_back({"clone " + name, [flag] { return cloneWith(flag | CLONE_THREAD); }, EPERM});
    }
    cases.push_back({"unshare time", [] { return call(::unshare(CLONE_NEWTIME | CLONE_PARENT)); }, EPERM});

    std::string want;
    for (const auto& c : cases) want += answer(c.name, c.confinedErrno);

    const std::string unconfined = attemptAll(cases);

    Report r;
    r.want = want;
    for (const auto& c : cases)
        if (c.confinedErrno && unconfined.find(answer(c.name, c.confinedErrno)) != std::string::npos)
            r.refusedUnconfined += c.name + "\n";
    r.confined = runInChild([&] {
        if (!confine()) return std::string("not confined");
        return attemptAll(cases);
    }).report;
    return r;
}

} // namespace corvane::test::kernelfacilities
