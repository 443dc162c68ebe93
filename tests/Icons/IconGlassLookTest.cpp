/*
 * Checks how appearance, tint and release decide which tint a look keeps and how it blends, and
 * how a look joins the environment's values and a scale into a recipe.
 */
#include "Icons/IconGlassArt.h"
#include "Icons/IconGlassLook.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

namespace {
const IconGlassRecipe::Tint tint{0.3, 0.6, 0.9};
constexpr auto g26 = GlassRelease::macOS26;
constexpr auto g27 = GlassRelease::macOS27;
} // namespace

TEST(IconGlassLook, KeepsATintOnlyForTintedLightLooks)
{
    struct Case {
        bool dark, tinted, keeps;
    };
    // The same tint is passed every time and survives only when the look is light and tinted. The
    // flags stay as given: a dark tinted look reports tinted as true although it has no tint.
    for (const auto& c : std::vector<Case>{{true, true, false}, {false, false, false}, {true, false, false}, {false, true, true}}) {
        const IconGlassLook look(c.dark, c.tinted, tint, g27);
        EXPECT_EQ(look.tint.has_value(), c.keeps) << c.dark << c.tinted;
        EXPECT_EQ(look.dark, c.dark);
        EXPECT_EQ(look.tinted, c.tinted);
    }
}

TEST(IconGlassLook, BlendsWithScreenOnTheOlderGlassAndForDarkTintedOnTheNewer)
{
    struct Case {
        bool dark, tinted;
        GlassRelease release;
        IconGlassBlend blend;
    };
    const std::vector<Case> cases = {
        {false, false, g26, IconGlassBlend::screen}, {true, true, g26, IconGlassBlend::screen},
        {false, true, g26, IconGlassBlend::screen},  {false, true, g27, IconGlassBlend::clear},
        {true, false, g27, IconGlassBlend::clear},   {false, false, g27, IconGlassBlend::clear},
        {true, true, g27, IconGlassBlend::screen},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IconGlassLook::blend(c.dark, c.tinted, c.release), c.blend);
        // The static function and the member must agree, whether or not the look kept its tint.
        EXPECT_EQ(IconGlassLook(c.dark, c.tinted, tint, c.release).blend(), c.blend);
    }
}

TEST(IconGlassLook, RecipeTakesTheLookTheValuesAndTheScale)
{
    const IconGlassLook look(false, true, tint, g27);
    const IconGlassEnvironment::Values values{true, false, 0.8};
    const auto recipe = look.recipe(values, 2);
    // The two options differ on purpose, so passing them on in the wrong order would show.
    EXPECT_EQ(recipe.state(), IconGlassRecipe::State(false, tint, true, false, 0.8, 2, g27));
    EXPECT_TRUE(recipe.tintMatrix());

    const auto nan = look.recipe(IconGlassEnvironment::Values{false, false, std::nan("")}, 1);
    EXPECT_EQ(nan.state().diffusion, 0.5);
    // The look is tinted but dark, so it dropped its tint and the recipe has no matrix.
    const auto dark = IconGlassLook(true, true, tint, g26).recipe(values, 1);
    EXPECT_FALSE(dark.tintMatrix());
    EXPECT_EQ(dark.state().release, g26);
}

TEST(IconGlassArt, CarriesItsMasksAndLook)
{
    const IconGlassLook look(true, false, std::nullopt, g26);
    // Null masks are accepted here; the missing mini is then reported as null.
    const IconGlassArt art(nullptr, nullptr, look);
    EXPECT_EQ(art.look(), look);
    EXPECT_FALSE(art.mini());
}
