// Badge pictures: the geometry for a text and an icon box, the drawn capsule's pixels, the
// cache's keys and emptying, and the badge colours.

#include "Badges/BadgePictures.h"

#include "CoreGraphics/ColorSpace.h"
#include "Dispatch/MainLoop.h"
#include "ImageIO/ImageDestination.h"
#include "Platform/SurfaceBitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace corvane {
namespace {

using Geometry = BadgePicture::Geometry;
using NativeBadge::Contrast;
using NativeBadge::Style;

// One measured text and the layout it must give. Label and fill are in points of the icon box,
// while the text and canvas widths are in the units of the 25-point reference text.
struct GeometryCase {
    const char* name;
    double width;  // the text's width at 25 points
    double box;
    cg::Rect label;
    cg::Size fill;
    double canvasWidth;
};

TEST(BadgePicture, GeometryPlacesTheBadgeOnTheIconsTopRightCorner)
{
    // The canvas is the rounded text width plus 20, but at least 54: 60 gives 80, 59.49 gives 79
    // and 15 gives 54. The label's width is the canvas times 0.85 times box / 128, rounded: 54
    // gives 22.95, so 23, on a 64-point icon and 45.9, so 46, on a 128-point one.
    const std::vector<GeometryCase> cases{
        {"one digit, 64-point icon", 15, 64, {42, -1, 23, 23}, {21, 21}, 54},
        {"one digit, 128-point icon", 15, 128, {83, -3, 46, 46}, {43, 43}, 54},
        {"wider text, 64-point icon", 60, 64, {31, -1, 34, 23}, {32, 21}, 80},
        {"very long text, 64-point icon", 200, 64, {1, -1, 63, 23}, {62, 21}, 149.28},
        {"width just under a half", 59.49, 64, {31, -1, 34, 23}, {32, 21}, 79},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Geometry g = Geometry::measured("12", c.width, c.box, 0.85);
        EXPECT_EQ(g.label, c.label);
        EXPECT_EQ(g.fill, c.fill);
        EXPECT_DOUBLE_EQ(g.canvasWidth, c.canvasWidth);
    }
    // A text of 200 is cut to 129.28 units; with the 20 added, that is the canvas of 149.28 in the
    // case above.
    EXPECT_DOUBLE_EQ(Geometry::measured("12", 200, 64, 0.85).textWidth, 129.28);
    // The digit one sits one reference unit further left than another text of its width.
    EXPECT_EQ(Geometry::measured("1", 15, 64, 0.85).textLeft, 19);
    // The text is centred in the canvas: (54 - 15) / 2 = 19.5, which is rounded to 20.
    EXPECT_EQ(Geometry::measured("7", 15, 64, 0.85).textLeft, 20);
    // A box under one point is laid out as one point.
    EXPECT_EQ(Geometry::measured("7", 15, 0.2, 0.85), Geometry::measured("7", 15, 1, 0.85));
}

class BadgePicturesTest : public ::testing::Test {
protected:
    std::shared_ptr<const cg::ColorSpace> srgb = cg::ColorSpace::sRGB();
    std::shared_ptr<const cg::ColorSpace> p3 = cg::ColorSpace::named(cg::colorspacename::displayP3);
    BadgePictures cache;
};

TEST_F(BadgePicturesTest, APictureIsTheLabelAreaWithItsMarginAtTheScreenScale)
{
    struct Case {
        const char* name;
        double box, scale;
        cg::Size size;
        int pixelsWide, pixelsHigh;
        cg::Rect capsule;
    };
    // The label gets a margin of 6 points on each side, which leaves room for the shadow: 23 + 12
    // = 35 points, or 70 pixels at scale 2. The fill is centred in the label, so the capsule
    // starts at 6 + (23 - 21) / 2 = 7, and at 6 + (46 - 43) / 2 = 7.5 for the larger icon.
    const std::vector<Case> cases{
        {"64-point icon at scale 2", 64, 2, {35, 35}, 70, 70, {7, 7, 21, 21}},
        {"128-point icon at scale 1", 128, 1, {58, 58}, 58, 58, {7.5, 7.5, 43, 43}},
        {"scale one half draws at scale 1", 64, 0.5, {35, 35}, 35, 35, {7, 7, 21, 21}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = cache.picture("7", srgb, c.box, c.scale);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), c.size);
        EXPECT_EQ(picture->surface()->width(), static_cast<std::size_t>(c.pixelsWide));
        EXPECT_EQ(picture->surface()->height(), static_cast<std::size_t>(c.pixelsHigh));
        EXPECT_EQ(picture->capsule(), c.capsule);
        EXPECT_EQ(picture->label(), cg::Rect(6, 6, c.size.width - 12, c.size.height - 12));
        // A scale below 1 is raised to 1 for drawing, so the picture reports the scale it was
        // drawn at and not the one asked for.
        EXPECT_EQ(picture->scale(), std::max(c.scale, 1.0));
        EXPECT_EQ(picture->text(), "7");
    }
    // On a 64-point icon at (100, 200): the label area's origin lands at the geometry's place.
    auto picture = cache.picture("7", srgb, 64, 2);
    EXPECT_EQ(picture->labelOrigin(), cg::Point(42, -1));
    // The frame starts at the icon's origin plus the label's origin minus the margin: 100 + 42 - 6
    // = 136 and 200 - 1 - 6 = 193.
    EXPECT_EQ(picture->frame({100, 200, 64, 64}), cg::Rect(136, 193, 35, 35));
}

TEST_F(BadgePicturesTest, TheCapsuleIsFilledInsideItsRectangleWithAShadowBelow)
{
    auto picture = cache.picture("7", srgb, 64, 2);
    ASSERT_TRUE(picture);
    const auto& surface = *picture->surface();
    const double s = picture->scale();
    const cg::Rect capsule = picture->capsule();
    const auto pixel = [&](std::size_t x, std::size_t y) {
        return static_cast<const std::uint8_t*>(surface.baseAddress()) + y * surface.bytesPerRow() + x * 4;
    };
    int opaqueOutside = 0, opaqueInside = 0;
    for (std::size_t y = 0; y < surface.height(); ++y)
        for (std::size_t x = 0; x < surface.width(); ++x) {
            // The pixel's centre in points, so that it can be compared with the capsule's
            // rectangle.
            const double px = (static_cast<double>(x) + 0.5) / s, py = (static_cast<double>(y) + 0.5) / s;
            // The capsule is widened by half a point, one pixel at scale 2, so that softened edge
            // pixels do not count as outside.
            const bool inside = capsule.insetBy(-0.5, -0.5).contains({px, py});
            // 150 lies between the shadow, which stays below 120 where it is checked further down,
            // and the fill, which is at 235 or more.
            if (pixel(x, y)[3] > 150)
                ++(inside ? opaqueInside : opaqueOutside);
        }
    EXPECT_EQ(opaqueOutside, 0) << "the fill stays inside the capsule; only shadow lies outside";
    EXPECT_GT(opaqueInside, 0);
    // The standard translucent red (alpha 0.92, over its own shadow) at the capsule's left edge,
    // clear of the text: B, G, R, A premultiplied.
    const auto* red = pixel(static_cast<std::size_t>((capsule.minX() + 2) * s), static_cast<std::size_t>(capsule.midY() * s));
    // 0.92 * 255 is about 234.6, and the shadow beneath the fill adds a little, hence a range that
    // starts at 235 and ends short of opaque.
    EXPECT_GE(red[3], 235);
    EXPECT_LE(red[3], 250);
    EXPECT_NEAR(red[2], 235, 3);
    EXPECT_NEAR(red[1], 54, 4);
    EXPECT_NEAR(red[0], 44, 4);
    // The shadow reaches below the capsule (one point down), not far above it.
    const auto below = pixel(static_cast<std::size_t>(capsule.midX() * s), static_cast<std::size_t>((capsule.maxY() + 2) * s));
    const auto above = pixel(static_cast<std::size_t>(capsule.midX() * s), static_cast<std::size_t>((capsule.minY() - 2) * s));
    EXPECT_GT(below[3], 0);
    EXPECT_GT(below[3], above[3]);
    EXPECT_LT(below[3], 120);
    // The text is white over the red.
    int white = 0;
    // Green and blue are what separates the text from the fill, whose green is near 54 and blue
    // near 44; a test of red would count the fill as well.
    for (std::size_t y = 0; y < surface.height(); ++y)
        for (std::size_t x = 0; x < surface.width(); ++x)
            if (pixel(x, y)[0] > 200 && pixel(x, y)[1] > 200 && pixel(x, y)[3] > 200)
                ++white;
    EXPECT_GT(white, 10);
}

TEST(BadgePicture, OnlyWhatABadgeCanShowIsEverShaped)
{
    const std::string combining = "\xCC\x81";  // U+0301, joins the character before it
    struct Case {
        const char* name;
        std::string text;
        std::size_t shownBytes;
    };
    // At most 64 characters are shown, counted as a reader sees them and not in bytes: 70 emoji
    // groups of 11 bytes are cut to 64 * 11 = 704 bytes. A character that carries far too many
    // marks is left out whole, and the text ends before it, so "7a" with its marks leaves just the
    // 7.
    const std::vector<Case> cases{
        {"a short label stays whole", "12", 2},
        {"sixty-four characters stay whole", std::string(64, '9'), 64},
        {"a mebibyte of digits", std::string(1 << 20, '9'), 64},
        {"family emoji are never split", [] {
             std::string t;
             for (int i = 0; i < 70; ++i)
                 t += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // man, joiner, woman: 11 bytes, one character
             return t;
         }(), 64 * 11},
        {"a character with a mebibyte of marks is dropped whole", [&] {
             std::string t = "7a";
             while (t.size() < (1 << 20))
                 t += combining;
             return t;
         }(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string_view shown = BadgePicture::shownText(c.text);
        // The result is a view into the text passed in, not a copy, so it must not outlive that
        // text.
        EXPECT_EQ(shown.data(), c.text.data());
        EXPECT_EQ(shown.size(), c.shownBytes);
    }
}

// A mebibyte of label from another application is drawn as its shown part: the same picture.
TEST_F(BadgePicturesTest, AHugeLabelDrawsAsItsShownPart)
{
    const std::string huge(1 << 20, '8');
    const auto whole = cache.picture(huge, srgb, 64, 2);
    const auto shown = cache.picture(std::string(BadgePicture::shownText(huge)), srgb, 64, 2);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(shown);
    // The two texts have separate keys and were drawn separately. Without this check the
    // comparison below could be of one picture with itself.
    ASSERT_NE(whole, shown);
    EXPECT_EQ(Geometry(huge, 64, 0.85), Geometry(std::string(64, '8'), 64, 0.85));
    const auto& a = *whole->surface();
    const auto& b = *shown->surface();
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    // Row by row and just the visible bytes, since the rows may end in padding that is no part of
    // the picture.
    for (std::size_t y = 0; y < a.height(); ++y)
        ASSERT_EQ(std::memcmp(static_cast<const std::uint8_t*>(a.baseAddress()) + y * a.bytesPerRow(),
                              static_cast<const std::uint8_t*>(b.baseAddress()) + y * b.bytesPerRow(), a.width() * 4),
                  0)
            << "row " << y;
}

TEST_F(BadgePicturesTest, KeysHoldBoxAndScaleInSixtyFourthsAsPassed)
{
    // The key holds the size times 64, rounded. 64 gives 4096 and 64.004 gives 4096.256, the same
    // key; 64.01 gives 4096.64, which becomes 4097 and a new picture.
    auto a = cache.picture("3", srgb, 64.0, 2);
    EXPECT_EQ(cache.picture("3", srgb, 64.004, 2), a);
    EXPECT_NE(cache.picture("3", srgb, 64.01, 2), a);
    EXPECT_EQ(cache.count(), 2u);
    auto half = cache.picture("3", srgb, 64, 0.5);
    auto one = cache.picture("3", srgb, 64, 1);
    EXPECT_NE(half, one) << "a scale of 0.5 draws at 1 but keeps its own key";
    EXPECT_EQ(half->scale(), 1);
    EXPECT_NE(cache.picture("4", srgb, 64, 2), a);
    // The five are the two box sizes at scale 2, the scales 0.5 and 1, and the text "4".
    EXPECT_EQ(cache.count(), 5u);
    // The pictures for 0.5 and 1 are both drawn at scale 1 and take equally much memory; the other
    // three are drawn at 2.
    EXPECT_EQ(cache.bytes(), half->surface()->allocSize() * 2 + a->surface()->allocSize() * 3);

    // What is not in the list is dropped. The kept picture is then found again as the same object
    // and not redrawn.
    cache.keep({a, one});
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.picture("3", srgb, 64, 2), a);
}

// Style, contrast and colour space are no part of a picture's key, so a change of one has to empty
// the cache, or pictures with the old look would be handed out. Setting the value already in force
// must cost nothing.
TEST_F(BadgePicturesTest, TheCacheEmptiesOnAStyleContrastOrColourSpaceChange)
{
    const auto tint = cg::Color::srgb(0.2, 0.4, 0.8);
    struct Case {
        const char* name;
        std::function<void(BadgePictures&)> change;
        bool empties;
    };
    // The last case asks for the other colour space and then returns to sRGB. The cache serves one
    // space at a time, so the detour loses the first picture.
    const std::vector<Case> cases{
        {"same standard style", [](auto& c) { c.setStyle(Style::standard()); }, false},
        {"same contrast", [](auto& c) { c.setContrast(Contrast::translucent); }, false},
        {"same colour space", [&](auto& c) { c.picture("9", srgb, 64, 2); }, false},
        {"clear style", [](auto& c) { c.setStyle(Style::clear()); }, true},
        {"solid contrast", [](auto& c) { c.setContrast(Contrast::solidDark); }, true},
        {"other colour space", [&](auto& c) { c.picture("9", p3, 64, 2); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache for each case, starting with the standard style and translucent contrast, so
        // that no case sees the change made by the one before.
        BadgePictures pictures;
        // Held until the comparison, so a newly drawn picture cannot get the same address and pass
        // for the old one.
        auto first = pictures.picture("9", srgb, 64, 2);
        c.change(pictures);
        EXPECT_EQ(pictures.picture("9", srgb, 64, 2) == first, !c.empties);
    }

    // Tinted looks: an equal tint keeps the cache, a flipped dark flag empties it.
    BadgePictures pictures;
    pictures.setStyle(Style::tinted(tint, false));
    auto first = pictures.picture("9", srgb, 64, 2);
    // A second colour object with the same components: tints are compared by value, not by
    // address.
    pictures.setStyle(Style::tinted(cg::Color::srgb(0.2, 0.4, 0.8), false));
    EXPECT_EQ(pictures.picture("9", srgb, 64, 2), first);
    pictures.setStyle(Style::tinted(tint, true));
    EXPECT_NE(pictures.picture("9", srgb, 64, 2), first);
}

// Writes one PNG for each look into the build directory, to be looked at by eye. The test itself
// checks that each picture is drawn and written, not its colours.
TEST_F(BadgePicturesTest, PicturesOfTheBadgeLooks)
{
    const std::string dir = std::string(CORVANE_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(dir);
    struct Look {
        const char* file;
        Style style;
        Contrast contrast;
        const char* text;
    };
    const auto tint = cg::Color::srgb(0.2, 0.5, 0.9);
    for (const auto& look : {Look{"badge-standard.png", Style::standard(), Contrast::translucent, "3"},
                             Look{"badge-solid-dark.png", Style::standard(), Contrast::solidDark, "128"},
                             Look{"badge-clear.png", Style::clear(), Contrast::translucent, "12"},
                             Look{"badge-tinted-light.png", Style::tinted(tint, false), Contrast::translucent, "7"},
                             Look{"badge-tinted-dark.png", Style::tinted(tint, true), Contrast::translucent, "99+"}}) {
        SCOPED_TRACE(look.file);
        // The looks share one cache, and consecutive ones may use the same style; setting both
        // properties each time keeps a look from inheriting the contrast of the one before.
        cache.setStyle(look.style);
        cache.setContrast(look.contrast);
        auto picture = cache.picture(look.text, srgb, 128, 2);
        ASSERT_TRUE(picture);
        auto image = SurfaceBitmap::image(picture->surface(), srgb, false);
        ASSERT_TRUE(image);
        auto out = cg::ImageDestination::make(ns::URL::fileURL(dir + "/" + look.file), "public.png");
        ASSERT_TRUE(out);
        out->addImage(image);
        // The file is completed here, so a failure to write shows up in this result.
        EXPECT_TRUE(out->finalize());
    }
}

TEST(NativeBadge, StylesAndContrastsComeFromTheIconStyleAndTheDisplayOptions)
{
    const auto tint = cg::Color::srgb(0.2, 0.4, 0.8);
    // Four inks and alpha. Such a colour cannot be used as a tint, which makes it the example of
    // an unusable one here and in the next test.
    const auto cmyk = cg::Color::make(cg::ColorSpace::deviceCMYK(), {0, 0, 0, 1, 1});
    struct Case {
        std::optional<std::int64_t> theme;
        std::shared_ptr<const cg::Color> tint;
        Style expected;
    };
    // 3 and 5 give the clear style, 6 and 8 the tinted one with its dark flag set. 7 would be
    // tinted too, but without a usable tint it falls back to standard, as do a missing value and
    // the unlisted 9.
    const std::vector<Case> cases{
        {std::nullopt, tint, Style::standard()}, {0, tint, Style::standard()},     {2, tint, Style::standard()},
        {3, nullptr, Style::clear()},            {5, tint, Style::clear()},        {6, tint, Style::tinted(tint, true)},
        {8, tint, Style::tinted(tint, true)},    {7, nullptr, Style::standard()},  {7, cmyk, Style::standard()},
        {9, tint, Style::standard()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NativeBadge::style(c.theme, true, c.tint), c.expected) << "theme " << c.theme.value_or(-1);

    // With neither of the first two flags set, the last one makes no difference. In the two solid
    // cases it is false for light and true for dark.
    EXPECT_EQ(NativeBadge::contrast(false, false, true), Contrast::translucent);
    EXPECT_EQ(NativeBadge::contrast(false, false, false), Contrast::translucent);
    EXPECT_EQ(NativeBadge::contrast(true, false, false), Contrast::solidLight);
    EXPECT_EQ(NativeBadge::contrast(false, true, true), Contrast::solidDark);
}

TEST(NativeBadge, TintedColoursComeThroughTheMatricesUnclamped)
{
    const auto generic = cg::ColorSpace::named(cg::colorspacename::genericRGB);
    // The assertions leave just this lambda when they fail, and the size is checked before the
    // components are indexed.
    const auto expectColor = [&](const std::shared_ptr<const cg::Color>& got, std::vector<double> want) {
        ASSERT_TRUE(got);
        EXPECT_TRUE(cg::equal(got->colorSpace(), generic));
        ASSERT_EQ(got->components().size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got->components()[i], want[i], 1e-6) << i;
    };
    const auto blue = cg::Color::srgb(0.2, 0.4, 0.8, 0.5);
    // Each expected colour channel is a tenth of the tint's plus 0.85: 0.2 gives 0.87, 0.4 gives
    // 0.89 and 0.8 gives 0.93.
    expectColor(NativeBadge::apply(NativeBadge::lightTintFill, blue), {0.87, 0.89, 0.93, 0.95});
    // Colours keep their alpha within 0...1; the colour channels go past their range.
    expectColor(NativeBadge::apply(NativeBadge::darkTintText, blue), {-0.35, -0.15, 0.25, 1});
    // A grey tint is accepted as well and is treated as three equal channels.
    expectColor(NativeBadge::apply(NativeBadge::darkTintFill, cg::Color::gray(0.5)), {0.6, 0.6, 0.6, 1});
    // A colour in another model gives no result at all, which the callers below have to handle.
    EXPECT_EQ(NativeBadge::apply(NativeBadge::darkTintFill, cg::Color::make(cg::ColorSpace::deviceCMYK(), {0, 0, 0, 1, 1})),
              nullptr);

    const auto tinted = Style::tinted(blue, false);
    // A contrast is passed but has no effect: the tint's own fill comes back. The clear style
    // below ignores it too and stays white, whereas the standard fill follows it.
    expectColor(NativeBadge::fillColor(tinted, Contrast::solidDark), {0.87, 0.89, 0.93, 0.95});
    expectColor(NativeBadge::textColor(Style::tinted(blue, true)), {-0.35, -0.15, 0.25, 1});
    EXPECT_EQ(*NativeBadge::fillColor(Style::standard(), Contrast::solidDark), *cg::Color::srgb(0.843, 0, 0.082, 1));
    EXPECT_EQ(*NativeBadge::fillColor(Style::clear(), Contrast::solidDark), *cg::Color::srgb(1, 1, 1, 1));
    EXPECT_EQ(*NativeBadge::textColor(Style::clear()), *cg::Color::srgb(0.35, 0.35, 0.35, 1));
    EXPECT_EQ(*NativeBadge::textColor(Style::standard()), *cg::Color::srgb(1, 1, 1, 1));
    // A tint that cannot be transformed falls back to the standard colours.
    const auto odd = Style::tinted(cg::Color::make(cg::ColorSpace::deviceCMYK(), {0, 0, 0, 1, 1}), false);
    EXPECT_EQ(*NativeBadge::fillColor(odd, Contrast::translucent), *NativeBadge::contrastColor(Contrast::translucent));
    EXPECT_EQ(*NativeBadge::textColor(odd), *cg::Color::srgb(1, 1, 1, 1));
}

} // namespace
} // namespace corvane
