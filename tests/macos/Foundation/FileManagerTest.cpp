/*
 * Drives the shared FileManager against a real temporary directory and checks what it stores,
 * lists and removes, along with the POSIX codes its failures carry. The fixture makes a new
 * directory object for each test, and base() turns its path into the URL from which the tests
 * build theirs. Fallible calls return a result that is tested before its value or error is read.
 * The last test also changes process-wide state, HOME and the temporary directory provider, so it
 * sets both again afterwards.
 */
#include "Foundation/FileHandle.h"
#include "Foundation/FileManager.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/xattr.h>

using ns::FileManager;
using ns::URL;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
    corvane::test::TempDir dir;
    FileManager& fm = FileManager::defaultManager();
    URL base() const { return URL::fileURL(dir.path(), true); }
};

} // namespace

TEST_F(FileManagerTest, MakesFolderTreesListsThemWithHiddenFilesAndRemovesThem)
{
    const URL deep = base().appendingPathComponent("a/b/c", true);
    ASSERT_TRUE(fm.createDirectory(deep, true));
    EXPECT_TRUE(fm.createDirectory(deep, true));  // existing is fine with intermediates
    // Without intermediates an existing folder is a failure, even though the same call with them
    // has just succeeded twice.
    auto again = fm.createDirectory(deep, false);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, EEXIST);
    EXPECT_EQ(again.error().domain, ns::POSIXErrorDomain);

    ASSERT_TRUE(fm.write({1, 2, 3}, base().appendingPathComponent("a/.hidden")));
    // An empty file is still an entry, so it must turn up in the listing below.
    ASSERT_TRUE(fm.write({}, base().appendingPathComponent("a/empty"), false));
    auto list = fm.contentsOfDirectory(base().appendingPathComponent("a", true));
    ASSERT_TRUE(list);
    // The folder c lies one level deeper and is not listed, which leaves three entries. The
    // indexes below rely on name order, in which the dot of .hidden sorts before the letters.
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].lastPathComponent(), ".hidden");
    EXPECT_EQ((*list)[1].lastPathComponent(), "b");
    EXPECT_TRUE((*list)[1].hasDirectoryPath());
    EXPECT_EQ((*list)[2].lastPathComponent(), "empty");
    // Starts false, so the true expected below can only have come from the call.
    bool isDir = false;
    EXPECT_TRUE(fm.fileExists(dir.path() + "/a/b", isDir));
    EXPECT_TRUE(isDir);

    // The folder still holds two files and b/c, so removal has to work through the whole tree.
    ASSERT_TRUE(fm.removeItem(base().appendingPathComponent("a", true)));
    EXPECT_FALSE(fm.fileExists(dir.path() + "/a"));
    // Removing what is already gone is reported as ENOENT, not passed over as success.
    auto gone = fm.removeItem(base().appendingPathComponent("a", true));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, ENOENT);
}

TEST_F(FileManagerTest, AFileInTheWayOfAFolderIsAnError)
{
    ASSERT_TRUE(fm.write({1}, base().appendingPathComponent("file")));
    // Intermediates may be created, but a regular file already has the parent's name and must not
    // be replaced by a folder.
    auto r = fm.createDirectory(base().appendingPathComponent("file/sub", true), true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, ENOTDIR);
}

TEST_F(FileManagerTest, RemovingALinkLeavesItsTarget)
{
    ASSERT_TRUE(fm.createDirectory(base().appendingPathComponent("kept", true), true));
    ASSERT_TRUE(fm.write({9}, base().appendingPathComponent("kept/inside")));
    std::filesystem::create_directory_symlink(dir.path() + "/kept", dir.path() + "/link");
    // If removal followed the link, it would empty the folder kept and the check below would fail.
    ASSERT_TRUE(fm.removeItem(base().appendingPathComponent("link")));
    EXPECT_TRUE(fm.fileExists(dir.path() + "/kept/inside"));
}

TEST_F(FileManagerTest, AtomicWritesReplaceWholeFilesAndBoundedReadsStopAtTheLimit)
{
    const URL file = base().appendingPathComponent("data.bin");
    // The pattern i * 7 is cut to a byte, so index 37 gives 259 - 256 = 3. Misplaced or missing
    // blocks are likely to show up as a difference.
    ns::Data big(200000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(fm.write(big, file));
    EXPECT_EQ(*fm.contents(file), big);
    // 70,000 is not a multiple of 4,096, so a reader working in such blocks has to cut its last
    // one short.
    auto head = fm.contents(file, 70000);
    ASSERT_TRUE(head);
    EXPECT_EQ(*head, ns::Data(big.begin(), big.begin() + 70000));
    // One byte replaces 200,000, so a write over the old file without truncation would leave a
    // tail.
    ASSERT_TRUE(fm.write({5}, file));
    EXPECT_EQ(*fm.contents(file), ns::Data{5});
    EXPECT_EQ(fm.contentsOfDirectory(base())->size(), 1u);  // no temporary file left
    EXPECT_EQ(fm.write({1}, base().appendingPathComponent("missing/x")).error().code, ENOENT);
    EXPECT_EQ(fm.contents(base().appendingPathComponent("nope")).error().code, ENOENT);

    auto handle = ns::FileHandle::forReading(file);
    ASSERT_TRUE(handle);
    // Asking for more than is left gives what there is. The next read gives empty data at the end
    // of the file, which is not an error, while a read after close fails with EBADF.
    EXPECT_EQ(*(*handle)->read(10), ns::Data{5});
    EXPECT_TRUE((*handle)->read(10)->empty());
    (*handle)->close();
    EXPECT_EQ((*handle)->read(1).error().code, EBADF);
}

TEST_F(FileManagerTest, ExtendedAttributesUseTheUserNamespace)
{
    const URL file = base().appendingPathComponent("tile.png");
    ASSERT_TRUE(fm.write({1}, file));
    const ns::Data info(32, 0xAB);
    auto set = fm.setExtendedAttribute(file, "com.apple.FinderInfo", info);
    if (!set && set.error().code == ENOTSUP)
        GTEST_SKIP() << "the temporary file system has no user extended attributes";
    ASSERT_TRUE(set);
    EXPECT_EQ(*fm.extendedAttribute(file, "com.apple.FinderInfo"), info);
    std::string raw(64, '\0');
    // Asks the kernel directly for the prefixed name, which the manager adds by itself. The call
    // returns the value's length, 32, although the buffer has room for 64.
    EXPECT_EQ(::getxattr(file.path().c_str(), "user.com.apple.FinderInfo", raw.data(), raw.size()), 32);
    ASSERT_TRUE(fm.removeExtendedAttribute(file, "com.apple.FinderInfo"));
    EXPECT_FALSE(fm.extendedAttribute(file, "com.apple.FinderInfo"));
}

TEST_F(FileManagerTest, StandardFoldersComeFromHomeAndTheTemporaryDirectoryIsInjectable)
{
    const char* old = std::getenv("HOME");
    // Copied before setenv runs, because that call may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    // The manager existed before HOME changed, so it has to look the variable up when asked.
    EXPECT_EQ(fm.homeDirectoryForCurrentUser().path(), dir.path());
    EXPECT_EQ(fm.applicationSupportDirectory().path(), dir.path() + "/Library/Application Support");
    EXPECT_TRUE(fm.applicationSupportDirectory().hasDirectoryPath());
    ::setenv("HOME", saved.c_str(), 1);

    ns::setTemporaryDirectoryProvider([] { return std::string(); });
    EXPECT_EQ(ns::temporaryDirectoryPath(), "");
    ns::setTemporaryDirectoryProvider([] { return std::string("/var/tmp/corvane/"); });
    EXPECT_EQ(ns::temporaryDirectoryPath(), "/var/tmp/corvane/");
    // The provider's string keeps its final slash, but the URL's path drops it.
    EXPECT_EQ(fm.temporaryDirectory().path(), "/var/tmp/corvane");
    // A null provider brings back the built-in choice, whose path ends in a slash.
    ns::setTemporaryDirectoryProvider(nullptr);
    EXPECT_EQ(ns::temporaryDirectoryPath().back(), '/');
}
