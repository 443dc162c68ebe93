// Names during a relayout: names that stay ride with their icons, names that go fade out on the
// strip, names that come back fade in; names attached late join in step or are simply shown.

#include "CellsFixture.h"

#include "Names/NameLayers.h"
#include "Names/RelayoutNames.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTime.h"

namespace corvane::test {
namespace {

// Shares every argument but the last with small(). Cells laid out with this one carry no name or
// dot, so going from one grid to the other turns names off and on.
LaunchpadLayout large()
{
    return layout(3, 2, 1512, true);
}

LaunchpadLayout small()
{
    return layout(3, 2, 1512, false);
}

class RelayoutNames : public CellsTest {
protected:
    // at() throws for a content that has no cell in the view.
    const LaunchpadCell& cell(const Content& content) const { return *view->cells().at(content.key()); }

    // Draws the first page's names again and attaches them, as a late atlas would land.
    void attachNames(const Contents& contents, const LaunchpadLayout& grid)
    {
        std::vector<NameLayers::Name> names;
        for (const auto& content : contents)
            names.push_back({content->asApp()->name, content->asApp()->isNew});
        // Jobs and atlas are given the same scale of 2 and must agree with the grid the cells now
        // have.
        auto atlas = NameAtlas::build(NameLayers::jobs(names, grid, 2), view->cellNames().format(), false, std::nullopt, 2);
        ASSERT_TRUE(atlas);
        view->showNames(0, std::move(atlas));
    }

    // Gives null for a missing layer, a missing key or another kind of animation, so one truth
    // check covers all three.
    static std::shared_ptr<ca::BasicAnimation> animation(const std::shared_ptr<ca::Layer>& layer, const char* key)
    {
        return layer ? std::dynamic_pointer_cast<ca::BasicAnimation>(layer->animation(key)) : nullptr;
    }

    long strays() const { return *view->strayLayerReport().at("count").integerValue(); }
};

TEST_F(RelayoutNames, NamesOffAndOnAgainFadeInFromWhereTheFadingOnesHadGot)
{
    const Contents contents = {app("A", true), app("B")};
    update(contents, small());
    ASSERT_TRUE(cell(*contents[0]).name && cell(*contents[0]).dot && cell(*contents[1]).name);

    // Comes before the update, so that the relayout has the old names to start from. The first
    // update above has no such call and simply builds the cells.
    view->prepareRelayout();
    update(contents, large());
    EXPECT_FALSE(cell(*contents[0]).name);
    EXPECT_FALSE(cell(*contents[0]).dot);
    int fading = 0;
    // Names on their way out hang on the strip itself and no longer in a cell, so they are found
    // by their fade animation.
    for (const auto& layer : view->strip()->sublayers()) {
        if (!animation(layer, "corvane.relayout"))
            continue;
        ++fading;
        EXPECT_TRUE(animation(layer, "corvane.relayout.ride")) << "following their growing icons";
    }
    EXPECT_EQ(fading, 3) << "two names and a dot fade out on the strip";
    EXPECT_EQ(strays(), 2) << "the dot draws no picture of its own";

    // Stops in the middle of the fade. The two bounds make sure that the opacity is neither a
    // start nor an end value, or the comparisons below would prove little.
    clock.advance(0.1);
    const double reached = *view->strayLayerReport().at("opacity").realValue();
    ASSERT_GT(reached, 0.05);
    ASSERT_LT(reached, 0.95);

    // Turns the relayout round while the first one is still running: the old layers leave the
    // strip and new ones in the cells take over at the opacity reached.
    view->prepareRelayout();
    update(contents, small());
    EXPECT_EQ(strays(), 0) << "the fading names go at once";
    EXPECT_NEAR(view->namesFadeStartOpacity(), reached, 0.001);
    for (const auto& layer : {cell(*contents[0]).name, cell(*contents[0]).dot, cell(*contents[1]).name}) {
        ASSERT_TRUE(layer);
        const auto fade = animation(layer, "corvane.relayout");
        ASSERT_TRUE(fade);
        // The -1 stands for a missing number and is far from any opacity, so the check fails
        // instead of reading an empty optional.
        EXPECT_NEAR(fade->fromValue().number().value_or(-1), reached, 0.001);
        EXPECT_NEAR(layer->presentation()->opacity(), reached, 0.001) << "no flash to nothing";
        EXPECT_TRUE(animation(layer, "corvane.relayout.ride")) << "starting where the old icon's foot was";
    }
    // Lets pending work run without moving time on, after which the start of the fade is known.
    clock.advance(0);
    EXPECT_GT(view->namesFadeStart().value_or(0), 0) << "the commit time, once it has come";
}

TEST_F(RelayoutNames, LateNamesJoinThePartOfTheFlightLeftOrAreShownInPlace)
{
    // Going from names to names makes them ride; going from large() to small() makes them fade in.
    // The ride flag picks which of the two start times is read.
    struct Case {
        const char* what;
        LaunchpadLayout from, to;
        const char* key; // the animation a joining name gets
        bool ride;
    };
    const std::vector<Case> cases = {
        {"riding", small(), layout(4, 2), "corvane.relayout.ride", true},
        {"fading in", large(), small(), "corvane.relayout", false},
    };
    const Contents contents = {app("A", true), app("B")};
    for (const auto& c : cases) {
        // At 0.1 the flight is still under way, at 0.4 it is over. The 0.3 below only tells these
        // two apart.
        for (const double late : {0.1, 0.4}) {
            SCOPED_TRACE(testing::Message() << c.what << " " << late);
            // A new view for each pass, so that no names or flight times carry over from the one
            // before.
            view = LaunchpadCellsView::make(icons, faces, "grid", {0, 0, 1512, 982});
            update(contents, c.from);
            view->prepareRelayout();
            update(contents, c.to);
            clock.advance(0);
            // Empty when no flight is armed, and read again after the names land to see whether
            // the time was kept or cleared.
            const auto armed = [&] { return c.ride ? view->namesRideStart() : view->namesFadeStart(); };
            ASSERT_TRUE(armed());
            const double commit = *armed();
            ASSERT_GT(commit, 0);

            clock.advance(late);
            attachNames(contents, c.to);
            const auto& name = cell(*contents[0]).name;
            ASSERT_TRUE(name);
            const auto joined = animation(name, c.key);
            if (late < 0.3) {
                ASSERT_TRUE(joined);
                // With the commit time as its beginning, a name landing 0.1 late is already 0.1
                // into its animation, level with icons that started on time.
                EXPECT_DOUBLE_EQ(joined->beginTime(), commit) << "begun in the past, in step with the icons";
                EXPECT_EQ(armed(), commit);
            } else {
                // Both keys are checked, since a name landing after the flight must neither ride
                // nor fade but stand at full opacity.
                EXPECT_FALSE(joined);
                EXPECT_FALSE(animation(name, "corvane.relayout.ride"));
                EXPECT_FALSE(armed()) << "the armed time is cleared";
                EXPECT_EQ(name->presentation()->opacity(), 1);
            }
        }
    }
}

// Only the first app is new, so only it has a dot; the second must record a name spot and leave
// the dot spot empty.
TEST_F(RelayoutNames, ANameWithoutADotRecordsOnlyItsNameSpot)
{
    const Contents contents = {app("New", true), app("Old")};
    update(contents, small());
    view->prepareRelayout();
    update(contents, layout(4, 2));
    const auto& spots = view->currentFlight().spots;
    ASSERT_TRUE(spots.count(contents[0]->key()) && spots.count(contents[1]->key()));
    EXPECT_TRUE(spots.at(contents[0]->key()).dot);
    EXPECT_TRUE(spots.at(contents[1]->key()).name);
    EXPECT_FALSE(spots.at(contents[1]->key()).dot);
    EXPECT_TRUE(animation(cell(*contents[0]).dot, "corvane.relayout.ride"));
    EXPECT_TRUE(animation(cell(*contents[1]).name, "corvane.relayout.ride"));

    // The names ride from where they stood.
    const auto& name = cell(*contents[1]).name;
    const cg::Point spot = *spots.at(contents[1]->key()).name;
    // The name's position is relative to its cell's root, while the spot is in the space the root
    // is placed in, so the two are added. The clock has not moved, so the presentation still shows
    // the first frame of the ride.
    const cg::Point root = cell(*contents[1]).root->position();
    const cg::Point shown = name->presentation()->position();
    EXPECT_NEAR(root.x + shown.x, spot.x, 1e-9);
    EXPECT_NEAR(root.y + shown.y, spot.y, 1e-9);
}

} // namespace
} // namespace corvane::test
