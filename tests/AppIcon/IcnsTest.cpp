// ICNS files as the tool writes them, read back the way the platform stand-ins read icon
// files, and the application icon the main bundle names.

#include "Icns.h"
#include "IconArt.h"

#include "AppKit/Application.h"
#include "AppKit/Image.h"
#include "Foundation/Bundle.h"
#include "Foundation/URL.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

using namespace corvane::appicon;
namespace fs = std::filesystem;

namespace {

// ICNS stores its lengths with the high byte first, unlike the pipe headers.
std::uint32_t be32(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// The body of the first member of `type`, if any.
std::optional<ns::Data> member(const ns::Data& icns, const char* type)
{
    // The first 8 bytes are the file's own type and length, so members start after them. The loop
    // condition makes sure a whole member header can be read.
    for (std::size_t at = 8; at + 8 <= icns.size();) {
        const std::size_t length = be32(&icns[at + 4]);
        // A member's length counts its own 8-byte header. A smaller value would stall or misplace
        // the walk, and a larger one than what is left would read past the end, so either ends the
        // search with nothing.
        if (length < 8 || at + length > icns.size())
            return std::nullopt;
        // The result leaves out the 8 header bytes; a member of length 8 gives an empty body,
        // which still counts as found.
        if (std::memcmp(&icns[at], type, 4) == 0)
            return ns::Data(icns.begin() + long(at) + 8, icns.begin() + long(at + length));
        at += length;
    }
    return std::nullopt;
}

// Wrapped as callables because makeIcns asks for each pixel size itself.
Drawer light() { return [](int px) { return draw(Art::product, px); }; }
Drawer dark() { return [](int px) { return draw(Art::productDark, px); }; }

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the X characters in place.
        char name[] = "/tmp/appicon-test-XXXXXX";
        // On failure folder stays empty and the test body is not run.
        ASSERT_TRUE(::mkdtemp(name));
        folder = name;
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

void writeFile(const fs::path& path, const ns::Data& bytes)
{
    // Lets callers name paths deep inside a bundle that has no folders yet.
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // anything reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

void writeText(const fs::path& path, const std::string& text) { writeFile(path, ns::Data(text.begin(), text.end())); }

} // namespace

TEST(Icns, HoldsEverySizeAndReadsBackAsTheLargestFirst)
{
    const auto icns = makeIcns(light(), dark());
    ASSERT_TRUE(icns);
    // Guards the reads of the first 8 bytes below.
    ASSERT_GE(icns->size(), 8u);
    EXPECT_EQ(std::string(icns->begin(), icns->begin() + 4), "icns");
    // The total in the file header includes that header.
    EXPECT_EQ(be32(icns->data() + 4), icns->size());

    auto source = cg::ImageSource::make(*icns);
    ASSERT_TRUE(source);
    // Every member but the nested dark set is a picture.
    ASSERT_EQ(source->count(), icnsMembers().size());
    // Multisets, so that the number of pictures of each width has to match while their order is
    // left free.
    std::multiset<std::size_t> widths, expected;
    for (std::size_t i = 0; i < source->count(); ++i) {
        const auto image = source->createImageAtIndex(i);
        ASSERT_TRUE(image) << i;
        EXPECT_EQ(image->width(), image->height());
        widths.insert(image->width());
        expected.insert(std::size_t(icnsMembers()[i].pixels));
    }
    EXPECT_EQ(widths, expected);
    EXPECT_EQ(source->createImageAtIndex(source->primaryImageIndex())->width(), 1024u);
}

TEST(Icns, CarriesTheDarkSetNestedAndOnlyWhenAskedFor)
{
    const auto withDark = makeIcns(light(), dark());
    const auto lightOnly = makeIcns(light());
    ASSERT_TRUE(withDark && lightOnly);
    // Without a dark drawer there must be no dark member at all, not an empty one.
    EXPECT_FALSE(member(*lightOnly, icnsDarkType));
    const auto nested = member(*withDark, icnsDarkType);
    ASSERT_TRUE(nested);
    // The body is opened as it stands, so the nested set has to read as an icon file of its own.
    auto darkSource = cg::ImageSource::make(*nested);
    // Taken from the file without a dark set, so the comparison below can only see light pictures.
    auto lightSource = cg::ImageSource::make(*lightOnly);
    ASSERT_TRUE(darkSource && lightSource);
    ASSERT_EQ(darkSource->count(), icnsMembers().size());
    const auto darkLarge = darkSource->createImageAtIndex(darkSource->primaryImageIndex());
    const auto lightLarge = lightSource->createImageAtIndex(lightSource->primaryImageIndex());
    ASSERT_TRUE(darkLarge && lightLarge);
    EXPECT_EQ(darkLarge->width(), 1024u);
    // The dark body is darker where the light one shows its gradient (between the tiles).
    const auto darkPixels = cg::straightRGBA8(*darkLarge), lightPixels = cg::straightRGBA8(*lightLarge);
    // Row 150, column 512 of a 1024-pixel picture with 4 bytes a pixel: byte 616,448.
    const std::size_t at = (150 * 1024 + 512) * 4;
    // The three channels are summed, 765 at most, and dark must be lower by more than 150, about
    // 50 a channel. The bytes promote to int, so the subtraction can't wrap.
    EXPECT_LT(darkPixels[at] + darkPixels[at + 1] + darkPixels[at + 2],
              lightPixels[at] + lightPixels[at + 1] + lightPixels[at + 2] - 150);
}

TEST(Icns, NothingWhenAPictureCannotBeDrawn)
{
    // One drawer fails at a single size, the other answers a request for 256 pixels with a
    // 128-pixel picture; each must fail the whole file.
    const Drawer missesOne = [](int px) { return px == 64 ? nullptr : draw(Art::product, px); };
    const Drawer wrongSize = [](int px) { return draw(Art::product, px == 256 ? 128 : px); };
    EXPECT_FALSE(makeIcns(missesOne));
    EXPECT_FALSE(makeIcns(wrongSize));
    // A gap in the dark set fails everything too; it does not fall back to a light-only file.
    EXPECT_FALSE(makeIcns(light(), missesOne));
}

// One test: the application reads its bundle's icon once it has found one.
TEST_F(TempFolder, TheApplicationShowsTheIconItsBundleNames)
{
    const auto plist = [](const std::string& extra) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>gg.velk.test</string>" + extra + "</dict></plist>\n";
    };
    const fs::path plain = folder / "Plain.app", named = folder / "Named.app";
    writeText(plain / "Contents/Info.plist", plist(""));
    // The name has no extension although the file is Corvane.icns, so the lookup has to supply it.
    writeText(named / "Contents/Info.plist", plist("<key>CFBundleIconFile</key><string>Corvane</string>"));
    writeFile(named / "Contents/Resources/Corvane.icns", *makeIcns(light()));

    const auto app = ns::Application::shared();
    // The bundle without an icon has to come first: once an icon has been found, the application
    // would no longer show that one is absent.
    ns::Bundle::setMain(ns::Bundle::make(ns::URL::fileURL(plain.string(), true)));
    EXPECT_FALSE(app->applicationIconImage());

    ns::Bundle::setMain(ns::Bundle::make(ns::URL::fileURL(named.string(), true)));
    const auto icon = app->applicationIconImage();
    ASSERT_TRUE(icon);
    // The largest picture (1024 pixels) is the double-density one of a 512-point icon.
    EXPECT_EQ(icon->size().width, 512);
    EXPECT_EQ(icon->size().height, 512);

    // A picture set by the application wins over its bundle's.
    const auto own = ns::Image::make({16, 16});
    app->setApplicationIconImage(own);
    EXPECT_EQ(app->applicationIconImage(), own);
    // The main bundle is shared by the whole process, and TearDown is about to delete the folder
    // this one points to.
    ns::Bundle::setMain(nullptr);
}
