/*
 * Pins the arithmetic that places the search pill and what lies in it, using worked numbers for a
 * 36 point high pill. Most functions take plain rectangles and sizes, so no window is needed;
 * those given a scale round to that scale's pixels. The last two tests go through user defaults
 * instead, and set up a temporary home and fresh tunables before writing any value.
 */
#include "Search/SearchPill.h"

#include "Foundation/UserDefaults.h"
#include "support/FreshTunables.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace corvane;
using DockSide = LaunchpadLayout::DockSide;

// The rows fit half the height less 14, rounded, and at least 2: 36 gives 4, 64 gives 18, and 33
// gives 2.5, which goes up to 3. Zero and negative heights get the minimum too.
TEST(SearchPill, InsetGrowsWithTheHeightPast32)
{
    const std::vector<std::pair<double, double>> rows = {
        {20, 2}, {31, 2}, {32, 2}, {33, 3}, {36, 4}, {64, 18}, {0, 2}, {-40, 2}};
    for (const auto& [height, inset] : rows) {
        SCOPED_TRACE(height);
        EXPECT_EQ(SearchPill::inset(height), inset);
    }
}

TEST(SearchPill, CapTextAndCentringOfTheDefaultPill)
{
    const cg::Rect field{0, 0, 272, 36};
    const double cap = SearchPill::capCentreX(field);
    EXPECT_EQ(cap, 14);
    // 26.25 rounds to half points, the half going away from zero.
    const double text = SearchPill::textMinX(cap, 15, 2, 2);
    EXPECT_EQ(text, 26.5);
    EXPECT_EQ(SearchPill::textMinX(cap, 15, 2, 0), 26);  // a scale below 1 counts as 1
    EXPECT_EQ(SearchPill::centringOffset(272, cap, text, 80, 15, 2), 77);

    struct Row {
        const char* what;
        double width, placeholder;
    };
    // With no room to centre in, the offset is 0 rather than negative, so the content stays at its
    // left position.
    const std::vector<Row> none = {{"no width", 0, 80}, {"negative width", -5, 80}, {"too wide a placeholder", 272, 400}};
    for (const auto& r : none) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(SearchPill::centringOffset(r.width, cap, text, r.placeholder, 15, 2), 0);
    }

    // The centre of the pill's right end: the field's edge at 272, plus the inset of 4, less the
    // radius of 18, is 258. A 40 wide glyph there would reach 278, past the edge, so its centre
    // moves to 272 - 20 = 252.
    EXPECT_EQ(SearchPill::cancelCentreX(field, 16), 272 + 4 - 18);
    // A glyph too wide for the cap is pulled in so it stays inside the field.
    EXPECT_EQ(SearchPill::cancelCentreX(field, 40), 252);
    // A positive rise lifts the glyph, which here means a smaller y: 18 - 1.5.
    EXPECT_EQ(SearchPill::glyphCentreY(field, 1.5), 16.5);
}

// The ink is measured from the image's bottom but the origin from the top, so y is 18 - (20 - 9) =
// 7. In the pixel rows the ink's centre is 9.3, so x is 20.7: 20.5 at scale 2, 21 at scale 1.
TEST(SearchPill, GlyphOriginsCentreTheInk)
{
    const cg::Size size{20, 20};
    const cg::Rect ink{2, 3, 14, 12};  // centre (9, 9)
    EXPECT_EQ(SearchPill::glyphOrigin(size, ink, {30, 18}), (cg::Point{21, 7}));
    EXPECT_EQ(SearchPill::pixelGlyphOrigin(size, {2.3, 3, 14, 12}, {30, 18}, 2), (cg::Point{20.5, 7}));
    EXPECT_EQ(SearchPill::pixelGlyphOrigin(size, {2.3, 3, 14, 12}, {30, 18}, 1), (cg::Point{21, 7}));
}

// Only x and width survive from the first rectangle; its y and height are replaced.
TEST(SearchPill, TextFitsTheCapHeightOnTheMiddle)
{
    const cg::Rect bounds{0, 0, 200, 36};
    // Line 18.2 rounds up to 19; top = floor(2 * (18 + 5.5 - 14)) / 2 = 9.5.
    const cg::Rect r = SearchPill::fitText({10, 50, 120, 5}, bounds, 18.2, 14, 11, 2);
    EXPECT_EQ(r, cg::Rect(10, 9.5, 120, 23));
    // A short box keeps the line inside: y is at most maxY - line, never above minY.
    EXPECT_EQ(SearchPill::fitText({0, 0, 50, 5}, {0, 0, 50, 12}, 18.2, 14, 11, 2), cg::Rect(0, 0, 50, 12));
}

TEST(SearchPill, FrameFollowsTheNotchAndTheDockBand)
{
    struct Row {
        const char* what;
        double notch, band;
        bool capped;
    };
    const std::vector<Row> rows = {
        {"notch", 32, 64, false},
        {"no notch, no Dock band", 0, 0, false},
        {"no notch, a Dock band", 0, 64, true},
    };
    // The cap needs both a missing notch and a Dock band, and can only raise the pill. The width
    // of 1001 leaves 360.5 on the left, which std::round takes to 361.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const LaunchpadLayout layout({1512, 982}, std::nullopt, std::nullopt, r.band, DockSide::bottom, r.notch, 24, 36,
                                     false, 1);
        const cg::Rect f = SearchPill::frame(layout, 1001, 280, 36, 5);
        const double free = std::round(layout.searchCenterY - 18);
        EXPECT_EQ(f.minY(), r.capped ? std::min(5.0, free) : free);
        EXPECT_EQ(f.minX(), std::round((1001 - 280) * 0.5));
        EXPECT_EQ(f.size, cg::Size(280, 36));
    }
}

// A value out of bounds is discarded, not clamped: a height of 65 gives the default 36, not the
// limit of 64.
TEST(SearchPill, TunablesOutOfBoundsFallBackToTheDefaults)
{
    test::TempHome home;
    test::FreshTunables fresh;
    auto defaults = ns::UserDefaults::standard();
    defaults->set("corvane.launchpadSearchWidth", 119);
    defaults->set("corvane.launchpadSearchHeight", 65);
    defaults->set("corvane.launchpadSearchFontSize", 31);
    defaults->set("corvane.launchpadSearchTopNoNotch", -1);
    defaults->set("corvane.launchpadSearchGlyphRise", 4.5);
    EXPECT_EQ(SearchPill::width(), 280);
    EXPECT_EQ(SearchPill::height(), 36);
    EXPECT_EQ(SearchPill::fontSize(), 15);
    EXPECT_EQ(SearchPill::topNoNotch(), 29);
    EXPECT_EQ(SearchPill::glyphRise(), 0);
}

// The bounds themselves are allowed: 64 and -4 are used as they stand.
TEST(SearchPill, TunablesInsideTheirBoundsAreUsed)
{
    test::TempHome home;
    test::FreshTunables fresh;
    auto defaults = ns::UserDefaults::standard();
    defaults->set("corvane.launchpadSearchHeight", 64);
    defaults->set("corvane.launchpadSearchGlyphRise", -4);
    EXPECT_EQ(SearchPill::height(), 64);
    EXPECT_EQ(SearchPill::glyphRise(), -4);
    EXPECT_STREQ(SearchPill::placeholder, "App Library");
}
