// The LaunchServices stand-in: serial numbers only for processes the workspace lists, items
// copied per process, the default session only, and the library opened by its platform path.

#include "Private/CoreServices/CoreServicesModel.h"
#include "Private/Resolver/Resolver.h"

#include "AppKit/Workspace.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr const char* platformPath = "/System/Library/Frameworks/CoreServices.framework/CoreServices";

class CoreServicesTest : public ::testing::Test {
protected:
    // The workspace and the labels are shared by the whole process, so they are reset on both
    // sides of a test. With scanning off, the workspace lists only what listApp adds, and the
    // fixed process numbers don't depend on what is running.
    void SetUp() override
    {
        ns::Workspace::shared()->resetForTesting();
        ns::Workspace::shared()->setScansProcesses(false);
        coreservices::reset();
    }
    void TearDown() override
    {
        ns::Workspace::shared()->resetForTesting();
        coreservices::reset();
        // Hiding also outlasts a test, so the symbol and library hidden below are given back here.
        priv::unhideAll();
    }

    void listApp(pid_t pid)
    {
        ns::RunningApplication::Info info;
        info.pid = pid;
        info.bundleIdentifier = "gg.velk.test." + std::to_string(pid);
        ns::Workspace::shared()->addRunningApplication(info);
    }
};

TEST_F(CoreServicesTest, ItemsAreCopiedForListedProcessesInTheDefaultSessionOnly)
{
    listApp(4711);
    coreservices::setStatusLabel(4711, ns::Value("3"));
    // Create and Copy functions hand their result to the caller, so both are held in unique_ptr.
    std::unique_ptr<ns::Value> asn(_LSASNCreateWithPid(nullptr, 4711));
    ASSERT_TRUE(asn);
    std::unique_ptr<ns::Value> item(_LSCopyApplicationInformationItem(kLSDefaultSessionID, asn.get(), "StatusLabel"));
    ASSERT_TRUE(item);
    EXPECT_EQ(*item, ns::Value(ns::Value::Dictionary{{"label", ns::Value("3")}}));

    // Each of these calls differs from the one that succeeded in a single argument: the session,
    // the item's name, then the serial number.
    EXPECT_EQ(_LSCopyApplicationInformationItem(0, asn.get(), "StatusLabel"), nullptr);
    EXPECT_EQ(_LSCopyApplicationInformationItem(kLSDefaultSessionID, asn.get(), "OtherItem"), nullptr);
    EXPECT_EQ(_LSCopyApplicationInformationItem(kLSDefaultSessionID, nullptr, "StatusLabel"), nullptr);
    // A dictionary that merely carries the process number as text doesn't pass for a serial
    // number.
    const ns::Value forged(ns::Value::Dictionary{{"LSASN", ns::Value("4711")}});
    EXPECT_EQ(_LSCopyApplicationInformationItem(kLSDefaultSessionID, &forged, "StatusLabel"), nullptr);

    // Unlisted processes have no serial number; one whose app has gone copies nothing.
    EXPECT_EQ(_LSASNCreateWithPid(nullptr, 4712), nullptr);
    EXPECT_EQ(_LSASNCreateWithPid(nullptr, 0), nullptr);
    // The serial number outlives the app's listing, so the lookup must check the workspace again
    // at each copy.
    ns::Workspace::shared()->removeRunningApplication(4711);
    EXPECT_EQ(_LSCopyApplicationInformationItem(kLSDefaultSessionID, asn.get(), "StatusLabel"), nullptr);

    // A label set to none is gone.
    listApp(4711);
    // The app is listed again first, so that the null answer comes from the label and not from a
    // missing process.
    coreservices::setStatusLabel(4711, std::nullopt);
    EXPECT_EQ(_LSCopyApplicationInformationItem(kLSDefaultSessionID, asn.get(), "StatusLabel"), nullptr);
    // Of the three requests only the one for 4711 made a number; the refused ones, for 4712 and 0,
    // don't count.
    EXPECT_EQ(coreservices::serialNumbersMade(), 1u);
}

TEST_F(CoreServicesTest, TheLibraryOpensByItsPlatformPathAndCanBeHidden)
{
    const priv::Library library = priv::open(platformPath);
    ASSERT_TRUE(library) << library.error();
    EXPECT_NE(library.symbol("_LSASNCreateWithPid"), nullptr);
    EXPECT_NE(library.symbol("_LSCopyApplicationInformationItem"), nullptr);
    // The library is already open here: hiding a symbol acts on later lookups through the same
    // handle.
    priv::hideSymbol("_LSCopyApplicationInformationItem");
    EXPECT_EQ(library.symbol("_LSCopyApplicationInformationItem"), nullptr);
    priv::hideLibrary(platformPath);
    EXPECT_FALSE(priv::open(platformPath));
}

} // namespace
