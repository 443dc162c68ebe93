/*
 * Drives IconArt from a bundle's path to its finished picture, with the icon services, the
 * system's icon style and the OS version all set by the tests. A style is set globally, read back
 * through IconArt, then either rendered with or reduced to a key, traits or a glass look. Other
 * tests switch off or hide parts of the system to see what IconArt falls back to. IconArt
 * remembers its lookups for the process, so whatever a test hides must be hidden before its first
 * call that needs it.
 */
#include "AppBundles.h"

#include "Dispatch/Dispatch.h"
#include "Dispatch/TestClock.h"
#include "Foundation/Preferences.h"
#include "Foundation/ProcessInfo.h"
#include "Icons/IconGlassEnvironment.h"
#include "support/TempHome.h"
#include "Private/IconServices/IconServices.h"
#include "Icons/IconArt.h"
#include "ObjC/Runtime.h"
#include "Private/Resolver/Resolver.h"
#include "Private/SkyLight/IconAppearance.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;
using corvane::test::AppBundles;

namespace {

// A missing picture gives empty data, so two missing pictures would compare equal: assert that a
// picture exists before trusting an equality.
ns::Data bytesOf(const std::shared_ptr<cg::Image>& image)
{
    return image ? image->dataProvider()->copyData() : ns::Data{};
}

// Every test starts from the default style and switches. The services, the headroom and the
// centre are found once per process: each test finds them afresh, after what it hides.
class IconArtTest : public ::testing::Test {
protected:
    // The style and the switches are global, so they go back to their defaults before IconArt
    // forgets what it found.
    void SetUp() override
    {
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
        IconArt::forgetForTesting();
    }
    void TearDown() override
    {
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
        // Hidden parts come back before IconArt forgets, so a lookup that failed in this test
        // can't be carried into the next.
        priv::unhideAll();
        IconArt::forgetForTesting();
    }

    // Sets the style of the whole process; IconArt::currentStyle() picks it up afterwards. The
    // default tint has a different value in each channel, so a check can tell which one was read.
    static void setStyle(std::int64_t theme, bool systemDark = false,
                         std::optional<std::array<double, 4>> tint = std::array<double, 4>{0.2, 0.5, 0.9, 1})
    {
        skylight::setCurrentIconAppearance({theme, systemDark, tint});
    }

    AppBundles apps;
};

} // namespace

TEST_F(IconArtTest, PicturesAreDistinctPerBundleAndSizeAndTheMaskIsAnotherPicture)
{
    ASSERT_TRUE(IconArt::isAvailable());
    auto mail = IconArt::icon(ns::URL::fileURL(apps.make("Mail"), true));
    auto notes = IconArt::icon(ns::URL::fileURL(apps.make("Notes"), true));
    ASSERT_TRUE(mail);
    ASSERT_TRUE(notes);
    const auto style = IconArt::currentStyle();

    auto mail64 = IconArt::render(mail, 32, 2, style, false);
    ASSERT_TRUE(mail64);
    EXPECT_EQ(mail64->width(), 64u);
    EXPECT_EQ(mail64->height(), 64u);
    auto mail64again = IconArt::render(mail, 32, 2, style, false);
    EXPECT_EQ(bytesOf(mail64), bytesOf(mail64again)) << "pictures are deterministic";

    auto notes64 = IconArt::render(notes, 32, 2, style, false);
    EXPECT_NE(bytesOf(mail64), bytesOf(notes64));

    // Same pixel count but another size in points and scale gives the same picture; a different
    // pixel size a different one (told apart by its glyph's tint, not just its size: the
    // middle of the glyph's crossbar, the corners being the icon's clear margin).
    auto mail64b = IconArt::render(mail, 64, 1, style, false);
    EXPECT_EQ(bytesOf(mail64), bytesOf(mail64b));
    auto mail80 = IconArt::render(mail, 40, 2, style, false);
    ASSERT_TRUE(mail80);
    EXPECT_EQ(mail80->width(), 80u);
    // The same spot in both pictures: scaled from 64 to 80 pixels, (32, 35) becomes (40, 43.75),
    // hence row 44.
    EXPECT_NE(mail64->pixel(32, 35), mail80->pixel(40, 44));

    auto mask = IconArt::render(mail, 32, 2, style, true);
    ASSERT_TRUE(mask);
    EXPECT_NE(bytesOf(mask), bytesOf(mail64));
}

TEST_F(IconArtTest, ABundleWithItsOwnIconFileIsDrawnFromIt)
{
    const auto app = apps.make("Paint", std::array<double, 3>{1, 0, 0});
    // 16 points at scale 2 make 32 pixels, the size of the icon file itself, and (16, 16) is the
    // middle.
    auto image = IconArt::art(ns::URL::fileURL(app, true), 16, 2, IconArt::currentStyle()).image;
    ASSERT_TRUE(image);
    const auto px = image->pixel(16, 16);
    ASSERT_TRUE(px);
    EXPECT_NEAR((*px)[0], 1, 0.01);
    EXPECT_NEAR((*px)[1], 0, 0.01);
    EXPECT_NEAR((*px)[3], 1, 0.01);

    // Dark and tinted styles change the bundle's own picture as well.
    auto dark = IconArt::art(ns::URL::fileURL(app, true), 16, 2, IconArt::style(2)).image;
    auto tinted = IconArt::art(ns::URL::fileURL(app, true), 16, 2, IconArt::style(7)).image;
    ASSERT_TRUE(dark);
    ASSERT_TRUE(tinted);
    EXPECT_NE(bytesOf(dark), bytesOf(image));
    // The three pictures are compared pair by pair, so a tinted style that fell back to the dark
    // picture would be noticed.
    EXPECT_NE(bytesOf(tinted), bytesOf(image));
    EXPECT_NE(bytesOf(tinted), bytesOf(dark));
}

TEST_F(IconArtTest, StylesWithAChosenThemeTakeOnlyWhenTheThemeSets)
{
    setStyle(1);
    // Themes can still be set at this point, so it is the number 9 itself that is refused.
    EXPECT_FALSE(IconArt::style(9));

    auto dark = IconArt::style(2);
    ASSERT_TRUE(dark);
    // A theme of 2 with an appearance of 1: the dark theme brings its own appearance, although the
    // system was set to light.
    EXPECT_EQ(IconArt::styleKey(dark).theme, 2);
    EXPECT_EQ(IconArt::styleKey(dark).appearance, 1);
    // The copy leaves the current style alone.
    EXPECT_EQ(IconArt::styleKey(IconArt::currentStyle()).theme, 1);

    // From here no theme can be set. 2 would need a change and fails; 1 is already in force and
    // needs none.
    skylight::setIconThemesSettable(false);
    EXPECT_FALSE(IconArt::style(2));
    EXPECT_TRUE(IconArt::style(1)) << "asking for the theme already in force still answers";
}

TEST_F(IconArtTest, OnlyThemesThreeToEightAreGlass)
{
    EXPECT_FALSE(IconArt::isGlassStyle(nullptr));
    // The range runs past both ends, so the neighbours 2 and 9 are shown not to be glass.
    for (std::int64_t theme = 0; theme <= 9; ++theme) {
        setStyle(theme);
        EXPECT_EQ(IconArt::isGlassStyle(IconArt::currentStyle()), theme >= 3 && theme <= 8) << theme;
    }
    // An object that does not answer the theme is no glass style.
    EXPECT_FALSE(IconArt::isGlassStyle(std::make_shared<objc::Object>()));
}

TEST_F(IconArtTest, StyleKeysRoundTintsTo1Over4096AndFollowThemeAppearanceAndVariant)
{
    // 2048.5 / 4096 is the boundary between the multiples 2048 and 2049.
    const double boundary = 2048.5 / 4096;
    // Only red varies. Green and blue are whole multiples of 1/4096 already (1024 and 3072), so
    // rounding can't alter them and any difference in the keys comes from red.
    auto keyWithRed = [&](double red) {
        setStyle(7, false, std::array<double, 4>{red, 0.25, 0.75, 1});
        return IconArt::styleKey(IconArt::currentStyle());
    };
    // In units of 1/4096, the reds are about 2048.42, 2048.13, 2048 and 2048.58. The first three
    // round to 2048 and share a key, the last rounds to 2049. Without rounding, tiny differences
    // in a tint would each make a new key.
    const auto below1 = keyWithRed(boundary - 0.00002);
    const auto below2 = keyWithRed(boundary - 0.00009);
    const auto at = keyWithRed(0.5);
    const auto above = keyWithRed(boundary + 0.00002);
    ASSERT_TRUE(below1.tint);
    EXPECT_EQ((*below1.tint)[0], 0.5);
    EXPECT_EQ(below1, below2);
    EXPECT_EQ(below1, at);
    EXPECT_NE(below1, above);
    EXPECT_EQ((*above.tint)[0], 2049.0 / 4096);
    EXPECT_EQ(keyWithRed(0.50001), at);

    setStyle(7, false);
    const auto tintedLight = IconArt::styleKey(IconArt::currentStyle());
    EXPECT_EQ(tintedLight.theme, 7);
    EXPECT_EQ(tintedLight.appearance, 0);
    // Variant 2 is what both tinted themes, 7 and 8, are recognised by; light or dark is told by
    // the appearance, 0 or 1.
    EXPECT_EQ(tintedLight.variant, 2);
    ASSERT_TRUE(tintedLight.tint);
    EXPECT_EQ(tintedLight.tint->size(), 4u);

    struct Case {
        std::int64_t theme;
        bool systemDark;
    };
    // Theme changes, and an automatic theme following the system appearance, change the key.
    std::vector<IconArt::StyleKey> keys;
    for (const auto& c : std::vector<Case>{{7, false}, {8, false}, {4, false}, {1, false}, {0, false}, {0, true}}) {
        setStyle(c.theme, c.systemDark);
        keys.push_back(IconArt::styleKey(IconArt::currentStyle()));
    }
    // Each key is compared with those after it, so all pairs are covered once; a failure prints
    // the two positions in the list above.
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_NE(keys[i], keys[j]) << i << " vs " << j;
    // The last two entries are both theme 0 and differ only in the system's appearance, so a key
    // made from the theme alone would mix them up.
    EXPECT_EQ(keys[4].theme, keys[5].theme);
    EXPECT_NE(keys[4].appearance, keys[5].appearance);

    // No style is a valid argument and gives the empty key.
    EXPECT_EQ(IconArt::styleKey(nullptr), IconArt::StyleKey{});
}

TEST_F(IconArtTest, StyleKeysHaveNoTintWhenTheDescriptorCarriesNone)
{
    iconservices::Switches sw;
    // The style still carries a tint, but the descriptor no longer hands it out. The variant stays
    // 2, so code that sees a tinted variant can't count on a tint being there.
    sw.tintColor = false;
    iconservices::setSwitches(sw);
    setStyle(7);
    const auto key = IconArt::styleKey(IconArt::currentStyle());
    EXPECT_EQ(key.variant, 2);
    EXPECT_FALSE(key.tint);
    const auto traits = IconArt::styleTraits(IconArt::currentStyle());
    EXPECT_FALSE(traits.tint);
}

TEST_F(IconArtTest, StyleTraitsTellDarkAndTint)
{
    setStyle(8);
    auto traits = IconArt::styleTraits(IconArt::currentStyle());
    EXPECT_EQ(traits.theme, 8);
    // The system appearance was left light: theme 8 is dark by itself.
    EXPECT_TRUE(traits.isDark);
    ASSERT_TRUE(traits.tint);
    EXPECT_NEAR(traits.tint->components()[2], 0.9, 1e-9);

    setStyle(1);
    traits = IconArt::styleTraits(IconArt::currentStyle());
    EXPECT_FALSE(traits.isDark);
    EXPECT_FALSE(traits.tint);

    traits = IconArt::styleTraits(nullptr);
    // The theme is optional, so no style leaves it empty and doesn't report theme 0.
    EXPECT_FALSE(traits.theme);
    EXPECT_FALSE(traits.isDark);
}

TEST_F(IconArtTest, GlassLooksFollowVariantAppearanceAndRelease)
{
    auto& info = ns::ProcessInfo::processInfo();
    // The version belongs to the process and not to the fixture, so it is kept here and put back
    // at the end of the test.
    const auto version = info.operatingSystemVersion();

    setStyle(7); // tinted light
    info.setOperatingSystemVersion({27, 0, 0});
    auto look = IconArt::glassLook(IconArt::currentStyle());
    ASSERT_TRUE(look);
    EXPECT_FALSE(look->dark);
    EXPECT_TRUE(look->tinted);
    ASSERT_TRUE(look->tint);
    EXPECT_NEAR(look->tint->red, 0.2, 1e-9);
    EXPECT_NEAR(look->tint->blue, 0.9, 1e-9);
    EXPECT_EQ(look->release, GlassRelease::macOS27);
    EXPECT_EQ(look->blend(), IconGlassBlend::clear);

    setStyle(8); // tinted dark
    look = IconArt::glassLook(IconArt::currentStyle());
    ASSERT_TRUE(look);
    EXPECT_TRUE(look->dark);
    EXPECT_TRUE(look->tinted);
    // The style was set with a tint, yet a dark tinted look reports none and blends by screen,
    // where the light one keeps its tint and blends clear.
    EXPECT_FALSE(look->tint);
    EXPECT_EQ(look->blend(), IconGlassBlend::screen);

    info.setOperatingSystemVersion({26, 4, 0});
    // Same style, other version: the release is read when the look is asked for and isn't stored
    // in the style.
    look = IconArt::glassLook(IconArt::currentStyle());
    ASSERT_TRUE(look);
    EXPECT_EQ(look->release, GlassRelease::macOS26);

    // Clear glass (variant 1) and plain styles give no look.
    setStyle(4);
    EXPECT_FALSE(IconArt::glassLook(IconArt::currentStyle()));
    setStyle(2);
    EXPECT_FALSE(IconArt::glassLook(IconArt::currentStyle()));

    info.setOperatingSystemVersion(version);
}

TEST_F(IconArtTest, AMaskNeedsADescriptorThatTakesABackground)
{
    auto icon = IconArt::icon(ns::URL::fileURL(apps.make("Maps"), true));
    iconservices::Switches sw;
    // A mask is asked for through the descriptor's background. Without that setting the mask gives
    // nothing, not an ordinary picture passed off as a mask, while plain pictures still work.
    sw.backgroundSettable = false;
    iconservices::setSwitches(sw);
    EXPECT_TRUE(IconArt::render(icon, 32, 1, IconArt::currentStyle(), false));
    EXPECT_FALSE(IconArt::render(icon, 32, 1, IconArt::currentStyle(), true));
}

TEST_F(IconArtTest, LightTintedMasksAreDrawnAsTheTintedBackgroundVariant)
{
    auto icon = IconArt::icon(ns::URL::fileURL(apps.make("Maps"), true));
    setStyle(7);
    auto light = IconArt::render(icon, 32, 1, IconArt::currentStyle(), true);
    // Icon, size and the mask flag stay the same, so only the theme can make the two masks differ.
    setStyle(8);
    auto dark = IconArt::render(icon, 32, 1, IconArt::currentStyle(), true);
    ASSERT_TRUE(light);
    ASSERT_TRUE(dark);
    EXPECT_NE(bytesOf(light), bytesOf(dark));
}

TEST_F(IconArtTest, NonSquareOutputIsHandedOnAsIs)
{
    iconservices::Switches sw;
    sw.squareOutput = false;
    iconservices::setSwitches(sw);
    auto icon = IconArt::icon(ns::URL::fileURL(apps.make("Maps"), true));
    // The width is the 64 pixels asked for and the height is not: callers must read both from the
    // picture and not assume a square. The style may be null.
    auto image = IconArt::render(icon, 32, 2, nullptr, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64u);
    EXPECT_NE(image->height(), 64u);
}

TEST_F(IconArtTest, ArtFallsBackToTheWorkspaceIconWhenNoIconObjectCanBeMade)
{
    // The bundle is never created, so no icon object can be made from its path.
    const auto missing = ns::URL::fileURL(apps.root() + "/Gone.app", true);
    EXPECT_FALSE(IconArt::icon(missing));
    const auto art = IconArt::art(missing, 20, 2.5, nullptr);
    EXPECT_FALSE(art.unsupported);
    ASSERT_TRUE(art.image);
    // 20 points at 2.5 make 50 pixels: the fallback honours fractional scales too.
    EXPECT_EQ(art.image->width(), 50u);
}

TEST_F(IconArtTest, TheUnsupportedDecorationIsReported)
{
    const auto old = apps.make("Old");
    const auto fresh = apps.make("Fresh");
    // The mark is kept by bundle path, so the other bundle is unaffected, and a marked one still
    // gets its picture.
    iconservices::setUnsupported(old, true);
    const auto oldArt = IconArt::art(ns::URL::fileURL(old, true), 32, 1, nullptr);
    EXPECT_TRUE(oldArt.unsupported);
    EXPECT_TRUE(oldArt.image);
    EXPECT_FALSE(IconArt::art(ns::URL::fileURL(fresh, true), 32, 1, nullptr).unsupported);
    EXPECT_FALSE(IconArt::isUnsupported(nullptr));
}

TEST_F(IconArtTest, TheHeadroomComesFromTheSystemIconsOnce)
{
    iconservices::Switches sw;
    sw.contentHeadroom = 1.5f;
    iconservices::setSwitches(sw);
    EXPECT_FLOAT_EQ(IconArt::artHeadroom(), 1.5f);
    sw.contentHeadroom = 3;
    iconservices::setSwitches(sw);
    // The first answer is kept: the later 3 isn't seen until IconArt is made to forget, as SetUp
    // does for each test.
    EXPECT_FLOAT_EQ(IconArt::artHeadroom(), 1.5f);
}

TEST_F(IconArtTest, WithoutTheServicesArtComesFromTheWorkspaceAndTheStyleStaysReadable)
{
    // This has to come before any other call here, since the services are looked up once and then
    // remembered.
    priv::hideLibrary(IconArt::servicesPath);
    EXPECT_FALSE(IconArt::isAvailable());
    EXPECT_EQ(IconArt::artHeadroom(), 0);
    const auto app = ns::URL::fileURL(apps.make("Mail"), true);
    EXPECT_FALSE(IconArt::icon(app));
    const auto art = IconArt::art(app, 32, 2, nullptr);
    ASSERT_TRUE(art.image);
    EXPECT_EQ(art.image->width(), 64u);
    EXPECT_FALSE(art.unsupported);

    setStyle(2);
    // The style comes from a class outside the hidden library, so its theme can still be read.
    const auto style = IconArt::currentStyle();
    ASSERT_TRUE(style);
    EXPECT_EQ(IconArt::styleKey(style).theme, 2);
    EXPECT_FALSE(IconArt::styleKey(style).appearance); // no descriptor without the services
    // Theme 7 does have a look while the services are present.
    EXPECT_FALSE(IconArt::glassLook(IconArt::style(7)));
}

TEST_F(IconArtTest, TheCoordinatedCentreAnnouncesStyleChanges)
{
    auto center = IconArt::coordinatedCenter();
    ASSERT_TRUE(center);
    // Each call gives the same centre, so an observer added through one hears what is posted
    // through another.
    EXPECT_EQ(center, IconArt::coordinatedCenter());
    int heard = 0;
    auto token = center->addObserver(std::string(IconArt::styleChangeNotification), nullptr, std::nullopt,
                                     [&](const ns::Notification&) { ++heard; });
    skylight::postIconAppearanceChange();
    EXPECT_EQ(heard, 1);
    // The observer holds a reference to a local of this test, so it must be gone before the test
    // returns.
    center->removeObserver(token);
}

TEST_F(IconArtTest, WithoutTheCentreFunctionThereIsNoCentre)
{
    priv::hideSymbol("SLSCoordinatedLocalNotificationCenter");
    EXPECT_FALSE(IconArt::coordinatedCenter());
}

TEST_F(IconArtTest, WithoutTheStyleClassThereIsNoStyle)
{
    objc::unregisterClass("SLSIconAppearanceConfiguration");
    EXPECT_FALSE(IconArt::currentStyle());
    EXPECT_FALSE(IconArt::style(2));
    // The fixture's TearDown brings back only what priv has hidden, so the class has to be
    // restored here or later tests would find no style.
    objc::unhideAll();
}

TEST_F(IconArtTest, TheGlassEnvironmentHearsTheCoordinatedCentre)
{
    test::TempHome home;
    // The clock is in place before the environment is made, so that the wait before a change is
    // announced can be stepped by hand.
    dispatch::TestClock clock;
    auto environment = IconGlassEnvironment::make();
    int changes = 0;
    environment->onChange = [&] { ++changes; };
    cf::Preferences::writeAsAnotherProcess("NSGlassTintAmount", ns::Value(0.7), cf::PreferencesAnyApplication);
    skylight::postGlassAppearanceChange();
    skylight::postGlassAppearanceChange();
    dispatch::mainLoop().runUntilIdle();
    // The posts are first delivered by running the main loop; the environment then waits a moment
    // before it speaks, so two posts close together give one change.
    clock.advance(0.15);
    EXPECT_EQ(changes, 1);
    // The amount written above under another process's name must have been read by now.
    EXPECT_EQ(environment->values().diffusion, 0.7);
}
