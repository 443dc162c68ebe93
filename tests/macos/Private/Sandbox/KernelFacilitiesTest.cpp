// Every profile, even one that allows everything, refuses the kernel facilities of
// KernelFacilities.h.

#include "KernelFacilities.h"

#include "Private/Sandbox/Confinement.h"
#include "Private/Sandbox/Sandbox.h"

#include <gtest/gtest.h>

namespace {

TEST(SandboxKernelFacilities, AProfileAllowingEverythingStillRefusesThem) {
    if (sandbox::Confinement::kernelABI() <= 0) GTEST_SKIP() << "this kernel offers no Landlock";
    if (corvane::test::underThreadSanitizer()) GTEST_SKIP() << "a forked child of a ThreadSanitizer process has two threads";
    // The block runs in a forked child, so confining it leaves the test process free.
    const auto r = corvane::test::kernelfacilities::run([] {
        char* error = nullptr;
        const int result = sandbox_init_with_parameters("(version 1)\n(allow default)\n", 0, nullptr, &error);
        sandbox_free_error(error);
        return result == 0;
    });
    // Checked first because it gives the next comparison its meaning: a case that already failed
    // with the expected error while unconfined would prove nothing about the profile.
    EXPECT_EQ(r.refusedUnconfined, "") << "refused even without confinement";
    EXPECT_EQ(r.confined, r.want);
}

} // namespace
