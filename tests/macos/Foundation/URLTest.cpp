/*
 * Checks URL as a value type: path editing, equality, conversion to and from text, and resolution
 * against the disk. A file URL carries a path without trailing slash plus a directory flag, which
 * shows in its text and counts in comparisons. Only the last test touches the file system on
 * purpose, and it changes the working directory.
 */
#include "Foundation/URL.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using ns::URL;

TEST(URL, PathArithmeticMatchesThePlatform)
{
    const URL app = URL::fileURL("/Applications/Corvane.app/Contents/MacOS/Corvane", false);
    EXPECT_EQ(app.path(), "/Applications/Corvane.app/Contents/MacOS/Corvane");
    EXPECT_EQ(app.lastPathComponent(), "Corvane");
    const URL contents = app.deletingLastPathComponent().deletingLastPathComponent();
    EXPECT_EQ(contents.path(), "/Applications/Corvane.app/Contents");
    EXPECT_TRUE(contents.hasDirectoryPath());
    // Deleting a component leaves a directory URL, which is why the text below ends in a slash.
    const URL bundle = contents.deletingLastPathComponent();
    EXPECT_EQ(bundle.pathExtension(), "app");
    EXPECT_EQ(bundle.absoluteString(), "file:///Applications/Corvane.app/");
    EXPECT_EQ(bundle.appendingPathComponent("Contents/Info.plist").path(), "/Applications/Corvane.app/Contents/Info.plist");
    EXPECT_EQ(bundle.deletingPathExtension().lastPathComponent(), "Corvane");
    EXPECT_EQ(URL::fileURL("/a/b", false).appendingPathExtension("plist").path(), "/a/b.plist");
    // The root is its own parent, so a loop climbing upwards must not wait for an empty path.
    EXPECT_EQ(URL::fileURL("/", true).deletingLastPathComponent().path(), "/");
    EXPECT_EQ(URL::fileURL("/a", false).deletingLastPathComponent().path(), "/");
    EXPECT_EQ(URL::fileURL("//a///b/", std::nullopt).path(), "/a/b");
    // A leading dot marks a hidden name, not an extension.
    EXPECT_EQ(URL::fileURL("/x/.hidden", false).pathExtension(), "");
    EXPECT_EQ(URL::fileURL("/x/a.tar.gz", false).pathExtension(), "gz");
    EXPECT_EQ(URL::fileURL("/a/b c", false).pathComponents(), (std::vector<std::string>{"/", "a", "b c"}));
}

TEST(URL, DirectoryFlagTakesPartInEquality)
{
    const URL dir = URL::fileURL("/a/b", true), file = URL::fileURL("/a/b", false);
    EXPECT_NE(dir, file);
    // The URL on the right gets its flag from the trailing slash.
    EXPECT_EQ(dir.appendingPathComponent("c", true), URL::fileURL("/a/b/c/"));
    EXPECT_EQ(URL::fileURL("/a/./b/../c", false).standardized(), URL::fileURL("/a/c", false));
    // Going up from the root stays at the root.
    EXPECT_EQ(URL::fileURL("/../..", true).standardized().path(), "/");
}

TEST(URL, FileURLTextRoundTripsWithPercentEncoding)
{
    const URL u = URL::fileURL("/Library/Application Support/\u00e9#1", false);
    // The number sign has to be encoded, or it would start a fragment; the accented letter becomes
    // its two UTF-8 bytes.
    EXPECT_EQ(u.absoluteString(), "file:///Library/Application%20Support/%C3%A9%231");
    EXPECT_EQ(URL::string(u.absoluteString()), u);
    EXPECT_EQ(URL::string("file://localhost/tmp/x/")->path(), "/tmp/x");
    EXPECT_TRUE(URL::string("file://localhost/tmp/x/")->hasDirectoryPath());
    // Only an empty host or localhost is accepted in these file URLs.
    EXPECT_FALSE(URL::string("file://elsewhere/tmp"));
    EXPECT_FALSE(URL::string("no scheme here"));
    const auto web = URL::string("https://example.com/notes/a%20b.html?x=1");
    ASSERT_TRUE(web);
    EXPECT_FALSE(web->isFileURL());
    // The path is decoded and leaves out the query, while the text keeps its original spelling.
    EXPECT_EQ(web->path(), "/notes/a b.html");
    EXPECT_EQ(web->absoluteString(), "https://example.com/notes/a%20b.html?x=1");
}

TEST(URL, RelativePathsResolveAgainstTheWorkingDirectoryAndSymlinksResolve)
{
    corvane::test::TempDir dir;
    // The temporary folder may itself lie behind a link, and the expected paths below must start
    // with the resolved one.
    const std::string real = std::filesystem::canonical(dir.path()).string();
    std::filesystem::create_directory(real + "/target");
    std::filesystem::create_directory_symlink(real + "/target", real + "/link");
    const URL viaLink = URL::fileURL(real + "/link/missing/file.txt", false);
    // The link is followed although the rest of the path does not exist; the missing parts are
    // kept as they are.
    EXPECT_EQ(viaLink.resolvingSymlinksInPath().path(), real + "/target/missing/file.txt");
    EXPECT_TRUE(URL::fileURL(real + "/link").hasDirectoryPath());  // found on disk

    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(real);
    EXPECT_EQ(URL::fileURL("target/x", false).path(), real + "/target/x");
    // The working directory belongs to the whole process, so it is put back for later tests.
    std::filesystem::current_path(cwd);
}
