/*
 * Opens private libraries by their platform paths and looks up functions in them, checking how
 * paths map to built libraries, what hiding does and what is counted. A path goes through
 * priv::open to a handle, and the handle answers symbols by name; priv::symbol and priv::function
 * search without a handle. Hidden names, counts, registered paths and the library folder are
 * shared by the process, so tests compare counts with a starting value and TearDown lifts the
 * hiding.
 */
#include "Private/Resolver/Resolver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Looked up by name from this program itself. Default visibility lets the look-up find it, and the
// used attribute keeps it although no code here calls it directly.
extern "C" __attribute__((visibility("default"), used)) int CorvaneResolverTestHook() { return 7; }

namespace {

const std::string kProbe = "/System/Library/PrivateFrameworks/ResolverProbe.framework/ResolverProbe";

class Resolver : public ::testing::Test {
protected:
    // Hiding outlasts the handle and the test that asked for it, so it is lifted even when a test
    // stops at a failed assertion.
    void TearDown() override { priv::unhideAll(); }
};

TEST_F(Resolver, FrameworkPathOpensOurStandInForReal)
{
    auto lib = priv::open(kProbe);
    ASSERT_TRUE(lib.isOpen()) << lib.error();
    EXPECT_EQ(lib.filePath(), std::string(CORVANE_BINARY_DIR) + "/lib/libcorvane_Private_ResolverProbe.so");
    auto answer = lib.function<int (*)()>("CorvaneProbeAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib.symbol("CorvaneProbeMissing"), nullptr);

    // A second open is the same loaded library, with the same state.
    auto ticket = lib.function<int (*)()>("CorvaneProbeNextTicket");
    // The counter is static in the library and may have moved before, so the second value is
    // compared with the first rather than with a fixed number.
    const int first = ticket();
    // The versioned spelling must lead to the same file. A separate load would start its own
    // counter at 1 instead of going on from first.
    auto again = priv::open("/System/Library/PrivateFrameworks/ResolverProbe.framework/Versions/A/ResolverProbe");
    ASSERT_TRUE(again.isOpen()) << again.error();
    EXPECT_EQ(again.function<int (*)()>("CorvaneProbeNextTicket")(), first + 1);
}

TEST_F(Resolver, MissingOrMalformedLibrariesFailWithAReason)
{
    // In order: a well-formed path with no library behind it, one that climbs out of the folder, a
    // binary named unlike its framework, an empty framework name, a system path outside the
    // frameworks, and an ordinary path to nothing.
    const std::vector<std::string> paths = {
        "/System/Library/PrivateFrameworks/NoSuchThing.framework/NoSuchThing",
        "/System/Library/PrivateFrameworks/../../etc.framework/passwd",
        "/System/Library/PrivateFrameworks/ResolverProbe.framework/Other",
        "/System/Library/PrivateFrameworks/.framework/",
        "/System/Library/Whatever",
        "/nonexistent/libthing.so",
    };
    for (const auto& p : paths) {
        auto lib = priv::open(p);
        EXPECT_FALSE(lib.isOpen()) << p;
        EXPECT_FALSE(lib.error().empty()) << p;
        // A handle that failed to open can still be asked for symbols and answers null.
        EXPECT_EQ(lib.symbol("CorvaneProbeAnswer"), nullptr) << p;
    }
}

TEST_F(Resolver, HiddenLibraryIsAbsentUntilUnhidden)
{
    const auto opens = priv::openCount(kProbe);
    auto before = priv::open(kProbe);
    ASSERT_TRUE(before.isOpen());
    priv::hideLibrary(kProbe);
    auto hidden = priv::open(kProbe);
    EXPECT_FALSE(hidden.isOpen());
    EXPECT_EQ(hidden.error(), "hidden");
    EXPECT_EQ(before.symbol("CorvaneProbeAnswer"), nullptr) << "hiding also reaches handles opened before";
    priv::unhideAll();
    EXPECT_TRUE(priv::open(kProbe).isOpen());
    EXPECT_NE(before.symbol("CorvaneProbeAnswer"), nullptr);
    // Three opens since the start: the first, the one refused as hidden, and the one after
    // unhiding. Refused opens count too.
    EXPECT_EQ(priv::openCount(kProbe), opens + 3);
}

TEST_F(Resolver, HiddenNameIsAbsentEverywhereAndLookUpsAreCounted)
{
    auto lib = priv::open(kProbe);
    ASSERT_TRUE(lib.isOpen());
    const auto base = priv::lookupCount("CorvaneProbeAnswer");
    priv::hideSymbol("CorvaneProbeAnswer");
    EXPECT_EQ(lib.symbol("CorvaneProbeAnswer"), nullptr);
    EXPECT_NE(lib.symbol("CorvaneProbeNextTicket"), nullptr) << "only the hidden name goes";
    priv::unhideAll();
    EXPECT_NE(lib.symbol("CorvaneProbeAnswer"), nullptr);
    // Two look-ups of this name through the handle, one refused and one answered, both count.
    // Asking for the other name in between does not.
    EXPECT_EQ(priv::lookupCount("CorvaneProbeAnswer"), base + 2);

    const auto hookBase = priv::lookupCount("CorvaneResolverTestHook");
    auto hook = priv::function<int (*)()>("CorvaneResolverTestHook");
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook(), 7);
    // The search without a handle reaches libc as well as this program.
    EXPECT_NE(priv::symbol("getpid"), nullptr);
    EXPECT_EQ(priv::symbol("CorvaneNoSuchFunction"), nullptr);
    priv::hideSymbol("CorvaneResolverTestHook");
    EXPECT_EQ(priv::symbol("CorvaneResolverTestHook"), nullptr);
    // One count from priv::function and one from the hidden priv::symbol call.
    EXPECT_EQ(priv::lookupCount("CorvaneResolverTestHook"), hookBase + 2);
    EXPECT_EQ(priv::lookupCount("NeverAskedFor"), 0u);
}

TEST_F(Resolver, RegisteredPathAndLibraryFolderOverrideTheMapping)
{
    const std::string elsewhere = "/System/Library/PrivateFrameworks/Elsewhere.framework/Elsewhere";
    // Fails before the registration, so the success below can come only from the registered path.
    EXPECT_FALSE(priv::open(elsewhere).isOpen());
    priv::registerPlatformPath(elsewhere, priv::libraryDirectory() + "/libcorvane_Private_ResolverProbe.so");
    auto lib = priv::open(elsewhere);
    ASSERT_TRUE(lib.isOpen()) << lib.error();
    EXPECT_EQ(lib.function<int (*)()>("CorvaneProbeAnswer")(), 42);

    EXPECT_EQ(priv::libraryDirectory(), std::string(CORVANE_BINARY_DIR) + "/lib");
    // The folder is read from the environment at the time of the call, so the change takes effect
    // without a restart.
    setenv("PRIV_LIBRARY_DIR", "/nonexistent-corvane-lib", 1);
    EXPECT_EQ(priv::libraryDirectory(), "/nonexistent-corvane-lib");
    EXPECT_EQ(priv::mappedPath("/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight"),
              "/nonexistent-corvane-lib/libcorvane_Private_SkyLight.so");
    EXPECT_FALSE(priv::open("/System/Library/PrivateFrameworks/OtherProbe.framework/OtherProbe").isOpen());
    // TearDown does not restore the environment. Left set, the variable would send later opens to
    // a folder that does not exist.
    unsetenv("PRIV_LIBRARY_DIR");
}

} // namespace
