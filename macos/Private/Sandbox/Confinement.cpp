#include "Confinement.h"

#include "Sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <linux/userfaultfd.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace sandbox {

namespace {

// The ruleset attribute as the kernel reads it: later ABIs append fields, and the size passed
// tells which ones are there (the scopes came with ABI 6).
struct RulesetAttr {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;
    std::uint64_t scoped;
};
constexpr std::size_t rulesetSizeBefore6 = sizeof(std::uint64_t);

// The attribute calls newer kernels add; older ones answer ENOSYS, and the filter refuses them
// there all the same. Every architecture shares these numbers.
constexpr int sysSetXattrAt = 463, sysGetXattrAt = 464, sysListXattrAt = 465, sysRemoveXattrAt = 466;

struct PathBeneathAttr {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
} __attribute__((packed));

std::mutex gMutex;
std::optional<Confinement> gCurrent;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string errnoText(int e) { return std::strerror(e); }

std::size_t threadCount() {
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// Where folders matching the profile's patterns are looked for: the parameters' folders and
// the usual homes of photo libraries and applications, the program, the paths on its command
// line and the working folder (the plug-ins a host loads later live in an application found so).
std::vector<std::string> placesToSearch(const std::map<std::string, std::string>& parameters, const Roots& roots) {
    std::vector<std::string> out;
    for (const auto& [name, value] : parameters) {
        if (value.empty() || value[0] != '/') continue;
        out.push_back(value);
        out.push_back(value + "/Pictures");
        out.push_back(value + "/Applications");
    }
    for (const auto& a : roots.applications) out.push_back(a);
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) out.emplace_back(exe, static_cast<std::size_t>(n));
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    while (std::getline(cmdline, argument, '\0'))
        if (!argument.empty() && argument[0] == '/') out.push_back(argument);
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) out.emplace_back(cwd);
    return out;
}

// What the kernel's Landlock cannot do for this ABI, seccomp does more bluntly.
struct Fallbacks {
    bool otherSockets = false;  // no ABI 9: no connecting at all, no datagram Unix sockets
    bool signals = false;       // no ABI 6: signals only to this process itself
};

int lastCapability() {
    int last = 63;
    std::ifstream("/proc/sys/kernel/cap_last_cap") >> last;
    return std::clamp(last, 0, 63);
}

bool hasCapability(const __user_cap_data_struct (&data)[2], int cap) {
    return (data[cap / 32].effective & (1u << (cap % 32))) != 0;
}

// A process run as root would otherwise keep every capability, and with them ways around the
// file rules (reading any file by handle, above all). The ambient and bounding sets go first
// (the bounding set needs CAP_SETPCAP, still held then), so nothing comes back on exec.
std::optional<std::string> dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return "cannot read the capabilities: " + errnoText(errno);
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return "cannot clear the ambient capabilities: " + errnoText(errno);
    if (hasCapability(data, CAP_SETPCAP))
        for (int cap = 0; cap <= lastCapability(); ++cap)
            if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL)
                return "cannot drop capability " + std::to_string(cap) + " from the bounding set: " + errnoText(errno);
    __user_cap_data_struct none[2]{};
    if (::syscall(SYS_capset, &header, none) != 0) return "cannot drop the capabilities: " + errnoText(errno);
    if (::syscall(SYS_capget, &header, data) != 0 || data[0].effective || data[1].effective || data[0].permitted ||
        data[1].permitted || data[0].inheritable || data[1].inheritable)
        return std::string("capabilities are still held");
    return std::nullopt;
}

// Kernel facilities with no counterpart in a sandboxed process on the platform, refused in every
// profile: the kernel keyring (the user's keys, which other processes of the user stored), page
// faults served by the process itself, new namespaces (a user namespace gives back every
// capability inside it), mounts, execution domains, performance counters and BPF programs.
template <typename Refuse>
std::optional<std::string> refuseKernelFacilities(scmp_filter_ctx ctx, const Refuse& refuse) {
    for (int call : {SCMP_SYS(keyctl), SCMP_SYS(add_key), SCMP_SYS(request_key), SCMP_SYS(userfaultfd),
                     SCMP_SYS(setns), SCMP_SYS(mount), SCMP_SYS(umount2), SCMP_SYS(pivot_root),
                     SCMP_SYS(fsopen), SCMP_SYS(fsconfig), SCMP_SYS(fsmount), SCMP_SYS(fspick),
                     SCMP_SYS(move_mount), SCMP_SYS(open_tree), SCMP_SYS(mount_setattr),
                     SCMP_SYS(perf_event_open), SCMP_SYS(bpf)})
        if (!refuse(call, 0, nullptr)) return "seccomp refused the kernel-facility rule";
    // The userfaultfd device makes the same file through an ioctl on it; the kernel reads only
    // the request's low 32 bits.
    const scmp_arg_cmp newFaultFile = SCMP_A1(SCMP_CMP_MASKED_EQ, 0xffffffffu, static_cast<scmp_datum_t>(USERFAULTFD_IOC_NEW));
    if (!refuse(SCMP_SYS(ioctl), 1, &newFaultFile)) return "seccomp refused the userfaultfd rule";
    // Threads and plain children are still made; only a flag asking for a new namespace is
    // refused, one rule per flag. In clone the low byte is the exit signal, where unshare and
    // clone3 put the time namespace's flag.
    constexpr unsigned long cloneNamespaces[] = {CLONE_NEWUSER, CLONE_NEWNS,  CLONE_NEWPID,   CLONE_NEWNET,
                                                 CLONE_NEWUTS,  CLONE_NEWIPC, CLONE_NEWCGROUP};
    for (const unsigned long flag : cloneNamespaces) {
        const scmp_arg_cmp has = SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag);
        if (!refuse(SCMP_SYS(clone), 1, &has) || !refuse(SCMP_SYS(unshare), 1, &has))
            return "seccomp refused the namespace rule";
    }
    const scmp_arg_cmp newTime = SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_NEWTIME, CLONE_NEWTIME);
    if (!refuse(SCMP_SYS(unshare), 1, &newTime)) return "seccomp refused the namespace rule";
    // clone3 keeps its flags in memory, which no filter can read: it answers as a kernel without
    // it would, and the C library makes its threads and children with clone instead.
    if (seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) != 0)
        return "seccomp refused the clone3 rule";
    // The execution domain can be read (0xffffffff asks without changing it), never changed. The
    // whole argument is compared: any change differs in its low 32 bits, all the kernel reads.
    const scmp_arg_cmp change{0, SCMP_CMP_NE, 0xffffffffu, 0};
    if (!refuse(SCMP_SYS(personality), 1, &change)) return "seccomp refused the personality rule";
    return std::nullopt;
}

std::optional<std::string> buildSeccomp(const Profile& p, const Fallbacks& fallbacks, scmp_filter_ctx ctx) {
    const auto refuse = [&](int syscall, unsigned count, const scmp_arg_cmp* args) -> bool {
        return seccomp_rule_add_array(ctx, SCMP_ACT_ERRNO(EPERM), syscall, count, args) == 0;
    };
    // io_uring can make sockets and start work that no system-call filter sees; a ring handed
    // down from before confinement is refused too.
    for (int call : {SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register)})
        if (!refuse(call, 0, nullptr)) return "seccomp refused the io_uring rule";
    if (auto e = refuseKernelFacilities(ctx, refuse)) return e;
    // A file handle opens a file by its inode, never walking the path Landlock checks.
    if (!refuse(SCMP_SYS(open_by_handle_at), 0, nullptr) || !refuse(SCMP_SYS(name_to_handle_at), 0, nullptr))
        return "seccomp refused the file-handle rule";
    // Landlock does not cover extended attributes, and writing one (a custom icon's, above all)
    // is a file write the profile may deny; without a way to tell where, it is refused everywhere.
    if (p.limitsWriting()) {
        for (int call : {SCMP_SYS(setxattr), SCMP_SYS(lsetxattr), SCMP_SYS(fsetxattr), SCMP_SYS(removexattr),
                         SCMP_SYS(lremovexattr), SCMP_SYS(fremovexattr), sysSetXattrAt, sysRemoveXattrAt})
            if (!refuse(call, 0, nullptr)) return "seccomp refused the extended-attribute rule";
    }
    // Reading an attribute by path would read what a denied file holds. Through a descriptor
    // it stays: opening the file for it went past Landlock (O_PATH descriptors carry none).
    if (p.limitsReading()) {
        for (int call : {SCMP_SYS(getxattr), SCMP_SYS(lgetxattr), SCMP_SYS(listxattr), SCMP_SYS(llistxattr),
                         sysGetXattrAt, sysListXattrAt})
            if (!refuse(call, 0, nullptr)) return "seccomp refused the extended-attribute rule";
    }
    if (p.refusesIPNetworking) {
        // Only Unix sockets can be made: the profile names IP addresses, and every other family
        // (raw packets, netlink, vsock, XDP...) reaches beyond this machine's processes or into
        // its kernel. Compared as "not Unix" so no stray high bits of the argument get past.
        const scmp_arg_cmp a = SCMP_A0(SCMP_CMP_NE, static_cast<scmp_datum_t>(AF_UNIX));
        if (!refuse(SCMP_SYS(socket), 1, &a) || !refuse(SCMP_SYS(socketpair), 1, &a))
            return "seccomp refused the socket rule";
    }
    if (fallbacks.otherSockets) {
        // Without Landlock's socket rule, another process's socket is reached by connecting or
        // by sending a datagram to its address: neither is possible then, not even for sockets
        // the process made itself.
        const scmp_arg_cmp unixFamily = SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(AF_UNIX));
        const scmp_arg_cmp datagram = SCMP_A1(SCMP_CMP_MASKED_EQ, 0xf, static_cast<scmp_datum_t>(SOCK_DGRAM));
        const scmp_arg_cmp both[] = {unixFamily, datagram};
        if (!refuse(SCMP_SYS(connect), 0, nullptr) || !refuse(SCMP_SYS(socket), 2, both) ||
            !refuse(SCMP_SYS(socketpair), 2, both))
            return "seccomp refused the Unix socket rule";
    }
    if (fallbacks.signals) {
        // Without Landlock's signal scope, signals go only to this process itself.
        const auto self = static_cast<scmp_datum_t>(::getpid());
        const scmp_arg_cmp other = SCMP_A0(SCMP_CMP_NE, self);
        for (int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo),
                         SCMP_SYS(rt_tgsigqueueinfo)})
            if (!refuse(call, 1, &other)) return "seccomp refused the signal rule";
        if (!refuse(SCMP_SYS(pidfd_send_signal), 0, nullptr)) return "seccomp refused the signal rule";
    }
    if (p.refusesUnixSockets) {
        const scmp_arg_cmp a = SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(AF_UNIX));
        if (!refuse(SCMP_SYS(socket), 1, &a) || !refuse(SCMP_SYS(socketpair), 1, &a))
            return "seccomp refused the Unix socket rule";
    }
    if (p.refusesOpening) {
        // Opening an application means starting its program; nothing can be started.
        if (!refuse(SCMP_SYS(execve), 0, nullptr) || !refuse(SCMP_SYS(execveat), 0, nullptr))
            return "seccomp refused the program-start rule";
    }
    return std::nullopt;
}

} // namespace

int Confinement::kernelABI() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 0 ? 0 : static_cast<int>(abi);
}

std::uint64_t Confinement::accessKnownBy(int abi) {
    if (abi <= 0) return 0;
    std::uint64_t a = (1ull << 13) - 1;  // ABI 1: executing up to making symbolic links
    if (abi >= 2) a |= access::refer;
    if (abi >= 3) a |= access::truncate;
    if (abi >= 5) a |= access::ioctlDev;
    if (abi >= 9) a |= access::resolveUnix;
    return a;
}

std::optional<Confinement> Confinement::current() {
    std::lock_guard lock(gMutex);
    return gCurrent;
}

std::optional<std::string> Confinement::apply(const std::string& text,
                                              const std::map<std::string, std::string>& parameters,
                                              int newestABI) {
    std::lock_guard lock(gMutex);
    if (gCurrent) return std::string("the process is already confined");
    if (threadCount() != 1)
        return std::string("other threads are running; Landlock and seccomp would leave them unconfined");
    const Roots roots = Roots::fromEnvironment();
    auto read = Profile::read(text, parameters, roots);
    if (auto* e = std::get_if<std::string>(&read)) return "profile: " + *e;
    const Profile& profile = std::get<Profile>(read);

    errno = 0;
    const int kernel = kernelABI();
    if (kernel <= 0) return "Landlock is not available: " + errnoText(errno ? errno : ENOSYS);
    const int abi = std::min(kernel, newestABI);
    const std::uint64_t handled = accessKnownBy(abi);
    const std::uint64_t scoped = abi >= 6 ? scope::abstractUnixSocket | scope::signal : 0;
    const Fallbacks fallbacks{(handled & access::resolveUnix) == 0, (scoped & scope::signal) == 0};

    const LandlockPlan plan = LandlockPlan::make(profile, placesToSearch(parameters, roots));
    // Another process's socket (the session bus, above all) is a service this process would
    // reach around every other rule; only the sockets the profile names are granted.
    std::vector<Grant> grants = plan.grants;
    if (!fallbacks.otherSockets)
        for (const auto& socket : profile.reachableSockets)
            grants.push_back({socket, access::resolveUnix, true});  // held by the socket file as by a folder
    RulesetAttr attr{handled, 0, scoped};
    const std::size_t attrSize = abi >= 6 ? sizeof attr : rulesetSizeBefore6;
    Fd ruleset(static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, attrSize, 0)));
    if (ruleset.get() < 0) return "Landlock refused the ruleset: " + errnoText(errno);
    std::size_t rules = 0;
    for (const auto& g : grants) {
        const std::uint64_t want = g.access & handled & (g.isFolder ? ~0ull : access::onFiles);
        if (!want) continue;
        Fd target(::open(g.path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW));
        if (target.get() < 0) {
            if (errno == ENOENT) continue;  // gone since the plan was made: nothing to grant
            return "cannot open " + g.path + ": " + errnoText(errno);
        }
        PathBeneathAttr rule{want, target.get()};
        if (::syscall(SYS_landlock_add_rule, ruleset.get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
            return "Landlock refused the rule for " + g.path + ": " + errnoText(errno);
        ++rules;
    }

    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (!ctx) return std::string("seccomp is not available");
    struct Release {
        scmp_filter_ctx c;
        ~Release() { seccomp_release(c); }
    } release{ctx};
    if (auto e = buildSeccomp(profile, fallbacks, ctx)) return e;
    // Both are prepared; from here on the process either ends up wholly confined or reports it.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return "no_new_privs: " + errnoText(errno);
    if (auto e = dropCapabilities()) return e;
    if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0)
        return "Landlock refused to confine the process: " + errnoText(errno);
    if (const int rc = seccomp_load(ctx); rc != 0)
        return "seccomp refused the filter (the file limits are already in force): " + errnoText(-rc);

    Confinement c;
    c.landlockABI = abi;
    c.handledAccess = handled;
    c.ruleCount = rules;
    c.limitedFolders = plan.limitedFolders;
    c.deniedServices = profile.deniedServices;
    c.refusesIPNetworking = profile.refusesIPNetworking;
    c.refusesOpening = profile.refusesOpening;
    c.scoped = scoped;
    c.otherSocketsByLandlock = !fallbacks.otherSockets;
    gCurrent = c;
    return std::nullopt;
}

} // namespace sandbox

extern "C" int sandbox_init_with_parameters(const char* profile, std::uint64_t flags, const char* const parameters[],
                                            char** errorbuf) {
    const auto fail = [&](const std::string& why) {
        if (errorbuf) *errorbuf = ::strdup(why.c_str());
        return -1;
    };
    if (errorbuf) *errorbuf = nullptr;
    if (!profile) return fail("no profile");
    if (flags != 0) return fail("unsupported flags");
    std::map<std::string, std::string> values;
    for (const char* const* p = parameters; p && p[0]; p += 2) {
        if (!p[1]) return fail(std::string("the parameter ") + p[0] + " has no value");
        values[p[0]] = p[1];
    }
    if (auto e = sandbox::Confinement::apply(profile, values)) return fail(*e);
    return 0;
}

extern "C" void sandbox_free_error(char* errorbuf) { std::free(errorbuf); }
