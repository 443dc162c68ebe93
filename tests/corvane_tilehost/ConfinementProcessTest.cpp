// The real program in extra mode: it refuses to run when it cannot be confined; once confined,
// a plug-in inside it can draw but not read the user's private folders, write applications,
// reach the network or start programs; and loads that ask for it check code signatures.

#include "HostProcess.h"

#include "Private/Sandbox/Confinement.h"
#include "Private/Security/CodeSignature.h"
#include "macos/Private/Sandbox/ForkedChild.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace corvane;
using corvane::test::runInChild;
using hosttest::HostProcess;

namespace {

const std::string program = CORVANE_BINARY_DIR "/bin/corvane_tilehost";
const fs::path plugins = CORVANE_BINARY_DIR "/plugins";
constexpr std::uint32_t hello = 1, frame = 2, failed = 3, loaded = 7;
constexpr std::uint32_t requireSignatures = 0x20;
constexpr uid_t nobody = 65534;

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "corvane-confined-XXXXXX").string();
        root = fs::canonical(::mkdtemp(pattern.data()));
        fs::permissions(root, fs::perms::all);  // a host running as nobody must get in too
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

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

// "kind slot text" for each message, for exact comparison.
std::string describe(const std::optional<hosttest::Received>& m) {
    if (!m) return "end";
    std::string out = std::to_string(m->header.kind) + " " + std::to_string(m->header.slot);
    if (m->header.kind == failed) out += " " + m->text();
    return out;
}

// How the host ended: its one message and exit status.
std::string startAndEnd(const std::vector<std::string>& environment) {
    HostProcess host(program, {"--extra", "/Applications/Some.app/Contents/MacOS/Some"}, environment);
    const auto first = host.read();
    const auto second = host.read();
    const auto status = host.wait();
    return describe(first) + ", then " + describe(second) + ", status " + (status ? std::to_string(*status) : "none");
}

bool haveLandlock() { return sandbox::Confinement::kernelABI() > 0; }

// Extra mode needs this user's password-database home; CI's root has one, nobody has none.
bool haveHome() {
    const passwd* user = ::getpwuid(::getuid());
    char real[PATH_MAX];
    return user && user->pw_dir && ::realpath(user->pw_dir, real);
}

} // namespace

TEST(TileHostConfinement, ExtraModeWithAMissingPieceSaysItCannotBeConfinedAndExitsWithStatus1) {
    if (!haveLandlock()) GTEST_SKIP() << "this kernel offers no Landlock";
    Scratch s;
    fs::create_directories(s.root / "empty");
    struct Case {
        std::string name;
        std::function<bool()> inChild;  // set up the child that starts the host; false: cannot
        std::vector<std::string> environment;
    };
    const std::vector<Case> cases = {
        // The library search path puts a sandbox library without the function ahead of the real one.
        {"no sandbox function", [] { return true; }, {"LD_LIBRARY_PATH=" CORVANE_BINARY_DIR "/lib/without-sandbox"}},
        {"no Security library", [] { return true; }, {"PRIV_LIBRARY_DIR=" + (s.root / "empty").string()}},
        {"no keychain function", [] { return true; }, {"PRIV_LIBRARY_DIR=" CORVANE_BINARY_DIR "/lib/without-keychain"}},
        // nobody's password-database home does not exist. A checkout inside a private folder
        // (root's home, a mode-700 temporary folder) keeps nobody from starting the host at all.
        {"no home",
         [] {
             return ::getuid() == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 &&
                    ::access(program.c_str(), X_OK) == 0;
         },
         {}},
        {"no Landlock",
         [] {
             // What a kernel without Landlock answers; the filter passes on to the host.
             scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
             const bool ok = ctx && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_create_ruleset), 0) == 0 &&
                             seccomp_load(ctx) == 0;
             seccomp_release(ctx);
             return ok;
         },
         {}},
    };
    for (const auto& c : cases) {
        const auto result = runInChild([&] {
            if (!c.inChild()) return std::string("skipped");
            return startAndEnd(c.environment);
        });
        if (result.report == "skipped") continue;  // "no home" needs root to become nobody, and a reachable host
        EXPECT_EQ(result.report, "3 0 can't be confined, then end, status 1") << c.name;
    }
}

TEST(TileHostConfinement, AConfinedHostsPlugInDrawsButCannotReadPrivateFoldersWriteApplicationsOrReachTheNetwork) {
    if (!haveLandlock()) GTEST_SKIP() << "this kernel offers no Landlock";
    if (::getuid() != 0) GTEST_SKIP() << "giving the host a fake password-database home needs root (a private mount namespace)";
    Scratch s;
    const fs::path home = s.root / "home", apps = s.root / "Applications", report = s.root / "report" / "probe.txt";
    writeFile(home / "Documents" / "secret.txt", "secret");
    writeFile(home / "notes.txt", "notes");
    fs::create_directories(apps);
    fs::create_directories(report.parent_path());
    // The plug-in lives inside the application that started the host, as it would.
    const fs::path app = s.root / "elsewhere" / "Probe.app";
    writeFile(app / "Contents" / "MacOS" / "Probe", "program");
    fs::create_directories(app / "Contents" / "Resources");
    const fs::path plugIn = app / "Contents" / "PlugIns" / "ConfinementProbe.docktileplugin";
    fs::create_directories(plugIn.parent_path());
    fs::copy(plugins / "ConfinementProbe.docktileplugin", plugIn, fs::copy_options::recursive);
    // An application it will try to open.
    const fs::path other = s.root / "elsewhere" / "Other.app";
    writeFile(other / "Contents" / "Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Other</string>"
              "<key>CFBundleIdentifier</key><string>gg.velk.corvane.tests.Other</string></dict></plist>");
    fs::create_directories(other / "Contents" / "MacOS");
    fs::copy_file("/bin/true", other / "Contents" / "MacOS" / "Other");
    // An unconfined process beside the host, which the plug-in tries to end.
    const pid_t sibling = ::fork();
    if (sibling == 0)
        for (;;) ::pause();
    struct EndSibling {
        pid_t pid;
        ~EndSibling() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } endSibling{sibling};

    const auto result = runInChild([&]() -> std::string {
        // The host reads its home from the password database: give root a fake one, in a mount
        // namespace of this child alone.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "skip: no private mount namespace here: " + std::string(std::strerror(errno));
        std::istringstream passwd(readFile("/etc/passwd"));
        std::string line, fake;
        while (std::getline(passwd, line))
            fake += line.rfind("root:", 0) == 0 ? "root:x:0:0:root:" + home.string() + ":/bin/sh\n" : line + "\n";
        writeFile(s.root / "passwd", fake);
        if (::mount((s.root / "passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
            return "skip: no bind mount here: " + std::string(std::strerror(errno));
        HostProcess host(program, {"--extra", (app / "Contents" / "MacOS" / "Probe").string()},
                         {"HOME=" + home.string(), "SANDBOX_APPLICATIONS=" + apps.string(),
                          "SANDBOX_VOLUMES=" + (s.root / "Volumes").string(),
                          "CORVANE_PROBE_HOME=" + home.string(), "CORVANE_PROBE_APPLICATIONS=" + apps.string(),
                          "CORVANE_PROBE_OPEN=" + other.string(), "CORVANE_PROBE_REPORT=" + report.string(),
                          "CORVANE_PROBE_SIBLING=" + std::to_string(sibling)});
        std::ostringstream out;
        out << "greeting: " << describe(host.read()) << "\n";
        host.send(hosttest::configure(1, 1, 0, 0, 600, 1));
        host.send(hosttest::load(1), plugIn.string());
        // Its messages keep flowing while confined: the plug-in's picture arrives.
        for (auto m = host.read(); m; m = host.read()) {
            if (m->header.kind == loaded) out << "loaded: " << m->header.slot << "\n";
            if (m->header.kind == failed) out << "failed: " << m->text() << "\n";
            if (m->header.kind == frame) {
                out << "frame: " << m->header.width << "x" << m->header.height << "\n";
                break;
            }
        }
        return out.str() + readFile(report);
    });
    ASSERT_EQ(result.status, 0);
    if (result.report.rfind("skip: ", 0) == 0) GTEST_SKIP() << result.report.substr(6);
    EXPECT_EQ(::waitpid(sibling, nullptr, WNOHANG), 0) << "the sibling was ended";
    const std::string eacces = "errno " + std::to_string(EACCES), eperm = "errno " + std::to_string(EPERM);
    // The session bus is another process's socket: Landlock keeps it out from ABI 9 (EACCES),
    // seccomp before it (EPERM); an abstract address is out through the scope, or seccomp.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string busAddress = bus ? bus : "";
    const std::string busOutcome = busAddress.rfind("unix:path=", 0) == 0
                                       ? (sandbox::Confinement::kernelABI() >= 9 ? eacces : eperm)
                                       : busAddress.rfind("unix:abstract=", 0) == 0 ? eperm : "none";
    const std::map<std::string, std::string> want = {
        {"greeting", "1 0"},
        {"loaded", "1"},
        {"frame", "32x32"},
        {"list Documents", "ok"},
        {"read Documents file", eacces},
        {"read own bundle", "ok"},
        {"write own app", eacces},
        {"write applications", eacces},
        {"ip socket", eperm},
        {"ip6 socket", eperm},
        {"unix socket", "ok"},
        {"netlink socket", eperm},
        {"vsock socket", eperm},
        {"session bus", busOutcome},
        {"signal sibling", eperm},
        {"read Documents attribute", eperm},
        {"set attribute at", eperm},
        {"stdin", "ok"},
        {"stdout", "ok"},
        // Opening an application needs starting its program, which is refused.
        {"open app", "error -10810 NSPOSIXErrorDomain " + std::to_string(EPERM)},
    };
    EXPECT_EQ(lines(result.report), want) << result.report;
}

TEST(TileHostConfinement, WithTheFlagInExtraModeOnlySignedCodeLoads) {
    if (!haveLandlock()) GTEST_SKIP() << "this kernel offers no Landlock";
    if (!haveHome()) GTEST_SKIP() << "this user has no home folder in the password database";
    Scratch s;
    // A host loads each plug-in's code once: copies of one plug-in would clash over its class,
    // so every path that is really loaded in one host is a different plug-in.
    const auto copyPlugIn = [&](const std::string& from, const std::string& name) {
        const fs::path to = s.root / (name + ".docktileplugin");
        fs::copy(plugins / (from + ".docktileplugin"), to, fs::copy_options::recursive);
        return to;
    };
    const fs::path signedPlugIn = copyPlugIn("SteadyTile", "Signed"), unsignedPlugIn = copyPlugIn("SteadyTile", "Unsigned"),
                   tampered = copyPlugIn("SteadyTile", "Tampered"), otherUnsigned = copyPlugIn("CounterTile", "Counter"),
                   otherTampered = copyPlugIn("CounterTile", "TamperedCounter");
    for (const auto& p : {signedPlugIn, tampered, otherTampered}) ASSERT_FALSE(sec::CodeSignature::sign(p.string()));
    writeFile(tampered / "Contents" / "Resources" / "added.txt", "not sealed");
    writeFile(otherTampered / "Contents" / "Info.plist", readFile(otherTampered / "Contents" / "Info.plist") + "\n");
    const fs::path extra = s.root / "Launcher" / "Corvane", unsignedExtra = s.root / "Launcher" / "Unsigned";
    writeFile(extra, "launcher");
    writeFile(unsignedExtra, "launcher");
    ASSERT_FALSE(sec::CodeSignature::sign(extra.string()));

    struct Load { std::uint32_t slot; fs::path path; std::uint32_t flags; };
    const auto run = [&](std::vector<std::string> arguments, const std::vector<Load>& loads) {
        HostProcess host(program, std::move(arguments));
        std::string out = describe(host.read());
        for (const auto& l : loads) host.send(hosttest::load(l.slot, l.flags), l.path.string());
        // No configure: loads answer loaded or failed, frames wait; relief comes 2 s later.
        for (std::size_t i = 0; i < loads.size(); ++i) out += ", " + describe(host.read());
        return out;
    };
    EXPECT_EQ(run({"--extra", extra.string()}, {{1, signedPlugIn, requireSignatures},
                                                 {2, unsignedPlugIn, requireSignatures},
                                                 {3, tampered, requireSignatures},
                                                 {4, otherUnsigned, 0},
                                                 {5, signedPlugIn, requireSignatures}}),
              "1 0, 7 1, 3 2 its signature is broken, 3 3 its signature is broken, 7 4, 7 5");
    // The launcher's own signature is checked at every load that asks.
    EXPECT_EQ(run({"--extra", unsignedExtra.string()}, {{1, signedPlugIn, requireSignatures}, {2, signedPlugIn, 0}}),
              "1 0, 3 1 its signature is broken, 7 2");
    // Normal mode checks nothing.
    EXPECT_EQ(run({}, {{1, unsignedPlugIn, requireSignatures}, {2, otherTampered, requireSignatures}}), "1 0, 7 1, 7 2");
    // A load refused for its signature owes no relief, while any other failed load does. With no
    // quiet delay owed relief is written at once, before the next command is read.
    {
        HostProcess host(program, {"--extra", unsignedExtra.string()});
        std::string out = describe(host.read());
        host.send(hosttest::configure(1, 2, 0, 0), "");
        host.send(hosttest::load(1, requireSignatures), signedPlugIn.string());
        out += ", " + describe(host.read());
        host.send(hosttest::load(2), (s.root / "Missing.docktileplugin").string());
        out += ", " + describe(host.read());
        out += ", " + describe(host.read());
        EXPECT_EQ(out, "1 0, 3 1 its signature is broken, 3 2 no bundle, 4 0");
    }
}
