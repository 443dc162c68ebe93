// The glow under a drop target: its tone, where its plate goes, what showing and hiding do to
// the plate, the icon and the names, and removal with the target alive or gone.

#include "CellsFixture.h"

#include "Cells/DropGlow.h"
#include "Cells/RelayoutMove.h"
#include "Foundation/UserDefaults.h"
#include "Names/NameFade.h"
#include "ObjC/Runtime.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Transaction.h"

namespace corvane::test {
namespace {

// Tests here build their cells by hand, without a cells view, so what changes on the plate, the
// icon or the name layers comes from the glow itself. Display options and the class registry are
// shared by the whole process, which is why they are put back after each test.
class DropGlowTest : public appkittest::AppKitTest {
protected:
    FreshTunables tunables;

    void TearDown() override
    {
        // One test unregisters the backdrop class and another stands in display options. Left in
        // place, either would change the glows that later tests make.
        objc::unhideAll();
        DisplayOptions::standIn(std::nullopt);
        AppKitTest::TearDown();
    }

    // An app cell with its icon, a name and a dot.
    static std::shared_ptr<LaunchpadCell> appCell()
    {
        // With actions on, setting frames could add implicit animations, and the removal test
        // expects the name to have no animation keys at all.
        ca::ActionsOff off;
        auto cell = LaunchpadCell::make("/Applications/Mail.app", 0, {0, 0}, {120, 110});
        cell->makeIcon(ns::Any(std::string("icon")), {28, 10, 64, 64}, 2);
        auto name = ca::Layer::make(), dot = ca::Layer::make();
        // The icon box spans x 28 to 92 and y 10 to 74 in a cell 120 wide, so it is centred, with
        // 28 points on either side. The name starts at y 80, just below it, and the dot ends at x
        // 26, left of the name's start at 30.
        name->setFrame({30, 80, 60, 16});
        dot->setFrame({20, 84, 6, 6});
        cell->setName(name, dot);
        return cell;
    }

    static std::shared_ptr<LaunchpadCell> folderCell()
    {
        ca::ActionsOff off;
        auto cell = LaunchpadCell::make("folder-1", 1, {120, 0}, {120, 110});
        const cg::Rect box{28, 10, 64, 64};
        auto face = FolderFaceLayer::make(FolderFacePlacement(128, 1, 2), false, std::nullopt, nullptr, box, 2);
        cell->setArt(LaunchpadCell::Art::face(face), face->root(), nullptr);
        auto name = ca::Layer::make();
        name->setFrame({30, 80, 60, 16});
        // A folder cell has no dot, so showing its glow also covers fading the names when the
        // second layer is null.
        cell->setName(name, nullptr);
        return cell;
    }

    // The plate frame passed to make, inset by 2 points from the icon box {28, 10, 64, 64}. Being
    // different from that box, it shows whether a plate took its place from this argument or from
    // the target's own layers.
    static const cg::Rect frame;
};

const cg::Rect DropGlowTest::frame{30, 12, 60, 60};

TEST_F(DropGlowTest, TheRecipeChoosesTheTone)
{
    struct Case {
        long recipe;
        bool isFolder, dark;
        const char* tone;
    };
    // Recipe 0 goes by the target: an app follows the appearance, a folder stays light in both.
    // The rows for recipe 1 are dark and those for recipe 2 are light, so their tone comes from
    // the recipe and can't be mistaken for the appearance.
    for (const Case& c : std::vector<Case>{
             {0, false, false, "folderLight"}, {0, false, true, "folderDark"}, {0, true, true, "folderLight"},
             {0, true, false, "folderLight"}, {1, false, true, "folderLight"}, {1, true, true, "folderLight"},
             {2, false, false, "folderDark"},  {2, true, false, "folderDark"},
         }) {
        SCOPED_TRACE(::testing::Message() << c.recipe << (c.isFolder ? " folder" : " app") << (c.dark ? " dark" : ""));
        EXPECT_EQ(DropGlow::tone(c.recipe, c.isFolder, c.dark).name, c.tone);
    }
    // With nothing stored these are the defaults, and the later tests count on them: 0.225 seconds
    // is the time their clock steps must pass, and 1.2 is the scale they expect on the plate.
    EXPECT_EQ(DropGlow::recipe(), 0);
    EXPECT_DOUBLE_EQ(DropGlow::duration(), 0.225);
    EXPECT_DOUBLE_EQ(DropGlow::scale(), 1.2);
}

TEST_F(DropGlowTest, AStoredRecipeIsRoundedToAWholeChoice)
{
    // Read once per process, so the stored value is tried in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child can report back through its exit code alone. 1.6 tells rounding from truncation:
    // rounded it is 2, which gives the dark tone, while truncated it would be 1, which gives the
    // light one. The target is an app in light appearance, so recipe 0 would give light as well.
    EXPECT_EXIT(
        {
            test::TempHome home;
            ns::UserDefaults::standard()->set("corvane.dropGlowRecipe", ns::Value(1.6));
            Tuning::forgetKeptForTesting(); // the parent may have read it already
            const auto glow = DropGlow::make(appCell(), false, frame, 1);
            std::exit(DropGlow::recipe() == 2 && glow && glow->plate->name() == "corvane.SBIconFolderImage.folderDark"
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DropGlowTest, ThePlateLiesUnderTheTargetsPictureHiddenAndDisabled)
{
    const auto app = appCell();
    const auto glow = DropGlow::make(app, true, frame, 13.5);
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->key, app->key);
    EXPECT_FALSE(glow->isFolder);
    EXPECT_EQ(glow->plate->name(), "corvane.SBIconFolderImage.folderDark");
    EXPECT_EQ(glow->plate->frame(), frame);
    EXPECT_EQ(glow->plate->cornerRadius(), 13.5);
    // A new plate is in the tree but draws nothing and has its backdrop switched off; show turns
    // both on.
    EXPECT_EQ(glow->plate->opacity(), 0);
    EXPECT_EQ(glow->plate->value("enabled"), ns::Any(false));
    const auto& sublayers = app->root->sublayers();
    const auto icon = std::find(sublayers.begin(), sublayers.end(), *app->art->iconLayer());
    // Guards the step back below: if the icon came first, icon - 1 would point before the start of
    // the list. Sublayers draw in list order, so the entry just before the icon lies directly
    // beneath it.
    ASSERT_NE(icon, sublayers.begin());
    EXPECT_EQ(*(icon - 1), glow->plate);

    const auto folder = folderCell();
    const auto face = *folder->art->faceLayer();
    // The same frame is passed as for the app, but a folder's plate takes the bounds of the face's
    // root and becomes its sublayer, so it goes wherever the face goes. The dark flag is set too,
    // and the tone still comes out light.
    const auto folderGlow = DropGlow::make(folder, true, frame, 9);
    ASSERT_TRUE(folderGlow);
    EXPECT_TRUE(folderGlow->isFolder);
    EXPECT_EQ(folderGlow->plate->name(), "corvane.SBIconFolderImage.folderLight");
    EXPECT_EQ(folderGlow->plate->frame(), face->root()->bounds());
    EXPECT_EQ(folderGlow->plate->superlayer(), face->root());
    const auto& faceLayers = face->root()->sublayers();
    const auto picture = std::find(faceLayers.begin(), faceLayers.end(), face->picture());
    ASSERT_NE(picture, faceLayers.begin());
    EXPECT_EQ(*(picture - 1), folderGlow->plate);

    // Reduced transparency: the flat form, toned by the average colour first.
    DisplayOptions options;
    options.reduceTransparency = true;
    DisplayOptions::standIn(options);
    const auto flat = DropGlow::make(appCell(), false, frame, 13.5);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->plate->name(), "corvane.SBIconFolderImage.folderLight.flat");
    ASSERT_FALSE(flat->plate->filters().empty());
    EXPECT_EQ(std::static_pointer_cast<ca::Filter>(flat->plate->filters().front())->type(), "averageColor");
}

TEST_F(DropGlowTest, NoArtOrNoBackdropGivesNoGlow)
{
    // This cell never gets any art, so there is no picture for a plate to lie under.
    auto bare = LaunchpadCell::make("/Applications/Bare.app", 0, {0, 0}, {120, 110});
    EXPECT_FALSE(DropGlow::make(bare, false, frame, 1));
    EXPECT_FALSE(DropGlow::make(nullptr, false, frame, 1));
    // Comes last, so that the two refusals above happen with the class still registered and have
    // their own causes. The cell used next is one that gets a glow in the other tests.
    objc::unregisterClass(PrivateCA::backdropLayerClass);
    EXPECT_FALSE(DropGlow::make(appCell(), false, frame, 1));
}

TEST_F(DropGlowTest, ShowingGrowsThePlateDimsTheIconAndHidesTheNames)
{
    const auto app = appCell();
    const auto glow = DropGlow::make(app, false, frame, 13.5);
    ASSERT_TRUE(glow);
    // The first argument shows or hides, the second limits the change to the plate. The clock
    // isn't moved afterwards: the layers already hold their final values, and the animations cover
    // the way there from the old ones.
    glow->show(true, false);
    const auto& plate = glow->plate;
    EXPECT_EQ(plate->opacity(), 1);
    EXPECT_EQ(plate->transform(), ca::Transform3D::makeScale(1.2, 1.2, 1));
    EXPECT_EQ(plate->value("enabled"), ns::Any(true));
    auto fade = std::dynamic_pointer_cast<ca::BasicAnimation>(plate->animation("opacity"));
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->fromValue().number(), 0) << "from what was shown";
    EXPECT_DOUBLE_EQ(fade->duration(), 0.225);
    EXPECT_EQ(fade->fillMode(), ca::FillMode::backwards);
    EXPECT_TRUE(plate->animation("transform"));

    const auto& icon = *app->art->iconLayer();
    EXPECT_EQ(icon->opacity(), 0.5);
    ASSERT_TRUE(icon->animation("glow"));
    // The name and the dot are treated alike: model opacity 0 at once, a fade under NameFade's
    // key, and a blur filter that stays on the layer while it is hidden.
    for (const auto& layer : {app->name, app->dot}) {
        EXPECT_EQ(layer->opacity(), 0);
        EXPECT_TRUE(layer->animation(NameFade::opacityKey));
        EXPECT_TRUE(NameFade::blurFilter(*layer));
    }

    // A folder target keeps its face as it is and fades its name only.
    const auto folder = folderCell();
    const auto folderGlow = DropGlow::make(folder, false, frame, 9);
    folderGlow->show(true, false);
    // The folder's plate is a sublayer of this root, and a layer's opacity applies to its
    // sublayers too, so dimming the root as the icon is dimmed would dim the glow with it.
    EXPECT_EQ((*folder->art->faceLayer())->root()->opacity(), 1);
    EXPECT_TRUE((*folder->art->faceLayer())->root()->animationKeys().empty());
    EXPECT_EQ(folder->name->opacity(), 0);
}

TEST_F(DropGlowTest, APlateOnlyHideLeavesTheIconAndNamesAndThePlateLeavesWhenItsFadeEnds)
{
    const auto app = appCell();
    const auto glow = DropGlow::make(app, false, frame, 13.5);
    glow->show(true, false);
    // 0.3 seconds is past the 0.225 of the show, so the hide starts from a plate that has fully
    // arrived.
    clock.advance(0.3);
    glow->show(false, true);
    EXPECT_EQ(glow->plate->opacity(), 0);
    EXPECT_EQ(glow->plate->transform(), ca::Transform3D::identity());
    EXPECT_EQ((*app->art->iconLayer())->opacity(), 0.5);
    EXPECT_EQ(app->name->opacity(), 0);
    // The plate has to stay in the tree while it fades, or the fade would not be seen. It is taken
    // out once the 0.225 seconds are over, which the next 0.3 second step passes.
    ASSERT_TRUE(glow->plate->superlayer());
    clock.advance(0.3);
    EXPECT_FALSE(glow->plate->superlayer());

    // A full hide brings the icon and the names back.
    const auto other = appCell();
    const auto second = DropGlow::make(other, false, frame, 13.5);
    second->show(true, false);
    clock.advance(0.3);
    second->show(false, false);
    clock.advance(0.3);
    EXPECT_EQ((*other->art->iconLayer())->opacity(), 1);
    EXPECT_EQ(other->name->opacity(), 1);
    // Once the names are back the blur filter is gone from the layer too, not merely set to no
    // blur.
    EXPECT_FALSE(NameFade::blurFilter(*other->name));
}

TEST_F(DropGlowTest, APlateShownAgainBeforeTheHideCompletesStays)
{
    const auto app = appCell();
    const auto glow = DropGlow::make(app, false, frame, 13.5);
    glow->show(true, false);
    clock.advance(0.3);
    glow->show(false, true);
    clock.advance(0.1);
    {
        // Changes the model opacity directly instead of calling show, 0.1 seconds into the hide.
        // The completion falls due at 0.225, within the next step, and must leave the plate in
        // place because its opacity is no longer 0.
        ca::ActionsOff off;
        glow->plate->setOpacity(1);
    }
    clock.advance(0.3);
    EXPECT_EQ(glow->plate->superlayer(), app->root);
}

TEST_F(DropGlowTest, RemovalPutsALivingTargetBackAndLeavesAReleasedOneAlone)
{
    auto app = appCell();
    auto glow = DropGlow::make(app, false, frame, 13.5);
    glow->show(true, false);
    // The clock has not moved since show, so removal meets running animations and has to take them
    // off the plate, the icon and the name as well as put the values back.
    glow->remove();
    EXPECT_FALSE(glow->plate->superlayer());
    EXPECT_TRUE(glow->plate->animationKeys().empty());
    const auto& icon = *app->art->iconLayer();
    EXPECT_EQ(icon->opacity(), 1);
    EXPECT_FALSE(icon->animation("glow"));
    EXPECT_EQ(app->name->opacity(), 1);
    EXPECT_TRUE(app->name->animationKeys().empty());
    EXPECT_FALSE(NameFade::blurFilter(*app->name));

    auto released = appCell();
    auto later = DropGlow::make(released, false, frame, 13.5);
    later->show(true, false);
    const auto keptIcon = *released->art->iconLayer();
    const auto keptName = released->name;
    // Keeps the layer tree alive after the cell is gone. Without it the plate could lose its
    // superlayer just because the root was destroyed, and the check after remove would prove
    // nothing.
    const auto root = released->root;
    // Drops the cell while the glow still exists, which works because the glow doesn't keep its
    // target alive. Afterwards remove takes out the plate, and the icon and the name keep the 0.5
    // and 0 that show gave them.
    released.reset();
    later->remove();
    EXPECT_FALSE(later->plate->superlayer());
    EXPECT_EQ(keptIcon->opacity(), 0.5);
    EXPECT_EQ(keptName->opacity(), 0);
}

} // namespace
} // namespace corvane::test
