// The relayout flight: when the layout changes, the current page's cells fly from where they
// were drawn to their new places; shrinking cells keep their old pictures and badges until the
// flight ends.

#include "CellsFixture.h"

#include "Folders/FolderApps.h"
#include "Platform/DisplayOptions.h"
#include "Platform/SurfaceBitmap.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

namespace corvane::test {
namespace {

// Art and badge layers both fly under this key. It is one fixed key, so a layer holds at most one
// flight at a time, unlike the numbered slides of a reflow.
constexpr const char* flightKey = "corvane.relayout";

void expectNear(const cg::Rect& a, const cg::Rect& b)
{
    EXPECT_NEAR(a.minX(), b.minX(), 0.01);
    EXPECT_NEAR(a.minY(), b.minY(), 0.01);
    EXPECT_NEAR(a.width(), b.width(), 0.01);
    EXPECT_NEAR(a.height(), b.height(), 0.01);
}

// Large icons without names, and the same grid with names and smaller icons.
LaunchpadLayout large()
{
    return layout(3, 2, 1512, true);
}

LaunchpadLayout small()
{
    return layout(3, 2, 1512, false);
}

// The tests compare two boxes of a cell's art: modelBox, where the layout has put it, and
// drawnBox, where it is shown at the moment. They differ during a flight and agree when it is
// over.
class RelayoutFlight : public CellsTest {
protected:
    FolderApps bundles;

    void TearDown() override
    {
        DisplayOptions::standIn(std::nullopt);
        CellsTest::TearDown();
    }

    bool settle() { return CellsTest::settle(true); }

    // Apps with icons of their own, drawn by the icon cache.
    Contents drawnApps(int count)
    {
        Contents contents;
        for (int i = 0; i < count; ++i)
            contents.emplace_back(Content::app(bundles.make("Drawn" + std::to_string(i), FolderApps::colour(i)),
                                               "Drawn " + std::to_string(i)));
        return contents;
    }

    // Throws if the content has no cell. The reference is good only while that cell exists, so
    // tests ask again after an update that may have replaced it.
    const LaunchpadCell& cell(const Content& content) const { return *view->cells().at(content.key()); }

    // Null for a missing layer, for a layer without a flight and for an animation of another type,
    // so a test can use the result directly as a yes or no.
    std::shared_ptr<ca::BasicAnimation> flight(const std::shared_ptr<ca::Layer>& layer) const
    {
        return layer ? std::dynamic_pointer_cast<ca::BasicAnimation>(layer->animation(flightKey)) : nullptr;
    }

    std::shared_ptr<ca::BasicAnimation> artFlight(const Content& content) const
    {
        const auto& c = cell(content);
        return c.art ? flight(c.art->layer()) : nullptr;
    }

    std::string source(const Content& content) const { return view->pictureSource(cell(content)).kind; }

    // The art's box as drawn now, in strip coordinates.
    cg::Rect drawnBox(const Content& content) const
    {
        const auto report = view->cellReport(cell(content));
        const auto& box = *report.at("box").arrayValue();
        return {*box[0].numberAsDouble(), *box[1].numberAsDouble(), *box[2].numberAsDouble(), *box[3].numberAsDouble()};
    }

    // The art's frame is relative to the cell's root, so the root's position is added to reach
    // strip coordinates. Animations are not counted.
    cg::Rect modelBox(const Content& content) const
    {
        const auto& c = cell(content);
        const cg::Rect f = c.art->layer()->frame();
        return {f.minX() + c.root->position().x, f.minY() + c.root->position().y, f.width(), f.height()};
    }
};

TEST_F(RelayoutFlight, ArmingNeedsALayoutAndBuiltCellsAndLastsOneUpdate)
{
    view->prepareRelayout();
    EXPECT_FALSE(view->relayoutArmed()) << "no layout";
    // An empty list gives the view a layout but no cells, which separates the second condition
    // from the first.
    update({});
    view->prepareRelayout();
    EXPECT_FALSE(view->relayoutArmed()) << "no cells";

    const Contents contents = apps(3);
    update(contents);
    view->prepareRelayout();
    EXPECT_TRUE(view->relayoutArmed());
    view->clear();
    // The view was armed before clear(), and that must not linger: asking again without cells
    // leaves it unarmed.
    view->prepareRelayout();
    EXPECT_FALSE(view->relayoutArmed()) << "armed again without cells";

    update(contents);
    update(contents, large());
    EXPECT_FALSE(artFlight(*contents[0])) << "an unarmed layout change does not fly";

    view->prepareRelayout();
    // The armed update uses up the arming, so the next layout change, back to the large icons, is
    // placed at once.
    update(contents, small());
    EXPECT_FALSE(view->relayoutArmed());
    EXPECT_TRUE(artFlight(*contents[0]));
    update(contents, large());
    EXPECT_FALSE(artFlight(*contents[0])) << "only the armed update flies";
}

TEST_F(RelayoutFlight, ReduceMotionRebuildsInPlace)
{
    DisplayOptions::standIn(DisplayOptions{.reduceMotion = true});
    view->badgePictures = std::make_shared<TestBadges>();
    const Contents contents = {app("A", true), app("B")};
    update(contents, small());
    view->setBadgeLabels({{contents[0]->key(), "1"}}, false);
    ASSERT_TRUE(cell(*contents[0]).name);
    int moves = 0;
    view->onMoves = [&](double) { ++moves; };
    // The id goes up with each flight's snapshot, so an unchanged id shows that none was taken.
    const long before = view->currentFlight().id;

    view->prepareRelayout();
    // The extra column gives the cells new places, so there would be something to fly if motion
    // were not reduced.
    update(contents, layout(4, 2));
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(view->currentFlight().id, before) << "no snapshot";
    EXPECT_FALSE(view->namesRideStart());
    for (const auto& content : contents) {
        const auto& c = cell(*content);
        EXPECT_FALSE(flight(c.art->layer()));
        EXPECT_FALSE(flight(c.badge));
        ASSERT_TRUE(c.name) << "names stay on their cells";
        EXPECT_FALSE(c.name->animation("corvane.relayout.ride"));
    }
}

TEST_F(RelayoutFlight, ShrinkingCellsKeepTheirOldPicturesAndBadgesUntilTheFlightEnds)
{
    view->badgePictures = std::make_shared<TestBadges>();
    const Contents contents = drawnApps(3);
    update(contents, large());
    view->setBadgeLabels({{contents[0]->key(), "7"}}, false);
    // The old pictures must be there before the relayout, or there would be nothing to hold on to
    // during the flight.
    ASSERT_TRUE(settle());
    std::vector<ns::Any> old;
    std::vector<cg::Rect> oldBoxes;
    for (const auto& content : contents) {
        old.push_back(cell(*content).picture());
        ASSERT_FALSE(old.back().isEmpty());
        oldBoxes.push_back(modelBox(*content));
    }
    const auto oldBadge = cell(*contents[0]).badgePicture;
    double flown = 0;
    view->onMoves = [&](double seconds) { flown = seconds; };

    view->prepareRelayout();
    update(contents, small());
    // The clock moves only when the test advances it, so the time read after the update is still
    // the time the flight began.
    const double start = ca::currentMediaTime();
    EXPECT_EQ(flown, 0.3);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cell(*contents[i]);
        // Holding applies to icons that get smaller, so this has to be true for the checks that
        // follow to mean anything.
        ASSERT_LT(modelBox(*contents[i]).width(), oldBoxes[i].width()) << "the icons shrink";
        EXPECT_EQ(c.picture(), old[i]) << "the old, larger picture";
        EXPECT_EQ(source(*contents[i]), "held");
        // holds maps a key to the time its old picture may go, which is the same time as the end
        // of the cell's motion.
        EXPECT_DOUBLE_EQ(view->currentFlight().holds.at(contents[i]->key()), start + 0.3);
        EXPECT_DOUBLE_EQ(c.movesUntil, start + 0.3);
        // The art starts on its old box.
        const auto art = artFlight(*contents[i]);
        ASSERT_TRUE(art);
        EXPECT_EQ(art->duration(), 0.3);
        // Filling backwards shows the first value even before the animation's begin time, so the
        // art cannot appear at its new box for a moment.
        EXPECT_EQ(art->fillMode(), ca::FillMode::backwards);
        const cg::Rect shown = drawnBox(*contents[i]);
        EXPECT_NEAR(shown.minX(), oldBoxes[i].minX(), 0.01);
        EXPECT_NEAR(shown.minY(), oldBoxes[i].minY(), 0.01);
        EXPECT_NEAR(shown.width(), oldBoxes[i].width(), 0.01);
    }
    const auto& badged = cell(*contents[0]);
    EXPECT_EQ(badged.badgeStandIn, oldBadge) << "the old badge picture, scaled down with its cell";
    EXPECT_TRUE(flight(badged.badge));

    // New pictures drawn during the flight wait for its end.
    ASSERT_TRUE(settle());
    for (std::size_t i = 0; i < contents.size(); ++i)
        EXPECT_EQ(cell(*contents[i]).picture(), old[i]);
    EXPECT_EQ(view->currentFlight().waiting.size(), contents.size());

    // 0.29 s is just short of the flight's 0.3 s; the next step reaches 0.31 s, when the holds end
    // and the waiting pictures are shown.
    clock.advance(0.29);
    EXPECT_EQ(cell(*contents[1]).picture(), old[1]);
    clock.advance(0.02);
    EXPECT_TRUE(view->currentFlight().holds.empty());
    EXPECT_TRUE(view->currentFlight().waiting.empty());
    for (const auto& content : contents) {
        EXPECT_EQ(source(*content), "art");
        expectNear(modelBox(*content), drawnBox(*content));
    }
    EXPECT_FALSE(badged.badgeStandIn);
    EXPECT_EQ(badged.badge->frame(), badged.badgeFrame);
}

TEST_F(RelayoutFlight, GrowingCellsShowANewPictureAtOnceAndTheOldOneOnlyUntilTheNewComes)
{
    const Contents contents = drawnApps(2);
    update(contents, small());
    ASSERT_TRUE(settle());
    const auto tile = SurfaceBitmap::make(16, 16, cg::ColorSpace::sRGB())->surface;
    // One cell has a live tile that fits any size, while the other has just the picture drawn for
    // the small icons. That gives both cases in one flight.
    view->setLive(tile, contents[1]->key());
    const ns::Any old = cell(*contents[0]).picture();

    view->prepareRelayout();
    update(contents, large());
    EXPECT_TRUE(view->currentFlight().holds.empty()) << "nothing shrinks";
    EXPECT_EQ(source(*contents[1]), "live") << "the live tile is there at once";
    EXPECT_TRUE(artFlight(*contents[1]));
    EXPECT_EQ(cell(*contents[0]).picture(), old) << "no new picture yet";

    // Lets the new pictures arrive without moving the clock to the end of the flight, so the art
    // is still flying when its picture changes.
    ASSERT_TRUE(settle());
    EXPECT_EQ(source(*contents[0]), "art") << "shown as it comes, mid-flight";
    EXPECT_TRUE(artFlight(*contents[0]));
}

TEST_F(RelayoutFlight, ASecondRelayoutStartsFromWhereTheFirstHadGot)
{
    const Contents contents = drawnApps(2);
    update(contents, large());
    ASSERT_TRUE(settle());
    const ns::Any old = cell(*contents[0]).picture();
    const cg::Rect from = modelBox(*contents[0]);

    view->prepareRelayout();
    update(contents, small());
    const cg::Rect to = modelBox(*contents[0]);
    const long first = view->currentFlight().id;
    // Half of the 0.3 s flight, so the art is drawn with a width between the old and the new one.
    clock.advance(0.15);
    const cg::Rect midway = drawnBox(*contents[0]);
    ASSERT_GT(midway.width(), to.width());
    ASSERT_LT(midway.width(), from.width());

    // Still smaller icons in a grid of more columns.
    const LaunchpadLayout denser = layout(5, 2, 1512, false);
    view->prepareRelayout();
    update(contents, denser);
    EXPECT_GT(view->currentFlight().id, first);
    // The snapshot holds the box as drawn at that moment, not the one the layout had given the
    // cell. Starting from the latter would make the art jump.
    const cg::Rect captured = view->currentFlight().boxes.at(contents[0]->key());
    EXPECT_NEAR(captured.minX(), midway.minX(), 0.01);
    EXPECT_NEAR(captured.width(), midway.width(), 0.01);
    EXPECT_NEAR(drawnBox(*contents[0]).width(), midway.width(), 0.01) << "nothing jumps";
    EXPECT_EQ(cell(*contents[0]).picture(), old) << "still the picture from before both";

    // The first flight's end would come now; only the second's counts.
    clock.advance(0.2);
    EXPECT_FALSE(view->currentFlight().holds.empty());
    EXPECT_EQ(cell(*contents[0]).picture(), old);
    clock.advance(0.11);
    EXPECT_TRUE(view->currentFlight().holds.empty());
}

TEST_F(RelayoutFlight, CellsWithoutASnapshotArePlacedAtOnce)
{
    Contents contents = apps(8);
    // Pages of six put the last two of the eight apps on page 1.
    update(contents, layout(3, 2));
    ASSERT_TRUE(view->cells().count(contents[7]->key())) << "the next page is built";

    // One more app, and a grid that brings the next page's cells onto this one.
    contents.push_back(app("Newcomer"));
    view->prepareRelayout();
    // Pages now hold ten, so all nine apps are on page 0.
    update(contents, layout(5, 2));
    EXPECT_TRUE(artFlight(*contents[0]));
    // Apps 6 and 7 had cells, but on the page that was not current, and 8 had none. Without a box
    // to start from they go straight to their places.
    for (const std::size_t i : {6, 7, 8}) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(artFlight(*contents[i]));
        EXPECT_FALSE(view->currentFlight().boxes.count(contents[i]->key()));
        expectNear(drawnBox(*contents[i]), modelBox(*contents[i]));
    }
}

TEST_F(RelayoutFlight, ArtOfZeroWidthIsNotFlown)
{
    const Contents contents = apps(2);
    update(contents, small());
    // The host hears of the flight before any cell flies: the moment to flatten one new cell.
    int moves = 0;
    view->onMoves = [&](double) {
        ++moves;
        // Keeps the change of bounds from starting an animation of its own.
        ca::ActionsOff off;
        const auto art = cell(*contents[0]).art->layer();
        // With a width of 0 no scale can stretch the art to its old box, so the cell must be left
        // out of the flight.
        art->setBounds({0, 0, 0, art->bounds().height()});
    };
    view->prepareRelayout();
    update(contents, large());
    ASSERT_EQ(moves, 1);
    EXPECT_FALSE(artFlight(*contents[0]));
    EXPECT_EQ(cell(*contents[0]).movesUntil, 0);
    EXPECT_TRUE(artFlight(*contents[1])) << "its neighbour flies";
}

TEST(RelayoutFit, ATransformMakesALayerCoverARectangle)
{
    struct Case {
        cg::Rect frame;
        cg::Point anchor;
        cg::Rect target;
    };
    // The first row scales by 2 and 0.5 about the centre and moves it from (30, 40) to (40, 10).
    // The second halves the size and moves the corner by (90, -50). The third already covers its
    // target, so nothing changes.
    const std::vector<Case> cases = {
        {{10, 20, 40, 40}, {0.5, 0.5}, {0, 0, 80, 20}},
        {{10, 20, 40, 40}, {0, 0}, {100, -30, 20, 20}},
        {{-5, 5, 10, 30}, {1, 0.25}, {-5, 5, 10, 30}},
    };
    for (const auto& c : cases) {
        auto layer = ca::Layer::make();
        ca::ActionsOff off;
        // The anchor is set before the frame, because the frame is turned into a position by way
        // of the anchor. Setting the anchor afterwards would shift the layer.
        layer->setAnchorPoint(c.anchor);
        layer->setFrame(c.frame);
        layer->setTransform(LaunchpadCellsView::fitTransform(*layer, c.target));
        // A layer's frame takes its transform into account, so reading it back gives the rectangle
        // that is really covered.
        const cg::Rect covered = layer->frame();
        EXPECT_NEAR(covered.minX(), c.target.minX(), 1e-9);
        EXPECT_NEAR(covered.minY(), c.target.minY(), 1e-9);
        EXPECT_NEAR(covered.width(), c.target.width(), 1e-9);
        EXPECT_NEAR(covered.height(), c.target.height(), 1e-9);
    }
    auto empty = ca::Layer::make();
    // A width of 0 would have to be divided by, so the result is the identity even though the
    // height could be fitted.
    empty->setBounds({0, 0, 0, 10});
    EXPECT_TRUE(LaunchpadCellsView::fitTransform(*empty, {0, 0, 10, 10}).isIdentity());
}

} // namespace
} // namespace corvane::test
