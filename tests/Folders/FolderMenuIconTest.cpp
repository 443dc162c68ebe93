/*
 * Draws the folder menu icon into small bitmaps and reads single pixels back, covering the sized
 * bitmap, direct drawing and the menu image. Samples are compared with a tolerance of 2 to absorb
 * rounding. Expected bytes follow the bitmap they come from: RGBA for cgImage and the plate-only
 * context, BGRA for the menu image.
 */
#include "Folders/FolderMenuIcon.h"

#include "AppKit/Appearance.h"
#include "AppKit/GraphicsContext.h"
#include "CoreGraphics/BitmapInfo.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>

using namespace corvane;

namespace {

// An opaque red square standing in for a face picture.
std::shared_ptr<cg::Image> redSquare(std::size_t side)
{
    auto context = cg::Context::make(nullptr, side, side, 8, 0, cg::ColorSpace::sRGB(),
                                     cg::bitmapinfo::premultipliedFirst32Little);
    context->setFillColor(1, 0, 0, 1);
    context->fill(cg::Rect(0, 0, double(side), double(side)));
    return context->makeImage();
}

// Components in memory order of the pixel at column x, row y from the top.
std::array<int, 4> pixel(const cg::Image& image, std::size_t x, std::size_t y)
{
    const auto bytes = image.dataProvider()->bytes();
    // Rows are stepped by bytesPerRow because a row may be padded beyond width x 4. Four bytes per
    // pixel are assumed, and they are returned undecoded, in the image's own order.
    const auto at = y * image.bytesPerRow() + x * 4;
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

void expectNear(std::array<int, 4> got, std::array<int, 4> want, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(got[i] - want[i]), 2) << what << " component " << i << ": " << got[i] << " vs " << want[i];
}

} // namespace

TEST(FolderMenuIcon, BitmapInsetsThePlateBySixteenthAndCentresTheMinis)
{
    const FolderMenuIcon icon{redSquare(96), 0.75};
    ASSERT_TRUE(icon.showsMinis());
    const auto image = icon.cgImage(32);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 32u);
    EXPECT_EQ(image->height(), 32u);
    // Alpha last puts red first in memory, which the expected colours below rely on, although
    // redSquare itself is stored as BGRA.
    EXPECT_EQ(image->alphaInfo(), cg::ImageAlphaInfo::premultipliedLast);

    const std::array<int, 4> clear{0, 0, 0, 0};
    const std::array<int, 4> grey{57, 57, 57, 115}; // (0.5, 0.5, 0.5) at 0.45, premultiplied
    const std::array<int, 4> red{255, 0, 0, 255};
    // A 28-pixel plate from 2 to 30; the minis 0.75 x 28 = 21 pixels, from 5.5 to 26.5.
    expectNear(pixel(*image, 1, 16), clear, "left of the plate");
    expectNear(pixel(*image, 30, 16), clear, "right of the plate");
    expectNear(pixel(*image, 16, 1), clear, "above the plate");
    // Pixel (2, 2) lies inside the plate's square, so it is clear only because the corner is
    // rounded.
    expectNear(pixel(*image, 2, 2), clear, "rounded corner");
    expectNear(pixel(*image, 3, 16), grey, "plate left edge");
    expectNear(pixel(*image, 4, 16), grey, "plate left of minis");
    expectNear(pixel(*image, 27, 16), grey, "plate right of minis");
    expectNear(pixel(*image, 16, 4), grey, "plate above minis");
    // Minis starting at 5.5 cover just half of column 5, so 6 is the first column that is fully
    // red. In the same way 25 is the last, since they end at 26.5.
    expectNear(pixel(*image, 6, 16), red, "minis left");
    expectNear(pixel(*image, 25, 25), red, "minis bottom right");
    expectNear(pixel(*image, 16, 16), red, "minis centre");
}

TEST(FolderMenuIcon, WithoutMinisTheBitmapIsAbsentAndDrawingShowsThePlateAlone)
{
    // Minis need both a picture and a share above zero; each icon here lacks one of them or both.
    const std::vector<FolderMenuIcon> icons = {{nullptr, 0.75}, {redSquare(8), 0}, {nullptr, 0}};
    for (const auto& icon : icons) {
        EXPECT_FALSE(icon.showsMinis());
        EXPECT_FALSE(icon.cgImage(32));

        auto context = cg::Context::make(nullptr, 16, 16, 8, 0, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedLast);
        // The plate takes the colour passed in, so opaque blue at the centre shows that it was
        // drawn and that no red picture covers it.
        icon.draw(cg::Rect(0, 0, 16, 16), cg::Color::srgb(0, 0, 1, 1), *context);
        const auto image = context->makeImage();
        expectNear(pixel(*image, 8, 8), {0, 0, 255, 255}, "plate centre");
        expectNear(pixel(*image, 0, 0), {0, 0, 0, 0}, "rounded corner");
    }
    // A side of zero gives no bitmap even though this icon does have minis.
    EXPECT_FALSE((FolderMenuIcon{redSquare(8), 0.5}.cgImage(0)));
}

TEST(FolderMenuIcon, MenuImageDrawsItsPlateInTheAppearanceInForce)
{
    const FolderMenuIcon icon{nullptr, 0};
    const auto image = icon.image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (cg::Size{16, 16}));
    EXPECT_FALSE(image->isFlipped());

    // The same image is drawn under both appearances, so its colour has to be resolved at drawing
    // time. A colour fixed when image() was called would give equal bytes twice. Alpha 0.2 x 255
    // is 51, and premultiplied white therefore reads 51 in each component.
    const auto drawIn = [&](const std::shared_ptr<const ns::Appearance>& appearance) {
        auto context = cg::Context::make(nullptr, 16, 16, 8, 0, cg::ColorSpace::sRGB(),
                                         cg::bitmapinfo::premultipliedFirst32Little);
        auto gc = ns::GraphicsContext::make(context, false);
        appearance->performAsCurrentDrawingAppearance(
            [&] { image->drawInContext(*gc, cg::Rect(0, 0, 16, 16), 1, false); });
        return context->makeImage();
    };
    // Text colour at alpha 0.2: black in the light appearance, white in the dark one (BGRA).
    expectNear(pixel(*drawIn(ns::Appearance::aqua()), 8, 8), {0, 0, 0, 51}, "light");
    expectNear(pixel(*drawIn(ns::Appearance::darkAqua()), 8, 8), {51, 51, 51, 51}, "dark");
}
