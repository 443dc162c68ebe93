/*
 * Checks the glass look of an app icon as a layer tree, from its construction to a rendered
 * picture. A test makes a glass with `IconGlass::make`, gives it a recipe with `apply` and a box
 * and scale with `place`, then reads the resulting layers and filters back; `IconGlass::icon` is
 * tested as the one-call route that also supplies the mask picture. The inner layers get their
 * frames once both a recipe and a box are present, in either order. The system version, the
 * registered classes and filter types, and the icon style are process-wide state that the tests
 * change and the fixture's `TearDown` restores. `make` depends on the version and the registered
 * pieces, so a test sets those first.
 */
#include "Icons/IconGlass.h"

#include "CoreGraphics/Color.h"
#include "CoreGraphics/Context.h"
#include "Foundation/ProcessInfo.h"
#include "Icons/IconBitmap.h"
#include "Icons/IconGlassEnvironment.h"
#include "ObjC/ObjC.h"
#include "ObjC/Runtime.h"
#include "Platform/PrivateCA.h"
#include "Private/IconServices/IconServices.h"
#include "Private/SkyLight/IconAppearance.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"

#include "AppBundles.h"
#include "support/TempHome.h"

#include "support/SilencedKeys.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

namespace {

using Tint = IconGlassRecipe::Tint;

// The defaults describe an untinted glass at scale 2 with diffusion 0.5, which on the newer
// release gives a margin of 0.5, the first row of the placing test.
IconGlassRecipe recipe(GlassRelease release, std::optional<Tint> tint = std::nullopt, double diffusion = 0.5,
                       double scale = 2, bool reduceTransparency = false)
{
    // The first and fourth arguments stay false throughout, so two recipes from this helper differ
    // only through its own parameters.
    return IconGlassRecipe(IconGlassRecipe::State(false, tint, reduceTransparency, false, diffusion, scale, release));
}

// Each test puts the runtime, the filter table, the system version and the icon style back.
class IconGlassTest : public ::testing::Test {
protected:
    // Runs even when a fatal assertion ends a test early, so a class or filter removed halfway
    // through cannot make later tests fail.
    void TearDown() override
    {
        // Brings back classes taken out by `unregisterClass` as well as hidden selectors; the test
        // without portals also relies on this midway.
        objc::unhideAll();
        ca::Filter::resetTypes();
        // Version 26 is the baseline: tests that never call `runOn` expect the older system's
        // results, such as the screen blend.
        ns::ProcessInfo::processInfo().setOperatingSystemVersion({26, 0, 0});
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
    }

    // Call this before `IconGlass::make`, which picks the mask's blend from the running system.
    // The release inside a recipe is separate and does not follow this setting.
    static void runOn(int major) { ns::ProcessInfo::processInfo().setOperatingSystemVersion({major, 0, 0}); }

    // The tree's layers by their place: backdrop, shape, source, element.
    struct Parts {
        std::shared_ptr<ca::Layer> backdrop, shape, source, element;
    };
    // Expects the whole chain to exist, so call it only on a glass that was made. The backdrop
    // stays first in the root even when a tint is added, because the tint goes in at index 1. The
    // returned pointers share ownership, so a test can hold them across later `apply` and `place`
    // calls and see the same layers change.
    static Parts parts(const IconGlass& glass)
    {
        Parts p;
        p.backdrop = glass.layer()->sublayers().front();
        p.shape = p.backdrop->sublayers().at(0);
        p.source = p.shape->sublayers().at(0);
        p.element = p.source->sublayers().at(0);
        return p;
    }
    // Gives null unless the backdrop carries exactly one filter, so a check for non-null also
    // rules out a leftover second filter.
    static std::shared_ptr<objc::Object> glassFilter(const IconGlass& glass)
    {
        const auto& filters = parts(glass).backdrop->filters();
        return filters.size() == 1 ? filters[0] : nullptr;
    }
    // Falls back to an empty string when the value holds no object or its type is not a string, so
    // a missing filter shows up as a failed comparison and not as a null dereference.
    static std::string typeOf(const ns::Any& filter)
    {
        const auto object = filter.object<objc::Object>();
        if (!object)
            return "";
        const ns::Any type = object->value("type");
        return type.string() ? *type.string() : "";
    }

    // GoogleTest builds a new fixture object for each test, so each gets its own, destroyed only
    // after `TearDown` has run.
    test::TempHome home;
};

} // namespace

TEST_F(IconGlassTest, TreeHasItsSixLayersInOrderWithNoImplicitAnimation)
{
    const auto glass = IconGlass::make(std::string("corvane.cells"));
    ASSERT_TRUE(glass);
    // Root, backdrop, shape, source, element and mask make six; no tint pair exists before a
    // tinted recipe is applied.
    EXPECT_EQ(glass->layerCount(), 6);
    EXPECT_FALSE(glass->recipe());
    const auto& root = glass->layer();
    ASSERT_EQ(root->sublayers().size(), 2u);
    EXPECT_EQ(root->sublayers()[1], glass->mask());
    EXPECT_EQ(root->value("allowsGroupBlending").boolean(), false);
    const auto p = parts(*glass);
    EXPECT_EQ(p.backdrop->className(), "CABackdropLayer");
    EXPECT_EQ(*p.backdrop->value("groupName").string(), "corvane.cells");
    EXPECT_EQ(p.backdrop->value("windowServerAware").boolean(), true);
    EXPECT_EQ(p.shape->className(), "CASDFLayer");
    EXPECT_EQ(p.shape->name(), "@0");
    EXPECT_EQ(p.source->className(), "CALayer");
    EXPECT_EQ(p.element->className(), "CASDFElementLayer");
    EXPECT_EQ(*p.element->value("mode").string(), "bounds");
    EXPECT_EQ(p.element->cornerCurve(), "continuous");
    // On the older system the mask screens; the newer one clears.
    EXPECT_EQ(glass->blend(), IconGlassBlend::screen);
    EXPECT_EQ(typeOf(glass->mask()->compositingFilter()), "screenBlendMode");
    runOn(27);
    const auto newer = IconGlass::make(std::nullopt);
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->blend(), IconGlassBlend::clear);
    EXPECT_EQ(typeOf(newer->mask()->compositingFilter()), "clearIconBlendMode");
    EXPECT_EQ(newer->mask()->value("allowsColorMatching").boolean(), false);
    EXPECT_TRUE(parts(*newer).backdrop->value("groupName").isEmpty());

    glass->apply(recipe(GlassRelease::macOS26, Tint{0.2, 0.5, 0.9}));
    glass->place({0, 0, 64, 64}, 2);
    // The tint layer and the portal inside it raise the count from six to eight.
    ASSERT_EQ(glass->layerCount(), 8);
    // The tint now sits at index 1 and the mask has moved to index 2, so the list covers eight
    // different layers. The entries from `p` were read before `apply`, so they also stand for
    // layers that outlived it.
    const std::vector<std::shared_ptr<ca::Layer>> layers = {
        root, p.backdrop, p.shape, p.source, p.element, glass->mask(), root->sublayers()[1], root->sublayers()[1]->sublayers()[0]};
    // These 15 keys must match exactly. Together with the size check below, that means a layer's
    // action table holds these keys and no others, so silencing another key means extending this
    // list.
    const std::set<std::string> silenced = {"position", "bounds", "frame", "contents", "opacity", "hidden", "sublayers",
                                            "onOrderIn", "onOrderOut", "transform", "cornerRadius", "filters",
                                            "contentsScale", "effect", "compositingFilter"};
    for (const auto& layer : layers) {
        EXPECT_EQ(test::silencedKeys(*layer), silenced) << layer->className();
        EXPECT_EQ(layer->actions().size(), silenced.size());
        // These changes are made outside a transaction that disables actions, so only the layers'
        // own action tables keep implicit animations away.
        layer->setPosition({3, 4});
        layer->setOpacity(0.5);
        layer->setHidden(true);
        layer->setContents(ns::Any());
        layer->setFilters({});
        EXPECT_TRUE(layer->animationKeys().empty()) << layer->className() << testing::PrintToString(layer->animationKeys());
    }
}

// The piece is either a class name or a filter type, and the system is the major version under
// which `make` needs it.
struct MissingPiece {
    const char* piece;
    int system;
};

class IconGlassWithout : public IconGlassTest, public testing::WithParamInterface<MissingPiece> {};

TEST_P(IconGlassWithout, AMissingPieceMakesNoTree)
{
    runOn(GetParam().system);
    // A successful build first shows that the later failure comes from the removed piece alone. It
    // also means `make` has to look its pieces up again on each call, since a result remembered
    // from here would hide the removal.
    ASSERT_TRUE(IconGlass::make(std::nullopt));
    const std::string piece = GetParam().piece;
    // The filter table decides which kind of piece this is. "CAFilter" is listed as a class, so it
    // is expected to take the other branch.
    if (ca::Filter::isKnownType(piece))
        ca::Filter::unregisterType(piece);
    else
        objc::unregisterClass(piece);
    EXPECT_FALSE(IconGlass::make(std::nullopt));
}

// Each blend filter is paired with the system that uses it. With "screenBlendMode" under 27 the
// build would succeed, as the next test shows.
INSTANTIATE_TEST_SUITE_P(Pieces, IconGlassWithout,
                         testing::Values(MissingPiece{"CABackdropLayer", 26}, MissingPiece{"CASDFLayer", 26},
                                         MissingPiece{"CASDFElementLayer", 26}, MissingPiece{"CASDFOutputEffect", 26},
                                         MissingPiece{"CAFilter", 26}, MissingPiece{"glassBackground", 27},
                                         MissingPiece{"screenBlendMode", 26}, MissingPiece{"clearIconBlendMode", 27}));

TEST_F(IconGlassTest, OnlyTheRunningSystemsBlendFilterIsNeeded)
{
    ca::Filter::unregisterType("screenBlendMode");
    runOn(27);
    const auto glass = IconGlass::make(std::nullopt);
    ASSERT_TRUE(glass);
    // Asked for the missing blend, the mask goes without a compositing filter.
    glass->setBlend(IconGlassBlend::screen);
    // The glass reports the blend it was asked for, even though no filter could be made for it.
    EXPECT_EQ(glass->blend(), IconGlassBlend::screen);
    EXPECT_TRUE(glass->mask()->compositingFilter().isEmpty());
    // Colour matching follows the requested blend and not the filter's presence: it is off for
    // clear and on again for screen.
    EXPECT_EQ(glass->mask()->value("allowsColorMatching").boolean(), true);
    glass->setBlend(IconGlassBlend::clear);
    EXPECT_EQ(typeOf(glass->mask()->compositingFilter()), "clearIconBlendMode");
}

TEST_F(IconGlassTest, AnEqualRecipeChangesNothingAndANewOneLeavesExactlyItsInputs)
{
    const auto glass = IconGlass::make(std::nullopt);
    ASSERT_TRUE(glass);
    // With the box already known, `apply` itself has to lay the tree out, which the frame checks
    // below depend on.
    glass->place({0, 0, 64, 64}, 2);
    const auto first = recipe(GlassRelease::macOS27, std::nullopt, 0.9);
    glass->apply(first);
    const auto filter = glassFilter(*glass);
    ASSERT_TRUE(filter);
    EXPECT_EQ(*filter->value("name").string(), "glassBackground");
    EXPECT_EQ(*filter->value("inputSourceSublayerName").string(), "@0");
    // Walks the recipe's own inputs, so a key added to a recipe is checked here without changing
    // the test.
    for (const auto& [name, value] : first.inputs())
        EXPECT_FALSE(filter->value(name).isEmpty()) << name;
    EXPECT_EQ(filter->value("inputBlurFillBlurRadius").number(), 8);
    const auto p = parts(*glass);
    EXPECT_EQ(p.backdrop->value("scale").number(), first.backdropScale());
    const auto output = p.shape->value("effect").object<objc::Object>();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->value("maximum").number(), first.outputMaximum());
    EXPECT_EQ(output->value("minimum").number(), -10000);
    const cg::Rect backdropFrame = p.backdrop->frame();

    // The same recipe again: the very same filter stays, nothing is laid out again.
    p.backdrop->setFrame({1, 1, 1, 1});
    // The recipe is built afresh, so the match is by value and not by identity. The odd 1-point
    // frame set just before acts as a marker: a new layout would overwrite it.
    glass->apply(recipe(GlassRelease::macOS27, std::nullopt, 0.9));
    EXPECT_EQ(glassFilter(*glass), filter);
    EXPECT_EQ(p.backdrop->frame(), (cg::Rect{1, 1, 1, 1}));

    // Another recipe: the filter holds its inputs and none of the old recipe's other keys.
    const auto second = recipe(GlassRelease::macOS26, std::nullopt, 0.9, 1, true);
    glass->apply(second);
    const auto replaced = glassFilter(*glass);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*glass->recipe(), second);
    for (const auto& [name, value] : first.inputs()) {
        // Keys found in both recipes are skipped, because they rightly hold a value from the
        // second one.
        if (!second.inputs().count(name)) {
            EXPECT_TRUE(replaced->value(name).isEmpty()) << name;
        }
    }
    EXPECT_EQ(replaced->value("inputBlurRadius").number(), 35);
    EXPECT_EQ(p.backdrop->value("scale").number(), 0.25);
    EXPECT_NE(p.backdrop->frame(), backdropFrame);
    const ns::Any offset = replaced->value("inputShadowOffset");
    ASSERT_TRUE(offset.as<cg::Size>());
    EXPECT_EQ(*offset.as<cg::Size>(), (cg::Size{0, 8}));
    EXPECT_EQ(replaced->value("inputSDRHoldingToneEnabled").boolean(), true);
}

TEST_F(IconGlassTest, TheTintPairComesAndGoesWithTheTintMatrix)
{
    const auto glass = IconGlass::make(std::nullopt);
    ASSERT_TRUE(glass);
    glass->place({0, 0, 64, 64}, 2);
    const auto tinted = recipe(GlassRelease::macOS27, Tint{0.2, 0.5, 0.9});
    glass->apply(tinted);
    ASSERT_EQ(glass->layerCount(), 8);
    const auto& root = glass->layer();
    ASSERT_EQ(root->sublayers().size(), 3u);
    const auto tint = root->sublayers()[1];
    EXPECT_EQ(tint->className(), "CASDFLayer");
    ASSERT_EQ(tint->sublayers().size(), 1u);
    const auto portal = tint->sublayers()[0];
    EXPECT_EQ(portal->className(), "CAPortalLayer");
    // The portal points at the glass's own source layer, so the tint reuses that shape and needs
    // no element layer of its own.
    EXPECT_EQ(portal->value("sourceLayer").object<objc::Object>(), parts(*glass).source);
    EXPECT_EQ(portal->value("matchesPosition").boolean(), true);
    EXPECT_EQ(portal->value("hidesSourceLayer").boolean(), false);
    const auto gradient = tint->value("effect").object<objc::Object>();
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->className(), "CASDFGradientEffect");
    const ns::Any distances = gradient->value("distances");
    ASSERT_TRUE(distances.as<objc::AnyArray>());
    // Three distances leave two gaps between them, hence the two interpolation curves below; the
    // counts have to change together.
    EXPECT_EQ(distances.as<objc::AnyArray>()->size(), 3u);
    const ns::Any curves = gradient->value("interpolations");
    ASSERT_TRUE(curves.as<objc::AnyArray>());
    EXPECT_EQ(curves.as<objc::AnyArray>()->size(), 2u);

    ASSERT_EQ(tint->filters().size(), 1u);
    EXPECT_EQ(typeOf(ns::Any::object(tint->filters()[0])), "vibrantColorMatrix");
    const ns::Any matrix = tint->filters()[0]->value("inputColorMatrix");
    ASSERT_TRUE(matrix.as<objc::EncodedValue>());
    // Reading the value back needs the same Objective-C type encoding it was stored with, and the
    // 20 floats are compared exactly with the recipe's matrix.
    const auto shown = matrix.as<objc::EncodedValue>()->get<std::array<float, 20>>(PrivateCA::ColorMatrix::objCType);
    EXPECT_EQ(shown, tinted.tintMatrix());
    EXPECT_EQ(tint->filters()[0]->value("inputBackdropAware").boolean(), true);

    // The tint sits over the plate: the 64-point box at scale 2 insets the newer plate by 6.25.
    EXPECT_EQ(tint->frame(), (cg::Rect{6.25, 6.25, 51.5, 51.5}));
    // The portal's frame is in the tint layer's coordinates, so it starts at zero and fills it: 64
    // - 2 * 6.25 = 51.5.
    EXPECT_EQ(portal->frame(), (cg::Rect{0, 0, 51.5, 51.5}));
    EXPECT_EQ(portal->contentsScale(), 2);

    // Another tint keeps the pair and swaps its filter; no tint removes it.
    glass->apply(recipe(GlassRelease::macOS27, Tint{0.9, 0.1, 0.1}));
    // Compares pointers: the same layer has to survive a change of tint, not merely one like it.
    EXPECT_EQ(root->sublayers()[1], tint);
    glass->apply(recipe(GlassRelease::macOS27));
    EXPECT_EQ(glass->layerCount(), 6);
    // The local pointer keeps the tint layer alive after removal, so its missing superlayer can
    // still be checked.
    EXPECT_FALSE(tint->superlayer());
    EXPECT_EQ(root->sublayers().size(), 2u);
}

TEST_F(IconGlassTest, WithoutPortalsTheGlassGoesOnUntinted)
{
    // Removed before `make`, which still succeeds: the portal class is needed for a tint and not
    // for the basic tree.
    objc::unregisterClass("CAPortalLayer");
    const auto glass = IconGlass::make(std::nullopt);
    ASSERT_TRUE(glass);
    glass->apply(recipe(GlassRelease::macOS27, Tint{0.2, 0.5, 0.9}));
    EXPECT_EQ(glass->layerCount(), 6);
    EXPECT_TRUE(glassFilter(*glass));

    objc::unhideAll();
    // The class is back but lacks one setter, which must count as having no portals at all.
    objc::hideSelector("CAPortalLayer", "setSourceLayer:");
    // The release differs from the recipe applied before. An equal recipe would be ignored, and
    // the hidden selector would never be tried.
    glass->apply(recipe(GlassRelease::macOS26, Tint{0.2, 0.5, 0.9}));
    EXPECT_EQ(glass->layerCount(), 6);

    // Without the colour-matrix filter the pair is made but carries no filter.
    objc::unhideAll();
    ca::Filter::unregisterType("vibrantColorMatrix");
    // The red value moves from 0.2 to 0.3 for the same reason: each step needs a recipe unequal to
    // the last.
    glass->apply(recipe(GlassRelease::macOS27, Tint{0.3, 0.5, 0.9}));
    ASSERT_EQ(glass->layerCount(), 8);
    EXPECT_TRUE(glass->layer()->sublayers()[1]->filters().empty());
}

TEST_F(IconGlassTest, PlacingLaysThePlateOutByGenerationScaleAndMargin)
{
    struct Row {
        GlassRelease release;
        double scale;
        double diffusion;
        // The gap between the box and the plate on each side, in points. The rows expect 6.25 only
        // for the newer release at scale 2, and 6 otherwise.
        double inset;
        // How far the backdrop reaches past the plate on each side. At diffusion 0.8 it is 16,
        // more than the inset, so the backdrop starts at 6.25 - 16 = -9.75, outside the box.
        double margin;
    };
    const Row rows[] = {
        {GlassRelease::macOS27, 2, 0.5, 6.25, 0.5},
        {GlassRelease::macOS26, 2, 0.5, 6, 0},
        {GlassRelease::macOS27, 1, 0.5, 6, 1},
        {GlassRelease::macOS26, 1, 0.5, 6, 0},
        {GlassRelease::macOS27, 2, 0.8, 6.25, 16},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.release) << " @" << r.scale << " d" << r.diffusion);
        const auto glass = IconGlass::make(std::nullopt);
        ASSERT_TRUE(glass);
        // The box is deliberately off the origin: only the root takes the 100, 200 offset, and the
        // frames inside are relative to their parents.
        glass->place({100, 200, 64, 64}, r.scale);
        const auto p = parts(*glass);
        // Nothing is laid out before a recipe arrives.
        EXPECT_EQ(p.element->bounds(), (cg::Rect{}));
        EXPECT_EQ(glass->layer()->frame(), (cg::Rect{100, 200, 64, 64}));
        EXPECT_EQ(glass->mask()->frame(), (cg::Rect{0, 0, 64, 64}));

        const auto applied = recipe(r.release, std::nullopt, r.diffusion, r.scale);
        // Stops here if the recipe's margin is not the row's, since the frames below are worked
        // out from it.
        ASSERT_EQ(applied.margin(), r.margin);
        glass->apply(applied);
        // For the first row the side is 64 - 12.5 = 51.5. The backdrop then starts at 6.25 - 0.5 =
        // 5.75 and is 52.5 wide, and the shape's offset of 0.5 inside it brings the plate back to
        // 6.25 in the root.
        const double side = 64 - 2 * r.inset;
        EXPECT_EQ(p.backdrop->frame(),
                  (cg::Rect{r.inset - r.margin, r.inset - r.margin, side + 2 * r.margin, side + 2 * r.margin}));
        EXPECT_EQ(p.shape->frame(), (cg::Rect{r.margin, r.margin, side, side}));
        EXPECT_EQ(p.source->frame(), (cg::Rect{0, 0, side, side}));
        EXPECT_EQ(p.element->frame(), (cg::Rect{0, 0, side, side}));
        // The corner follows the plate and not the box: a side of 52 gives a radius of 13.52.
        EXPECT_DOUBLE_EQ(p.element->cornerRadius(), side * 0.26);
        for (const auto& layer : {glass->layer(), p.backdrop, p.shape, p.source, p.element, glass->mask()})
            EXPECT_EQ(layer->contentsScale(), r.scale);
    }

    // A zero-width box is kept but lays nothing out.
    const auto glass = IconGlass::make(std::nullopt);
    // Here the recipe comes before the box, the reverse of the loop above, and `place` does the
    // layout.
    glass->apply(recipe(GlassRelease::macOS27));
    glass->place({0, 0, 64, 64}, 2);
    const cg::Rect laidOut = parts(*glass).element->frame();
    glass->place({5, 5, 0, 0}, 1);
    EXPECT_EQ(glass->layer()->frame(), (cg::Rect{5, 5, 0, 0}));
    EXPECT_EQ(parts(*glass).element->frame(), laidOut);
    // The scale of 1 passed with the empty box does not reach the inner layers either, so they
    // keep the 2 that matches their old frames.
    EXPECT_EQ(parts(*glass).element->contentsScale(), 2);
}

TEST_F(IconGlassTest, MaskPictureFilteringAndGroup)
{
    const auto glass = IconGlass::make(std::nullopt);
    ASSERT_TRUE(glass);
    // Eight pixels at four bytes each give the 32 bytes per row.
    const auto context = cg::Context::make(nullptr, 8, 8, 8, 32, cg::ColorSpace::sRGB(), IconBitmap::bitmapInfo);
    ASSERT_TRUE(context);
    const auto image = context->makeImage();
    ASSERT_TRUE(image);
    // The second argument picks the shrinking filter: true gives "lanczos", false gives "linear".
    glass->showMask(ns::Any::of(image), true);
    EXPECT_EQ(glass->mask()->contentsImage(), image);
    EXPECT_EQ(glass->mask()->minificationFilter(), "lanczos");
    glass->showMask(ns::Any(), false);
    EXPECT_TRUE(glass->mask()->contents().isEmpty());
    EXPECT_EQ(glass->mask()->minificationFilter(), "linear");

    glass->regroup(std::string("page"));
    EXPECT_EQ(*parts(*glass).backdrop->value("groupName").string(), "page");
    // No name empties the backdrop's group name, so the earlier "page" must not linger.
    glass->regroup(std::nullopt);
    EXPECT_TRUE(parts(*glass).backdrop->value("groupName").isEmpty());
}

TEST_F(IconGlassTest, StandAloneGlassNeedsAGlassStyleASquarePictureAndAPositiveSize)
{
    test::AppBundles apps;
    const auto mail = apps.make("Mail");
    // Plain and clear glass styles have no glass look.
    for (std::int64_t theme : {1, 4}) {
        skylight::setCurrentIconAppearance({theme, false, std::nullopt});
        EXPECT_FALSE(IconGlass::icon(mail, 64, 2, cg::ColorSpace::sRGB())) << theme;
    }

    skylight::setCurrentIconAppearance({7, false, std::array<double, 4>{0.2, 0.5, 0.9, 1}});
    EXPECT_FALSE(IconGlass::icon(mail, 0, 2, cg::ColorSpace::sRGB()));
    // NaN goes in as the scale here. It compares false with any number, so a check written only as
    // "not above zero is refused" catches it, while one written as "zero or less is refused" would
    // let it through.
    EXPECT_FALSE(IconGlass::icon(mail, 64, std::nan(""), cg::ColorSpace::sRGB()));
    EXPECT_FALSE(IconGlass::icon(mail, -3, 2, cg::ColorSpace::sRGB()));

    // A null colour space is accepted and still yields a complete glass.
    const auto glass = IconGlass::icon(mail, 64, 2, nullptr);
    ASSERT_TRUE(glass);
    EXPECT_EQ(glass->layer()->frame(), (cg::Rect{0, 0, 64, 64}));
    const auto mask = glass->mask()->contentsImage();
    ASSERT_TRUE(mask);
    // The mask is made at pixel size, 64 points times scale 2, so it needs no shrinking and keeps
    // the linear filter.
    EXPECT_EQ(mask->width(), 128u);
    EXPECT_EQ(mask->height(), 128u);
    EXPECT_EQ(glass->mask()->minificationFilter(), "linear");
    ASSERT_TRUE(glass->recipe());
    EXPECT_EQ(glass->recipe()->state().scale, 2);
    // Compared with a fresh reading of the environment and not with a fixed number, because `icon`
    // takes the diffusion from there.
    EXPECT_EQ(glass->recipe()->state().diffusion, IconGlassEnvironment::read().diffusion);
    // The tinted light style tints its glass.
    EXPECT_EQ(glass->layerCount(), 8);
    EXPECT_EQ(glass->blend(), IconGlassBlend::screen);
    // The running system is 26, so the inset is 6 and the plate measures 64 - 12 = 52.
    EXPECT_EQ(parts(*glass).element->frame(), (cg::Rect{0, 0, 52, 52}));

    // Changes one field of the current switches and writes the set back, so the other switches
    // keep their values.
    auto switches = iconservices::switches();
    switches.squareOutput = false;
    iconservices::setSwitches(switches);
    EXPECT_FALSE(IconGlass::icon(mail, 64, 2, cg::ColorSpace::sRGB())) << "a picture that is not square";
    // The switch has to be reset before the last check, or the refusal there could come from the
    // picture and not from the missing class.
    iconservices::resetForTesting();

    objc::unregisterClass("CASDFElementLayer");
    EXPECT_FALSE(IconGlass::icon(mail, 64, 2, cg::ColorSpace::sRGB()));
}

// A glass icon over a striped backdrop, for a person to look at.
TEST_F(IconGlassTest, RendersAGlassIconForAPersonToLookAt)
{
    test::AppBundles apps;
    skylight::setCurrentIconAppearance({7, false, std::array<double, 4>{0.2, 0.5, 0.9, 1}});
    const auto glass = IconGlass::icon(apps.make("Safari"), 96, 2, cg::ColorSpace::sRGB());
    ASSERT_TRUE(glass);
    // Built without implicit actions, so the picture shows the final look at once.
    ca::Transaction::begin();
    // The stripes and the scene are plain layers without the glass's silenced actions, so the
    // transaction has to switch implicit animations off for them.
    ca::Transaction::setDisableActions(true);
    auto scene = ca::Layer::make();
    scene->setBounds({0, 0, 160, 160});
    scene->setBackgroundColor(cg::Color::srgb(0.12, 0.2, 0.35));
    for (int i = 0; i < 8; ++i) {
        auto stripe = ca::Layer::make();
        // Stripes 10 points wide start every 20 points, which leaves equal gaps of the background
        // between them. The cast is needed because braces do not allow an int variable to narrow
        // to double.
        stripe->setFrame({double(i) * 20, 0, 10, 160});
        stripe->setBackgroundColor(cg::Color::srgb(0.95, 0.55 + 0.05 * i, 0.2));
        scene->addSublayer(stripe);
    }
    // A 96-point box in a 160-point scene is centred by an offset of (160 - 96) / 2 = 32.
    glass->place({32, 32, 96, 96}, 2);
    // Added after the stripes so that the glass lies over them and its backdrop has something to
    // pick up.
    scene->addSublayer(glass->layer());
    ca::Transaction::commit();
    const std::string path = std::string(CORVANE_BINARY_DIR) + "/pictures/icon-glass.png";
    ASSERT_TRUE(ca::Renderer::writePNG(scene, path, 2));
    const auto bitmap = ca::Renderer::render(scene, 2);
    ASSERT_TRUE(bitmap);
    // 160 points at scale 2 give 320 pixels. Only the file writing and the width are checked; the
    // look itself is left to the person viewing the picture.
    EXPECT_EQ(bitmap->width(), 320u);
}
