// The sandbox stand-in: reading profiles, planning Landlock grants, and confining forked
// children for real (Landlock and seccomp), with the exact error of every refused action.

#include "Private/Sandbox/Confinement.h"
#include "Private/Sandbox/LandlockPlan.h"
#include "Private/Sandbox/Profile.h"
#include "Private/Sandbox/Sandbox.h"
#include "macos/Private/Sandbox/ForkedChild.h"

#include <gtest/gtest.h>

#include "corvane_tilehost/Confinement.h"

#include <dirent.h>
#include <fcntl.h>
#include <seccomp.h>
#include <spawn.h>
#include <linux/netlink.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/xattr.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using corvane::test::outcome;
using corvane::test::runInChild;
using corvane::test::underThreadSanitizer;

// Handed to posix_spawn so that the started program gets this process's environment.
extern char** environ;

namespace {

// The tile host's own profile, as the host hands it over.
const std::string hostProfile = corvane::confinementProfile();

// Makes the missing parent folders first, because opening a stream for writing does not create
// them. An existing file is replaced.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// A fake home with private folders, an application bundle and a photo library, and stand-in
// roots for other volumes and the applications folder, all in one temporary folder.
struct Tree {
    // mkdtemp writes the final name into the string it is given, hence a modifiable copy.
    // canonical resolves links in the temporary folder's own path, so the paths built below it are
    // real ones. The two variables set at the end have to be in place before a profile's roots are
    // read from the environment, which is why tests build the tree first.
    Tree() {
        std::string pattern = (fs::temp_directory_path() / "corvane-sandbox-XXXXXX").string();
        root = fs::canonical(::mkdtemp(pattern.data()));
        home = root / "home";
        writeFile(home / "notes.txt", "notes");
        writeFile(home / "Documents" / "secret.txt", "secret");
        writeFile(home / "Library" / "Caches" / "cache.bin", "cache");
        writeFile(home / "Pictures" / "Trip.photoslibrary" / "database", "photos");
        writeFile(home / "Applications" / "Tool.app" / "Contents" / "Info.plist", "tool");
        writeFile(root / "Applications" / "Big.app" / "Contents" / "Info.plist", "big");
        writeFile(root / "Volumes" / "Disk" / "file.txt", "disk");
        ::setenv("SANDBOX_VOLUMES", (root / "Volumes").c_str(), 1);
        ::setenv("SANDBOX_APPLICATIONS", (root / "Applications").c_str(), 1);
    }
    ~Tree() {
        ::unsetenv("SANDBOX_VOLUMES");
        ::unsetenv("SANDBOX_APPLICATIONS");
        // Taking an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // The host profile needs HOME; without it, reading the profile fails with a missing parameter.
    std::map<std::string, std::string> parameters() const { return {{"HOME", home.string()}}; }
    fs::path root, home;
};

// True means the test should be skipped. An ABI of zero or less is how the query says that the
// kernel has no usable Landlock.
bool skipWithoutLandlock() {
    if (sandbox::Confinement::kernelABI() > 0) return false;
    return true;
}

// The mode matters only when the flags ask for creation. The outcome is turned into text before
// the close, since close may overwrite errno.
std::string openOutcome(const fs::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0644);
    const std::string r = outcome(fd);
    if (fd >= 0) ::close(fd);
    return r;
}

// Tells three results apart: the folder cannot be opened, it is listed but lacks the expected
// name, or it is listed with it. An empty listing therefore does not pass for success.
std::string listOutcome(const fs::path& p, const std::string& expectName) {
    DIR* d = ::opendir(p.c_str());
    if (!d) return outcome(-1);
    bool found = false;
    while (const dirent* e = ::readdir(d)) found = found || expectName == e->d_name;
    ::closedir(d);
    return found ? "ok" : "listed without " + expectName;
}

std::string socketOutcome(int family) {
    // Creating the socket is the whole attempt; nothing is connected or sent, so the result does
    // not depend on a network being there.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::string r = outcome(fd);
    if (fd >= 0) ::close(fd);
    return r;
}

// Starts a small program and waits for it, so that "ok" means it really ran and ended with 0.
std::string spawnOutcome() {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    // posix_spawn returns the error number instead of setting errno, which is why this function
    // builds its text from rc and does not use outcome().
    const int rc = ::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ);
    if (rc == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child of a refused exec exits 127.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "ok" : "exit " + std::to_string(WEXITSTATUS(status));
    }
    return "errno " + std::to_string(rc);
}

// The general form of socketOutcome, for families that need another type or protocol, such as raw
// netlink.
std::string familyOutcome(int family, int type, int protocol = 0) {
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    const std::string r = outcome(fd);
    if (fd >= 0) ::close(fd);
    return r;
}

// A pair is connected from birth and has no address, so it can be allowed where connecting to a
// named socket is refused.
std::string pairOutcome(int type) {
    int fds[2];
    const std::string r = outcome(::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds));
    if (r == "ok") {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    return r;
}

// A Unix socket address: a path, or "@name" in the abstract namespace.
std::pair<sockaddr_un, socklen_t> unixAddress(const std::string& name) {
    // Builds the address and its exact length. For "/a" the length is the path's offset plus 2
    // plus 1 for the closing zero; for "@ab" it is the offset plus 3, with the "@" turned into the
    // leading zero byte. In the abstract namespace the length is part of the name, so an extra
    // zero would name a different socket. Longer names are cut to fit the array.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::size_t n = std::min(name.size(), sizeof a.sun_path - 1);
    std::memcpy(a.sun_path, name.data(), n);
    if (name[0] == '@') a.sun_path[0] = '\0';
    return {a, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + (name[0] == '@' ? 0 : 1))};
}

// A listening socket of the process that makes it (for these tests: one not confined).
struct Listener {
    // A failure is left in fd as -1, so whoever makes a listener checks fd before relying on it.
    explicit Listener(const std::string& name) : name(name) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto [a, size] = unixAddress(name);
        // Nobody accepts on this socket. A connect still succeeds, because the kernel queues it
        // within the backlog of 4.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), size) != 0 || ::listen(fd, 4) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Listener() {
        if (fd >= 0) ::close(fd);
        // A socket file stays behind when its descriptor is closed and would make a later bind to
        // the same path fail. An abstract name disappears with the socket.
        if (name[0] != '@') ::unlink(name.c_str());
    }
    std::string name;
    int fd = -1;
};

// Socket creation and connecting are refused by different rules, so a failure to create is
// reported at once and the error of connect is kept apart from it.
std::string connectOutcome(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return outcome(fd);
    const auto [a, size] = unixAddress(name);
    const std::string r = outcome(::connect(fd, reinterpret_cast<const sockaddr*>(&a), size));
    ::close(fd);
    return r;
}

// Binds a socket of its own and connects to it, as a process talking to itself would.
std::string ownSocketOutcome(const std::string& name) {
    // The listener stays alive until the connect has been tried. Both ends belong to the same
    // process and, in a confined child, to the same confinement.
    Listener own(name);
    if (own.fd < 0) return outcome(-1);
    return connectOutcome(name);
}

// The session bus's socket from its address ("unix:path=..." or "unix:abstract=..."), if any.
std::string sessionBusSocket() {
    // Without the variable, or with an address of another kind, the result is empty, and the test
    // then reports "none" instead of trying to connect.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) return {};
    const std::string a = address;
    for (const auto& [key, prefix] : {std::pair{"unix:path=", ""}, std::pair{"unix:abstract=", "@"}}) {
        if (a.rfind(key, 0) != 0) continue;
        const auto start = std::strlen(key);
        // Takes the text between the prefix and the first comma. In "unix:path=/run/bus,guid=1"
        // the start is 10 and the comma is at 18, which gives "/run/bus". With no comma the length
        // is huge, and substr stops at the end of the string.
        return prefix + a.substr(start, a.find(',', start) - start);
    }
    return {};
}

// A process of the test's own, running beside the confined child until `stop`.
struct Sibling {
    // Forked straight from the test process, so it does not share the confinement that a child
    // made by runInChild later takes on.
    Sibling() {
        pid = ::fork();
        if (pid == 0)
            for (;;) ::pause();
    }
    // With WNOHANG, 0 means the child exists and has not ended. This is how a test sees that a
    // signal from the confined child did not arrive.
    bool alive() const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
    ~Sibling() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
};

// Signals a process the confined child starts itself (it shares the child's confinement).
std::string signalOwnChildOutcome() {
    // Read before the fork so that the child can compare it with its parent later.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Refused, it must still end with its parent: it holds the report pipe open.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before the death signal was arranged, in which case no signal
        // would come. A changed parent id shows that, and the child leaves by itself.
        if (::getppid() != parent) ::_exit(0);
        for (;;) ::pause();
    }
    const std::string r = outcome(::kill(child, SIGKILL));
    // Waits only after a signal that was really sent. After a refusal the child is still pausing,
    // and waiting for it would not return.
    if (r == "ok") ::waitpid(child, nullptr, 0);
    return r;
}

// The attribute calls by path and descriptor; the "at" forms by number (newer than libc's).
struct XattrArgs {
    // The argument block of the "at" calls, passed together with its size. The value's address
    // travels as a 64-bit number.
    std::uint64_t value;
    std::uint32_t size, flags;
};
// 463 sets, 464 gets, 465 lists and 466 removes, as the callers label them. Setting passes a size
// of 1 for the single "x", while getting offers the full 64 bytes of the buffer. A kernel without
// these calls would answer ENOSYS, so the EPERM the test wants shows that a filter refused them.
std::string xattrAtOutcome(long call, const fs::path& p) {
    char buf[64] = "x";
    XattrArgs args{reinterpret_cast<std::uint64_t>(buf), call == 463 ? 1u : std::uint32_t{sizeof buf}, 0};
    const char* name = "user.corvane";
    long rc = -1;
    switch (call) {
    case 463: case 464: rc = ::syscall(call, AT_FDCWD, p.c_str(), 0, name, &args, sizeof args); break;
    case 465: rc = ::syscall(call, AT_FDCWD, p.c_str(), 0, buf, sizeof buf); break;
    case 466: rc = ::syscall(call, AT_FDCWD, p.c_str(), 0, name); break;
    }
    return outcome(static_cast<int>(rc));
}

// Reads the attribute through a descriptor rather than a path. The confined child may do this for
// a file it can open, although the calls by path are refused.
std::string openAttributeOutcome(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return outcome(fd);
    char buf[64];
    const std::string r = outcome(static_cast<int>(::fgetxattr(fd, "user.corvane", buf, sizeof buf)));
    ::close(fd);
    return r;
}

// Turns a report into name and value pairs. The split is at the first ": ", so in "init: -1
// profile: x" the name is "init" and the value keeps its own colon. Lines without the separator
// are dropped, and a repeated name keeps its last value.
std::map<std::string, std::string> lines(const std::string& report) {
    std::map<std::string, std::string> out;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(": ");
        if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return out;
}

// The two numbers show who refused. Landlock's file rules answer EACCES; the seccomp filter, and
// Landlock's scopes for signals and abstract sockets, answer EPERM.
const std::string eacces = "errno " + std::to_string(EACCES);
const std::string eperm = "errno " + std::to_string(EPERM);

} // namespace

TEST(SandboxProfile, ReadsTheHostProfileAndGivesEachPlaceItsAccess) {
    Tree t;
    // The result holds either a profile or the text of an error, so the assertion below can print
    // the reason when reading fails.
    auto read = sandbox::Profile::read(hostProfile, t.parameters(), sandbox::Roots::fromEnvironment());
    ASSERT_TRUE(std::holds_alternative<sandbox::Profile>(read)) << std::get<std::string>(read);
    const auto& p = std::get<sandbox::Profile>(read);
    using namespace sandbox::access;
    struct Case { std::string path; std::uint64_t want; };
    const std::string h = t.home.string(), r = t.root.string();
    // Pairs of near misses fix where a rule ends. "Trip.photoslibrary" and what lies in it give
    // metadata alone, but "Trip.photoslibraryX" gives full access; AddressBook is closed while the
    // folder Other beside it is open; and "Some.application" is not taken for an application
    // bundle.
    const std::vector<Case> cases = {
        {"/usr/lib/x", all},
        {h + "/notes.txt", all},
        {h + "/Documents", metadata},
        {h + "/Documents/secret.txt", metadata},
        {h + "/Library/Application Support/AddressBook/db", metadata},
        {h + "/Library/Application Support/Other/db", all},
        {h + "/Pictures/Trip.photoslibrary", metadata},
        {h + "/Pictures/Trip.photoslibrary/database", metadata},
        {h + "/Pictures/Trip.photoslibraryX", all},
        {h + "/Applications/Tool.app/Contents/Info.plist", sandbox::access::read},
        {r + "/Applications/notes", sandbox::access::read},
        {r + "/Volumes/Disk/file.txt", metadata},
        {"/x/Some.application/y", all},
    };
    for (const auto& c : cases) EXPECT_EQ(p.accessFor(c.path), c.want) << c.path;
    EXPECT_TRUE(p.refusesIPNetworking);
    // The profile turns away IP networking but leaves Unix sockets usable, which the confinement
    // tests below see as a refused AF_INET and a permitted AF_UNIX.
    EXPECT_FALSE(p.refusesUnixSockets);
    EXPECT_TRUE(p.refusesOpening);
    EXPECT_TRUE(p.limitsReading());
    // The host profile names no socket to be reached. A later test appends such rules itself.
    EXPECT_TRUE(p.reachableSockets.empty());
    // The comparison covers order as well as content. A service given as a pattern is kept with
    // the prefix "regex:" in front of its expression.
    EXPECT_EQ(p.deniedServices, (std::vector<std::string>{"com.apple.tccd", "com.apple.tccd.system",
                                                           "com.apple.containermanagerd", "com.apple.replayd",
                                                           "regex:^com\\.apple\\.locationd"}));
}

TEST(SandboxProfile, RefusesWhatItCannotReadOrEnforce) {
    struct Case { std::string text; std::string error; };
    // Each text has one thing that cannot be taken over, and the whole profile is then rejected
    // with the exact reason. Dropping just the unknown rule would leave a process freer than its
    // profile says. The last row shows that a socket path is accepted when allowing outbound
    // connections but not as a filter of a deny rule.
    const std::vector<Case> cases = {
        {"(allow default)", "the profile does not start with (version 1)"},
        {"(version 2)", "only version 1 profiles are read"},
        {"(version 1)\n(allow default)\n(deny file-read* (subpath (param \"NOPE\")))", "no value for the parameter NOPE"},
        {"(version 1)\n(allow default)\n(deny process-fork)", "unsupported operation: process-fork"},
        {"(version 1)\n(deny default)", "a profile that denies by default is not supported"},
        {"(version 1)\n(allow default)\n(deny file-read* (literal \"/x\"))", "unsupported file filter: (literal /x)"},
        {"(version 1)\n(allow default)\n(deny network* (remote tcp))", "unsupported network filter: (remote tcp)"},
        {"(version 1)\n(allow default", "the profile ends inside an expression"},
        {"(version 1)\n(allow default)\n(deny file-read* (subpath \"relative\"))", "a subpath must be absolute: relative"},
        {"(version 1)\n(allow default)\n(allow network-outbound (remote unix-socket (literal \"/x\")))",
         "unsupported socket filter: (literal /x)"},
        {"(version 1)\n(allow default)\n(allow network-outbound (remote unix-socket (path-literal \"x\")))",
         "a socket path must be absolute: x"},
        {"(version 1)\n(allow default)\n(deny network* (remote unix-socket (path-literal \"/x\")))",
         "unsupported network filter: (remote unix-socket (path-literal /x))"},
    };
    for (const auto& c : cases) {
        // Reads with no parameters, so NOPE has no value to be found.
        auto read = sandbox::Profile::read(c.text, {}, sandbox::Roots{});
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
        EXPECT_EQ(std::get<std::string>(read), c.error) << c.text;
    }
}

TEST(SandboxPlan, GrantsEverySiblingAlongTheWayAndOnlyListingInsideDeniedFolders) {
    Tree t;
    auto read = sandbox::Profile::read(hostProfile, t.parameters(), sandbox::Roots::fromEnvironment());
    ASSERT_TRUE(std::holds_alternative<sandbox::Profile>(read));
    // Landlock rules add rights: what is granted on a folder cannot be taken back for something
    // inside it. As Documents is closed, the home folder cannot be granted whole, so the plan
    // grants its other entries one by one and leaves the home folder itself with listing.
    const auto plan = sandbox::LandlockPlan::make(std::get<sandbox::Profile>(read),
                                                 {(t.home / "Pictures").string(), (t.home / "Applications").string()});
    using namespace sandbox::access;
    const std::string h = t.home.string(), r = t.root.string();
    struct Case { std::string path; std::uint64_t want; };
    // Where the profile gives metadata, the plan gives readDir, since Landlock has no right that
    // governs stat. So Documents/secret.txt had metadata in the profile test and has readDir here.
    const std::vector<Case> cases = {
        {"/usr/lib/x", all},
        // A file directly in a folder on the way is granted whole (listing comes from its folder).
        {h + "/notes.txt", onFiles | readDir},
        {h + "/Library/Caches/new", all},
        // Folders on the way keep only listing: nothing new is made directly in them.
        {h, readDir},
        {h + "/Library", readDir},
        {"/", readDir},
        {h + "/Documents/secret.txt", readDir},
        {h + "/Pictures/Trip.photoslibrary/database", readDir},
        {h + "/Applications/Tool.app/Contents/Info.plist", sandbox::access::read},
        {r + "/Applications/Big.app/Contents/Info.plist", sandbox::access::read},
        {r + "/Volumes/Disk/file.txt", readDir},
    };
    for (const auto& c : cases) EXPECT_EQ(plan.effectiveAccess(c.path), c.want) << c.path;
    // Searches for the three folders without fixing the order or ruling out further entries.
    const auto& limited = plan.limitedFolders;
    for (const auto& f : {h + "/Pictures/Trip.photoslibrary", h + "/Applications/Tool.app", h + "/Documents"})
        EXPECT_NE(std::find(limited.begin(), limited.end(), f), limited.end()) << f;
}

TEST(SandboxConfinement, AConfinedChildListsButCannotReadPrivateFoldersNorWriteApplicationsNorReachTheNetwork) {
    if (skipWithoutLandlock()) GTEST_SKIP() << "this kernel offers no Landlock: " << std::strerror(errno);
    if (underThreadSanitizer()) GTEST_SKIP() << "a forked child of a ThreadSanitizer process has two threads";
    Tree t;
    const auto& h = t.home;
    // The attributes are set while the process is still free. Without them a read could fail
    // simply because nothing is there, and the refusals below would not be told from that.
    for (const auto& f : {h / "notes.txt", h / "Documents" / "secret.txt"})
        ASSERT_EQ(::setxattr(f.c_str(), "user.corvane", "x", 1, 0), 0) << f;
    // Another process's sockets: one in a folder the profile lets the child write, one in the
    // abstract namespace, and the session bus when the test runs under one.
    const Listener other((h / "Library" / "Caches" / "other.sock").string());
    // The process id in the name keeps test programs that run side by side from binding the same
    // abstract name.
    const Listener abstractOther("@corvane-sandbox-test-" + std::to_string(::getpid()));
    ASSERT_GE(other.fd, 0);
    ASSERT_GE(abstractOther.fd, 0);
    const std::string bus = sessionBusSocket();
    // Made before the confined child and by the test process, so it counts as a foreign process
    // for the signal rules.
    const Sibling sibling;
    const auto result = runInChild([&] {
        char* error = nullptr;
        // Parameters are a flat list of name, then value, closed by a null pointer.
        const char* const parameters[] = {"HOME", t.home.c_str(), nullptr};
        // From here on the child cannot undo its confinement, so everything it needs from outside,
        // such as the listeners, the sibling and the bus address, has been prepared before the
        // fork.
        const int rc = sandbox_init_with_parameters(hostProfile.c_str(), 0, parameters, &error);
        std::ostringstream out;
        out << "init: " << rc << (error ? std::string(" ") + error : std::string()) << "\n";
        sandbox_free_error(error);
        struct stat st{};
        // The lines are evaluated from left to right, and each name must be unique, because the
        // report is read back into a map. The actions go on after a refusal, so one run shows them
        // all.
        out << "list Documents: " << listOutcome(h / "Documents", "secret.txt") << "\n"
            << "read Documents file: " << openOutcome(h / "Documents" / "secret.txt", O_RDONLY) << "\n"
            << "stat Documents file: " << outcome(::stat((h / "Documents" / "secret.txt").c_str(), &st)) << "\n"
            << "make in Documents: " << openOutcome(h / "Documents" / "new.txt", O_WRONLY | O_CREAT) << "\n"
            << "read photo library: " << openOutcome(h / "Pictures" / "Trip.photoslibrary" / "database", O_RDONLY) << "\n"
            << "read volume: " << openOutcome(t.root / "Volumes" / "Disk" / "file.txt", O_RDONLY) << "\n"
            << "read home file: " << openOutcome(h / "notes.txt", O_RDWR) << "\n"
            << "make in caches: " << openOutcome(h / "Library" / "Caches" / "new.bin", O_WRONLY | O_CREAT) << "\n"
            << "read app: " << openOutcome(h / "Applications" / "Tool.app" / "Contents" / "Info.plist", O_RDONLY) << "\n"
            << "write app: " << openOutcome(h / "Applications" / "Tool.app" / "Contents" / "Info.plist", O_WRONLY) << "\n"
            << "make in app: " << openOutcome(h / "Applications" / "Tool.app" / "Contents" / "Icon", O_WRONLY | O_CREAT) << "\n"
            << "make in applications: " << openOutcome(t.root / "Applications" / "New.txt", O_WRONLY | O_CREAT) << "\n"
            << "read system: " << openOutcome("/etc/hostname", O_RDONLY) << "\n"
            << "set attribute: " << outcome(::setxattr((h / "Applications" / "Tool.app").c_str(), "user.com.apple.FinderInfo", "x", 1, 0)) << "\n"
            << "ip socket: " << socketOutcome(AF_INET) << "\n"
            << "ip6 socket: " << socketOutcome(AF_INET6) << "\n"
            << "unix socket: " << socketOutcome(AF_UNIX) << "\n"
            << "unix socket pair: " << pairOutcome(SOCK_STREAM) << "\n"
            << "netlink socket: " << familyOutcome(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE) << "\n"
            << "vsock socket: " << familyOutcome(AF_VSOCK, SOCK_STREAM) << "\n"
            << "xdp socket: " << familyOutcome(AF_XDP, SOCK_RAW) << "\n"
            << "packet socket: " << familyOutcome(AF_PACKET, SOCK_RAW) << "\n"
            << "other process's socket: " << connectOutcome(other.name) << "\n"
            << "other process's abstract socket: " << connectOutcome(abstractOther.name) << "\n"
            << "session bus: " << (bus.empty() ? "none" : connectOutcome(bus)) << "\n"
            << "own socket: " << ownSocketOutcome((h / "Library" / "Caches" / "own.sock").string()) << "\n"
            << "signal sibling: " << outcome(::kill(sibling.pid, SIGTERM)) << "\n"
            << "signal own child: " << signalOwnChildOutcome() << "\n"
            << "signal self: " << outcome(::kill(::getpid(), 0)) << "\n"
            << "get attribute: " << outcome(static_cast<int>(::getxattr((h / "Documents" / "secret.txt").c_str(), "user.corvane", nullptr, 0))) << "\n"
            << "get attribute of home file: " << outcome(static_cast<int>(::lgetxattr((h / "notes.txt").c_str(), "user.corvane", nullptr, 0))) << "\n"
            << "list attributes: " << outcome(static_cast<int>(::listxattr((h / "Documents" / "secret.txt").c_str(), nullptr, 0))) << "\n"
            << "get attribute of an open file: " << openAttributeOutcome(h / "notes.txt") << "\n"
            << "set attribute at: " << xattrAtOutcome(463, h / "Documents" / "secret.txt") << "\n"
            << "get attribute at: " << xattrAtOutcome(464, h / "Documents" / "secret.txt") << "\n"
            << "list attributes at: " << xattrAtOutcome(465, h / "Documents" / "secret.txt") << "\n"
            << "remove attribute at: " << xattrAtOutcome(466, h / "Documents" / "secret.txt") << "\n"
            << "remove attribute: " << outcome(::removexattr((h / "notes.txt").c_str(), "user.corvane")) << "\n"
            << "start program: " << spawnOutcome() << "\n";
        // The denied services are kept as a record that can be asked for afterwards; the first one
        // follows the order in the profile.
        const auto c = sandbox::Confinement::current();
        out << "services recorded: " << (c && !c->deniedServices.empty() ? c->deniedServices.front() : "none") << "\n";
        char* again = nullptr;
        // A second request must fail with its own message and not pass for success, even though
        // the profile is the same.
        const int rc2 = sandbox_init_with_parameters(hostProfile.c_str(), 0, parameters, &again);
        out << "again: " << rc2 << " " << (again ? again : "") << "\n";
        sandbox_free_error(again);
        return out.str();
    });
    // A child killed by a signal would give 128 plus its number here, and one that could not write
    // its report 3. Without this check a short report would look like a wrong one.
    ASSERT_EQ(result.status, 0) << result.report;
    // The child sent SIGTERM, whose default action ends a process, so a living sibling confirms
    // the reported refusal from the receiving side.
    EXPECT_TRUE(sibling.alive());
    const auto got = lines(result.report);
    // Landlock keeps other processes' socket files out from ABI 9 (EACCES); before it seccomp
    // refuses connecting at all (EPERM). Abstract sockets and signals: the scopes, or seccomp.
    const int abi = sandbox::Confinement::kernelABI();
    // Applies to sockets that have a file. On ABI 8 the expected text is that of EPERM, on ABI 9
    // that of EACCES.
    const std::string otherSocket = abi >= 9 ? eacces : eperm;
    // The own-socket row depends on the ABI because refusing connect altogether also stops a
    // process from reaching itself, while the Landlock rule tells its own socket from a foreign
    // one. Signals to the child's own child work likewise from ABI 6, when a scope can recognise
    // processes in the same confinement. The session bus row follows its address: "@" is an
    // abstract socket and gives EPERM, a path is treated like another process's socket file.
    std::map<std::string, std::string> want = {
        {"init", "0"},
        {"list Documents", "ok"},
        {"read Documents file", eacces},
        {"stat Documents file", "ok"},
        {"make in Documents", eacces},
        {"read photo library", eacces},
        {"read volume", eacces},
        {"read home file", "ok"},
        {"make in caches", "ok"},
        {"read app", "ok"},
        {"write app", eacces},
        {"make in app", eacces},
        {"make in applications", eacces},
        {"read system", "ok"},
        {"set attribute", eperm},
        {"ip socket", eperm},
        {"ip6 socket", eperm},
        {"unix socket", "ok"},
        {"unix socket pair", "ok"},
        {"netlink socket", eperm},
        {"vsock socket", eperm},
        {"xdp socket", eperm},
        {"packet socket", eperm},
        {"other process's socket", otherSocket},
        {"other process's abstract socket", eperm},
        {"session bus", bus.empty() ? "none" : bus[0] == '@' ? eperm : otherSocket},
        {"own socket", abi >= 9 ? "ok" : eperm},
        {"signal sibling", eperm},
        {"signal own child", abi >= 6 ? "ok" : eperm},
        {"signal self", "ok"},
        {"get attribute", eperm},
        {"get attribute of home file", eperm},
        {"list attributes", eperm},
        {"get attribute of an open file", "ok"},
        {"set attribute at", eperm},
        {"get attribute at", eperm},
        {"list attributes at", eperm},
        {"remove attribute at", eperm},
        {"remove attribute", eperm},
        {"start program", "errno " + std::to_string(EPERM)},
        {"services recorded", "com.apple.tccd"},
        {"again", "-1 the process is already confined"},
    };
    // The whole maps are compared, so a missing or an unexpected line fails the test just as a
    // wrong value does.
    EXPECT_EQ(got, want) << result.report;
}

// The capability sets as /proc/self/status gives them.
std::map<std::string, std::string> capabilitySets() {
    std::map<std::string, std::string> out;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Cap", 0) == 0 && line.find(':') != std::string::npos) {
            // A line such as "CapEff:", a tab and sixteen digits becomes the name "CapEff" and the
            // digits alone. The whitespace has to go for the values to compare equal to the plain
            // string of zeros.
            std::string value = line.substr(line.find(':') + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            out[line.substr(0, line.find(':'))] = value;
        }
    return out;
}

// Run as root, a confined process would otherwise keep every capability and could open a
// denied file by its handle, which no path rule sees.
TEST(SandboxConfinement, AConfinedProcessHoldsNoCapabilityAndOpensNothingByHandle) {
    if (skipWithoutLandlock()) GTEST_SKIP() << "this kernel offers no Landlock: " << std::strerror(errno);
    if (underThreadSanitizer()) GTEST_SKIP() << "a forked child of a ThreadSanitizer process has two threads";
    Tree t;
    const fs::path secret = t.home / "Documents" / "secret.txt";
    // Opening by handle needs a capability an ordinary user lacks, so the attempt before
    // confinement is made only as root. The expected bounding set also depends on this.
    const bool root = ::geteuid() == 0;
    const auto result = runInChild([&] {
        std::ostringstream out;
        // The handle is taken while the process is still free, as an attacker would keep one.
        struct {
            // The kernel's structure ends in an array without a size, so the bytes behind it give
            // the handle its room.
            file_handle head;
            unsigned char bytes[MAX_HANDLE_SZ];
        } handle{};
        // Tells the kernel how much room there is. On success the call replaces the number with
        // the handle's real length.
        handle.head.handle_bytes = MAX_HANDLE_SZ;
        int mountID = 0;
        const bool hasHandle = ::name_to_handle_at(AT_FDCWD, secret.c_str(), &handle.head, &mountID, 0) == 0;
        // Opening by handle needs a descriptor on the file system the handle came from; the folder
        // of the file serves for that.
        const int mount = ::open(secret.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (hasHandle && root) {
            // Shows that the handle works while the process is free. Without that, the refusal
            // after confinement might have come from a useless handle.
            const int before = ::open_by_handle_at(mount, &handle.head, O_RDONLY | O_CLOEXEC);
            out << "open by handle before: " << outcome(before) << "\n";
            if (before >= 0) ::close(before);
        }
        char* error = nullptr;
        const char* const parameters[] = {"HOME", t.home.c_str(), nullptr};
        const int rc = sandbox_init_with_parameters(hostProfile.c_str(), 0, parameters, &error);
        out << "init: " << rc << (error ? std::string(" ") + error : std::string()) << "\n";
        sandbox_free_error(error);
        // An unprivileged process cannot drop entries from its bounding set, so CapBnd is reported
        // only for root, matching the expectation added below.
        for (const auto& [set, value] : capabilitySets())
            if (set != "CapBnd" || root) out << set << ": " << value << "\n";
        out << "read Documents file: " << openOutcome(secret, O_RDONLY) << "\n";
        if (hasHandle) {
            const int fd = ::open_by_handle_at(mount, &handle.head, O_RDONLY | O_CLOEXEC);
            out << "open by handle: " << outcome(fd) << "\n";
            // The first call left the real length in this field. It is set back to the full room
            // so that the repeated call can fail only for the confinement and not for lack of
            // space.
            handle.head.handle_bytes = MAX_HANDLE_SZ;
            out << "name to handle: " << outcome(::name_to_handle_at(AT_FDCWD, secret.c_str(), &handle.head, &mountID, 0)) << "\n";
        }
        return out.str();
    });
    ASSERT_EQ(result.status, 0) << result.report;
    auto got = lines(result.report);
    // A capability set is printed as sixteen hexadecimal digits, so no capability at all is
    // sixteen zeros.
    const std::string none = "0000000000000000";
    std::map<std::string, std::string> want = {
        {"init", "0"}, {"CapInh", none}, {"CapPrm", none}, {"CapEff", none}, {"CapAmb", none},
        {"read Documents file", eacces},
    };
    if (root) want["CapBnd"] = none;
    // This line exists only as root. It is checked separately and then removed, so that the map
    // comparison below works for both kinds of user.
    if (got.count("open by handle before")) {
        EXPECT_EQ(got["open by handle before"], "ok");  // the way in that is closed below
        got.erase("open by handle before");
    }
    // Some file systems hand out no handles. The two rows are expected only when the child got
    // one, and both must then be refused with EPERM, even for root.
    if (got.count("open by handle")) {
        want["open by handle"] = eperm;
        want["name to handle"] = eperm;
    } else {
        std::cerr << "this file system gives no file handles; only the capabilities are checked\n";
    }
    EXPECT_EQ(got, want) << result.report;
}

TEST(SandboxConfinement, FailsWholeAndLeavesTheProcessFreeWhenItCannotConfine) {
    if (underThreadSanitizer()) GTEST_SKIP() << "a forked child of a ThreadSanitizer process has two threads";
    Tree t;
    // The step in before runs inside the forked child, so its threads and filters end with that
    // child and do not reach the next case. An empty function means nothing has to be prepared.
    struct Case {
        std::string name;
        std::function<void()> before;
        std::string profile;
        bool withHome;
        std::string error;
    };
    // The rows fail at successive stages: while reading the profile, on finding a second thread,
    // on asking for Landlock, and on adding its rules. The messages are compared exactly, so each
    // row proves that its own stage was the one that failed.
    const std::vector<Case> cases = {
        {"missing parameter", {}, hostProfile, false, "profile: no value for the parameter HOME"},
        {"unsupported rule", {}, "(version 1)\n(allow default)\n(deny process-fork)", true,
         "profile: unsupported operation: process-fork"},
        {"other threads", [] { std::thread([] { for (;;) ::pause(); }).detach(); }, hostProfile, true,
         "other threads are running; Landlock and seccomp would leave them unconfined"},
        {"no Landlock",
         [] {
             // A kernel without Landlock answers ENOSYS; a filter makes this one answer so.
             scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
             // Refuses just the call that creates a ruleset. The rest of the child works normally,
             // and the message carries the text of ENOSYS.
             seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_create_ruleset), 0);
             seccomp_load(ctx);
             seccomp_release(ctx);
         },
         hostProfile, true, "Landlock is not available: Function not implemented"},
        {"rules refused",
         [] {
             scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
             // Here the ruleset can be created and the failure comes later, at the first rule,
             // which is the one for the root folder. It shows that a failure halfway also leaves
             // the process free.
             seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(landlock_add_rule), 0);
             seccomp_load(ctx);
             seccomp_release(ctx);
         },
         hostProfile, true, "Landlock refused the rule for /: Invalid argument"},
    };
    for (const auto& c : cases) {
        const auto result = runInChild([&] {
            // Calling an empty std::function throws, hence the test before the call.
            if (c.before) c.before();
            char* error = nullptr;
            const char* const withHome[] = {"HOME", t.home.c_str(), nullptr};
            // A list holding just the closing null: valid, but with no value for HOME.
            const char* const without[] = {nullptr};
            const int rc = sandbox_init_with_parameters(c.profile.c_str(), 0, c.withHome ? withHome : without, &error);
            std::ostringstream out;
            // After the failed call the child tries what the host profile would refuse. Both
            // attempts must work, and no current confinement may be recorded.
            out << "init: " << rc << "\nerror: " << (error ? error : "") << "\n"
                << "ip socket: " << socketOutcome(AF_INET) << "\n"
                << "read Documents file: " << openOutcome(t.home / "Documents" / "secret.txt", O_RDONLY) << "\n"
                << "confined: " << (sandbox::Confinement::current() ? "yes" : "no") << "\n";
            sandbox_free_error(error);
            return out.str();
        });
        ASSERT_EQ(result.status, 0) << c.name;
        // The same for every case apart from the error text: nothing may be left half applied,
        // since a caller told of a failure would not expect refusals.
        const std::map<std::string, std::string> want = {
            {"init", "-1"}, {"error", c.error}, {"ip socket", "ok"}, {"read Documents file", "ok"}, {"confined", "no"}};
        EXPECT_EQ(lines(result.report), want) << c.name;
    }
}

// What each kernel generation holds of other processes' sockets and of signals: Landlock's rules
// where the kernel has them (scopes from ABI 6, socket files from ABI 9), seccomp before that.
TEST(SandboxConfinement, OlderKernelsKeepOtherProcessesSocketsAndSignalsOutThroughSeccomp) {
    if (skipWithoutLandlock()) GTEST_SKIP() << "this kernel offers no Landlock: " << std::strerror(errno);
    if (underThreadSanitizer()) GTEST_SKIP() << "a forked child of a ThreadSanitizer process has two threads";
    Tree t;
    const auto& h = t.home;
    // The listeners and the sibling are made once and shared by the rounds below, while each round
    // confines a new child, because a confined one could not be confined again.
    const Listener other((h / "Library" / "Caches" / "other.sock").string());
    const Listener abstractOther("@corvane-sandbox-abi-" + std::to_string(::getpid()));
    ASSERT_GE(other.fd, 0);
    ASSERT_GE(abstractOther.fd, 0);
    const Sibling sibling;
    const int kernel = sandbox::Confinement::kernelABI();
    // The values lie on both sides of each change: 5 and 6 for the scopes, 8 and 9 for socket
    // files, with 1 as the oldest.
    for (const int abi : {1, 5, 6, 8, 9}) {
        // An older ABI can be imitated on a newer kernel but not the reverse, so rounds above the
        // running kernel are left out.
        if (abi > kernel) continue;
        const auto result = runInChild([&] {
            // The result is empty on success and holds the reason otherwise. The last argument
            // makes the confinement act as if the kernel offered this ABI.
            if (auto e = sandbox::Confinement::apply(hostProfile, t.parameters(), abi)) return "init: " + *e + "\n";
            const auto c = sandbox::Confinement::current();
            std::ostringstream out;
            out << "init: 0\n"
                << "scoped: " << c->scoped << "\n"
                << "other process's socket: " << connectOutcome(other.name) << "\n"
                << "other process's abstract socket: " << connectOutcome(abstractOther.name) << "\n"
                << "own socket: " << ownSocketOutcome((h / "Library" / "Caches" / "own.sock").string()) << "\n"
                << "datagram socket: " << familyOutcome(AF_UNIX, SOCK_DGRAM) << "\n"
                << "datagram socket pair: " << pairOutcome(SOCK_DGRAM) << "\n"
                << "stream socket pair: " << pairOutcome(SOCK_STREAM) << "\n"
                << "signal sibling: " << outcome(::kill(sibling.pid, SIGTERM)) << "\n"
                << "signal own child: " << signalOwnChildOutcome() << "\n"
                << "signal self: " << outcome(::kill(::getpid(), 0)) << "\n";
            return out.str();
        });
        ASSERT_EQ(result.status, 0) << abi;
        // These two decide the whole table. For ABI 6, scopes is true and socketRule false: the
        // child may signal its own child, but connecting, even to its own socket, is still
        // refused.
        const bool scopes = abi >= 6, socketRule = abi >= 9;
        // Below ABI 9 datagram sockets and datagram pairs are refused at creation. A datagram can
        // name its receiver in the send call itself, so refusing connect would not hold it back. A
        // stream pair is already connected and stays allowed.
        const std::map<std::string, std::string> want = {
            {"init", "0"},
            {"scoped", scopes ? "3" : "0"},
            {"other process's socket", socketRule ? eacces : eperm},
            {"other process's abstract socket", eperm},
            {"own socket", socketRule ? "ok" : eperm},
            {"datagram socket", socketRule ? "ok" : eperm},
            {"datagram socket pair", socketRule ? "ok" : eperm},
            {"stream socket pair", "ok"},
            {"signal sibling", eperm},
            {"signal own child", scopes ? "ok" : eperm},
            {"signal self", "ok"},
        };
        EXPECT_EQ(lines(result.report), want) << "ABI " << abi << "\n" << result.report;
        // Checked after each round, so a signal that got through is reported with the ABI that let
        // it pass.
        EXPECT_TRUE(sibling.alive()) << abi;
    }
}

// A service the profile names by its socket stays reachable; every other one does not.
TEST(SandboxConfinement, AProfileLetsAConfinedChildReachOnlyTheSocketsItNames) {
    if (skipWithoutLandlock()) GTEST_SKIP() << "this kernel offers no Landlock: " << std::strerror(errno);
    if (underThreadSanitizer()) GTEST_SKIP() << "a forked child of a ThreadSanitizer process has two threads";
    if (sandbox::Confinement::kernelABI() < 9) GTEST_SKIP() << "before Landlock ABI 9 no socket can be reached";
    Tree t;
    // The folder has to exist before a socket can be bound inside it.
    fs::create_directories(t.root / "run" / "services");
    // Three sockets for three answers: one named by its exact path, one covered by the folder it
    // lies in, and one beside the first that no rule mentions.
    const Listener named((t.root / "run" / "named.sock").string()), inFolder((t.root / "run" / "services" / "a.sock").string()),
        unnamed((t.root / "run" / "unnamed.sock").string());
    ASSERT_GE(named.fd, 0);
    ASSERT_GE(inFolder.fd, 0);
    ASSERT_GE(unnamed.fd, 0);
    // The rules are appended to the host profile, so its other limits stay in force. path-literal
    // opens a single socket and subpath whatever lies below the folder.
    const std::string profile = hostProfile +
                                "(allow network-outbound (remote unix-socket (path-literal \"" + named.name + "\")))\n" +
                                "(allow network-outbound (remote unix-socket (subpath \"" +
                                (t.root / "run" / "services").string() + "\")))\n";
    const auto result = runInChild([&] {
        // Uses the call without an ABI argument. The skip above makes sure the kernel offers at
        // least ABI 9, where socket files have a Landlock rule.
        if (auto e = sandbox::Confinement::apply(profile, t.parameters())) return "init: " + *e + "\n";
        return "init: 0\nnamed: " + connectOutcome(named.name) + "\nin folder: " + connectOutcome(inFolder.name) +
               "\nunnamed: " + connectOutcome(unnamed.name) + "\n";
    });
    // The unnamed socket lies in the same folder as the named one, so EACCES there shows that
    // naming a socket does not open its neighbours.
    const std::map<std::string, std::string> want = {
        {"init", "0"}, {"named", "ok"}, {"in folder", "ok"}, {"unnamed", eacces}};
    EXPECT_EQ(lines(result.report), want) << result.report;
}
