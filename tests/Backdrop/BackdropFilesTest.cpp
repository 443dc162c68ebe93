// Where the backdrop finds the system's wallpaper store: the exact file another program writes.

#include "Backdrop/DesktopPictures.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace corvane;
namespace dp = corvane::DesktopPictures;

TEST(BackdropFiles, TheWallpaperStoreIsTheIndexInTheWallpaperFolderOfApplicationSupport)
{
    test::TempHome home;
    dp::resetStoreForTesting();
    EXPECT_EQ(dp::storePath(), home.path() + "/Library/Application Support/com.apple.wallpaper/Store/Index.plist");
    dp::resetStoreForTesting();
}
