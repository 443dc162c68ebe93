/*
 * Checks that a stamp pairs the inode of the bundle folder with the modification time of its
 * plist, so that a rewritten plist or a replaced bundle gives a different stamp.
 */
#include "Icons/IconStamp.h"

#include "AppBundles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace corvane;

TEST(IconStamp, HoldsTheBundleInodeAndThePlistTimeInNanoseconds)
{
    test::AppBundles apps;
    const auto app = apps.make("Maps");
    struct stat dir {}, plist {};
    ASSERT_EQ(::stat(app.path().c_str(), &dir), 0);
    ASSERT_EQ(::stat((app.path() + "/Contents/Info.plist").c_str(), &plist), 0);
    const IconStamp stamp = IconStamp::of(app);
    EXPECT_EQ(stamp.inode, dir.st_ino);
    // The seconds are widened to 64 bits before multiplying, since the product is far beyond 32
    // bits.
    EXPECT_EQ(stamp.modified, std::int64_t(plist.st_mtim.tv_sec) * 1'000'000'000 + plist.st_mtim.tv_nsec);
}

TEST(IconStamp, ChangesWhenThePlistIsTouchedOrTheBundleReplaced)
{
    test::AppBundles apps;
    const auto app = apps.make("Notes");
    const IconStamp before = IconStamp::of(app);

    // A modification time one second later, exactly as a rewrite would leave it.
    const auto plist = std::filesystem::path(app.path()) / "Contents" / "Info.plist";
    std::filesystem::last_write_time(plist, std::filesystem::last_write_time(plist) + std::chrono::seconds(1));
    const IconStamp touched = IconStamp::of(app);
    EXPECT_EQ(touched.inode, before.inode);
    EXPECT_EQ(touched.modified, before.modified + 1'000'000'000);

    test::AppBundles::replaceByCopy(app);
    // A copy is a new folder with a new inode, even where its contents are the same.
    EXPECT_NE(IconStamp::of(app).inode, before.inode);

    std::filesystem::remove_all(app.path());
    // A missing bundle gives zeros instead of an error, which differ from the stamp it had before.
    EXPECT_EQ(IconStamp::of(app), (IconStamp{0, 0}));
}
