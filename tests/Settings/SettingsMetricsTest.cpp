// The layout calculators at their worked values and at their edges: nothing, zero, negative
// and non-finite inputs.

#include "Settings/SettingsMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace M = corvane::SettingsMetrics;
constexpr double inf = std::numeric_limits<double>::infinity();
// NaN compares unequal to itself, so here it serves as an input while the expected results stay
// finite.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// 363 is the 395 column less a 16 margin on each side.
TEST(SettingsMetrics, TheDerivedWidthsComeFromTheWindow) {
    EXPECT_EQ(M::columnWidth, 395);
    EXPECT_EQ(M::contentWidth, 363);
}

// The expected heights fit 52 added to the tallest pane, or 20 added to the sidebar's bottom,
// rounded up and held between 360 and 646. So 308 + 52 is exactly 360, 400.2 + 52 = 452.2 gives
// 453, and 420.5 + 20 = 440.5 gives 441.
TEST(SettingsMetrics, TheWindowHeightIsTheTallerOfPaneAndSidebarWithinItsBounds) {
    struct Case { const char* name; std::vector<double> panes; double sidebarBottom; double height; };
    const std::vector<Case> cases{
        {"no panes", {}, 100, 360},
        {"a short pane", {200}, 100, 360},
        {"exactly the floor", {308}, 0, 360},
        {"a tall pane is capped", {600}, 100, 646},
        {"a fraction rounds up", {400.2}, 100, 453},
        {"the tallest pane counts", {100, 400.2, 300}, 100, 453},
        {"the sidebar wins", {300}, 420.5, 441},
        {"negative heights count as nothing", {-500}, -100, 360},
        {"an infinite pane is capped", {inf}, 0, 646},
        {"a pane height that is no number is skipped", {nan, 400.2}, 100, 453},
        {"a sidebar bottom that is no number counts as zero", {100}, nan, 360},
    };
    for (const auto& c : cases) EXPECT_EQ(M::windowHeight(c.panes, c.sidebarBottom), c.height) << c.name;
}

// Stacking starts at y 46. A title is 16 high and its first row starts 22 below the title's top,
// so 46 leads to 68; rows are 38 high and touch, giving 106 and a bottom of 144.
TEST(SettingsMetrics, TheSidebarSkipsEmptySectionsAndSpacesTheRest) {
    // An empty first section does not count as the first: the titled one sits at 46, not 69.
    const auto a = M::sidebar({{false, 0}, {true, 2}});
    ASSERT_EQ(a.titles.size(), 1u);
    EXPECT_EQ(a.titles[0].section, 1);
    EXPECT_EQ(a.titles[0].frame, cg::Rect(20, 46, 184, 16));
    ASSERT_EQ(a.rows.size(), 2u);
    EXPECT_EQ(a.rows[0], (M::Sidebar::Row{1, 0, {12, 68, 200, 38}}));
    EXPECT_EQ(a.rows[1], (M::Sidebar::Row{1, 1, {12, 106, 200, 38}}));
    EXPECT_EQ(a.bottom, 144);

    // Untitled sections are 12 apart: the first row ends at 46 + 38 = 84, so the second starts at
    // 96. Before a titled section the gap is 23, which puts the title below at 107.
    const auto b = M::sidebar({{false, 1}, {false, 1}});
    ASSERT_EQ(b.rows.size(), 2u);
    EXPECT_EQ(b.rows[0].frame.origin.y, 46);
    EXPECT_EQ(b.rows[1].frame.origin.y, 96);
    EXPECT_EQ(b.bottom, 134);
    EXPECT_TRUE(b.titles.empty());

    // A titled section after another gets the wider gap; negative counts are empty sections.
    const auto c = M::sidebar({{false, 1}, {false, -3}, {true, 1}});
    ASSERT_EQ(c.titles.size(), 1u);
    EXPECT_EQ(c.titles[0], (M::Sidebar::Title{2, {20, 107, 184, 16}}));
    EXPECT_EQ(c.rows.back(), (M::Sidebar::Row{2, 0, {12, 129, 200, 38}}));
    EXPECT_EQ(c.bottom, 167);

    // With no sections the bottom is the starting y itself, not zero.
    EXPECT_EQ(M::sidebar({}), (M::Sidebar{{}, {}, 46}));
}

// Both lists run parallel to the items, so an untitled item holds an empty title slot. The height
// ends with 20 of space below the last item: 100 + 20 = 120.
TEST(SettingsMetrics, TheStackPlacesItemsWithGapsAndTitles) {
    const auto one = M::stack({{100, false}});
    EXPECT_EQ(one.frames, (std::vector<cg::Rect>{{16, 0, 363, 100}}));
    EXPECT_EQ(one.titles, (std::vector<std::optional<cg::Rect>>{std::nullopt}));
    EXPECT_EQ(one.height, 120);

    const auto two = M::stack({{42, true}, {84, true}});
    ASSERT_EQ(two.titles.size(), 2u);
    EXPECT_EQ(two.titles[0], cg::Rect(24, 0, 347, 16));
    EXPECT_EQ(two.frames[0], cg::Rect(16, 24, 363, 42));
    // 24 + 42 + 16 gap.
    EXPECT_EQ(two.titles[1], cg::Rect(24, 82, 347, 16));
    // The second title's top at 82 plus 24 gives 106; 106 + 84 + 20 gives the height of 210.
    EXPECT_EQ(two.frames[1], cg::Rect(16, 106, 363, 84));
    EXPECT_EQ(two.height, 210);

    const auto none = M::stack({});
    EXPECT_TRUE(none.frames.empty());
    EXPECT_TRUE(none.titles.empty());
    EXPECT_EQ(none.height, 20);

    // A zero-height item still takes its gap.
    EXPECT_EQ(M::stack({{0, false}, {0, false}}).height, 36);
}

TEST(SettingsMetrics, ThumbnailsAreRightAlignedAndTheRowKeepsItsHeight) {
    const auto three = M::thumbnails(3, 363);
    // Boxes step by 46, a 40 side plus a 6 gap, and the last one ends at 355, 8 short of the row's
    // 363. The height is 9 + 40 + 9 = 58.
    EXPECT_EQ(three.boxes, (std::vector<cg::Rect>{{223, 9, 40, 40}, {269, 9, 40, 40}, {315, 9, 40, 40}}));
    EXPECT_EQ(three.height, 58);
    // The smallest int is included because negating it or subtracting from it would overflow.
    for (const int count : {0, -1, std::numeric_limits<int>::min()}) {
        const auto none = M::thumbnails(count, 363);
        EXPECT_TRUE(none.boxes.empty()) << count;
        EXPECT_EQ(none.height, 58) << count;
    }
    // A strip wider than the row starts left of it.
    EXPECT_EQ(M::thumbnails(1, 0).boxes, (std::vector<cg::Rect>{{-48, 9, 40, 40}}));
}

// An aspect that is zero, negative or not finite falls back to 1.6, so 363 / 1.6 = 226.875 rounds
// to 227.
TEST(SettingsMetrics, APreviewWithoutAUsableAspectIsSixteenByTen) {
    struct Case { double aspect, width, height; };
    const std::vector<Case> cases{
        {2, 363, 182},      // 181.5, half away from zero
        {16.0 / 9, 363, 204},
        {0, 363, 227},      // 226.875
        {-1.5, 363, 227},
        {inf, 363, 227},
        {-inf, 363, 227},
        {nan, 363, 227},
        {1, 0, 0},
        {1, -3.5, -4},      // halves away from zero on the negative side too
    };
    for (const auto& c : cases)
        EXPECT_EQ(M::previewHeight(c.aspect, c.width), c.height) << "aspect " << c.aspect << " width " << c.width;
}

// The inset scales with the box: 100 on a side of 1024, 50 on a side of 512. The ring's 4 points
// stay fixed whatever the box's size.
TEST(SettingsMetrics, TheArtSitsInsideItsBoxAndTheRingFourPointsOutside) {
    const cg::Rect box{0, 0, 1024, 512};
    EXPECT_EQ(M::artRect(box), cg::Rect(100, 50, 824, 412));
    EXPECT_EQ(M::ringRect(box), cg::Rect(96, 46, 832, 420));
    const cg::Rect forty{10, 20, 40, 40};
    EXPECT_EQ(M::ringRect(forty), M::artRect(forty).insetBy(-4, -4));
}

TEST(SettingsMetrics, TheUnionOfNoRectanglesIsZero) {
    EXPECT_EQ(M::union_({}), cg::Rect(0, 0, 0, 0));
    // A lone rectangle comes back unchanged, so the zero rectangle of the empty case must not be
    // used as a starting value: it would stretch this one to the origin.
    EXPECT_EQ(M::union_({{1, 2, 3, 4}}), cg::Rect(1, 2, 3, 4));
    EXPECT_EQ(M::union_({{0, 0, 10, 10}, {20, 5, 5, 20}}), cg::Rect(0, 0, 25, 25));
}

} // namespace
