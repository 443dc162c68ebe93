// Folder tile files on the real file system: their names, the empty data fork, the Finder flag
// and the resource fork's bytes, reuse of an unchanged picture, clean-up, and the failures
// (a plain file where the folder should be; an icon too large for the file's attributes).

#include "DockMenu/DockMenuTiles.h"

#include "CoreGraphics/Context.h"
#include "Foundation/FileManager.h"
#include "Foundation/Log.h"
#include "ImageIO/ImageSource.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::uint32_t be32(const ns::Data& d, std::size_t at)
{
    return std::uint32_t{d.at(at)} << 24 | std::uint32_t{d.at(at + 1)} << 16 | std::uint32_t{d.at(at + 2)} << 8 | d.at(at + 3);
}
std::uint16_t be16(const ns::Data& d, std::size_t at) { return static_cast<std::uint16_t>(d.at(at) << 8 | d.at(at + 1)); }
std::string code(const ns::Data& d, std::size_t at) { return std::string(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at) + 4); }

// A picture of `side` pixels: a plain colour with a white corner, or noise (which PNG cannot
// shrink) when `noisy`.
std::shared_ptr<cg::Image> picture(std::size_t side, double red, bool noisy = false)
{
    auto c = cg::Context::make(nullptr, side, side, 8, 0, cg::ColorSpace::sRGB(), 8194);
    c->setFillColor(red, 0.4, 0.8, 1);
    c->fill(cg::Rect(0, 0, double(side), double(side)));
    c->setFillColor(1, 1, 1, 1);
    c->fill(cg::Rect(0, 0, double(side) / 2, double(side) / 2));
    if (noisy) {
        std::mt19937 random(7);
        auto* p = static_cast<std::uint8_t*>(c->data());
        for (std::size_t i = 0; i < c->bytesPerRow() * side; ++i)
            p[i] = static_cast<std::uint8_t>(random());
        for (std::size_t i = 3; i < c->bytesPerRow() * side; i += 4)
            p[i] = 255;
    }
    return c->makeImage();
}

class DockMenuTilesTest : public ::testing::Test {
protected:
    ns::Data attribute(const std::string& path, const char* name)
    {
        auto value = ns::FileManager::defaultManager().extendedAttribute(ns::URL::fileURL(path), name);
        return value ? *value : ns::Data{};
    }

    test::TempDir dir;
    DockMenuTiles tiles{ns::URL::fileURL(dir.file("DockMenu.plist"))};
    std::string folder = dir.file("DockMenuTiles");
};

TEST_F(DockMenuTilesTest, APictureBecomesAnEmptyFileWithACustomIcon)
{
    const auto image = picture(DockMenuTiles::pixels, 0.2);
    const auto path = tiles.path(image);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, folder + "/" + DockMenuTiles::name(image->dataProvider()->copyData()));
    EXPECT_EQ(fs::path(*path).filename().string().size(), 32u);
    EXPECT_EQ(fs::file_size(*path), 0u) << "the data fork is empty";

    const ns::Data info = attribute(*path, "com.apple.FinderInfo");
    ASSERT_EQ(info.size(), 32u);
    EXPECT_EQ(info[8], 0x04);
    for (std::size_t i = 0; i < 32; ++i) {
        if (i != 8) {
            EXPECT_EQ(info[i], 0) << "byte " << i;
        }
    }

    const ns::Data fork = attribute(*path, "com.apple.ResourceFork");
    ASSERT_GT(fork.size(), 306u);
    const std::uint32_t d = be32(fork, 8);
    EXPECT_EQ(be32(fork, 0), 256u);
    EXPECT_EQ(be32(fork, 4), 256u + d);
    EXPECT_EQ(be32(fork, 12), 50u);
    EXPECT_EQ(fork.size(), 256u + d + 50u);
    EXPECT_TRUE(std::all_of(fork.begin() + 16, fork.begin() + 256, [](std::uint8_t b) { return b == 0; }));
    // The one resource: an icon file with one 32-pixel PNG element.
    const std::uint32_t n = be32(fork, 256);
    EXPECT_EQ(d, n + 4);
    EXPECT_EQ(code(fork, 260), "icns");
    EXPECT_EQ(be32(fork, 264), n);
    EXPECT_EQ(code(fork, 268), "ic11");
    EXPECT_EQ(be32(fork, 272), n - 8);
    const ns::Data pngBytes(fork.begin() + 276, fork.begin() + 260 + n);
    const auto decoded = cg::ImageSource::make(pngBytes);
    ASSERT_TRUE(decoded && decoded->count() == 1);
    const auto back = decoded->createImageAtIndex(0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 32u);
    // The map: type list at 28, empty name list at 50, one 'icns' with ID -16455 and no name.
    const std::size_t map = 256 + d;
    EXPECT_EQ(be16(fork, map + 24), 28);
    EXPECT_EQ(be16(fork, map + 26), 50);
    EXPECT_EQ(be16(fork, map + 28), 0);
    EXPECT_EQ(code(fork, map + 30), "icns");
    EXPECT_EQ(be16(fork, map + 34), 0);
    EXPECT_EQ(be16(fork, map + 36), 10);
    EXPECT_EQ(static_cast<std::int16_t>(be16(fork, map + 38)), -16455);
    EXPECT_EQ(be16(fork, map + 40), 0xFFFF);
    EXPECT_EQ(be32(fork, map + 42), 0u) << "no attributes, data at 0";
    EXPECT_EQ(be32(fork, map + 46), 0u);
}

TEST_F(DockMenuTilesTest, TheSamePixelsGiveTheSameFileWrittenOnce)
{
    const auto first = tiles.path(picture(32, 0.2));
    ASSERT_TRUE(first);
    // Marked, so a second write would show.
    ASSERT_TRUE(ns::FileManager::defaultManager().setExtendedAttribute(ns::URL::fileURL(*first), "mark", {1}));
    EXPECT_EQ(tiles.path(picture(32, 0.2)), first);
    EXPECT_EQ(attribute(*first, "mark"), ns::Data{1});

    // Equal bytes in another shape name the same file; other pixels another.
    const auto image = picture(32, 0.2);
    const auto wide = cg::Image::make(64, 16, 8, 32, image->bytesPerRow() * 2, image->colorSpace(), image->bitmapInfo(),
                                      image->dataProvider());
    ASSERT_TRUE(wide);
    EXPECT_EQ(tiles.path(wide), first);
    const auto other = tiles.path(picture(32, 0.9));
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_FALSE(tiles.path(nullptr));
}

TEST_F(DockMenuTilesTest, KeepRemovesWhatTheListNoLongerUses)
{
    const auto a = tiles.path(picture(32, 0.1));
    const auto b = tiles.path(picture(32, 0.5));
    ASSERT_TRUE(a && b);
    std::ofstream(folder + "/.0123456789abcdef0123456789abcdef") << "";  // a failed write's leftover
    tiles.keep({*a});
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{*a});

    tiles.keep({});
    EXPECT_FALSE(fs::exists(folder)) << "the empty set removes the folder";
    tiles.keep({*a});  // nothing to list: nothing happens
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DockMenuTilesTest, AFolderThatCannotBeMadeGivesTheLogLineAndNoTile)
{
    std::ofstream(folder) << "a plain file";
    ns::LogSink log;
    log.setEchoesToStandardError(false);
    EXPECT_FALSE(tiles.path(picture(32, 0.2)));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("Corvane: a folder's tile for the Dock menu couldn't be written: Error Domain=NSPOSIXErrorDomain"))
        << log.lines()[0];
}

TEST_F(DockMenuTilesTest, AnIconTooLargeForTheAttributesGivesNoTileAndNoHalfFile)
{
    // Noise does not compress: the icon outgrows the one block the file system gives a file's
    // attributes.
    const auto noisy = picture(64, 0.2, true);
    ns::LogSink log;
    log.setEchoesToStandardError(false);
    EXPECT_FALSE(tiles.path(noisy));
    EXPECT_TRUE(log.contains("Corvane: a folder's tile for the Dock menu couldn't be written: "));
    const std::string name = DockMenuTiles::name(noisy->dataProvider()->copyData());
    EXPECT_FALSE(fs::exists(folder + "/" + name)) << "no tile under the final name";
    // Only the hidden temporary file stays, for keep() to remove.
    EXPECT_TRUE(fs::exists(folder + "/." + name));
    tiles.keep({folder + "/unrelated"});
    EXPECT_FALSE(fs::exists(folder + "/." + name));
}

} // namespace
} // namespace corvane
