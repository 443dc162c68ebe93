// The watch on a defaults domain's file, alone: what it hears, and what a folder that is not
// there does to it and to the watches already running.

#include "Foundation/DomainFileWatch.h"

#include "Dispatch/Dispatch.h"

#include "InotifyCounts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using corvane::test::inotifyDescriptors;
using ns::detail::DomainFileWatch;

TEST(DomainFileWatch, AFolderThatIsNotThereGivesNoWatchAndStopsNoneThatRuns)
{
    corvane::test::TempDir folder;
    const int descriptors = inotifyDescriptors();
    EXPECT_EQ(DomainFileWatch::make(folder.file("missing/a.plist"), [] {}), nullptr);
    EXPECT_EQ(DomainFileWatch::make(folder.path() + "/", [] {}), nullptr);  // names no file
    EXPECT_EQ(inotifyDescriptors(), descriptors);  // nothing left running for it

    int heard = 0;
    auto watch = DomainFileWatch::make(folder.file("a.plist"), [&] { ++heard; });
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(DomainFileWatch::make(folder.file("missing/b.plist"), [] {}), nullptr);
    std::ofstream(folder.file("b.plist")) << "another file";
    std::ofstream(folder.file("a.plist")) << "written in place";
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return heard > 0; }, 20));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(heard, 1);  // its own file only, once

    watch.reset();
    EXPECT_EQ(inotifyDescriptors(), descriptors);
}

// A watch that goes while its notice waits on the main queue: the notice does nothing, and
// another watch of the same file still hears it.
TEST(DomainFileWatch, ANoticeOnItsWayWhenTheWatchGoesDoesNothing)
{
    corvane::test::TempDir folder;
    int goneHeard = 0, stayingHeard = 0;
    auto going = DomainFileWatch::make(folder.file("a.plist"), [&] { ++goneHeard; });
    auto staying = DomainFileWatch::make(folder.file("a.plist"), [&] { ++stayingHeard; });
    ASSERT_TRUE(going && staying);
    dispatch::mainLoop().runUntilIdle();
    const std::size_t pending = dispatch::mainLoop().pendingCount();
    std::ofstream(folder.file("a.plist")) << "written";
    // Both notices come from one event: wait, without serving the main queue, until they wait
    // there (a hang guard, not a timing).
    const auto start = std::chrono::steady_clock::now();
    while (dispatch::mainLoop().pendingCount() < pending + 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::yield();
    ASSERT_GE(dispatch::mainLoop().pendingCount(), pending + 2);
    going.reset();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(goneHeard, 0);
    EXPECT_EQ(stayingHeard, 1);
}
