/*
 * Decodes generated PNG, JPEG and HEIC pictures to a wanted pixel size and reads single pixels
 * back from the resulting surfaces. The crop and scale arithmetic is tested on its own before the
 * decoding tests, whose expected sizes follow from it. The pixel comparisons near the end run on
 * surfaces filled by hand, so they depend on no decoder. Expected colours get some slack where
 * scaling or lossy coding may shift them.
 */
#include "Backdrop/DesktopPictures.h"

#include "Foundation/DataEncoding.h"
#include "Platform/SurfaceBitmap.h"
#include "macos/ImageIO/Fixtures.h"
#include "macos/ImageIO/HeicFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace corvane;
namespace dp = corvane::DesktopPictures;

namespace {

constexpr const char* fill = "resizeAspectFill";

ns::URL save(const corvane::test::TempDir& dir, const std::string& name, const ns::Data& bytes)
{
    const std::string path = dir.path() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return ns::URL::fileURL(path, false);
}

// A surface whose pixels are all (b, g, r, a), with one pixel changed when `odd` is given.
std::shared_ptr<io::Surface> surface(int w, int h, std::array<std::uint8_t, 4> bgra,
                                     std::optional<std::array<std::uint8_t, 4>> odd = std::nullopt)
{
    auto made = SurfaceBitmap::make(w, h, cg::ColorSpace::sRGB());
    auto* base = static_cast<std::uint8_t*>(made->surface->baseAddress());
    // Rows are bytesPerRow apart, which can be more than w * 4; one copy over w * h * 4 bytes
    // would run into the padding.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(base + y * made->surface->bytesPerRow() + x * 4, bgra.data(), 4);
    // The changed pixel is the last one of the last row, so a scan that stops early misses it.
    if (odd)
        std::memcpy(base + (h - 1) * made->surface->bytesPerRow() + (w - 1) * 4, odd->data(), 4);
    SurfaceBitmap::finish(made->surface, nullptr, cg::ColorSpace::sRGB());
    return made->surface;
}

// The bytes come in memory order: index 0 is blue, 2 is red, 3 is alpha. x and y must lie inside
// the surface.
std::array<std::uint8_t, 4> pixel(io::Surface& s, std::size_t x, std::size_t y)
{
    const auto* p = static_cast<const std::uint8_t*>(s.baseAddress()) + y * s.bytesPerRow() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

// For fill, the scale is the larger of the two target-to-source ratios, capped at 1, and the crop
// is the centred part that then fits the target, in fractions of the source.
TEST(PictureDecoding, PlacementCropsForFillAndNeverEnlarges)
{
    struct Case {
        const char* what;
        cg::Size source, target;
        const char* gravity;
        dp::Placement expected;
    };
    // In the first case the ratios are 1000 / 4000 and 1000 / 3000; the larger, 1/3, is the scale.
    // The target then spans 3000 of 4000 columns, so the crop is 0.75 wide and starts at (1 -
    // 0.75) / 2 = 0.125. Aspect and centre take the smaller ratio, 0.25, and resize the larger,
    // all with the whole picture. A zero or negative side gives the whole picture at scale 1.
    const std::vector<Case> cases = {
        {"fill crops the middle", {4000, 3000}, {1000, 1000}, fill, {{0.125, 0, 0.75, 1}, 1.0 / 3}},
        {"fill of a tall target", {4000, 3000}, {1000, 2000}, fill, {{0.3125, 0, 0.375, 1}, 2.0 / 3}},
        {"fill of a wide target", {3000, 3000}, {2000, 1000}, fill, {{0, 0.25, 1, 0.5}, 2.0 / 3}},
        {"fill never enlarges", {100, 100}, {1000, 1000}, fill, {{0, 0, 1, 1}, 1}},
        {"aspect", {4000, 3000}, {1000, 1000}, "resizeAspect", {{0, 0, 1, 1}, 0.25}},
        {"resize", {4000, 3000}, {1000, 1000}, "resize", {{0, 0, 1, 1}, 1.0 / 3}},
        {"resize never enlarges", {40, 30}, {1000, 1000}, "resize", {{0, 0, 1, 1}, 1}},
        {"centre", {4000, 3000}, {1000, 1000}, "center", {{0, 0, 1, 1}, 0.25}},
        {"empty source", {0, 3000}, {1000, 1000}, fill, {{0, 0, 1, 1}, 1}},
        {"empty target", {4000, 3000}, {1000, -1}, fill, {{0, 0, 1, 1}, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = dp::placement(c.source, c.target, c.gravity);
        EXPECT_DOUBLE_EQ(p.crop.origin.x, c.expected.crop.origin.x);
        EXPECT_DOUBLE_EQ(p.crop.origin.y, c.expected.crop.origin.y);
        EXPECT_DOUBLE_EQ(p.crop.size.width, c.expected.crop.size.width);
        EXPECT_DOUBLE_EQ(p.crop.size.height, c.expected.crop.size.height);
        EXPECT_DOUBLE_EQ(p.scale, c.expected.scale);
    }
}

TEST(PictureDecoding, AStillPictureIsDecodedSmallAndCroppedIntoASurface)
{
    corvane::test::TempDir dir;
    // Red left half, blue right half: the middle crop keeps both, split down its middle.
    const auto url = save(dir, "wide.png", fixtures::png(fixtures::drawn(600, 300, false)));
    // The scale is 1/3, so source columns 150 to 450 are kept and the seam at 300 lands on column
    // 50. Columns 10 and 90, read below, come from about 180 and 420.
    const auto held = dp::loadPicture(url, false, fill, 100, 100);
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->surface);
    EXPECT_EQ(held->surface->width(), 100u);
    EXPECT_EQ(held->surface->height(), 100u);
    EXPECT_EQ(held->surface->bytesPerRow() % 64, 0u);
    EXPECT_EQ(held->image->width(), 100u);
    EXPECT_EQ(held->image->alphaInfo(), cg::ImageAlphaInfo::noneSkipFirst);
    const auto left = pixel(*held->surface, 10, 50), right = pixel(*held->surface, 90, 50);
    EXPECT_GT(left[2], 200);   // red
    EXPECT_LT(left[0], 50);
    EXPECT_GT(right[0], 200);  // blue
    EXPECT_LT(right[2], 50);
    EXPECT_TRUE(held->surface->value(io::colorSpaceKey));

    // A picture smaller than the target keeps its own (cropped) size.
    const auto small = dp::loadPicture(save(dir, "small.png", fixtures::png(fixtures::drawn(60, 30, false))), false,
                                       fill, 1000, 1000);
    // Both ratios are far above 1, so the scale stays 1 and the square target keeps the middle 30
    // x 30 pixels.
    ASSERT_TRUE(small);
    EXPECT_EQ(small->surface->width(), 30u);
    EXPECT_EQ(small->surface->height(), 30u);

    EXPECT_FALSE(dp::loadPicture(url, false, fill, 0.5, 100));
    EXPECT_FALSE(dp::loadPicture(ns::URL::fileURL(dir.path() + "/missing.png", false), false, fill, 100, 100));
}

// A wallpaper far larger than the screen (11585 pixels a side, just inside the reader's limit)
// becomes a picture of the screen's size; ImageIO's tests count the memory that takes.
TEST(PictureDecoding, AHugePictureBecomesAPictureOfTheScreensSize)
{
    corvane::test::TempDir dir;
    const auto url = save(dir, "huge.png", fixtures::flatPng(11585, 11585, false, false, 0x30, 0xD0));
    // The larger ratio is 3024 / 11585, about 0.261. The full width is kept with about 7524 rows,
    // starting near row 2030, so the border between the greys falls near row 982, far from the
    // rows read below.
    const auto held = dp::loadPicture(url, false, fill, 3024, 1964);
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->surface);
    EXPECT_EQ(held->surface->width(), 3024u);
    EXPECT_EQ(held->surface->height(), 1964u);
    // The middle crop of flat halves: top and bottom keep their greys.
    EXPECT_NEAR(pixel(*held->surface, 1512, 10)[1], 0x30, 2);
    EXPECT_NEAR(pixel(*held->surface, 1512, 1950)[1], 0xD0, 2);
}

TEST(PictureDecoding, AlphaAndGreyPictures)
{
    corvane::test::TempDir dir;
    // The target equals the picture's size, so nothing is scaled and the alpha layout alone is
    // tested.
    const auto clear = dp::loadPicture(save(dir, "alpha.png", fixtures::png(fixtures::drawn(64, 64, true))), false,
                                       fill, 64, 64);
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->image->alphaInfo(), cg::ImageAlphaInfo::premultipliedFirst);

    auto grey = cg::Context::make(nullptr, 32, 32, 8, 0, cg::ColorSpace::named(cg::colorspacename::genericGrayGamma2_2), 0);
    ASSERT_TRUE(grey);
    grey->setFillColor(0.5, 0.5, 0.5, 1);
    grey->fill(cg::Rect(0, 0, 32, 32));
    const auto held = dp::loadPicture(save(dir, "grey.png", fixtures::png(grey->makeImage())), false, fill, 32, 32);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->image->colorSpace()->name(), cg::colorspacename::sRGB);
}

TEST(PictureDecoding, AQuarterTurnSwapsThePixelSize)
{
    // Both files store 40 x 20 pixels and differ in the orientation, the last argument. With 6 the
    // picture is shown turned, so a crop planned from the stored size would follow the wrong axis.
    const auto upright = cg::ImageSource::make(fixtures::jpeg(40, 20, 1));
    const auto turned = cg::ImageSource::make(fixtures::jpeg(40, 20, 6));
    EXPECT_EQ(dp::pixelSize(*upright, 0), cg::Size(40, 20));
    EXPECT_EQ(dp::pixelSize(*turned, 0), cg::Size(20, 40));
    EXPECT_EQ(dp::pixelSize(*turned, 3), std::nullopt);
}

#ifdef CORVANE_HAVE_HEIF
TEST(PictureDecoding, TheAppearanceTablePicksTheVariant)
{
    // Writes the table as a property list, encodes it in base64 and places it in the apr
    // attribute. Base64 text holds no quotes or angle brackets, so it needs no escaping there.
    auto packet = [](const ns::Value& table) {
        const std::string apr = ns::base64Encode(*ns::plist::write(table));
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\" xmlns:apple_desktop=\"http://ns.apple.com/namespace/1.0/\" "
               "apple_desktop:apr=\"" + apr + "\"/></rdf:RDF></x:xmpmeta>";
    };
    const std::vector<fixtures::HeicPicture> pictures = {{32, 32, {250, 250, 250}}, {32, 32, {10, 10, 10}}};
    using Dict = ns::Value::Dictionary;
    const ns::Data both = fixtures::heic(pictures, 0, packet(ns::Value(Dict{{"l", ns::Value(0)}, {"d", ns::Value(1)}})));
    if (both.empty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    const auto source = cg::ImageSource::make(both);
    EXPECT_EQ(dp::variantIndex(*source, true), 1u);
    EXPECT_EQ(dp::variantIndex(*source, false), 0u);

    // Two pictures have the indexes 0 and 1, so a d of 2 gives none. The l entry is judged
    // separately and still works.
    const auto beyond = cg::ImageSource::make(fixtures::heic(pictures, 0, packet(ns::Value(Dict{{"l", ns::Value(0)}, {"d", ns::Value(2)}}))));
    EXPECT_EQ(dp::variantIndex(*beyond, true), std::nullopt);
    EXPECT_EQ(dp::variantIndex(*beyond, false), 0u);
    const auto negative = cg::ImageSource::make(fixtures::heic(pictures, 0, packet(ns::Value(Dict{{"d", ns::Value(-1)}}))));
    EXPECT_EQ(dp::variantIndex(*negative, true), std::nullopt);

    // The dark picture is the one decoded in dark appearance.
    corvane::test::TempDir dir;
    const auto url = save(dir, "desktop.heic", both);
    const auto dark = dp::loadPicture(url, true, fill, 32, 32);
    const auto light = dp::loadPicture(url, false, fill, 32, 32);
    ASSERT_TRUE(dark && light);
    EXPECT_LT(pixel(*dark->surface, 16, 16)[1], 60);
    EXPECT_GT(pixel(*light->surface, 16, 16)[1], 200);
}
#endif

TEST(PictureDecoding, PixelTests)
{
    const auto flat = surface(8, 8, {100, 100, 100, 255});
    EXPECT_TRUE(dp::isUniform(*flat, 0));
    // Blue and red are 3 above and green is 3 below, so a tolerance of 3 is just met in both
    // directions. The next surface is 4 off in green alone, which fails at 3 and passes at 4.
    const auto three = surface(8, 8, {100, 100, 100, 255}, std::array<std::uint8_t, 4>{103, 97, 103, 255});
    const auto four = surface(8, 8, {100, 100, 100, 255}, std::array<std::uint8_t, 4>{100, 104, 100, 255});
    EXPECT_TRUE(dp::isUniform(*three, 3));
    EXPECT_FALSE(dp::isUniform(*four, 3));
    EXPECT_TRUE(dp::isUniform(*four, 4));
    // Alpha is not looked at.
    EXPECT_TRUE(dp::isUniform(*surface(8, 8, {1, 2, 3, 255}, std::array<std::uint8_t, 4>{1, 2, 3, 0}), 0));

    EXPECT_TRUE(dp::isClear(*surface(8, 8, {0, 0, 0, 0})));
    EXPECT_FALSE(dp::isClear(*surface(8, 8, {0, 0, 0, 0}, std::array<std::uint8_t, 4>{0, 0, 0, 1})));

    EXPECT_TRUE(dp::sameContents(*flat, *surface(8, 8, {100, 100, 100, 255})));
    EXPECT_FALSE(dp::sameContents(*flat, *three));
    EXPECT_FALSE(dp::sameContents(*flat, *surface(8, 7, {100, 100, 100, 255})));
    EXPECT_FALSE(dp::sameContents(*flat, *surface(16, 8, {100, 100, 100, 255})));
}

TEST(PictureDecoding, AMissingVideoGivesNothing)
{
    EXPECT_FALSE(dp::loadVideoFrame(ns::URL::fileURL("/nonexistent/video.mov", false), 100, 100));
    EXPECT_FALSE(dp::loadVideoFrame(ns::URL::fileURL("/nonexistent/video.mov", false), 0, 100));
}
