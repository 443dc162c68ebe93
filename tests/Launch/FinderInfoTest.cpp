// The Finder's information window: the path handed to its service on a pasteboard of its own,
// the Finder brought forward afterwards, and no service without a path the pasteboard can hold.

#include "Launch/FinderInfo.h"

#include "AppKit/Pasteboard.h"
#include "AppKit/Workspace.h"
#include "Dispatch/MainLoop.h"
#include "Private/SkyLight/SkyLightModel.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

class FinderInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ws->resetForTesting();
        ws->setScansProcesses(false);
        skylight::reset();
        ns::resetServicesForTesting();
        ns::registerService(FinderInfo::service, [this](ns::Pasteboard& pb) {
            shownPaths.push_back(pb.string(ns::pasteboardtype::string).value_or("?"));
            pasteboardName = pb.name();
            return serviceRuns;
        });
    }
    void TearDown() override
    {
        ns::resetServicesForTesting();
        ws->resetForTesting();
        skylight::reset();
    }

    std::shared_ptr<ns::RunningApplication> addFinder(bool active)
    {
        ns::RunningApplication::Info info;
        info.pid = 300;
        info.bundleIdentifier = "com.apple.finder";
        info.active = active;
        skylight::addProcess(300, {0, 3});
        return ws->addRunningApplication(info);
    }

    std::shared_ptr<ns::Workspace> ws = ns::Workspace::shared();
    std::vector<std::string> shownPaths;
    std::string pasteboardName;
    bool serviceRuns = true;
};

TEST_F(FinderInfoTest, TheServiceGetsThePathAndTheFinderComesForward)
{
    addFinder(false);
    EXPECT_TRUE(FinderInfo::show(ns::URL::fileURL("/Applications/Mail.app", true)));
    EXPECT_EQ(shownPaths, std::vector<std::string>{"/Applications/Mail.app"});
    EXPECT_NE(pasteboardName, ns::Pasteboard::general()->name()) << "a pasteboard of its own";
    // Released afterwards: the name now gives a fresh, empty pasteboard.
    EXPECT_EQ(ns::Pasteboard::withName(pasteboardName)->string(ns::pasteboardtype::string), std::nullopt);
    // Brought forward from a global queue, once the service has run.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([] { return !skylight::frontCalls().empty(); }, 20));
    EXPECT_EQ(skylight::frontCalls().size(), 1u);
    EXPECT_EQ(skylight::frontCalls()[0].psn.lowLongOfPSN, 3u);
}

TEST_F(FinderInfoTest, AServiceThatDoesNotRunOrIsMissingAnswersFalseAndLeavesTheFinderAlone)
{
    addFinder(false);
    serviceRuns = false;
    EXPECT_FALSE(FinderInfo::show(ns::URL::fileURL("/tmp/a.txt")));
    EXPECT_EQ(shownPaths, std::vector<std::string>{"/tmp/a.txt"});
    ns::registerService(FinderInfo::service, {});
    EXPECT_FALSE(FinderInfo::show(ns::URL::fileURL("/tmp/a.txt")));
    EXPECT_TRUE(skylight::frontCalls().empty());
}

TEST_F(FinderInfoTest, APathThePasteboardCannotHoldNeverReachesTheFinder)
{
    addFinder(false);
    EXPECT_FALSE(FinderInfo::show(ns::URL::fileURL("/tmp/bad\xff\xfename")));
    EXPECT_TRUE(shownPaths.empty());
    EXPECT_TRUE(skylight::frontCalls().empty());
}

} // namespace
} // namespace corvane
