// Name geometry and the layers a cell shows: label widths with and without the new-app dot,
// sprites placed on the pixel grid and cut from their page, and the dot beside a new name.

#include "CoreGraphics/ColorSpace.h"
#include "Names/FolderNameText.h"
#include "Names/NameLayers.h"
#include "Names/NamePlacement.h"
#include "Names/NewAppDot.h"
#include "Names/NoResultsText.h"
#include "QuartzCore/Filter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane {
namespace {

// One fixed layout for these tests. Expected values are worked out from its cell and grid
// rectangle rather than written as numbers, so they follow the layout.
LaunchpadLayout grid()
{
    return LaunchpadLayout({1512, 982}, 7, 5, 64, LaunchpadLayout::DockSide::bottom, 0, 24, 36, false, 1);
}

// Measures how far a coordinate lies from the nearest whole pixel. At scale 2, 10.5 becomes 21 and
// passes, while 10.25 becomes 20.5 and fails; the small tolerance absorbs floating-point error.
bool onGrid(double v, double scale)
{
    return std::abs(v * scale - std::round(v * scale)) < 1e-9;
}

class NameLayersTest : public ::testing::Test {
protected:
    // Puts the filter types back after the test that unregisters one, and does so even if that
    // test stops at a failed assertion.
    void TearDown() override { ca::Filter::resetTypes(); }
};

TEST_F(NameLayersTest, LabelWidthsLeaveRoomForTheSidesAndTheDot)
{
    struct Case {
        const char* name;
        bool isNew;
        double cellWidth, scale, expected;
    };
    // The sides take 16, so 100 leaves 84. The dot takes its gap and width twice: 2 * (4.875 +
    // 8.667), about 27.08, unrounded; at scale 2 they round to 5 and 8.5, which makes 27. Where
    // the result would be negative, as in 12 - 16 or 30 - 16 - 27, it is held at 0.
    for (const Case& c : std::vector<Case>{
             {"old app", false, 100, 2, 84},
             {"new app unrounded", true, 100, 0, 84 - 2 * (4.875 + 13.0 * 8 / 12)},
             {"new app at scale 2", true, 100, 2, 84 - 27},
             {"narrower than the sides", false, 12, 2, 0},
             {"narrower than the dot", true, 30, 2, 0},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(NamePlacement::labelWidth(c.isNew, c.cellWidth, 13, c.scale), c.expected);
    }
    const auto g = grid();
    // The empty name still yields a job, so jobs and names keep the same indexes.
    const auto jobs = NameLayers::jobs({{"Mail", false}, {"Maps", true}, {"", false}}, g, 2);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0], (NameAtlas::Job{"Mail", g.cell.width - 16}));
    EXPECT_EQ(jobs[1], (NameAtlas::Job{"Maps", g.cell.width - 16 - 27}));
    EXPECT_EQ(jobs[2].label, "");
    // Letter starts must be measured at the very width the job was given, dot included; at another
    // width the name could be truncated elsewhere and the starts would miss its letters.
    EXPECT_EQ(NameLayers::glyphStarts("Mail", true, g, 2), FolderNameText::glyphStarts("Mail", jobs[1].maxWidth, 2));
}

TEST_F(NameLayersTest, SpritesSitOnHalfPointsAtScaleTwoAndShowTheirRectangleOfThePage)
{
    const auto g = grid();
    const auto page = NameAtlas::build({{"Safari", 84}, {"Mail", 84}}, NameAtlas::Format::greyAlpha, false, std::nullopt, 2);
    ASSERT_TRUE(page);
    const auto filter = NameAtlas::greyAlphaFilter();
    // The second entry is used so that a sprite showing the start of the page, whatever its entry
    // says, would not pass.
    const auto& entry = *page->entries[1];
    // The added 0.3 puts the cell off the half-point grid, so the sprite has to do its own
    // rounding to land on whole pixels.
    const cg::Rect cell{g.gridRect.minX() + 0.3 + g.cell.width, g.gridRect.minY() + 0.5, g.cell.width, g.cell.height};
    const cg::Point origin{std::round(2 * cell.minX()) / 2, std::round(2 * cell.minY()) / 2};

    const auto sprite = NameLayers::sprite(entry, *page, false, g, filter, cell, origin, 2);
    ASSERT_TRUE(sprite.name);
    EXPECT_FALSE(sprite.dot) << "an old name gets no dot";
    const cg::Rect f = sprite.name->frame();
    // The frame is relative to the origin passed in and the entry's origin is in pixels. Adding
    // the first and half the second gives the place where the text starts, and the baseline is
    // found likewise.
    const double left = f.minX() + origin.x + entry.originX / 2.0;
    const double baseline = f.minY() + origin.y + entry.originY / 2.0;
    EXPECT_TRUE(onGrid(left, 2)) << left;
    EXPECT_TRUE(onGrid(baseline, 2)) << baseline;
    // Rounding to half points moves the text by at most a quarter point, which is all the
    // tolerance allows.
    EXPECT_NEAR(left + entry.textWidth / 2, cell.midX(), 0.25) << "centred on the cell";
    EXPECT_DOUBLE_EQ(baseline - cell.minY(), NamePlacement::baselineOffset(g, FolderNameText::ascent(), 2));
    EXPECT_EQ(f.size, entry.size(2));

    EXPECT_EQ(sprite.name->contents(), ns::Any::of(page->surface));
    EXPECT_EQ(sprite.name->contentsRect(), entry.contentsRect(page->surface->width(), page->surface->height()));
    EXPECT_EQ(sprite.name->contentsScale(), 2);
    ASSERT_EQ(sprite.name->filters().size(), 1u);
    EXPECT_EQ(sprite.name->filters().front(), filter);
    EXPECT_EQ(sprite.name->actions().size(), 10u);

    // A full-colour page, or no filter, shows unfiltered.
    const auto colour = NameAtlas::build({{"Mail", 84}}, NameAtlas::Format::bgra, false, std::nullopt, 2);
    EXPECT_TRUE(NameLayers::sprite(*colour->entries[0], *colour, false, g, filter, cell, origin, 2).name->filters().empty());
    EXPECT_TRUE(NameLayers::sprite(entry, *page, false, g, nullptr, cell, origin, 2).name->filters().empty());

    // Scale 0 rounds nothing.
    const auto loose = NameLayers::sprite(entry, *page, false, g, filter, cell, {0, 0}, 0);
    // With nothing rounded the text is centred exactly, where the sprite at scale 2 was allowed a
    // quarter point. The origin is zero here, so the frame needs no shifting back.
    EXPECT_DOUBLE_EQ(loose.name->frame().minX() + entry.originX / 2.0, cell.midX() - entry.textWidth / 2);
}

TEST_F(NameLayersTest, ANewNameCarriesItsDotLeftOfTheTextAtTheTextsMiddle)
{
    const auto g = grid();
    const auto page = NameAtlas::build({{"Maps", 84}}, NameAtlas::Format::bgra, false, std::nullopt, 2);
    const auto& entry = *page->entries[0];
    const cg::Rect cell{g.gridRect.minX(), g.gridRect.minY(), g.cell.width, g.cell.height};
    const cg::Point origin = cell.origin;
    const auto sprite = NameLayers::sprite(entry, *page, true, g, nullptr, cell, origin, 2);
    ASSERT_TRUE(sprite.dot);

    const double ascent = FolderNameText::ascent(), descent = FolderNameText::descent();
    const double left = sprite.name->frame().minX() + entry.originX / 2.0;
    const double baseline = sprite.name->frame().minY() + entry.originY / 2.0;
    const cg::Rect dot = sprite.dot->frame();
    // The width is 13 * 8 / 12, about 8.667 points; that is 17.33 pixels at scale 2, rounded to
    // 17, or 8.5 points.
    EXPECT_EQ(dot.width(), 8.5);
    EXPECT_EQ(dot.height(), 8.5);
    // Half the dot plus the gap of 4.875 rounded to 5 puts the dot's centre 9.25 points left of
    // the text.
    EXPECT_DOUBLE_EQ(left - dot.midX(), 8.5 / 2 + 5);
    // The text's middle lies half of ascent minus descent above the baseline, and y grows
    // downward, so the dot's centre is subtracted from the baseline.
    EXPECT_NEAR(baseline - dot.midY(), (ascent - descent) / 2, 0.25) << "within the rounding to half points";
    EXPECT_TRUE(onGrid(dot.minY(), 2));

    // The circle inside, white through the vibrant matrix.
    ASSERT_EQ(sprite.dot->sublayers().size(), 1u);
    const auto& circle = sprite.dot->sublayers().front();
    EXPECT_EQ(circle->frame(), (cg::Rect{0, 0, 8.5, 8.5}));
    EXPECT_EQ(circle->cornerRadius(), 4.25);
    ASSERT_EQ(circle->filters().size(), 1u);
    EXPECT_EQ(circle->filters().front()->value("inputColorMatrix"), ns::Any::of(NewAppDot::colorMatrix().value()));

    // Kept at the end because a sprite made after it in this test gets no dot; TearDown undoes it
    // for the tests that follow.
    ca::Filter::unregisterType("vibrantColorMatrix");
    EXPECT_FALSE(NameLayers::sprite(entry, *page, true, g, nullptr, cell, origin, 2).dot) << "no dot without the filter";
}

TEST_F(NameLayersTest, NoResultsSitsFifteenPointsBelowTheMiddle)
{
    EXPECT_EQ(NoResultsText::title(), "No Results");
    const auto drawn = NoResultsText::draw(cg::ColorSpace::sRGB(), 2);
    ASSERT_TRUE(drawn);
    // The drawn width is in points and the surface's in pixels, hence the factor of 2.
    EXPECT_EQ(drawn->surface->width(), std::size_t(std::lround(drawn->width * 2)));
    // The middle of a 600 by 400 area is (300, 200), and 15 below that is 215. The quarter-point
    // tolerance covers the snapping of the frame's corner to half points.
    const cg::Rect f = NoResultsText::frame({drawn->width, drawn->height}, {0, 0, 600, 400}, 2);
    EXPECT_NEAR(f.midX(), 300, 0.25);
    EXPECT_NEAR(f.midY(), 215, 0.25);
    EXPECT_TRUE(onGrid(f.minX(), 2) && onGrid(f.minY(), 2));
}

} // namespace
} // namespace corvane
