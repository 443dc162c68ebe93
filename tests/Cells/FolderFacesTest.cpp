// Folder faces on the grid: presenting hides a face and its badge, holding shows another page's
// picture, turning brings a face to the page the grid wants, and where a face's plate lies.

#include "CellsFixture.h"

#include "Platform/DisplayOptions.h"
#include "Platform/SurfaceBitmap.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Transaction.h"

namespace corvane::test {
namespace {

// Runs against a real view whose state carries over between the calls of a test, so the order of
// holding, keeping and turning matters in the tests below.
class GridFaces : public FacesTest {
protected:
    // The image on the face right now. The tests compare it by pointer with a held picture or the
    // cached face, which tells the two apart whatever they look like.
    std::shared_ptr<cg::Image> shown(const std::string& id) const { return face(id)->picture()->contentsImage(); }

    static void reduceMotion(bool on)
    {
        // Starts from default options, so any other option stood in before is dropped and not
        // merged.
        DisplayOptions options;
        options.reduceMotion = on;
        DisplayOptions::standIn(options);
    }
};

} // namespace

TEST_F(GridFaces, PresentingHidesOneFaceWithItsBadgeAndTheSameFolderAgainDoesNothing)
{
    update({folder("A", urls(3, "a")), folder("B", urls(3, "b")), app("X")});
    view->badgePictures = std::make_shared<TestBadges>();
    // Both folders need a label, or there would be no badge layers to look at below.
    view->setBadgeLabels({{"A", "1"}, {"B", "2"}}, false);

    view->presentFolder("A");
    EXPECT_TRUE(face("A")->isHidden());
    EXPECT_TRUE(view->cells().at("A")->badge->isHidden());
    // An unchanged presentation has to return before it opens a transaction; the visible state
    // would be the same either way, so the commit count is what shows it.
    const int commits = ca::Transaction::commitCount();
    view->presentFolder("A");
    EXPECT_EQ(ca::Transaction::commitCount(), commits) << "no transaction";

    // One folder is presented at a time, so this brings A's face and badge back without a separate
    // call.
    view->presentFolder("B");
    EXPECT_FALSE(face("A")->isHidden());
    EXPECT_FALSE(view->cells().at("A")->badge->isHidden());
    EXPECT_TRUE(face("B")->isHidden());
    EXPECT_TRUE(view->cells().at("B")->badge->isHidden());

    // A face built while its folder is presented comes hidden; no folder shows every face.
    update({folder("B", urls(3, "b")), folder("A", urls(3, "a")), app("X")});
    EXPECT_TRUE(face("B")->isHidden());
    view->presentFolder(std::nullopt);
    EXPECT_FALSE(face("B")->isHidden());
    EXPECT_FALSE(view->cells().at("B")->badge->isHidden());
}

TEST_F(GridFaces, AHoldOnAnotherFolderReleasesTheFirst)
{
    update({folder("A", urls(20, "a")), folder("B", urls(12, "b"))});
    // Two separate images, so each check tells whose picture is on which face.
    const auto p = picture(), q = picture();

    view->holdFace("A", 2, p);
    EXPECT_EQ(view->heldFaceKey(), "A");
    EXPECT_EQ(shown("A"), p);
    // The map holds folders that stand on a page other than the first. A drops out of it below
    // when its hold ends.
    EXPECT_EQ(view->shownPageNumbers(), (std::map<std::string, long>{{"A", 2}}));

    view->holdFace("B", 1, q);
    EXPECT_EQ(view->heldFaceKey(), "B");
    EXPECT_EQ(shown("A"), faces->image("A")) << "A is back on its cached face";
    EXPECT_EQ(shown("B"), q);
    EXPECT_EQ(view->shownPageNumbers(), (std::map<std::string, long>{{"B", 1}}));

    // A null picture ends the hold: the cached face returns, and the page number goes with it.
    view->holdFace("B", 1, nullptr);
    EXPECT_EQ(view->heldFaceKey(), std::nullopt);
    EXPECT_TRUE(view->shownPageNumbers().empty());
    EXPECT_EQ(shown("B"), faces->image("B"));
}

TEST_F(GridFaces, TurningCallsItsCompletionExactlyOnceOnEveryPath)
{
    update({folder("A", urls(20, "a")), folder("B", urls(3, "b"))});
    const double duration = FolderFaceLayer::turnDuration();
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::string id;
        int atOnce; // calls before the slide's time has passed
        bool slides;
    };
    // The rows share one view and run in order. Revealing gaps in the third makes A want its gap
    // page, so it turns, but without a slide. That leaves A on the new page, so the fourth row
    // holds it at page 0 to have a way to go.
    const std::vector<Case> cases{
        {"no cell", [&] { view->holdFace("ghost", 2, picture()); }, "ghost", 1, false},
        {"same page", [] {}, "B", 1, false},
        {"reduce motion", [&] { reduceMotion(true); view->setRevealsGaps(true, true); }, "A", 1, false},
        {"slide", [&] { reduceMotion(false); view->holdFace("A", 0, picture()); }, "A", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        int calls = 0;
        view->turnFace(c.id, duration, [&] { ++calls; });
        EXPECT_EQ(calls, c.atOnce);
        // The ghost has no cell, so there is no face to ask.
        if (view->cells().count(c.id)) {
            EXPECT_EQ(face(c.id)->isSliding(), c.slides);
        }
        clock.advance(duration + 0.1);
        EXPECT_EQ(calls, 1);
        // Two more seconds would bring out a second call that came late, for instance one from the
        // slide's end on top of one made at once.
        clock.advance(2);
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(view->heldFaceKey(), std::nullopt) << "turning ends the hold";
    // The hold on a folder without a cell had recorded page 2 for it; turning clears that as well.
    EXPECT_FALSE(view->shownPageNumbers().count("ghost"));
}

TEST_F(GridFaces, AFaceTurnsToItsGapPageOrToTheKeptPage)
{
    // Without a slide the turn lands at once, so the page can be read without moving the clock.
    reduceMotion(true);
    update({folder("A", urls(20, "a"))});
    view->setRevealsGaps(true, true);
    view->turnFace("A", 0.4, {});
    // With gaps revealed, a folder of 20 items wants page 2.
    EXPECT_EQ(view->shownPage("A"), 2);

    view->holdFace("A", 1, picture());
    // Called while page 1 is held, so that is the page kept. After the hold is released the turn
    // goes to 1, although the gap would still ask for 2.
    view->keepGap("A");
    view->holdFace("A", 1, nullptr);
    view->turnFace("A", 0.4, {});
    EXPECT_EQ(view->shownPage("A"), 1);
}

TEST_F(GridFaces, TurningBackToTheFirstPageSlidesBackwardAndForgetsThePage)
{
    update({folder("A", urls(20, "a"))});
    std::vector<double> moves;
    view->onMoves = [&](double d) { moves.push_back(d); };
    view->holdFace("A", 2, picture());
    // Gaps aren't revealed here, so the page A wants is the first one, and turning from 2 to 0
    // runs backward.
    view->turnFace("A", 0.3, {});
    EXPECT_TRUE(view->shownPageNumbers().empty()) << "forgotten as the slide starts";
    ASSERT_TRUE(face("A")->isSliding());
    // The layer that slides inside the face, not the view's own strip of pages.
    const auto strip = face("A")->slidingLayer();
    const double w = face("A")->root()->bounds().width();
    // Backward: the strip rests at 0 after coming from the left.
    EXPECT_EQ(strip->position().x, 0);
    const auto turn = std::dynamic_pointer_cast<ca::BasicAnimation>(strip->animation(FolderFaceLayer::slideKey));
    ASSERT_TRUE(turn);
    // The layer already has its resting position of 0, and the animation starts it one face width
    // to the left.
    EXPECT_EQ(turn->fromValue().number(), -w);
    // The view reports the move once, with the duration that was passed to the turn.
    EXPECT_EQ(moves, std::vector<double>{0.3});
}

TEST_F(GridFaces, APlateFrameFollowsThePageOrTheShownLayers)
{
    update({app("X"), folder("A", urls(3, "a"))});
    const auto still = view->faceFrame("A", 0, false);
    ASSERT_TRUE(still);
    const double stride = layout().pageStride();
    const auto third = view->faceFrame("A", 3, false);
    // A page further on moves the frame left by one page stride, so page 3 lies three strides away
    // at the same height.
    EXPECT_DOUBLE_EQ(third->first.minX(), still->first.minX() - 3 * stride);
    EXPECT_DOUBLE_EQ(third->first.minY(), still->first.minY());
    EXPECT_EQ(still->first.width(), double(still->second.platePixels) / still->second.scale);

    // The plate is centred in the cell's icon box in view coordinates.
    const auto slot = view->slotFrame(1);
    // The art's frame is in the cell's coordinates, so the slot's origin is added to compare it
    // with the plate. Slots count from 0 here: A is the second item, in slot 1.
    const cg::Rect box = view->cells().at("A")->art->layer()->frame().offsetBy(slot->origin.x, slot->origin.y);
    EXPECT_NEAR(still->first.midX(), box.midX(), 0.5);
    EXPECT_NEAR(still->first.midY(), box.midY(), 0.5);

    // Live: the strip's offset and where the cell stands now.
    view->setOffset(40);
    const auto& root = view->cells().at("A")->root;
    {
        ca::ActionsOff off;
        // Moves the cell off its slot without an animation, so the live frame has one definite
        // place to report.
        root->setPosition({root->position().x + 7, root->position().y - 5});
    }
    const auto live = view->faceFrame("A", 0, true);
    // The offset takes off 40 and the cell's shift adds 7, so the live plate stands 33 points to
    // the left of the still one and 5 less in y. The still frame takes in neither.
    EXPECT_DOUBLE_EQ(live->first.minX(), still->first.minX() - 40 + 7);
    EXPECT_DOUBLE_EQ(live->first.minY(), still->first.minY() - 5);
    EXPECT_FALSE(view->faceFrame(app("X").key(), 0, false)) << "an app has no face";
    EXPECT_FALSE(view->faceFrame("nobody", 0, false));
}

TEST_F(GridFaces, ProbesTellThePictureKindAndCellLayersSkipCellsInMotion)
{
    update({folder("A", urls(3, "a")), folder("B", urls(3, "b")), app("X")});
    // The picture's kind shows in the probe's pixel count: a surface reads as -1, an image gives
    // its size, here 10, and an empty layer gives 0.
    face("A")->picture()->setContents(ns::Any::of(SurfaceBitmap::make(4, 4, cg::ColorSpace::sRGB())->surface));
    face("B")->picture()->setContents(ns::Any::of(picture(10)));
    auto probes = view->faceProbes();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0].id, "A");
    // Probes number their slots from 1, so A, the first item, has slot 1. The cell layers below
    // count from 0, where slot 1 is B.
    EXPECT_EQ(probes[0].slot, 1);
    EXPECT_EQ(probes[0].pixels, -1);
    EXPECT_EQ(probes[1].pixels, 10);
    EXPECT_TRUE(probes[0].minisInside());
    EXPECT_EQ(probes[0].plate, face("A")->root()->frame());
    face("B")->picture()->setContents({});
    EXPECT_EQ(view->faceProbes()[1].pixels, 0);

    EXPECT_EQ(view->cellLayers(0).size(), 3u);
    // Changes the slot but not the layer's position, so the cell no longer stands where its slot
    // is. It is then left out, and page 0 gives just the two folders.
    view->cells().at(app("X").key())->slot = 7; // still standing where a reflow takes it from
    const auto layers = view->cellLayers(0);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[1].slot, 1);
    EXPECT_EQ(layers[1].root, view->cells().at("B")->root);
}

} // namespace corvane::test
