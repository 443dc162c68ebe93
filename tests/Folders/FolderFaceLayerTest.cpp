/*
 * Checks a folder face as a tree of layers: where the plate and its picture sit, what a shade,
 * glass minis and held slots add or hide, and how a page turn slides and lands. Each test builds a
 * face from the fixture's placement and box, drives it through its setters or a slide, and reads
 * the resulting layers back. Turns run on the fixture's test clock, so they end when a test
 * advances it. The last test also writes a picture to disk, because the look of the glass is
 * judged by eye.
 */
#include "Folders/FolderFaceLayer.h"

#include "CoreGraphics/Color.h"
#include "CoreGraphics/Context.h"
#include "Dispatch/Dispatch.h"
#include "Dispatch/TestClock.h"
#include "Foundation/ProcessInfo.h"
#include "ObjC/ObjC.h"
#include "ObjC/Runtime.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"

#include "support/SilencedKeys.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

namespace {

// A face picture: its nine minis as coloured squares, drawn at the placement's pixel size.
std::shared_ptr<cg::Image> facePicture(const FolderFacePlacement& placement, double hue = 0)
{
    // The context is exactly as large as the minis' grid, so the rectangles from miniPixelRect can
    // be filled without an offset. Rows are packed at four bytes a pixel.
    const long side = placement.gridSidePixels();
    auto context = cg::Context::make(nullptr, std::size_t(side), std::size_t(side), 8, std::size_t(side) * 4,
                                     cg::ColorSpace::sRGB(), 8194);
    if (!context)
        return nullptr;
    for (long i = 0; i < FolderFacePlacement::count; ++i) {
        // Hue steps by a tenth for each slot and wraps at 1: with a starting hue of 0.5, slot 8
        // gets 1.3, which becomes 0.3. Saturation rises from 0.4 to 0.88 while brightness falls
        // from 0.9 to 0.26, so the nine squares differ in more than hue.
        context->setFillColor(std::fmod(hue + 0.1 * double(i), 1.0), 0.4 + 0.06 * double(i), 0.9 - 0.08 * double(i), 1);
        const cg::Rect r = placement.miniPixelRect(i);
        // A tenth is taken off each side, which leaves clear gaps between neighbouring squares.
        context->fill(r.insetBy(r.width() / 10, r.height() / 10));
    }
    return context->makeImage();
}

std::shared_ptr<ca::Layer> miniLayer()
{
    auto layer = ca::Layer::make();
    layer->setActions(FolderFaceLayer::noActions());
    return layer;
}

class FolderFaceLayerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // These settings belong to the process and not to one face. The placement test removes a
        // class and raises the system version to 27, and without this reset later tests would get
        // other glass, or none, depending on the order they run in.
        objc::unhideAll();
        ca::Filter::resetTypes();
        ns::ProcessInfo::processInfo().setOperatingSystemVersion({26, 0, 0});
    }

    // Being a fixture member, the clock is in place before a test makes its face and outlives
    // every face held in a test body.
    dispatch::TestClock clock;
    // A 64-point icon box at scale 2: 128 box pixels, a plate of 104.
    const FolderFacePlacement placement{128, 0.8125, 2};
    // The origin is off zero, and its two coordinates differ, so a frame that forgot the box's
    // offset or swapped the axes would fail.
    const cg::Rect box{10, 20, 64, 64};
};

} // namespace

TEST_F(FolderFaceLayerTest, PlainAndGlassFacesPlaceTheirPlateOnThePixelGrid)
{
    const auto picture = facePicture(placement);
    const auto plain = FolderFaceLayer::make(placement, false, std::nullopt, picture, box, 2);
    EXPECT_FALSE(plain->glass());
    EXPECT_EQ(plain->layerCount(), 2);
    // The box and plate differ by 128 - 104 = 24 pixels, half of which is 12 pixels or 6 points at
    // scale 2. The plate therefore starts at 10 + 6 and 20 + 6 and is 104 / 2 = 52 points wide.
    EXPECT_EQ(plain->root()->frame(), (cg::Rect{16, 26, 52, 52}));
    EXPECT_EQ(plain->picture()->frame(), placement.gridRect());
    EXPECT_EQ(plain->picture()->contentsImage(), picture);
    EXPECT_EQ(plain->picture()->contentsScale(), 2);
    EXPECT_EQ(plain->picture()->superlayer(), plain->root());
    EXPECT_DOUBLE_EQ(plain->corner(), 52 * 0.26);
    // The face's own plain layers silence their own keys; a glass root keeps the glass's.
    const std::set<std::string> silenced = {"position", "bounds",     "frame",      "contents",        "opacity",
                                            "hidden",   "sublayers",  "onOrderIn",  "onOrderOut",      "transform",
                                            "backgroundColor", "cornerRadius"};
    for (const auto& layer : {plain->root(), plain->picture()}) {
        EXPECT_EQ(test::silencedKeys(*layer), silenced);
        // Comparing the sizes as well catches an action entry that is present but does not silence
        // its key.
        EXPECT_EQ(layer->actions().size(), silenced.size());
    }

    const auto glass = FolderFaceLayer::make(placement, true, std::string("cells"), picture, box, 2);
    ASSERT_TRUE(glass->glass());
    // With glass the face has no plate layer of its own: the glass's layer is the root, and the
    // picture goes in as its last sublayer, above the glass's other layers.
    EXPECT_EQ(glass->root(), glass->glass()->layer());
    EXPECT_EQ(glass->glass()->release(), GlassRelease::macOS26);
    EXPECT_EQ(glass->layerCount(), 8);
    EXPECT_EQ(glass->root()->frame(), (cg::Rect{16, 26, 52, 52}));
    EXPECT_EQ(glass->root()->sublayers().back(), glass->picture());
    EXPECT_EQ(test::silencedKeys(*glass->picture()), silenced);
    EXPECT_EQ(glass->root()->actions(), PlateGlass::noActions());
    // The group name is kept on the backdrop, the bottom layer of the glass. The pointer is held
    // so that clearing the group can be checked on the same layer, which shows that the glass is
    // changed in place.
    const auto backdrop = glass->root()->sublayers().front();
    EXPECT_EQ(*backdrop->value("groupName").string(), "cells");
    EXPECT_EQ(backdrop->sublayers()[0]->sublayers()[0]->sublayers()[0]->cornerRadius(), glass->corner());
    glass->setGlassGroup(std::nullopt);
    EXPECT_TRUE(backdrop->value("groupName").isEmpty());
    // A plain face has no backdrop to name, so the call has to be accepted without effect.
    plain->setGlassGroup(std::string("ignored"));

    // An odd pixel difference halves toward zero, and the corner stays as made.
    const FolderFacePlacement odd{101, 0.8, 1};
    // Placing an existing face moves its plate to the new box and placement, at scale 1 here, but
    // does not work the corner out again: it stays at 52 * 0.26 = 13.52 although the plate has
    // another size.
    plain->place({0, 0, 101, 101}, odd, 1);
    const double inset = double((odd.boxPixels - odd.platePixels) / 2);
    EXPECT_EQ(plain->root()->frame(), (cg::Rect{inset, inset, double(odd.platePixels), double(odd.platePixels)}));
    EXPECT_DOUBLE_EQ(plain->corner(), 52 * 0.26);

    // The newer system makes newer glass; without a private piece the face falls back to plain.
    ns::ProcessInfo::processInfo().setOperatingSystemVersion({27, 0, 0});
    // The release is chosen when the face is made, so raising the system version affects this new
    // face.
    EXPECT_EQ(FolderFaceLayer::make(placement, true, std::nullopt, picture, box, 2)->glass()->release(),
              GlassRelease::macOS27);
    // Glass is still asked for below, but with this class gone the face must come out plain: no
    // glass object, two layers, and the same plate frame as before.
    objc::unregisterClass("CASDFKeyFillHighlightEffect");
    const auto fallback = FolderFaceLayer::make(placement, true, std::nullopt, picture, box, 2);
    EXPECT_FALSE(fallback->glass());
    EXPECT_EQ(fallback->layerCount(), 2);
    EXPECT_EQ(fallback->root()->frame(), (cg::Rect{16, 26, 52, 52}));

    EXPECT_EQ(FolderFaceLayer::turnDuration(), 0.4);
}

TEST_F(FolderFaceLayerTest, ShadeOpacityFollowsBrightnessAndSitsOnTop)
{
    const auto face = FolderFaceLayer::make(placement, false, std::nullopt, facePicture(placement), box, 2);
    EXPECT_FALSE(face->hasShade());
    struct Row {
        double brightness;
        float opacity;
    };
    // Opacity is one minus the brightness, with the brightness first held to the range 0 to 1: 0.8
    // gives 0.2, -1 counts as 0 and gives 1, and 2 counts as 1 and gives 0.
    const Row rows[] = {{0.8, 0.2f}, {-1, 1}, {2, 0}, {0, 1}, {1, 0}};
    std::shared_ptr<ca::Layer> shade;
    for (const auto& r : rows) {
        face->setShade(r.brightness);
        // Even a brightness of 1 keeps the shade layer, at opacity 0. Only an absent brightness
        // takes it away.
        ASSERT_TRUE(face->hasShade());
        const auto top = face->root()->sublayers().back();
        if (!shade)
            shade = top;
        EXPECT_EQ(top, shade) << "the shade is reused";
        EXPECT_NEAR(top->opacity(), r.opacity, 1e-6) << r.brightness;
    }
    // The frame is in the root's coordinates, so it starts at zero and covers the whole plate,
    // whatever the box's origin.
    EXPECT_EQ(shade->frame(), (cg::Rect{0, 0, 52, 52}));
    EXPECT_EQ(shade->cornerRadius(), face->corner());
    EXPECT_EQ(shade->cornerCurve(), "continuous");
    EXPECT_EQ(shade->backgroundColor(), FolderFaceLayer::black());
    EXPECT_EQ(face->layerCount(), 3);
    face->setShade(std::nullopt);
    EXPECT_FALSE(face->hasShade());
    // The test's own pointer keeps the shade alive here, so this shows that it was detached and
    // not merely forgotten by the face.
    EXPECT_FALSE(shade->superlayer());
    EXPECT_EQ(face->layerCount(), 2);
}

TEST_F(FolderFaceLayerTest, GlassMinisReplaceThePictureAndHoldsMaskWhatIsShown)
{
    const auto face = FolderFaceLayer::make(placement, false, std::nullopt, facePicture(placement), box, 2);
    // An empty list is still a list: the face is showing glass minis, of which there happen to be
    // none, so the picture is hidden. Only std::nullopt brings it back, as the end of this test
    // checks.
    face->setGlassMinis(FolderFaceLayer::Layers{});
    EXPECT_TRUE(face->picture()->isHidden());
    EXPECT_EQ(face->layerCount(), 2);

    FolderFaceLayer::Layers minis;
    for (int i = 0; i < 9; ++i)
        minis.push_back(miniLayer());
    face->setGlassMinis(minis);
    // The picture stays in place as the bottom sublayer although it is hidden, and the nine minis
    // follow it in slot order.
    ASSERT_EQ(face->root()->sublayers().size(), 10u);
    EXPECT_EQ(face->root()->sublayers()[0], face->picture());
    EXPECT_EQ(face->root()->sublayers()[1], minis[0]);

    // Holding acts on both forms of the face at once. The minis in slots 0 and 4 are hidden, and
    // the picture gets a mask even while it is hidden itself, so the same slots are missing if it
    // is shown again.
    face->hold({0, 4}, placement);
    EXPECT_TRUE(minis[0]->isHidden());
    EXPECT_TRUE(minis[4]->isHidden());
    EXPECT_FALSE(minis[1]->isHidden());
    const auto mask = face->picture()->mask();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->frame(), face->picture()->bounds());
    ASSERT_EQ(mask->sublayers().size(), 7u);
    // Mini rectangles are given in plate coordinates, but the mask lies inside the picture, whose
    // own origin is the grid's. Subtracting that origin puts each opening over its mini.
    const cg::Point origin = placement.gridRect().origin;
    // The mask has one opaque piece for each slot that is not held: nine less two leaves seven, in
    // rising slot order. A held slot has no piece, so that part of the picture is masked out.
    const long open[] = {1, 2, 3, 5, 6, 7, 8};
    for (std::size_t k = 0; k < 7; ++k) {
        const cg::Rect expected = placement.miniRect(open[k]);
        EXPECT_EQ(mask->sublayers()[k]->frame(),
                  (cg::Rect{expected.minX() - origin.x, expected.minY() - origin.y, expected.width(), expected.height()}))
            << open[k];
        EXPECT_EQ(mask->sublayers()[k]->backgroundColor(), FolderFaceLayer::black());
    }
    // The same set again leaves everything as it is.
    face->hold({0, 4}, placement);
    EXPECT_EQ(face->picture()->mask(), mask);
    EXPECT_EQ(face->held(), (std::set<long>{0, 4}));

    // New minis honour the held slots; no list brings the picture back.
    FolderFaceLayer::Layers other = {miniLayer(), miniLayer()};
    face->setGlassMinis(other);
    EXPECT_FALSE(minis[1]->superlayer());
    EXPECT_TRUE(other[0]->isHidden());
    EXPECT_FALSE(other[1]->isHidden());
    face->hold({}, placement);
    EXPECT_FALSE(face->picture()->mask());
    EXPECT_FALSE(other[0]->isHidden());
    face->setGlassMinis(std::nullopt);
    EXPECT_FALSE(face->picture()->isHidden());
    EXPECT_TRUE(face->glassMinis().empty());
    EXPECT_EQ(face->layerCount(), 2);

    EXPECT_FALSE(face->isHidden());
    face->setHidden(true);
    EXPECT_TRUE(face->root()->isHidden());
    // Hiding must take effect at once, so no implicit fade may have been added to the root.
    EXPECT_TRUE(face->root()->animationKeys().empty());
}

TEST_F(FolderFaceLayerTest, ATurnSlidesTheStripAndLandsTheNewPicture)
{
    struct Row {
        bool forward;
        double from, to;
        double oldPane, newPane;
    };
    // The plate is 52 points wide.
    const Row rows[] = {{true, 0, -52, 0, 52}, {false, -52, 0, 52, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.forward);
        const auto before = facePicture(placement);
        const auto after = facePicture(placement, 0.5);
        const auto face = FolderFaceLayer::make(placement, true, std::nullopt, before, box, 2);
        int done = 0;
        face->slide(after, std::nullopt, r.forward, 0.4, [&] { ++done; });
        ASSERT_TRUE(face->isSliding());
        EXPECT_TRUE(face->picture()->isHidden());
        const auto strip = face->slidingLayer();
        ASSERT_TRUE(strip);
        EXPECT_EQ(strip->bounds(), (cg::Rect{0, 0, 104, 52}));
        // The strip's own position is already the final one while the animation supplies the
        // travel from the start. When the animation goes away the strip therefore does not jump
        // back.
        EXPECT_EQ(strip->position(), (cg::Point{r.to, 0}));
        const auto turn = std::dynamic_pointer_cast<ca::BasicAnimation>(strip->animation(FolderFaceLayer::slideKey));
        ASSERT_TRUE(turn);
        EXPECT_EQ(turn->keyPath(), "position.x");
        EXPECT_EQ(turn->fromValue().number(), r.from);
        EXPECT_EQ(turn->toValue().number(), r.to);
        EXPECT_EQ(turn->duration(), 0.4);
        const auto clip = strip->superlayer();
        // The strip is two plates wide, 104 points, so a clip of one plate's size has to cut off
        // the pane that is out of view.
        EXPECT_TRUE(clip->masksToBounds());
        EXPECT_EQ(clip->frame(), (cg::Rect{0, 0, 52, 52}));
        ASSERT_EQ(strip->sublayers().size(), 2u);
        const cg::Rect f = face->picture()->frame();
        EXPECT_EQ(strip->sublayers()[0]->frame(), (cg::Rect{f.minX() + r.oldPane, f.minY(), f.width(), f.height()}));
        EXPECT_EQ(strip->sublayers()[0]->contentsImage(), before);
        EXPECT_EQ(strip->sublayers()[1]->frame(), (cg::Rect{f.minX() + r.newPane, f.minY(), f.width(), f.height()}));
        EXPECT_EQ(strip->sublayers()[1]->contentsImage(), after);

        // The two steps straddle the end of the 0.4 turn: at 0.39 nothing has landed, and at 0.41
        // the completion has run exactly once.
        clock.advance(0.39);
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(face->isSliding());
        clock.advance(0.02);
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(face->isSliding());
        EXPECT_FALSE(face->slidingLayer());
        EXPECT_FALSE(clip->superlayer());
        EXPECT_FALSE(face->picture()->isHidden());
        EXPECT_EQ(face->picture()->contentsImage(), after);
        // Back to the count of a glass face at rest, so the clip, the strip and both panes are
        // gone.
        EXPECT_EQ(face->layerCount(), 8);
    }
}

TEST_F(FolderFaceLayerTest, ASecondTurnFinishesTheFirstWithoutItsCompletion)
{
    const auto face = FolderFaceLayer::make(placement, false, std::nullopt, facePicture(placement), box, 2);
    const auto middle = facePicture(placement, 0.3);
    const auto last = facePicture(placement, 0.6);
    std::vector<std::string> heard;
    face->slide(middle, std::nullopt, true, 0.4, [&] { heard.push_back("first"); });
    // Kept so that the first turn's layers can be checked after a second turn has replaced them.
    const auto firstClip = face->slidingLayer()->superlayer();
    // Halfway through the first turn, whose end would have come at 0.4. The second turn starts
    // here and ends at 0.6.
    clock.advance(0.2);
    face->slide(last, std::nullopt, true, 0.4, [&] { heard.push_back("second"); });
    EXPECT_FALSE(firstClip->superlayer());
    // The first page took its final place before the second turn began from it.
    EXPECT_EQ(face->slidingLayer()->sublayers()[0]->contentsImage(), middle);
    // This passes both end times, so a timer left over from the first turn would also have fired
    // and been heard.
    clock.advance(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"second"}));
    EXPECT_EQ(face->picture()->contentsImage(), last);

    // Finished early, a turn never calls its completion; released, neither does it.
    face->slide(middle, std::nullopt, false, 0.4, [&] { heard.push_back("early"); });
    face->finishSlide();
    EXPECT_EQ(face->picture()->contentsImage(), middle);
    // With no turn running, finishing again has to be harmless.
    face->finishSlide();
    {
        // A face can be made without a picture. This one is destroyed at the end of the scope
        // while its turn is running, and the clock then passes the time at which the turn would
        // have ended.
        auto gone = FolderFaceLayer::make(placement, false, std::nullopt, nullptr, box, 2);
        gone->slide(last, std::nullopt, true, 0.4, [&] { heard.push_back("gone"); });
    }
    clock.advance(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"second"}));
}

TEST_F(FolderFaceLayerTest, GlassMinisRideTheTurnAndTakeOverAtItsEnd)
{
    const auto face = FolderFaceLayer::make(placement, false, std::nullopt, facePicture(placement), box, 2);
    const cg::Rect f = face->picture()->frame();
    FolderFaceLayer::Layers old = {miniLayer()};
    // Minis are placed in the root's coordinates. The small offsets from the picture's origin are
    // what remains once a mini is moved into a pane, which has its origin there.
    old[0]->setFrame({f.minX() + 2, f.minY() + 3, 10, 10});
    face->setGlassMinis(old);
    FolderFaceLayer::Layers incoming = {miniLayer(), miniLayer()};
    incoming[0]->setFrame({f.minX() + 4, f.minY() + 5, 10, 10});
    incoming[1]->setFrame({f.minX() + 20, f.minY() + 5, 10, 10});

    // No picture and no completion are passed: the incoming minis alone make up the new page, and
    // an empty function has to be accepted.
    face->slide(nullptr, incoming, true, 0.4, {});
    // During the turn the minis belong to the panes, so the face reports none of its own until the
    // turn lands.
    EXPECT_TRUE(face->glassMinis().empty());
    const auto strip = face->slidingLayer();
    const auto oldPane = strip->sublayers()[0];
    const auto newPane = strip->sublayers()[1];
    EXPECT_EQ(old[0]->superlayer(), oldPane);
    EXPECT_EQ(old[0]->frame(), (cg::Rect{2, 3, 10, 10}));
    // The face does have a picture, but glass minis were shown in its place, so the old pane must
    // not bring it back into view for the length of the turn.
    EXPECT_TRUE(oldPane->contents().isEmpty());
    EXPECT_EQ(incoming[1]->superlayer(), newPane);
    EXPECT_EQ(incoming[1]->frame(), (cg::Rect{20, 5, 10, 10}));
    EXPECT_TRUE(newPane->contents().isEmpty());

    clock.advance(0.5);
    EXPECT_FALSE(face->isSliding());
    EXPECT_EQ(face->glassMinis(), incoming);
    EXPECT_EQ(incoming[0]->superlayer(), face->root());
    // Landing reverses the conversion: (4, 5) in the pane becomes the picture's origin plus (4, 5)
    // in the root, so the mini does not shift on the plate.
    EXPECT_EQ(incoming[0]->frame(), (cg::Rect{f.minX() + 4, f.minY() + 5, 10, 10}));
    EXPECT_TRUE(face->picture()->isHidden());
    EXPECT_TRUE(face->picture()->contents().isEmpty());
}

// A folder face on its plate glass over a striped backdrop, for a person to look at.
TEST_F(FolderFaceLayerTest, RendersAFaceOnAPlateForAPersonToLookAt)
{
    const FolderFacePlacement large{192, 0.8125, 2};
    ca::Transaction::begin();
    // The whole scene is built without implicit animations, so that the render shows final values.
    ca::Transaction::setDisableActions(true);
    auto scene = ca::Layer::make();
    scene->setBounds({0, 0, 128, 128});
    scene->setBackgroundColor(cg::Color::srgb(0.1, 0.3, 0.25));
    for (int i = 0; i < 8; ++i) {
        auto stripe = ca::Layer::make();
        // Stripes 8 points high repeat every 16, so the background shows between them and the
        // glass has edges to work on.
        stripe->setFrame({0, double(i) * 16, 128, 8});
        stripe->setBackgroundColor(cg::Color::srgb(0.9, 0.3 + 0.08 * i, 0.5));
        scene->addSublayer(stripe);
    }
    // The box is 192 / 2 = 96 points wide, which leaves a margin of 16 on each side of the
    // 128-point scene.
    const auto face = FolderFaceLayer::make(large, true, std::nullopt, facePicture(large), {16, 16, 96, 96}, 2);
    ASSERT_TRUE(face->glass());
    scene->addSublayer(face->root());
    ca::Transaction::commit();
    const std::string path = std::string(CORVANE_BINARY_DIR) + "/pictures/folder-face.png";
    ASSERT_TRUE(ca::Renderer::writePNG(scene, path, 2));
    const auto bitmap = ca::Renderer::render(scene, 2);
    ASSERT_TRUE(bitmap);
    // 128 points at scale 2 give 256 pixels. Beyond this, the test asks only that both renders
    // succeed.
    EXPECT_EQ(bitmap->width(), 256u);
}
