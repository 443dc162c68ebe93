// confineProcess in forked children of the test (confinement cannot be undone): all or
// nothing, and what it leaves switched off once it holds.

#include "corvane_tilehost/Confinement.h"

#include "Private/Resolver/Resolver.h"
#include "Private/Sandbox/Confinement.h"
#include "Private/Security/Security.h"
#include "macos/Private/Sandbox/ForkedChild.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <functional>

using namespace corvane;
using corvane::test::runInChild;
using corvane::test::underThreadSanitizer;

namespace {

constexpr const char* securityPath = "/System/Library/Frameworks/Security.framework/Security";
constexpr uid_t nobody = 65534;

// Extra mode needs this user's password-database home; CI's root has one, nobody has none.
bool haveHome() {
    const passwd* user = ::getpwuid(::getuid());
    char real[PATH_MAX];
    return user && user->pw_dir && ::realpath(user->pw_dir, real);
}

std::string ipSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "refused";
    ::close(fd);
    return "made";
}

} // namespace

TEST(Confinement, EveryMissingPieceMakesConfinementFail) {
    if (sandbox::Confinement::kernelABI() <= 0) GTEST_SKIP() << "this kernel offers no Landlock";
    if (underThreadSanitizer()) GTEST_SKIP() << "a forked child of a ThreadSanitizer process has two threads";
    struct Case {
        std::string name;
        std::function<bool()> before;  // false: the case cannot be set up here
        std::string confinedAfter;    // whether the sandbox took hold before the missing piece
    };
    const std::vector<Case> cases = {
        {"no sandbox function", [] { priv::hideSymbol("sandbox_init_with_parameters"); return true; }, "no"},
        // nobody's password-database home is a folder that does not exist.
        {"no home", [] { return ::setgid(nobody) == 0 && ::setuid(nobody) == 0; }, "no"},
        {"no Security library", [] { priv::hideLibrary(securityPath); return true; }, "yes"},
        {"no keychain function", [] { priv::hideSymbol("SecKeychainSetUserInteractionAllowed"); return true; }, "yes"},
    };
    for (const auto& c : cases) {
        if (c.name == "no home" && ::getuid() != 0) continue;  // only root can become nobody
        if (c.confinedAfter == "yes" && !haveHome()) continue;  // the sandbox cannot take hold first
        const auto result = runInChild([&] {
            if (!c.before()) return std::string("setup failed");
            const bool confined = confineProcess();
            return std::string(confined ? "true" : "false") + " " +
                   (sandbox::Confinement::current() ? "yes" : "no");
        });
        EXPECT_EQ(result.report, "false " + c.confinedAfter) << c.name;
    }
}

TEST(Confinement, AConfinedHostHasNoNetworkAndNoKeychainPrompts) {
    if (sandbox::Confinement::kernelABI() <= 0) GTEST_SKIP() << "this kernel offers no Landlock";
    if (underThreadSanitizer()) GTEST_SKIP() << "a forked child of a ThreadSanitizer process has two threads";
    if (!haveHome()) GTEST_SKIP() << "this user has no home folder in the password database";
    const auto result = runInChild([] {
        auto security = priv::open(securityPath);
        auto get = security.function<decltype(&SecKeychainGetUserInteractionAllowed)>("SecKeychainGetUserInteractionAllowed");
        unsigned char before = 9, after = 9;
        if (get) get(&before);
        const bool confined = confineProcess();
        if (get) get(&after);
        const auto c = sandbox::Confinement::current();
        return std::string(confined ? "confined" : "free") + " prompts " + std::to_string(before) + "->" +
               std::to_string(after) + " ip " + ipSocket() + " services " +
               std::to_string(c ? c->deniedServices.size() : 0);
    });
    EXPECT_EQ(result.report, "confined prompts 1->0 ip refused services 5");
}
