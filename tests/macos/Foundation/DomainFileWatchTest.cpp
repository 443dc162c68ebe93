// The watch on a defaults domain's file, alone: what it hears, and what a folder that is not
// there does to it and to the watches already running.

#include "Foundation/DomainFileWatch.h"

#include "Dispatch/Dispatch.h"

#include "InotifyCounts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using corvane::test::inotifyDescriptors;
using ns::detail::DomainFileWatch;

TEST(DomainFileWatch, AFolderThatIsNotThereGivesNoWatchAndStopsNoneThatRuns)
{
    corvane::test::TempDir folder;
    const int descriptors = inotifyDescriptors();
    EXPECT_EQ(DomainFileWatch::make(folder.file("missing/a.plist"), [] {}), nullptr);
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
