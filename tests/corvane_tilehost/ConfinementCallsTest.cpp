// The tile host's own confinement keeps a plug-in from the kernel facilities no tile needs: the
// cases of KernelFacilities.h in a child confined by confineProcess.

#include "corvane_tilehost/Confinement.h"

#include "Private/Sandbox/Confinement.h"
#include "macos/Private/Sandbox/KernelFacilities.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

using namespace corvane;

namespace {

bool haveHome() {
    const passwd* user = ::getpwuid(::getuid());
    char real[PATH_MAX];
    return user && user->pw_dir && ::realpath(user->pw_dir, real);
}

} // namespace

TEST(Confinement, AConfinedHostReachesNoKeyringNamespaceMountPerformanceCounterOrBPF) {
    if (sandbox::Confinement::kernelABI() <= 0) GTEST_SKIP() << "this kernel offers no Landlock";
    if (test::underThreadSanitizer()) GTEST_SKIP() << "a forked child of a ThreadSanitizer process has two threads";
    if (!haveHome()) GTEST_SKIP() << "this user has no home folder in the password database";
    const auto r = test::kernelfacilities::run([] { return confineProcess(); });
    EXPECT_EQ(r.refusedUnconfined, "") << "refused even without confinement";
    EXPECT_EQ(r.confined, r.want);
}
