/*
 * Checks that reading under a byte limit gives the whole file or an errno code. The single call
 * readRegularFile is tested beside RegularFile::open followed by read, where the file can change
 * between the two steps. Calls on things that might block go through runBounded, and each test
 * works in the fixture's own TempDir.
 */
#include "Foundation/RegularFile.h"

#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

using corvane::test::runBounded;

namespace {

class RegularFileTest : public ::testing::Test {
protected:
    corvane::test::TempDir dir;

    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.file(name);
        // The temporary stream closes at the end of the statement, so the bytes are written before
        // the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

} // namespace

TEST_F(RegularFileTest, ReadsAFileWholeAndAFileOfExactlyTheLimit)
{
    // The limit is inclusive: 10000 bytes pass a limit of 10000, and the next test's 10001 do not.
    const std::string path = write("list.plist", std::string(10000, 'x'));
    auto bytes = ns::readRegularFile(path, 10000);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 10000u);
    EXPECT_EQ((*bytes)[9999], 'x');

    auto empty = ns::readRegularFile(write("empty", ""), 10);
    // An empty file is a success without bytes, not an error.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    auto missing = ns::readRegularFile(dir.file("absent"), 10);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

TEST_F(RegularFileTest, RefusesAFileLargerThanTheLimitAndOneThatGrowsPastItAfterOpening)
{
    auto large = ns::readRegularFile(write("large", std::string(10001, 'x')), 10000);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().code, EFBIG);

    const std::string path = write("growing", std::string(100, 'x'));
    auto file = ns::RegularFile::open(path, 1000);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 100u);
    // Appended after open accepted 100 bytes: the file is now 5100 long against a limit of 1000,
    // so read has to apply the limit again.
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(5000, 'y');
    auto bytes = file->read();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().code, EFBIG);
}

// Each thing in a file's place is refused at once, without a byte read: the open of a FIFO
// with no writer would otherwise wait for ever, a folder fails only on reading, /dev/zero and
// a sparse file never end.
TEST_F(RegularFileTest, RefusesWhatIsNotARegularFileOfTheRightSizeWithoutBlocking)
{
    for (const auto& hostile : corvane::test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const std::string path = dir.file(std::string("in place ") + hostile.name);
        ASSERT_TRUE(hostile.make(path));
        const bool empty = std::string(hostile.name) == "empty file";
        const auto run = runBounded([&] {
            auto bytes = ns::readRegularFile(path, 1 << 20);
            if (empty)
                return bytes && bytes->empty() ? 0 : 1;
            return bytes ? 1 : 0;
        });
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        // Caps memory at 16 MiB, which shows that an endless or huge source was not read in.
        EXPECT_LT(run.peakKilobytes, 16 * 1024);
    }

    const std::string folder = dir.file("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(ns::RegularFile::open(folder, 100).error().code, EISDIR);
    // Reuses the path the loop above filled, so it must come after it.
    const std::string fifo = dir.file("in place fifo");
    EXPECT_EQ(runBounded([&] { return ns::RegularFile::open(fifo, 100).error().code == EINVAL ? 0 : 1; }).exitCode, 0);
}
