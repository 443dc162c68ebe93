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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using corvane::test::outcome;
using corvane::test::runInChild;

extern char** environ;

namespace {

// The tile host's own profile, as the host hands it over.
const std::string hostProfile = corvane::confinementProfile();

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// A fake home with private folders, an application bundle and a photo library, and stand-in
// roots for other volumes and the applications folder, all in one temporary folder.
struct Tree {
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
        ::setenv("CORVANE_SANDBOX_VOLUMES", (root / "Volumes").c_str(), 1);
        ::setenv("CORVANE_SANDBOX_APPLICATIONS", (root / "Applications").c_str(), 1);
    }
    ~Tree() {
        ::unsetenv("CORVANE_SANDBOX_VOLUMES");
        ::unsetenv("CORVANE_SANDBOX_APPLICATIONS");
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::map<std::string, std::string> parameters() const { return {{"HOME", home.string()}}; }
    fs::path root, home;
};

bool skipWithoutLandlock() {
    if (sandbox::Confinement::kernelABI() > 0) return false;
    return true;
}

std::string openOutcome(const fs::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0644);
    const std::string r = outcome(fd);
    if (fd >= 0) ::close(fd);
    return r;
}

std::string listOutcome(const fs::path& p, const std::string& expectName) {
    DIR* d = ::opendir(p.c_str());
    if (!d) return outcome(-1);
    bool found = false;
    while (const dirent* e = ::readdir(d)) found = found || expectName == e->d_name;
    ::closedir(d);
    return found ? "ok" : "listed without " + expectName;
}

std::string socketOutcome(int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::string r = outcome(fd);
    if (fd >= 0) ::close(fd);
    return r;
}

std::string spawnOutcome() {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    const int rc = ::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ);
    if (rc == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child of a refused exec exits 127.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "ok" : "exit " + std::to_string(WEXITSTATUS(status));
    }
    return "errno " + std::to_string(rc);
}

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

const std::string eacces = "errno " + std::to_string(EACCES);
const std::string eperm = "errno " + std::to_string(EPERM);

} // namespace

TEST(SandboxProfile, ReadsTheHostProfileAndGivesEachPlaceItsAccess) {
    Tree t;
    auto read = sandbox::Profile::read(hostProfile, t.parameters(), sandbox::Roots::fromEnvironment());
    ASSERT_TRUE(std::holds_alternative<sandbox::Profile>(read)) << std::get<std::string>(read);
    const auto& p = std::get<sandbox::Profile>(read);
    using namespace sandbox::access;
    struct Case { std::string path; std::uint64_t want; };
    const std::string h = t.home.string(), r = t.root.string();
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
    EXPECT_FALSE(p.refusesUnixSockets);
    EXPECT_TRUE(p.refusesOpening);
    EXPECT_EQ(p.deniedServices, (std::vector<std::string>{"com.apple.tccd", "com.apple.tccd.system",
                                                           "com.apple.containermanagerd", "com.apple.replayd",
                                                           "regex:^com\\.apple\\.locationd"}));
}

TEST(SandboxProfile, RefusesWhatItCannotReadOrEnforce) {
    struct Case { std::string text; std::string error; };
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
    };
    for (const auto& c : cases) {
        auto read = sandbox::Profile::read(c.text, {}, sandbox::Roots{});
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
        EXPECT_EQ(std::get<std::string>(read), c.error) << c.text;
    }
}

TEST(SandboxPlan, GrantsEverySiblingAlongTheWayAndOnlyListingInsideDeniedFolders) {
    Tree t;
    auto read = sandbox::Profile::read(hostProfile, t.parameters(), sandbox::Roots::fromEnvironment());
    ASSERT_TRUE(std::holds_alternative<sandbox::Profile>(read));
    const auto plan = sandbox::LandlockPlan::make(std::get<sandbox::Profile>(read),
                                                 {(t.home / "Pictures").string(), (t.home / "Applications").string()});
    using namespace sandbox::access;
    const std::string h = t.home.string(), r = t.root.string();
    struct Case { std::string path; std::uint64_t want; };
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
    const auto& limited = plan.limitedFolders;
    for (const auto& f : {h + "/Pictures/Trip.photoslibrary", h + "/Applications/Tool.app", h + "/Documents"})
        EXPECT_NE(std::find(limited.begin(), limited.end(), f), limited.end()) << f;
}

TEST(SandboxConfinement, AConfinedChildListsButCannotReadPrivateFoldersNorWriteApplicationsNorReachTheNetwork) {
    if (skipWithoutLandlock()) GTEST_SKIP() << "this kernel offers no Landlock: " << std::strerror(errno);
    Tree t;
    const auto result = runInChild([&] {
        char* error = nullptr;
        const char* const parameters[] = {"HOME", t.home.c_str(), nullptr};
        const int rc = sandbox_init_with_parameters(hostProfile.c_str(), 0, parameters, &error);
        std::ostringstream out;
        out << "init: " << rc << (error ? std::string(" ") + error : std::string()) << "\n";
        sandbox_free_error(error);
        const auto& h = t.home;
        struct stat st{};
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
            << "start program: " << spawnOutcome() << "\n";
        const auto c = sandbox::Confinement::current();
        out << "services recorded: " << (c && !c->deniedServices.empty() ? c->deniedServices.front() : "none") << "\n";
        char* again = nullptr;
        const int rc2 = sandbox_init_with_parameters(hostProfile.c_str(), 0, parameters, &again);
        out << "again: " << rc2 << " " << (again ? again : "") << "\n";
        sandbox_free_error(again);
        return out.str();
    });
    ASSERT_EQ(result.status, 0) << result.report;
    const auto got = lines(result.report);
    const std::map<std::string, std::string> want = {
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
        {"start program", "errno " + std::to_string(EPERM)},
        {"services recorded", "com.apple.tccd"},
        {"again", "-1 the process is already confined"},
    };
    EXPECT_EQ(got, want) << result.report;
}

TEST(SandboxConfinement, FailsWholeAndLeavesTheProcessFreeWhenItCannotConfine) {
    Tree t;
    struct Case {
        std::string name;
        std::function<void()> before;
        std::string profile;
        bool withHome;
        std::string error;
    };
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
             seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_create_ruleset), 0);
             seccomp_load(ctx);
             seccomp_release(ctx);
         },
         hostProfile, true, "Landlock is not available: Function not implemented"},
        {"rules refused",
         [] {
             scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
             seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(landlock_add_rule), 0);
             seccomp_load(ctx);
             seccomp_release(ctx);
         },
         hostProfile, true, "Landlock refused the rule for /: Invalid argument"},
    };
    for (const auto& c : cases) {
        const auto result = runInChild([&] {
            if (c.before) c.before();
            char* error = nullptr;
            const char* const withHome[] = {"HOME", t.home.c_str(), nullptr};
            const char* const without[] = {nullptr};
            const int rc = sandbox_init_with_parameters(c.profile.c_str(), 0, c.withHome ? withHome : without, &error);
            std::ostringstream out;
            out << "init: " << rc << "\nerror: " << (error ? error : "") << "\n"
                << "ip socket: " << socketOutcome(AF_INET) << "\n"
                << "read Documents file: " << openOutcome(t.home / "Documents" / "secret.txt", O_RDONLY) << "\n"
                << "confined: " << (sandbox::Confinement::current() ? "yes" : "no") << "\n";
            sandbox_free_error(error);
            return out.str();
        });
        ASSERT_EQ(result.status, 0) << c.name;
        const std::map<std::string, std::string> want = {
            {"init", "-1"}, {"error", c.error}, {"ip socket", "ok"}, {"read Documents file", "ok"}, {"confined", "no"}};
        EXPECT_EQ(lines(result.report), want) << c.name;
    }
}
