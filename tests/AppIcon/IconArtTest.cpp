// The drawn pictures keep the platform icon's shape: an empty margin, an opaque body, the
// same picture at every size, and each art its own.

#include "IconArt.h"

#include "CoreGraphics/Image.h"
#include "ImageIO/ImageDestination.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace corvane::appicon;

namespace {

struct Pixel {
    int r, g, b, a;
};

Pixel at(const std::vector<std::uint8_t>& rgba, int side, double fx, double fy)
{
    const int x = std::min(side - 1, int(fx * side)), y = std::min(side - 1, int(fy * side));
    const auto* p = &rgba[(std::size_t(y) * std::size_t(side) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The mean premultiplied colour of each of n x n blocks, rows from the top.
std::vector<Pixel> blocks(const std::vector<std::uint8_t>& rgba, int side, int n)
{
    std::vector<Pixel> out;
    const int step = side / n;
    for (int by = 0; by < n; ++by)
        for (int bx = 0; bx < n; ++bx) {
            long sum[4] = {0, 0, 0, 0};
            for (int y = by * step; y < (by + 1) * step; ++y)
                for (int x = bx * step; x < (bx + 1) * step; ++x)
                {
                    const auto* p = &rgba[(std::size_t(y) * std::size_t(side) + std::size_t(x)) * 4];
                    for (int k = 0; k < 3; ++k)
                        sum[k] += p[k] * p[3] / 255;
                    sum[3] += p[3];
                }
            const long count = long(step) * step;
            out.push_back({int(sum[0] / count), int(sum[1] / count), int(sum[2] / count), int(sum[3] / count)});
        }
    return out;
}

int distance(Pixel a, Pixel b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

struct Drawn {
    std::string name;
    std::function<std::shared_ptr<cg::Image>(int)> draw;
    // The product's own arts go into its ICNS files up to 1024 px; the demo apps' are shown at
    // Dock and grid sizes (and drawing every art at 1024 px is too slow under the sanitizers).
    int largest = 256;
};

std::vector<Drawn> everyArt()
{
    std::vector<Drawn> all = {{"product", [](int px) { return draw(Art::product, px); }, 1024},
                              {"product dark", [](int px) { return draw(Art::productDark, px); }, 1024},
                              {"traditional", [](int px) { return draw(Art::traditional, px); }, 1024}};
    for (const auto& name : demoNames())
        all.push_back({name, [name](int px) { return drawDemo(name, px); }});
    return all;
}

} // namespace

TEST(IconArt, EveryPictureKeepsTheMarginAndFillsItsBody)
{
    for (const auto& art : everyArt())
        for (const int side : {16, 32, 128, art.largest}) {
            const auto image = art.draw(side);
            ASSERT_TRUE(image) << art.name << " at " << side;
            ASSERT_EQ(image->width(), std::size_t(side));
            ASSERT_EQ(image->height(), std::size_t(side));
            const auto rgba = cg::straightRGBA8(*image);
            ASSERT_EQ(rgba.size(), std::size_t(side) * side * 4);
            // The corners of the square and of the body stay clear; the platform's margin.
            for (const auto& [fx, fy] : std::vector<std::pair<double, double>>{{0.02, 0.02}, {0.98, 0.5}, {0.5, 0.99}, {0.11, 0.11}})
                EXPECT_LT(at(rgba, side, fx, fy).a, 40) << art.name << " at " << side << " (" << fx << ", " << fy << ")";
            for (const auto& [fx, fy] : std::vector<std::pair<double, double>>{{0.5, 0.5}, {0.15, 0.5}, {0.5, 0.15}, {0.8, 0.8}})
                EXPECT_EQ(at(rgba, side, fx, fy).a, 255) << art.name << " at " << side << " (" << fx << ", " << fy << ")";
        }
}

TEST(IconArt, EachArtLooksItsOwnAndTheSameAtEverySize)
{
    const auto all = everyArt();
    std::vector<std::vector<std::uint8_t>> large;
    for (const auto& art : all) {
        large.push_back(cg::straightRGBA8(*art.draw(256)));
        // A small size is the same picture: block by block it matches the large one.
        const auto small = blocks(cg::straightRGBA8(*art.draw(64)), 64, 8);
        const auto big = blocks(large.back(), 256, 8);
        for (std::size_t i = 0; i < small.size(); ++i)
            EXPECT_LT(distance(small[i], big[i]) + std::abs(small[i].a - big[i].a), 60) << art.name << " block " << i;
    }
    // Each pair differs somewhere over the body.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            int most = 0;
            for (const double fy : {0.2, 0.35, 0.5, 0.65, 0.8})
                for (const double fx : {0.2, 0.35, 0.5, 0.65, 0.8})
                    most = std::max(most, distance(at(large[i], 256, fx, fy), at(large[j], 256, fx, fy)));
            EXPECT_GT(most, 60) << all[i].name << " and " << all[j].name;
        }
}

TEST(IconArt, RefusesSizesAndNamesItDoesNotDraw)
{
    for (const int side : {0, -16, 15, 1025, 1 << 20}) {
        EXPECT_FALSE(draw(Art::product, side)) << side;
        EXPECT_FALSE(drawDemo("Notes", side)) << side;
        EXPECT_FALSE(drawPortrait(side)) << side;
    }
    for (const char* name : {"", "notes", "Notes ", "../Notes", "Finder"})
        EXPECT_FALSE(drawDemo(name, 64)) << name;
}

// The credit picture fills its whole square (the row rounds it), with a light figure on the
// gradient: the head above the middle, the shoulders at the bottom edge.
TEST(IconArt, ThePortraitFillsItsSquareWithAFigure)
{
    const int side = 128;
    const auto image = drawPortrait(side);
    ASSERT_TRUE(image);
    const auto rgba = cg::straightRGBA8(*image);
    ASSERT_EQ(rgba.size(), std::size_t(side) * side * 4);
    for (const auto& [fx, fy] : std::vector<std::pair<double, double>>{{0, 0}, {0.99, 0}, {0, 0.99}, {0.99, 0.99}})
        EXPECT_EQ(at(rgba, side, fx, fy).a, 255) << fx << ", " << fy;
    const auto light = [](Pixel p) { return p.r > 225 && p.g > 225 && p.b > 225; };
    EXPECT_TRUE(light(at(rgba, side, 0.5, 0.4))) << "the head";
    EXPECT_TRUE(light(at(rgba, side, 0.5, 0.97))) << "the shoulders";
    EXPECT_FALSE(light(at(rgba, side, 0.1, 0.1))) << "the background";
}
