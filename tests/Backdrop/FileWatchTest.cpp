/*
 * Checks that a FileWatch reports each real change of one file once, through atomic saves,
 * deletion, creation and a moved folder. Each test changes files on disk, waits with reach() for
 * the expected count, and then calls barrier() before it claims that no further report came. The
 * watch under test and the sentinel both deliver on the main loop, so nothing is counted until one
 * of those two runs it.
 */
#include "Backdrop/FileWatch.h"

#include "Dispatch/Dispatch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using corvane::FileWatch;

namespace {

// Writing over an existing file empties it in place and keeps its inode, unlike the rename of an
// atomic save. The two ways of saving reach the watch as different events.
void writeFile(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Gives nothing when the file is missing. The inode tells which file is watched even after another
// one has taken over its path.
std::optional<std::uint64_t> inode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_ino);
}

// Events come from the kernel on another thread: wait on the main loop for the count to reach
// `n`. A report that should not come is caught by a barrier: a second watch on a sentinel file
// in another folder reports a change made after everything else, and events arrive in order,
// so once it has, every earlier report has been delivered too.
class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.path() + "/Store";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        file = folder + "/Index.plist";
    }

    std::shared_ptr<FileWatch> start()
    {
        auto watch = FileWatch::make(ns::URL::fileURL(file, false), [this] { ++reports; });
        EXPECT_TRUE(watch);
        return watch;
    }

    // The wait stops at n or more, then exactly n is demanded, so a surplus report that has
    // already arrived fails the test. One that comes later is left to barrier().
    bool reach(int n) { return dispatch::mainLoop().runUntil([&] { return reports >= n; }, 10) && reports == n; }

    void barrier()
    {
        // Made at first use and kept, so later barriers in the same test reuse the watch.
        if (!sentinel) {
            const std::string other = dir.path() + "/Sentinel";
            ::mkdir(other.c_str(), 0755);
            sentinelFile = other + "/file";
            writeFile(sentinelFile, "0");
            sentinel = FileWatch::make(ns::URL::fileURL(sentinelFile, false), [this] { ++sentinelReports; });
        }
        const int before = sentinelReports;
        // The number and the longer text make the contents differ from the last write, so the
        // sentinel's stamp changes and a report is certain to come.
        writeFile(sentinelFile, std::to_string(before + 1) + " and some more");
        ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return sentinelReports > before; }, 10));
    }

    corvane::test::TempDir dir;
    std::string folder, file;
    int reports = 0;
    // Members are destroyed in reverse order, so this watch ends before `dir` does.
    std::shared_ptr<FileWatch> sentinel;
    std::string sentinelFile;
    int sentinelReports = 0;
};

} // namespace

TEST_F(FileWatchTest, AnAtomicSaveReopensTheWatchAndReportsOnce)
{
    writeFile(file, "one");
    auto watch = start();
    EXPECT_EQ(watch->watchedFile(), inode(file));
    writeFile(folder + "/Index.plist.tmp", "two, longer");
    // Read before the rename, which keeps the inode: the watch must end up on this file and not on
    // the one it opened first.
    const auto saved = inode(folder + "/Index.plist.tmp");
    ASSERT_EQ(::rename((folder + "/Index.plist.tmp").c_str(), file.c_str()), 0);
    ASSERT_TRUE(reach(1));
    barrier();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(watch->watchedFile(), saved);
    // The new file is the one watched now: writing it in place reports.
    FILE* f = std::fopen(file.c_str(), "ab");
    std::fputs(" and more", f);
    std::fclose(f);
    EXPECT_TRUE(reach(2));
}

TEST_F(FileWatchTest, ATouchThatKeepsTheStampReportsNothing)
{
    writeFile(file, "one");
    auto watch = start();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Setting the same times again, like the chmod below, touches the file's metadata without
    // changing its contents, size or modification time.
    const timespec same[2] = {st.st_atim, st.st_mtim};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), same, 0), 0);
    ::chmod(file.c_str(), 0600);
    // A real change at the end shows that the watch is still alive. As events keep their order, a
    // total of one proves that the touches before it were ignored.
    writeFile(file, "changed");
    ASSERT_TRUE(reach(1));
    barrier();
    EXPECT_EQ(reports, 1);
}

TEST_F(FileWatchTest, DeletingAndRecreatingReportEachOnce)
{
    writeFile(file, "one");
    auto watch = start();
    ASSERT_EQ(::unlink(file.c_str()), 0);
    // Waits for the deletion to be counted before the file returns, so that the two changes cannot
    // merge into one.
    ASSERT_TRUE(reach(1));
    writeFile(file, "again");
    ASSERT_TRUE(reach(2));
    barrier();
    EXPECT_EQ(reports, 2);
    EXPECT_TRUE(watch->isWatching());
}

TEST_F(FileWatchTest, MovingTheFolderReportsOnceAndEndsTheWatch)
{
    writeFile(file, "one");
    auto watch = start();
    ASSERT_EQ(::rename(folder.c_str(), (dir.path() + "/Moved").c_str()), 0);
    ASSERT_TRUE(reach(1));
    // The move is the last thing this watch reports. It follows neither the moved folder nor a new
    // one at the old path, and the writes below try both.
    EXPECT_FALSE(watch->isWatching());
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeFile(file, "new");
    writeFile(dir.path() + "/Moved/Index.plist", "moved file changed");
    barrier();
    EXPECT_EQ(reports, 1);
}

TEST_F(FileWatchTest, AMissingFileReportsWhenItIsCreated)
{
    auto watch = start();
    // The watch is on the folder while the file is missing, so a neighbour's creation could wake
    // it; that must not count as a report.
    writeFile(folder + "/other", "unrelated");
    writeFile(file, "here now");
    ASSERT_TRUE(reach(1));
    barrier();
    EXPECT_EQ(reports, 1);
}

TEST_F(FileWatchTest, AFolderThatCannotBeOpenedGivesNoWatch)
{
    // A missing file is accepted but a missing folder is not: make() returns null, and callers
    // have to check for that.
    EXPECT_FALSE(FileWatch::make(ns::URL::fileURL(dir.path() + "/missing/Index.plist", false), [] {}));
}
