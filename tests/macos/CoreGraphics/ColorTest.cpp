/*
 * Checks colour conversion against known component values and checks that factories answer invalid
 * input with a null pointer instead of an object. Named spaces feed the colours, and colours feed
 * the gradients, so a fault in space lookup shows up in the later tests too. Computed results are
 * compared with a tolerance, while exact comparison is kept for values that must pass through
 * unchanged or be clamped to a limit.
 */
#include "CoreGraphics/Color.h"
#include "CoreGraphics/Gradient.h"

#include <gtest/gtest.h>

using namespace cg;

TEST(ColorSpace, KnownNamesMakeSpacesComparedByName) {
    struct Row { std::string_view name; ColorSpaceModel model; std::size_t components; bool extended; };
    const std::vector<Row> rows = {
        {colorspacename::sRGB, ColorSpaceModel::rgb, 3, false},
        {colorspacename::displayP3, ColorSpaceModel::rgb, 3, false},
        {colorspacename::extendedDisplayP3, ColorSpaceModel::rgb, 3, true},
        {colorspacename::extendedSRGB, ColorSpaceModel::rgb, 3, true},
        {colorspacename::extendedLinearSRGB, ColorSpaceModel::rgb, 3, true},
        {colorspacename::linearSRGB, ColorSpaceModel::rgb, 3, false},
        {colorspacename::genericRGB, ColorSpaceModel::rgb, 3, false},
        {colorspacename::genericGrayGamma2_2, ColorSpaceModel::monochrome, 1, false},
        {colorspacename::extendedGray, ColorSpaceModel::monochrome, 1, true},
        {colorspacename::genericCMYK, ColorSpaceModel::cmyk, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto s = ColorSpace::named(row.name);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->model(), row.model);
        EXPECT_EQ(s->numberOfComponents(), row.components);
        EXPECT_EQ(s->isExtended(), row.extended);
        // A second lookup of the same name must compare equal to the first, so callers need not
        // hold on to one shared object.
        EXPECT_TRUE(equal(s, ColorSpace::named(row.name)));
    }
    EXPECT_FALSE(ColorSpace::named("kCGColorSpaceNoSuchThing"));
    EXPECT_FALSE(equal(ColorSpace::sRGB(), ColorSpace::named(colorspacename::displayP3)));
    EXPECT_FALSE(equal(ColorSpace::sRGB(), nullptr));
    // Two absent spaces count as equal, but an absent one never matches sRGB, so equal can be
    // called without a null check first.
    EXPECT_TRUE(equal(nullptr, nullptr));
    EXPECT_EQ(ColorSpace::deviceGray()->model(), ColorSpaceModel::monochrome);
}

TEST(ColorSpace, PropertyListIsTheNameAndDeviceSpacesHaveNone) {
    auto p3 = ColorSpace::named(colorspacename::displayP3);
    auto plist = p3->copyPropertyList();
    ASSERT_TRUE(plist);
    EXPECT_EQ(*plist, ns::Value("kCGColorSpaceDisplayP3"));
    EXPECT_TRUE(equal(ColorSpace::make(*plist), p3));
    EXPECT_FALSE(ColorSpace::deviceRGB()->copyPropertyList());
    // A number is not a name, so no space can be made from it.
    EXPECT_FALSE(ColorSpace::make(ns::Value(3)));
}

TEST(Color, ConversionBetweenSpacesChangesValuesAndSameSpaceDoesNot) {
    auto red = Color::srgb(1, 0, 0, 0.5);
    auto inP3 = red->converted(ColorSpace::named(colorspacename::displayP3));
    ASSERT_TRUE(inP3);
    // sRGB red lies inside the wider P3 gamut, so it needs less than full P3 red plus a little
    // green and blue. Alpha takes no part in the conversion and is compared exactly.
    EXPECT_NEAR(inP3->components()[0], 0.9175, 0.002);
    EXPECT_NEAR(inP3->components()[1], 0.2003, 0.002);
    EXPECT_NEAR(inP3->components()[2], 0.1386, 0.002);
    EXPECT_EQ(inP3->alpha(), 0.5);
    auto back = inP3->converted(ColorSpace::sRGB());
    EXPECT_NEAR(back->components()[0], 1, 1e-6);
    EXPECT_NEAR(back->components()[1], 0, 1e-6);
    // Exact comparison: converting to the colour's own space must not go through a round trip that
    // adds rounding error.
    EXPECT_EQ(red->converted(ColorSpace::sRGB())->components(), red->components());
}

TEST(Color, ExtendedSpacesKeepOutOfGamutValuesAndOthersClamp) {
    auto p3red = Color::make(ColorSpace::named(colorspacename::displayP3), {1, 0, 0, 1});
    auto ext = p3red->converted(ColorSpace::named(colorspacename::extendedSRGB));
    // P3 red lies outside sRGB, which shows as a red above 1 and negative green and blue.
    // srgbComponents cuts the same colour to 1 and 0.
    EXPECT_NEAR(ext->components()[0], 1.0931, 0.002);
    EXPECT_NEAR(ext->components()[1], -0.2267, 0.002);
    EXPECT_NEAR(ext->components()[2], -0.1501, 0.002);
    const auto clamped = p3red->srgbComponents();
    EXPECT_EQ(clamped[0], 1);
    EXPECT_EQ(clamped[1], 0);
}

TEST(Color, GreyIsNeutralInEveryRGBSpace) {
    auto g = Color::gray(0.5);
    const auto s = g->srgbComponents();
    // Grey 0.5 has gamma 2.2, so its linear value is 0.5^2.2, about 0.2176, which the sRGB curve
    // encodes as 0.5038.
    EXPECT_NEAR(s[0], 0.5038, 0.002);
    EXPECT_NEAR(s[0], s[1], 1e-9);
    EXPECT_NEAR(s[1], s[2], 1e-9);
    auto back = Color::srgb(s[0], s[1], s[2])->converted(ColorSpace::named(colorspacename::genericGrayGamma2_2));
    EXPECT_NEAR(back->components()[0], 0.5, 1e-6);
    EXPECT_EQ(Color::white()->components(), (std::vector<double>{1, 1}));
}

TEST(Color, ComponentCountMustMatchTheSpace) {
    // The component list includes alpha, so sRGB takes four values and three are refused.
    EXPECT_FALSE(Color::make(ColorSpace::sRGB(), {1, 0, 0}));
    EXPECT_FALSE(Color::make(nullptr, {1, 1}));
    auto c = Color::srgb(0.2, 0.4, 0.6, 1)->copyWithAlpha(0.25);
    EXPECT_EQ(c->components(), (std::vector<double>{0.2, 0.4, 0.6, 0.25}));
    EXPECT_EQ(c->numberOfComponents(), 4u);
    // Four inks plus alpha. Full magenta and yellow without cyan or black leave pure red.
    auto cmyk = Color::make(ColorSpace::named(colorspacename::genericCMYK), {0, 1, 1, 0, 1});
    const auto s = cmyk->srgbComponents();
    EXPECT_NEAR(s[0], 1, 1e-9);
    EXPECT_NEAR(s[1], 0, 1e-9);
}

TEST(Gradient, SpreadsColoursEvenlyWithoutLocations) {
    auto g = Gradient::make(ColorSpace::sRGB(), {Color::srgb(1, 0, 0), Color::gray(1), Color::srgb(0, 0, 1)});
    ASSERT_TRUE(g);
    ASSERT_EQ(g->stops().size(), 3u);
    // Three stops without locations sit at 0, 1/2 and 1. The middle one was given as grey and must
    // come back in the gradient's space.
    EXPECT_EQ(g->stops()[1].location, 0.5);
    EXPECT_TRUE(equal(g->stops()[1].color->colorSpace(), ColorSpace::sRGB()));
    // One colour with two locations is a mismatch; below, three numbers are one short of an sRGB
    // stop with alpha.
    EXPECT_FALSE(Gradient::make(ColorSpace::sRGB(), {Color::black()}, {0, 1}));
    EXPECT_FALSE(Gradient::make(ColorSpace::sRGB(), std::vector<double>{1, 0, 0}, {0}));
}
